#ifndef RUVO_DATA_H
#define RUVO_DATA_H

// A data set: rows of input values and target values, read from a data-set file or a CSV file or
// built from arrays.
//
// Thread safety: a data set that no one changes may be read (evaluated on, trained on by one
// trainer, copied) from several threads at once.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ruvo/export.h"

namespace ruvo {

class RUVO_API DataSet {
public:
    // The first data set of a data-set file, or a CSV file whose last csvTargets columns are the
    // targets (the file's start tells which it is). Throws Error (kFile, kFormat) when it cannot
    // be read.
    static DataSet Load(const std::string& path, int csvTargets);
    // rows rows of inputs values (row-major in x) and targets values (row-major in y, which may
    // be null when targets is 0). Throws Error (kInvalidArgument) for a negative count or no rows.
    static DataSet FromArrays(
        std::size_t rows, int inputs, int targets, const double* x, const double* y);

    DataSet(const DataSet& other);
    DataSet& operator=(const DataSet& other);
    DataSet(DataSet&& other) noexcept;
    DataSet& operator=(DataSet&& other) noexcept;
    ~DataSet();

    // The number of rows, of input columns (after a selection) and of target columns.
    int Rows() const;
    int Inputs() const;
    int Targets() const;
    // A CSV file's column names from its header (inputs, then targets), empty without one.
    const std::vector<std::string>& ColumnNames() const;
    // The input values and the target values, row by row.
    std::vector<double> InputValues() const;
    std::vector<double> TargetValues() const;

    // Delivers only the given input columns (numbers of the columns as read, from 0) in the given
    // order; throws Error (kData) for a column outside them.
    void SelectInputs(const std::vector<int>& columns);

    struct Impl;  // for the library's own use

private:
    explicit DataSet(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    friend struct EngineAccess;
};

}  // namespace ruvo

#endif
