#ifndef RUVO_ENGINE_SCALING_H
#define RUVO_ENGINE_SCALING_H

// Scaling a data set's columns to [0, 1], where a fuzzy network's membership functions and
// outputs live, and back. A scaling holds each column's minimum and maximum as fitted on some data
// (RuvoData scale --fit); a value x of the column becomes (x - min) / (max - min), and a column
// whose minimum equals its maximum (a constant column) becomes 0.5. Values beyond the fitted range
// are kept (they scale to below 0 or above 1) and counted.
//
// The scaling file is text, one column per line, the inputs first and then the targets:
//
//   # RuvoData scaling
//   # kind minimum maximum name
//   input 0.5 12.25 length
//   input -3 3 slope
//   target 100 2500 price
//
// The first line is exactly "# RuvoData scaling". A scaling fitted on a CSV file with a header
// has the comment line kScalingHeaderNamesLine next. After it, a line starting with '#' is a
// comment and a line holding only blanks is skipped. Every other line is a column: its kind
// ("input" or "target"), its minimum and its maximum (decimal numbers, the minimum not above the
// maximum), and then, optionally, the column's name, which is the rest of the line (blanks at
// either end dropped; it may hold blanks itself). Fields are separated by blanks or tabs. No input
// may follow a target, and there is at least one column.
//
// When the targets are 0/1 indicators of classes, the comment line kScalingClassesLine comes
// before the columns, followed by one comment line "# class NAME" per target column, in order:
//
//   # the targets indicate these classes, one per target column:
//   # class setosa
//   # class versicolor
//
// A class needs a name, no class is listed twice, and there are as many as target columns.
// Readers that do not know the list skip it as comments; so does this one for "# class" lines
// elsewhere.
//
// The numbers are written with 17 significant digits, so that a scaling read back is exactly the
// one written.

#include <string>
#include <vector>

#include "DataObject/Data.h"
#include "ruvo/scaling.h"

namespace ruvo {

// The first line of every scaling file.
extern const char kScalingFileHeader[];

// The comment line that records that the names are a CSV header's. Readers that do not know it
// skip it as a comment.
extern const char kScalingHeaderNamesLine[];

// The comment line that starts the list of classes.
extern const char kScalingClassesLine[];

// x of column scaled to [0, 1] (0.5 for a constant column), and back. For a constant column the
// inverse gives the column's value whatever y is. A range wider than the largest double (from
// -1e308 to 1e308) is scaled without overflowing.
double ScaleValue(const ScalingColumn& column, double x);
double UnscaleValue(const ScalingColumn& column, double y);

// The minimum and maximum of every column of the rows data holds (inputs, then targets, all
// columns whatever the selection). names, when not empty, gives one name per column; otherwise
// the columns are named in0, in1, ..., target0, ...
// REQUIRES: data holds at least one row.
Scaling FitScaling(const Data& data, const std::vector<std::string>& names);

// A column name as the scaling file holds it: line ends inside it would break the file, so they
// become blanks, and blanks at either end go.
std::string StoredName(const std::string& name);

// The scaling file's text (see above).
std::string ScalingText(const Scaling& scaling);

// Reads a scaling from text whose first line is line firstLine of fileName; a fault raises Error
// "fileName:LINE: message".
Scaling ParseScaling(const std::string& text, const std::string& fileName, long firstLine = 1);

// Reads a scaling file. "Cannot open scaling file F: reason" when it cannot be read, "F: too
// large for a scaling file" beyond 16 MB, and the faults of ParseScaling.
Scaling ReadScalingFile(const std::string& fileName);

// Raises Error unless the scaling's columns fit data's: as many inputs and as many targets,
// or, when data holds no targets, as many inputs. dataName names the data set in the message
// ("Training file F").
void CheckScalingFits(const Scaling& scaling,
                      const std::string& scalingFile,
                      const Data& data,
                      const std::string& dataName);

// Raises Error when the scaling was fitted on a CSV file with a header and names, the header
// of the data file dataFile (empty when it has none), does not list the scaling's columns in
// order: all of them when withTargets, else its inputs. The message names the first column that
// differs, with both names; data that hold just the scaling's inputs while targets were expected
// get noTargetsHint (the option for new data without targets) when it is not empty.
void CheckScalingNames(const Scaling& scaling,
                       const std::string& scalingFile,
                       const std::vector<std::string>& names,
                       const std::string& dataFile,
                       bool withTargets,
                       const std::string& noTargetsHint);

// Scales every value of the rows data holds in place (inputs, and targets when data has them);
// returns how many values lay outside their column's fitted range. A value so far outside a
// narrow range that its scaled value is not a finite number raises Error naming dataName
// (the file), the row and the column. REQUIRES: CheckScalingFits.
long ScaleDataSet(const Scaling& scaling, Data* data, const std::string& dataName);

}  // namespace ruvo

#endif
