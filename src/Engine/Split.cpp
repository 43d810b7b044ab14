// Seeded splits of a data set's rows, and the data set of some of its rows.

#include "ruvo/split.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "Engine/Access.h"

namespace ruvo {

namespace {

// Every fault raised in this file has kind kInvalidArgument.
Error Invalid(const std::string& message) {
    return Error(Error::Kind::kInvalidArgument, message);
}

// A number in [0, bound) drawn without bias from the generator's 32-bit outputs: draws that fall
// into the incomplete last block of bound values are drawn again.
std::uint32_t Below(std::mt19937& generator, std::uint32_t bound) {
    // limit is the largest multiple of bound that fits below 2^32. With bound 10, 4294967295 % 10
    // = 5 gives limit 4294967290, and the six draws from there up are redrawn.
    const std::uint32_t limit = static_cast<std::uint32_t>(0xFFFFFFFFu - 0xFFFFFFFFu % bound);
    std::uint32_t draw = 0;
    do {
        draw = static_cast<std::uint32_t>(generator());
    } while (draw >= limit && limit != 0);
    return draw % bound;
}

// The row numbers 0 ... rows - 1 in the order of a Fisher-Yates shuffle seeded with seed.
std::vector<int> ShuffledRows(int rows, std::uint32_t seed) {
    std::vector<int> order(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        order[static_cast<std::size_t>(r)] = r;
    }
    // mt19937 is fully specified, and Below uses its raw outputs rather than a library
    // distribution, so a seed gives the same order with any standard library.
    std::mt19937 generator(seed);
    // Position r is swapped with a position drawn from 0..r, so every order of the rows is equally
    // likely.
    for (int r = rows - 1; r > 0; --r) {
        const auto other = Below(generator, static_cast<std::uint32_t>(r) + 1);
        std::swap(order[static_cast<std::size_t>(r)], order[other]);
    }
    return order;
}

}  // namespace

RowSplit SplitRows(int rows, double testFraction, std::uint32_t seed) {
    if (rows < 2) {
        throw Invalid("a split needs at least 2 rows");
    }
    if (!(testFraction > 0.0 && testFraction < 1.0)) {
        throw Invalid("the test fraction must lie strictly between 0 and 1");
    }
    // rows 10 at 0.25 gives round(2.5) = 3 test rows. rows 3 at 0.1 rounds to 0 and is raised to
    // 1. rows 2 at 0.9 rounds to 2 and is cut to rows - 1 = 1. Both parts therefore always keep a
    // row.
    const double wanted = std::round(rows * testFraction);
    const int testRows = static_cast<int>(std::min<double>(std::max(wanted, 1.0), rows - 1));
    const std::vector<int> order = ShuffledRows(rows, seed);
    RowSplit split;
    split.test.assign(order.begin(), order.begin() + testRows);
    split.train.assign(order.begin() + testRows, order.end());
    // Sorting puts each part back in the data set's row order; the seed only decides which rows go
    // where.
    std::sort(split.test.begin(), split.test.end());
    std::sort(split.train.begin(), split.train.end());
    return split;
}

std::vector<RowSplit> FoldRows(int rows, int folds, std::uint32_t seed) {
    if (folds < 2 || folds > rows) {
        throw Invalid("the number of folds must lie between 2 and the number of rows");
    }
    const std::vector<int> order = ShuffledRows(rows, seed);
    // Fold k tests the k-th block of the shuffled rows; the first rows % folds blocks are one row
    // longer.
    std::vector<int> foldOf(static_cast<std::size_t>(rows));
    int position = 0;
    for (int k = 0; k < folds; ++k) {
        // rows 10 in folds 3 gives blocks of 4, 3 and 3. Requiring folds not above rows keeps
        // every block at one row or more.
        const int size = rows / folds + (k < rows % folds ? 1 : 0);
        for (int i = 0; i < size; ++i, ++position) {
            foldOf[static_cast<std::size_t>(order[static_cast<std::size_t>(position)])] = k;
        }
    }
    std::vector<RowSplit> splits(static_cast<std::size_t>(folds));
    // Rows are visited in increasing order, so every test and train list comes out sorted. A row
    // is tested in exactly one fold and trained on in all the others.
    for (int r = 0; r < rows; ++r) {
        for (int k = 0; k < folds; ++k) {
            RowSplit& split = splits[static_cast<std::size_t>(k)];
            (foldOf[static_cast<std::size_t>(r)] == k ? split.test : split.train).push_back(r);
        }
    }
    return splits;
}

DataSet SelectRows(const DataSet& data, const std::vector<int>& rows) {
    const Data& from = EngineAccess::Of(data);
    if (rows.empty()) {
        throw Invalid("a data set needs at least one row");
    }
    // All row numbers are checked before anything is built. A row listed twice is not refused and
    // is copied twice.
    for (int r : rows) {
        if (r < 0 || r >= from.MbrNdxDataRows) {
            throw Invalid("row " + std::to_string(r) + " is outside the " +
                          std::to_string(from.MbrNdxDataRows) + " rows of the data set");
        }
    }
    return Guarded("", [&] {
        auto to = std::make_unique<Data>(static_cast<int>(rows.size()), from.MbrNdxInputs,
                                         from.MbrNdxOutputs, from.MbrHasLabels);
        for (int r : rows) {
            // A row number is mapped to its storage slot before its inputs, outputs and labels are
            // read.
            const int slot = from.SlotOfRow(r);
            TLabelList* labels = nullptr;
            if (from.MbrHasLabels) {
                labels = from.MbrDyaLabels + slot;
            }
            to->AppendRow(from.MbrNdxInputs > 0 ? from.InputRow(slot) : nullptr,
                          from.MbrNdxOutputs > 0 ? from.OutputRow(slot) : nullptr, labels);
        }
        // The selections are copied, so the new data set delivers the same columns as the one it
        // comes from.
        to->SetSelections(from.MbrNdxInputSel, from.MbrDyaInputSel, from.MbrNdxOutputSel,
                          from.MbrDyaOutputSel);
        return EngineAccess::Wrap(std::move(to), data.ColumnNames());
    });
}

}  // namespace ruvo
