#ifndef RUVO_CLASSES_H
#define RUVO_CLASSES_H

// A network whose outputs are the indicators of classes, one output per class: each row is
// predicted to belong to the class of its largest output, and it belongs to the class of its
// largest target (the first of equal ones).
//
// Thread safety: a plain function of its arguments.

#include <string>
#include <vector>

#include "ruvo/data.h"
#include "ruvo/export.h"

namespace ruvo {

// How well the outputs of some rows pick their targets' classes.
struct ClassFigures {
    int rows = 0;
    std::vector<std::string> classes;
    double accuracy = 0.0;          // the share of rows predicted in their own class
    std::vector<int> classRows;     // per class, the rows that belong to it
    std::vector<double> errorRate;  // per class, the share of its rows predicted in another (0
                                    // for a class without rows)
    // confusion[t][p]: the rows of class t predicted in class p.
    std::vector<std::vector<int>> confusion;
};

// The figures of outputs against targets, both rows of classes.size() values (row-major); throws
// Error (kInvalidArgument) for fewer than two classes, sizes that are not whole rows or that
// differ, or no rows.
RUVO_API ClassFigures ClassifyRows(const std::vector<double>& outputs,
                                   const std::vector<double>& targets,
                                   const std::vector<std::string>& classes);

// The name of the indicator column of class label of the column of labels column: the label
// itself, or "column=label" for a label that reads as a number (a CSV header of numbers would be
// read as a row).
RUVO_API std::string ClassColumnName(const std::string& column, const std::string& label);

// The CSV file path, whose header names the column of class labels column (text or numbers),
// with that column replaced by one 0/1 target column per class (ClassColumnName) after the other
// columns, which are the inputs. *classes, when not empty, gives the classes in order, and a
// label outside them is an error; otherwise it receives the labels found, sorted (as numbers when
// every label is one, else as text), at least two. role names the file in messages. Throws
// Error (kFile) when the file cannot be read, Error (kData) for a data-set file, a header without
// the column, an empty or unknown label or fewer than two classes, and Error (kFormat) for the
// CSV reader's faults.
RUVO_API DataSet ReadClassData(const std::string& path,
                               const std::string& column,
                               std::vector<std::string>* classes,
                               const DataFileRole& role);

}  // namespace ruvo

#endif
