#ifndef RUVO_SCALING_H
#define RUVO_SCALING_H

// Scaling a data set's columns to [0, 1], where a fuzzy network's inputs and outputs lie, and
// taking outputs back to the targets' units. A scaling holds each column's minimum and maximum as
// fitted on some data; a value x of a column becomes (x - min) / (max - min), and a constant
// column (min = max) becomes 0.5. The scaling file is the text RuvoData scale --fit writes; it may
// also name the classes whose indicators the targets are.
//
// Thread safety: a scaling is a plain value; one that no one changes may be used from several
// threads at once.

#include <cstddef>
#include <string>
#include <vector>

#include "ruvo/export.h"

namespace ruvo {

class DataSet;

// One column's fitted range.
struct ScalingColumn {
    std::string name;  // may be empty
    bool target = false;
    double min = 0.0;
    double max = 0.0;
};

struct RUVO_API Scaling {
    std::vector<ScalingColumn> columns;  // the inputs, then the targets
    // Fitted on a CSV file with a header, so the names are the data's own and data with a header
    // are checked against them.
    bool namesFromHeader = false;
    // Empty, or the targets are 0/1 indicator columns of classes: then one class name per target
    // column, in order (a row belongs to the class of its largest target).
    std::vector<std::string> classes;

    // The number of input columns and of target columns.
    int Inputs() const;
    int Targets() const;
    // True when other is the same scaling: the same scaling file text (the same columns, bounds,
    // names and classes).
    bool SameAs(const Scaling& other) const;

    // Each column's minimum and maximum over the rows of data, named after its CSV header when
    // it has one (in0, ..., target0, ... otherwise); throws Error (kData) for data without rows.
    static Scaling Fit(const DataSet& data);
    // The scaling of a scaling file; throws Error (kFile, kFormat) when it cannot be read.
    static Scaling Load(const std::string& path);
    // The scaling of scaling-file text; name stands for the file in messages.
    static Scaling FromText(const std::string& text, const std::string& name = "scaling text");
    // The scaling file's text, which reads back as the same scaling exactly.
    std::string ToText() const;
    // Writes the scaling file to path as a whole or not at all; throws Error (kFile).
    void Save(const std::string& path) const;

    // The scaling of the given input columns (numbers from 0) in the given order, then the
    // targets: what a network that receives those columns carries. Its names are then checked
    // against no header. Throws Error (kInvalidArgument) for a column outside the inputs.
    Scaling SelectInputs(const std::vector<int>& inputColumns) const;

    // Scales every value of data in place, its inputs and (when it has them) its targets, and
    // returns how many lay outside their column's fitted range. Throws Error (kData) when data's
    // columns are not the scaling's, its header names others, or a value would scale to a number
    // that is not finite.
    long Apply(DataSet& data) const;
    // Writes count rows of Inputs() input values (row-major in rows) scaled exactly as Apply
    // scales them to scaled, which may be rows itself. Throws Error (kData) for a value that
    // would scale to a number that is not finite.
    void ScaleInputs(const double* rows, std::size_t count, double* scaled) const;
    // Apply with messages that name scalingFile (the file the scaling came from; "the scaling"
    // when empty) and the file data was read from, advising noTargetsHint (how to give data
    // without targets, when not empty) for data that hold the inputs alone.
    long Apply(DataSet& data,
               const std::string& scalingFile,
               const std::string& noTargetsHint) const;
    // Throws what Apply would throw before it scales anything, and does nothing else.
    void Check(const DataSet& data,
               const std::string& scalingFile,
               const std::string& noTargetsHint) const;
    // The outputs of a network on scaled data (rows of Targets() values) in the targets' units.
    std::vector<double> UnscaleOutputs(const std::vector<double>& outputs) const;
    // Scaled inputs (rows of Inputs() values) in the inputs' own units; throws Error
    // (kInvalidArgument) when inputs.size() is not a multiple of Inputs().
    std::vector<double> UnscaleInputs(const std::vector<double>& inputs) const;
};

}  // namespace ruvo

#endif
