// The public DataSet and the public Scaling's operations.

#include <cerrno>
#include <climits>
#include <cmath>
#include <sstream>
#include <utility>

#include "Engine/Access.h"
#include "Engine/Loading.h"
#include "Engine/Scaling.h"
#include "Engine/TrainingOptions.h"
#include "FileHandler/CsvFile.h"
#include "FileHandler/CsvWriting.h"
#include "FileHandler/Filer.h"
#include "KQmessage/Check.h"
#include "ruvo/files.h"
#include "ruvo/text.h"

namespace ruvo {

namespace {

// How messages name a data set built from arrays.
const DataFileRole kArraysRole = {"data set", "The data set", "input"};

// The values data delivers, row by row in file order: its inputs, or its targets.
std::vector<double> Delivered(const Data& data, bool targets) {
    // Widths are the delivered counts, after any input selection. Values are row-major: with 3
    // rows and 2 delivered inputs the result has 6 values, row 1 at offset 2. SlotOfRow maps a row
    // in file order to its storage slot, and DeliverRow fills only the side not given as nullptr.
    const auto inputs = static_cast<std::size_t>(data.DeliveredInputs());
    const auto outputs = static_cast<std::size_t>(data.DeliveredOutputs());
    const std::size_t width = targets ? outputs : inputs;
    std::vector<double> values(static_cast<std::size_t>(data.MbrNdxDataRows) * width);
    for (int r = 0; r < data.MbrNdxDataRows; ++r) {
        double* row = values.data() + static_cast<std::size_t>(r) * width;
        data.DeliverRow(data.SlotOfRow(r), targets ? nullptr : row, targets ? row : nullptr);
    }
    return values;
}

}  // namespace

DataSet::DataSet(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// A deep copy: the Data is cloned, so the copies share no values; names, file, role and notes are
// copied alongside.
DataSet::DataSet(const DataSet& other)
    : impl_(std::make_unique<Impl>(Impl{std::unique_ptr<Data>(other.impl_->data->Clone()),
                                        other.impl_->names, other.impl_->file, other.impl_->role,
                                        other.impl_->notes})) {}

// Reuses this object's Impl, replacing its Data by a clone of the other's; the self-check keeps
// the clone from being taken of Data this call has just released.
DataSet& DataSet::operator=(const DataSet& other) {
    if (this != &other) {
        impl_->data.reset(other.impl_->data->Clone());
        impl_->names = other.impl_->names;
        impl_->file = other.impl_->file;
        impl_->role = other.impl_->role;
        impl_->notes = other.impl_->notes;
    }
    return *this;
}

// Moves hand over the Impl pointer, leaving the moved-from DataSet with a null impl_.
DataSet::DataSet(DataSet&& other) noexcept = default;
DataSet& DataSet::operator=(DataSet&& other) noexcept = default;
DataSet::~DataSet() = default;

DataSet DataSet::Load(const std::string& path, int csvTargets) {
    return Read(path, csvTargets, DataFileRole());
}

// A negative target count is refused before the file is touched; LoadDataSet fills the notes and
// column names as it reads.
DataSet DataSet::Read(const std::string& path, int csvTargets, const DataFileRole& role) {
    if (csvTargets < 0) {
        throw Error(Error::Kind::kInvalidArgument, "the number of target columns is negative");
    }
    auto impl = std::make_unique<Impl>();
    impl->data = LoadDataSet(path, role, csvTargets, &impl->notes, &impl->names);
    impl->file = path;
    impl->role = role;
    return DataSet(std::move(impl));
}

// A file that is not a bracketed data set file holds one set and goes through Read; a bracketed
// one may hold two, each becoming an optional DataSet.
DataFileSets DataSet::ReadSets(const std::string& path, int csvTargets, const DataFileRole& role) {
    DataFileSets sets;
    if (!IsDataSetFile(path)) {
        sets.first = Read(path, csvTargets, role);
        return sets;
    }
    const std::string opening = "Cannot open " + role.noun + " ";
    // Checked before reading, so the usual open failures report the system's reason rather than a
    // filer code.
    if (const int err = WhyUnreadable(path)) {
        throw Error(Error::Kind::kFile, opening + FileProblem(path, err), path);
    }
    Data* first = nullptr;
    Data* second = nullptr;
    DataSetNotes notes;
    // errno is cleared inside the guarded call, so a nonzero errno after kFilerCannotOpen comes
    // from this read's open.
    const int code = Guarded(path, [&] {
        FileTools tools;
        errno = 0;
        return ReadDataSet(tools, path.c_str(), &first, &second, &notes);
    });
    // Ownership is taken at once, so both raw sets are freed if anything below throws.
    std::unique_ptr<Data> firstSet(first);
    std::unique_ptr<Data> secondSet(second);
    if (code == kFilerCannotOpen) {
        // Only when the file changed since the check above; the open left its reason in errno.
        throw Error(Error::Kind::kFile, opening + FileProblem(path, errno != 0 ? errno : EIO),
                    path);
    }
    // Pairs each set read with its slot in sets; a set the file lacks leaves its slot empty, and
    // both sets share the path, role and notes.
    for (auto [set, into] :
         {std::make_pair(&firstSet, &sets.first), std::make_pair(&secondSet, &sets.second)}) {
        if (*set) {
            auto impl = std::make_unique<Impl>();
            impl->data = std::move(*set);
            impl->file = path;
            impl->role = role;
            impl->notes = notes;
            into->emplace(DataSet(std::move(impl)));
        }
    }
    return sets;
}

bool DataSet::IsDataSetFile(const std::string& path) {
    return IsBracketedDataSetFile(path);
}

// x holds rows * inputs values and y rows * targets, both row-major: with 3 inputs, row 1 starts
// at x + 3. Rows are capped at INT_MAX because Data counts rows as int; y may be null only when
// there are no targets.
DataSet DataSet::FromArrays(
    std::size_t rows, int inputs, int targets, const double* x, const double* y) {
    if (rows == 0 || rows > static_cast<std::size_t>(INT_MAX) || inputs < 1 || targets < 0 ||
        x == nullptr || (targets > 0 && y == nullptr)) {
        throw Error(Error::Kind::kInvalidArgument,
                    "a data set needs rows, at least one input column, no negative number of "
                    "target columns, and their values");
    }
    // Runs under Guarded with no file name, since the set comes from no file.
    return Guarded("", [&] {
        auto data = std::make_unique<Data>(static_cast<int>(rows), inputs, targets, false);
        for (std::size_t r = 0; r < rows; ++r) {
            data->AppendRow(x + r * static_cast<std::size_t>(inputs),
                            targets > 0 ? y + r * static_cast<std::size_t>(targets) : nullptr,
                            nullptr);
        }
        DataSet set = EngineAccess::Wrap(std::move(data));
        // Gives the set the array role, so messages about it say "data set" rather than naming a
        // file.
        set.impl_->role = kArraysRole;
        return set;
    });
}

int DataSet::Rows() const {
    return impl_->data->MbrNdxDataRows;
}

// The delivered count: after SelectInputs it is the number of selected columns, not the file's.
int DataSet::Inputs() const {
    return impl_->data->DeliveredInputs();
}

int DataSet::Targets() const {
    return impl_->data->DeliveredOutputs();
}

const std::vector<std::string>& DataSet::ColumnNames() const {
    return impl_->names;
}

const std::string& DataSet::File() const {
    return impl_->file;
}

bool DataSet::HasLabels() const {
    return impl_->data->MbrHasLabels;
}

std::vector<double> DataSet::InputValues() const {
    return Guarded("", [&] { return Delivered(*impl_->data, false); });
}

std::vector<double> DataSet::TargetValues() const {
    return Guarded("", [&] { return Delivered(*impl_->data, true); });
}

// Every index is checked against all input columns of the data before any change, so one bad index
// leaves the selection as it was. The indices refer to the data's input columns, not to a current
// selection.
void DataSet::SelectInputs(const std::vector<int>& columns) {
    for (int column : columns) {
        if (column < 0 || column >= impl_->data->MbrNdxInputs) {
            throw Error(Error::Kind::kData, "input column " + std::to_string(column) +
                                                " is outside the " +
                                                std::to_string(impl_->data->MbrNdxInputs) +
                                                " input columns of the data set");
        }
    }
    Guarded("",
            [&] { impl_->data->SelectInputs(static_cast<int>(columns.size()), columns.data()); });
}

void DataSet::FitTo(const Network& network,
                    const std::vector<int>& features,
                    bool targetsOptional) {
    FitDataSet(impl_->file, impl_->role, features, targetsOptional, EngineAccess::Of(network),
               impl_->data.get());
}

// A set built from arrays has no file and gets no warnings. The delivered columns are copied from
// the selection, and empty descriptions are dropped, so the result holds zero, one or two
// warnings.
std::vector<std::string> DataSet::ReadingWarnings(const std::string& scalingAdvice) const {
    std::vector<std::string> warnings;
    if (impl_->file.empty()) {
        return warnings;
    }
    const Data& data = *impl_->data;
    const std::vector<std::int32_t> delivered(data.MbrDyaInputSel,
                                              data.MbrDyaInputSel + data.MbrNdxInputSel);
    for (std::string warning :
         {DescribeUnscaledInputs(impl_->file, impl_->notes, delivered, scalingAdvice),
          DescribeUnreachableTargets(impl_->file, impl_->notes)}) {
        if (!warning.empty()) {
            warnings.push_back(std::move(warning));
        }
    }
    return warnings;
}

// outputs must be empty exactly when outputCount is 0, and otherwise hold rows * outputCount
// values: 4 rows with 2 outputs need 8 values.
std::string DataSet::ToText(int digits, const std::vector<double>& outputs, int outputCount) const {
    const Data& data = *impl_->data;
    const int rows = data.MbrNdxDataRows;
    if (outputCount < 0 || (outputCount == 0) != outputs.empty() ||
        (outputCount > 0 && outputs.size() != static_cast<std::size_t>(rows) *
                                                  static_cast<std::size_t>(outputCount))) {
        throw Error(Error::Kind::kInvalidArgument, std::to_string(outputs.size()) +
                                                       " outputs are not " + std::to_string(rows) +
                                                       " rows of " + std::to_string(outputCount));
    }
    return Guarded("", [&] {
        std::ostringstream text;
        FileTools tools;
        // With no outputs and no input selection the stored set is written as it is; otherwise
        // rows are rebuilt with the delivered columns only.
        if (outputCount == 0 && data.MbrNdxInputSel == 0) {
            const int code = WriteDataSet(tools, text, &data, nullptr, digits);
            RUVO_CHECK(code == kFilerOk);
            return text.str();
        }
        // The rows as delivered, and the outputs (with target - output as errors) beside them.
        const int inputs = data.DeliveredInputs();
        const int targets = data.DeliveredOutputs();
        // The second set holds the outputs as its inputs and, when the data has targets, the
        // target minus output errors as its targets.
        Data first(rows, inputs, targets, data.MbrHasLabels);
        Data second(rows, outputCount, targets > 0 ? outputCount : 0, false);
        std::vector<double> in(static_cast<std::size_t>(inputs));
        std::vector<double> target(static_cast<std::size_t>(targets));
        std::vector<double> errors(static_cast<std::size_t>(outputCount));
        for (int row = 0; row < rows; ++row) {
            // Rows go in file order through their slots, and a row's label travels with it when
            // the data has labels.
            const int slot = data.SlotOfRow(row);
            data.DeliverRow(slot, in.data(), target.data());
            first.AppendRow(in.data(), target.data(),
                            data.MbrHasLabels ? &data.MbrDyaLabels[slot] : nullptr);
            if (outputCount == 0) {
                continue;
            }
            const double* out = outputs.data() + static_cast<std::size_t>(row) *
                                                     static_cast<std::size_t>(outputCount);
            if (targets > 0) {
                for (std::size_t k = 0; k < errors.size(); ++k) {
                    errors[k] = target[k] - out[k];
                }
            }
            second.AppendRow(out, errors.data(), nullptr);
        }
        const int code =
            WriteDataSet(tools, text, &first, outputCount > 0 ? &second : nullptr, digits);
        RUVO_CHECK(code == kFilerOk);
        return text.str();
    });
}

// An input's header comes from its original column index: with 3 inputs, selection {2, 0} and one
// target, the header is names[2], names[0], names[3], since target names follow all the input
// names. Without names, "in" and "target" plus the position are used.
std::string DataSet::ToCsv() const {
    const Data& data = *impl_->data;
    const int inputs = data.DeliveredInputs();
    const int targets = data.DeliveredOutputs();
    std::vector<std::string> header;
    for (int c = 0; c < inputs; ++c) {
        const int column = data.MbrNdxInputSel > 0 ? data.MbrDyaInputSel[c] : c;
        header.push_back(!impl_->names.empty() ? impl_->names[static_cast<std::size_t>(column)]
                                               : "in" + std::to_string(c));
    }
    for (int c = 0; c < targets; ++c) {
        header.push_back(!impl_->names.empty()
                             ? impl_->names[static_cast<std::size_t>(data.MbrNdxInputs + c)]
                             : "target" + std::to_string(c));
    }
    std::vector<double> values(static_cast<std::size_t>(data.MbrNdxDataRows) * header.size());
    for (int row = 0; row < data.MbrNdxDataRows; ++row) {
        double* at = values.data() + static_cast<std::size_t>(row) * header.size();
        // DeliverRow writes the inputs and then the targets into one contiguous row, matching the
        // header's order.
        data.DeliverRow(data.SlotOfRow(row), at, at + inputs);
    }
    return CsvText(header, values);
}

// values must be whole rows of names.size(): 5 values for 2 names are refused. Names go through
// CsvName, numbers through AppendCsvNumber, one line per row.
std::string CsvText(const std::vector<std::string>& names, const std::vector<double>& values) {
    if (names.empty() || values.size() % names.size() != 0) {
        throw Error(Error::Kind::kInvalidArgument, std::to_string(values.size()) +
                                                       " values are not rows of " +
                                                       std::to_string(names.size()) + " columns");
    }
    std::string text;
    for (std::size_t c = 0; c < names.size(); ++c) {
        text += (c == 0 ? "" : ",") + CsvName(names[c]);
    }
    text += "\n";
    std::string line;
    for (std::size_t start = 0; start < values.size(); start += names.size()) {
        line.clear();
        for (std::size_t c = 0; c < names.size(); ++c) {
            AppendCsvNumber(&line, values[start + c]);
        }
        text += line + "\n";
    }
    return text;
}

// Compares the last four characters with ASCII letters lowered, so "DATA.CSV" matches; names
// shorter than four characters never do.
bool EndsWithCsv(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return tail == ".csv";
}

// ---------------------------------------------------------------------------------------------
// Scaling

Scaling Scaling::Fit(const DataSet& data) {
    // A scaling needs values to fit on, so a data set without rows is refused.
    const Data& set = EngineAccess::Of(data);
    if (set.MbrNdxDataRows <= 0) {
        throw Error(Error::Kind::kData, "a scaling is fitted on a data set with rows");
    }
    return FitScaling(set, data.ColumnNames());
}

Scaling Scaling::Load(const std::string& path) {
    return ReadScalingFile(path);
}

Scaling Scaling::FromText(const std::string& text, const std::string& name) {
    return ParseScaling(text, name);
}

// Two scalings are the same exactly when their texts are, so any difference in a column's text
// counts.
bool Scaling::SameAs(const Scaling& other) const {
    return ScalingText(*this) == ScalingText(other);
}

std::string Scaling::ToText() const {
    return ScalingText(*this);
}

// Goes through SaveText, so a failed save leaves any existing file at path as it was.
void Scaling::Save(const std::string& path) const {
    SaveText(path, ToText());
}

// Messages name the data's file, or "the data set" for one built from arrays; whether the data has
// targets is passed so the name check can allow for it.
void Scaling::Check(const DataSet& data,
                    const std::string& scalingFile,
                    const std::string& noTargetsHint) const {
    const DataSet::Impl& parts = EngineAccess::Parts(data);
    const bool read = !parts.file.empty();
    CheckScalingNames(*this, scalingFile, parts.names, read ? parts.file : "the data set",
                      parts.data->MbrNdxOutputs > 0, noTargetsHint);
    CheckScalingFits(*this, scalingFile, *parts.data,
                     read ? parts.role.label + " " + parts.file : "the data set");
}

// Check runs first, so a mismatch throws before any value is changed. The result is ScaleDataSet's
// count, and the reader's notes are cleared afterwards.
long Scaling::Apply(DataSet& data,
                    const std::string& scalingFile,
                    const std::string& noTargetsHint) const {
    Check(data, scalingFile, noTargetsHint);
    DataSet::Impl& parts = EngineAccess::Parts(data);
    const long outside =
        ScaleDataSet(*this, parts.data.get(), parts.file.empty() ? "the data set" : parts.file);
    // What the reader noticed was about the values before scaling.
    parts.notes = DataSetNotes();
    return outside;
}

// Columns are the inputs followed by the targets. With 3 inputs and 1 target, selection {2, 0}
// gives columns[2], columns[0], columns[3]; classes are kept, and an index may appear more than
// once.
Scaling Scaling::SelectInputs(const std::vector<int>& inputColumns) const {
    const int inputs = Inputs();
    Scaling selected;
    selected.classes = classes;
    for (int column : inputColumns) {
        if (column < 0 || column >= inputs) {
            throw Error(Error::Kind::kInvalidArgument,
                        "input column " + std::to_string(column) + " is outside the scaling's " +
                            std::to_string(inputs) + " input columns");
        }
        selected.columns.push_back(columns[static_cast<std::size_t>(column)]);
    }
    selected.columns.insert(selected.columns.end(), columns.begin() + inputs, columns.end());
    return selected;
}

long Scaling::Apply(DataSet& data) const {
    return Apply(data, "", "");
}

// rows holds count rows of Inputs() values each. A result that is not finite throws with the
// 1-based row and column, leaving the earlier rows already written to scaled.
void Scaling::ScaleInputs(const double* rows, std::size_t count, double* scaled) const {
    const auto inputs = static_cast<std::size_t>(Inputs());
    for (std::size_t row = 0; row < count; ++row) {
        for (std::size_t c = 0; c < inputs; ++c) {
            const ScalingColumn& column = columns[c];
            const double value = rows[row * inputs + c];
            const double result = ScaleValue(column, value);
            if (!std::isfinite(result)) {
                throw Error(Error::Kind::kData, "row " + std::to_string(row + 1) + ", column " +
                                                    std::to_string(c + 1) + ": the value " +
                                                    ShortestText(value) +
                                                    " lies too far outside the fitted range [" +
                                                    ShortestText(column.min) + ", " +
                                                    ShortestText(column.max) + "] to be scaled");
            }
            scaled[row * inputs + c] = result;
        }
    }
}

// Target columns follow the inputs, and i % targets picks one: with 2 inputs and 2 targets,
// outputs[3] is unscaled by columns[3].
std::vector<double> Scaling::UnscaleOutputs(const std::vector<double>& outputs) const {
    const auto targets = static_cast<std::size_t>(Targets());
    if (targets == 0 || outputs.size() % targets != 0) {
        throw Error(Error::Kind::kInvalidArgument, std::to_string(outputs.size()) +
                                                       " outputs are not rows of the scaling's " +
                                                       std::to_string(targets) + " targets");
    }
    const auto first = static_cast<std::size_t>(Inputs());
    std::vector<double> original(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        original[i] = UnscaleValue(columns[first + i % targets], outputs[i]);
    }
    return original;
}

// Input column i % count unscales value i: with 3 inputs, value 4 uses columns[1]. A scaling
// without inputs is refused.
std::vector<double> Scaling::UnscaleInputs(const std::vector<double>& inputs) const {
    const auto count = static_cast<std::size_t>(Inputs());
    if (count == 0 || inputs.size() % count != 0) {
        throw Error(Error::Kind::kInvalidArgument, std::to_string(inputs.size()) +
                                                       " values are not rows of the scaling's " +
                                                       std::to_string(count) + " inputs");
    }
    std::vector<double> original(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        original[i] = UnscaleValue(columns[i % count], inputs[i]);
    }
    return original;
}

}  // namespace ruvo
