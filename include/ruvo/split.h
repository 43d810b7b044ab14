#ifndef RUVO_SPLIT_H
#define RUVO_SPLIT_H

// Seeded random splits of a data set's rows: one training and test split, or K folds for
// cross-validation, and the data sets of the rows each part selects.
//
// A split shuffles the row numbers with a generator of its own (the standard's mt19937 and an
// unbiased draw written out here), so that a seed gives the same split on every machine and with
// every standard library. Each part lists its rows in their file order.
//
// Thread safety: the functions keep no state; they may run from several threads at once.

#include <cstdint>
#include <vector>

#include "ruvo/export.h"

namespace ruvo {

class DataSet;

// The rows of one split, numbered from 0 in file order; together they are every row once.
struct RowSplit {
    std::vector<int> train;
    std::vector<int> test;
};

// One split of rows rows whose test part holds round(rows * testFraction) rows, at least one and
// at most rows - 1. Throws Error (kInvalidArgument) for fewer than 2 rows or a testFraction not
// strictly between 0 and 1.
RUVO_API RowSplit SplitRows(int rows, double testFraction, std::uint32_t seed);

// folds splits of rows rows whose test parts are disjoint, cover every row, and differ in size by
// at most one row. Throws Error (kInvalidArgument) unless 2 <= folds <= rows.
RUVO_API std::vector<RowSplit> FoldRows(int rows, int folds, std::uint32_t seed);

// A data set of the given rows of data (numbered from 0 in file order), in the given order, with
// data's column names and input selection. Throws Error (kInvalidArgument) for a row outside
// data or an empty list.
RUVO_API DataSet SelectRows(const DataSet& data, const std::vector<int>& rows);

}  // namespace ruvo

#endif
