#ifndef RUVO_CLASSES_H
#define RUVO_CLASSES_H

// A network whose outputs are the indicators of classes, one output per class: each row is
// predicted to belong to the class of its largest output, and it belongs to the class of its
// largest target (the first of equal ones).
//
// Thread safety: a plain function of its arguments.

#include <string>
#include <vector>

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

}  // namespace ruvo

#endif
