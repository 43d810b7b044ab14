// The public DataSet and the public Scaling's operations.

#include <climits>
#include <utility>

#include "Engine/Access.h"
#include "Engine/AtomicFile.h"
#include "Engine/Loading.h"
#include "Engine/Scaling.h"

namespace ruvo {

namespace {

const DataSetRole kDataRole = {"data file", "Data file", "input"};

// The values data delivers, row by row in file order: its inputs, or its targets.
std::vector<double> Delivered(const Data& data, bool targets) {
    std::unique_ptr<Data> rows(data.Clone());
    const int inputs = rows->DeliveredInputs();
    const int outputs = rows->DeliveredOutputs();
    std::vector<double> in(static_cast<std::size_t>(inputs));
    std::vector<double> out(static_cast<std::size_t>(outputs));
    std::vector<double> values;
    rows->Rewind();
    for (int r = 0; r < rows->MbrNdxDataRows; ++r) {
        rows->GetNext(in.data(), outputs > 0 ? out.data() : nullptr);
        const std::vector<double>& row = targets ? out : in;
        values.insert(values.end(), row.begin(), row.end());
    }
    return values;
}

}  // namespace

DataSet::DataSet(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DataSet::DataSet(const DataSet& other)
    : impl_(std::make_unique<Impl>(
          Impl{std::unique_ptr<Data>(other.impl_->data->Clone()), other.impl_->names})) {}

DataSet& DataSet::operator=(const DataSet& other) {
    if (this != &other) {
        impl_->data.reset(other.impl_->data->Clone());
        impl_->names = other.impl_->names;
    }
    return *this;
}

DataSet::DataSet(DataSet&& other) noexcept = default;
DataSet& DataSet::operator=(DataSet&& other) noexcept = default;
DataSet::~DataSet() = default;

DataSet DataSet::Load(const std::string& path, int csvTargets) {
    if (csvTargets < 0) {
        throw Error(Error::Kind::kInvalidArgument, "the number of target columns is negative");
    }
    std::vector<std::string> names;
    std::unique_ptr<Data> data = LoadDataSet(path, kDataRole, csvTargets, nullptr, &names);
    return EngineAccess::Wrap(std::move(data), std::move(names));
}

DataSet DataSet::FromArrays(
    std::size_t rows, int inputs, int targets, const double* x, const double* y) {
    if (rows == 0 || rows > static_cast<std::size_t>(INT_MAX) || inputs < 1 || targets < 0 ||
        x == nullptr || (targets > 0 && y == nullptr)) {
        throw Error(Error::Kind::kInvalidArgument,
                    "a data set needs rows, at least one input column, no negative number of "
                    "target columns, and their values");
    }
    return Guarded("", [&] {
        auto data = std::make_unique<Data>(static_cast<int>(rows), inputs, targets, false);
        for (std::size_t r = 0; r < rows; ++r) {
            data->AppendRow(x + r * static_cast<std::size_t>(inputs),
                            targets > 0 ? y + r * static_cast<std::size_t>(targets) : nullptr,
                            nullptr);
        }
        return EngineAccess::Wrap(std::move(data));
    });
}

int DataSet::Rows() const {
    return impl_->data->MbrNdxDataRows;
}

int DataSet::Inputs() const {
    return impl_->data->DeliveredInputs();
}

int DataSet::Targets() const {
    return impl_->data->DeliveredOutputs();
}

const std::vector<std::string>& DataSet::ColumnNames() const {
    return impl_->names;
}

std::vector<double> DataSet::InputValues() const {
    return Guarded("", [&] { return Delivered(*impl_->data, false); });
}

std::vector<double> DataSet::TargetValues() const {
    return Guarded("", [&] { return Delivered(*impl_->data, true); });
}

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

// ---------------------------------------------------------------------------------------------
// Scaling

Scaling Scaling::Fit(const DataSet& data) {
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

bool Scaling::SameAs(const Scaling& other) const {
    return ScalingText(*this) == ScalingText(other);
}

std::string Scaling::ToText() const {
    return ScalingText(*this);
}

void Scaling::Save(const std::string& path) const {
    std::string error;
    if (!WriteFileAtomically(path, ToText(), &error)) {
        throw Error(Error::Kind::kFile, error, path);
    }
}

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
    Data& set = EngineAccess::Of(data);
    CheckScalingNames(*this, "", data.ColumnNames(), "the data set", set.MbrNdxOutputs > 0, "");
    CheckScalingFits(*this, "", set, "the data set");
    return ScaleDataSet(*this, &set, "the data set");
}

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
