#ifndef RUVO_DATA_H
#define RUVO_DATA_H

// A data set: rows of input values and target values, read from a data-set file or a CSV file or
// built from arrays.
//
// Thread safety: a data set that no one changes may be read (evaluated on, trained on by one
// trainer, copied) from several threads at once.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ruvo/export.h"

namespace ruvo {

class Network;

// How messages name a data file a program reads: "Cannot open <noun> F: reason", "<label> F holds
// no <kind> data set", "<label> F holds no rows", and "... but <label> F has N input columns".
struct DataFileRole {
    std::string noun = "data file";
    std::string label = "Data file";
    std::string kind = "input";
};

struct DataFileSets;

class RUVO_API DataSet {
public:
    // The first data set of a data-set file, or a CSV file whose last csvTargets columns are the
    // targets (the file's start tells which it is). Throws Error (kFile, kFormat) when it cannot
    // be read.
    static DataSet Load(const std::string& path, int csvTargets);
    // Load with the file's messages worded for role; the data set keeps what the reader noticed
    // for ReadingWarnings.
    static DataSet Read(const std::string& path, int csvTargets, const DataFileRole& role);
    // Every set of a data-set file (a CSV file holds only the first): its inputs and targets (or
    // label lists), and its generated outputs and errors; either may be absent. Throws Error
    // (kFile, kFormat) when the file cannot be read.
    static DataFileSets ReadSets(const std::string& path, int csvTargets, const DataFileRole& role);
    // True when path starts as a data-set file does; any other file is read as CSV.
    static bool IsDataSetFile(const std::string& path);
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
    // The file the data set was read from, empty for one built from arrays.
    const std::string& File() const;
    // True when its targets are label lists (a data-set file's Labels) instead of numbers.
    bool HasLabels() const;
    // The input values and the target values, row by row.
    std::vector<double> InputValues() const;
    std::vector<double> TargetValues() const;

    // Delivers only the given input columns (numbers of the columns as read, from 0) in the given
    // order; throws Error (kData) for a column outside them.
    void SelectInputs(const std::vector<int>& columns);

    // Checks that the data set fits network, naming the file by its role: at least one row; the
    // input columns features selects (all of them when it is empty) as many as the network's
    // inputs; its targets as many as the network's outputs, or none when targetsOptional. Then
    // selects the features. Throws Error (kData) when it does not fit.
    void FitTo(const Network& network, const std::vector<int>& features, bool targetsOptional);

    // Advisories about the values as the file held them, one line each (empty when there is
    // nothing to say, or the data set was built from arrays or has been scaled since): input
    // columns, among those delivered, that look unscaled, advising scalingAdvice (how the caller
    // takes a scaling), and targets outside [0, 1], which a network's outputs cannot reach.
    std::vector<std::string> ReadingWarnings(const std::string& scalingAdvice) const;

    // The data-set file's text of the rows as delivered (inputs, then targets or label lists),
    // numbers with digits significant digits (17 keeps every value exactly). With outputs (Rows()
    // rows of outputCount values), a second set holds them as generated outputs and, when the
    // data set has targets, target - output as errors.
    std::string ToText(int digits = 15,
                       const std::vector<double>& outputs = {},
                       int outputCount = 0) const;
    // CSV text of the rows as delivered: a header of the column names (in0, ..., target0, ...
    // without them), then each row's inputs and targets with 17 significant digits.
    std::string ToCsv() const;

    struct Impl;  // for the library's own use

private:
    explicit DataSet(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    friend struct EngineAccess;
};

// The sets of a data-set file.
struct DataFileSets {
    std::optional<DataSet> first;   // inputs and targets (or label lists)
    std::optional<DataSet> second;  // generated outputs and errors
};

// CSV text: a header line of names, then values.size() / names.size() rows of values (row-major)
// with 17 significant digits, each read back exactly by the CSV reader; names are quoted where
// they must be. Throws Error (kInvalidArgument) when the values are not whole rows.
RUVO_API std::string CsvText(const std::vector<std::string>& names,
                             const std::vector<double>& values);

// True when name ends in ".csv", in any case: the programs write CSV to such a file.
RUVO_API bool EndsWithCsv(const std::string& name);

}  // namespace ruvo

#endif
