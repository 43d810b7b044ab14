/*
 * Keeps a fixed number of rows of input and output doubles, with an optional weighted label list
 * per row, and serves them one value, one row or one block at a time. Rows enter through AppendRow
 * as a ring: MbrNdxFirst and MbrNdxLast mark the oldest and newest held slots, and once all
 * MbrNdxRows slots are in use each new row overwrites the oldest. A cursor, MbrNdxCurrent, steps
 * through the held rows for GetNext and GetPrevious, which apply the column selections set by
 * SelectInputs or SetSelections. Accessors check the row against the held span and report bad rows
 * or columns as TException, and copies duplicate values, labels and selections.
 */
#include "DataObject/Data.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "KQmessage/Check.h"
#include "KQmessage/KQML.h"

namespace ruvo {

namespace {

// Every error raised here carries kBadParameter as its second argument, while the message and the
// method's name vary.
constexpr const char* kBadParameter = "Bad Parameter";
constexpr const char* kInvalidRow = "Invalid Data Row";
constexpr const char* kInvalidInputColumn = "Invalid Input Data Column";
constexpr const char* kInvalidOutputColumn = "Invalid Output Data Column";

[[noreturn]] void Raise(const char* message, const char* location) {
    throw TException(message, kBadParameter, location, nullptr);
}

// The value arrays are made with calloc and released with free.
struct FreeDeleter {
    void operator()(double* values) const { std::free(values); }
};
using ValuesPtr = std::unique_ptr<double, FreeDeleter>;

// Zeroed storage for rows x columns doubles, or null when there are no values. calloc leaves
// untouched pages unmapped, so a capacity larger than the rows finally stored costs little.
ValuesPtr AllocateValues(int rows, int columns) {
    // Zero rows or zero columns give no array, so a data set with no outputs holds a null output
    // pointer.
    if (rows <= 0 || columns <= 0) {
        return nullptr;
    }
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    // Refuses a count whose byte size would exceed PTRDIFF_MAX before calloc multiplies it; a
    // failed calloc raises the same error.
    if (count > static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(double)) {
        Raise("Data Set Too Large", "Data::Data");
    }
    ValuesPtr values(static_cast<double*>(std::calloc(count, sizeof(double))));
    if (values == nullptr) {
        Raise("Data Set Too Large", "Data::Data");
    }
    return values;
}

// True when count (>= 0) columns, each within 0 ... limit - 1; a list may repeat columns.
bool IsValidColumnList(int count, const int* columns, int limit) {
    // A count of zero is valid even with null columns, which lets SelectInputs and SetSelections
    // clear a selection.
    if (count < 0 || (count > 0 && columns == nullptr)) {
        return false;
    }
    for (int k = 0; k < count; ++k) {
        if (columns[k] < 0 || columns[k] >= limit) {
            return false;
        }
    }
    return true;
}

// A new[] copy owned by the caller, or null for a count of zero or below.
int* CopyColumns(int count, const int* columns) {
    if (count <= 0) {
        return nullptr;
    }
    int* copy = new int[static_cast<std::size_t>(count)];
    std::memcpy(copy, columns, static_cast<std::size_t>(count) * sizeof(int));
    return copy;
}

// Copies count values of row into buffer; with a selection, buffer[k] = row[columns[k]].
inline void Deliver(const double* row, int count, int selCount, const int* sel, double* buffer) {
    // A null buffer means the caller does not want that part of the row.
    if (buffer == nullptr) {
        return;
    }
    if (selCount > 0) {
        for (int k = 0; k < selCount; ++k) {
            buffer[k] = row[sel[k]];
        }
    } else if (count > 0) {
        std::memcpy(buffer, row, static_cast<std::size_t>(count) * sizeof(double));
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TLabel

TLabel::TLabel() : weight(0.0), name(nullptr) {}

// The label owns its copy of the name, which the destructor deletes.
TLabel::TLabel(const char* labelName, double labelWeight)
    : weight(labelWeight), name(CopyText(labelName)) {}

TLabel::TLabel(const TLabel& other) : weight(other.weight), name(CopyText(other.name)) {}

TLabel& TLabel::operator=(const TLabel& other) {
    if (this == &other) {
        return *this;
    }
    // The copy is made before the old name is deleted, so if CopyText throws this label stays as
    // it was.
    char* copy = CopyText(other.name);
    delete[] name;
    name = copy;
    weight = other.weight;
    return *this;
}

TLabel::~TLabel() {
    delete[] name;
}

// ---------------------------------------------------------------------------------------------
// TLabelList

TLabelList::TLabelList() : count(0), labels(nullptr) {}

TLabelList::TLabelList(const char* name, double weight) : count(0), labels(nullptr) {
    Add(name, weight);
}

TLabelList::TLabelList(const TLabelList& other) : count(0), labels(nullptr) {
    if (other.count > 0) {
        // The unique_ptr frees the partial copy if copying a label throws, leaving this list
        // empty.
        std::unique_ptr<TLabel[]> copy(new TLabel[static_cast<std::size_t>(other.count)]);
        for (int i = 0; i < other.count; ++i) {
            copy[i] = other.labels[i];
        }
        labels = copy.release();
        count = other.count;
    }
}

TLabelList& TLabelList::operator=(const TLabelList& other) {
    if (this == &other) {
        return *this;
    }
    // The copy is complete before anything here is released; its array is then taken over and
    // emptied, so its destructor frees nothing.
    TLabelList copy(other);
    Clear();
    labels = copy.labels;
    count = copy.count;
    copy.labels = nullptr;
    copy.count = 0;
    return *this;
}

TLabelList::~TLabelList() {
    Clear();
}

void TLabelList::Clear() {
    delete[] labels;
    labels = nullptr;
    count = 0;
}

// A name already present gets the weight added instead: Add("a", 0.5) then Add("a", 0.25) leave
// one label "a" of weight 0.75.
void TLabelList::Add(const char* name, double weight) {
    RUVO_CHECK(name != nullptr);
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(labels[i].name, name) == 0) {
            labels[i].weight += weight;
            return;
        }
    }
    // One longer array: the existing labels move over (their names change hands, no copies).
    std::unique_ptr<TLabel[]> grown(new TLabel[static_cast<std::size_t>(count) + 1]);
    // The new name is copied before anything moves, so a throw here leaves the list unchanged
    // while grown is freed by its owner.
    grown[count].name = CopyText(name);
    grown[count].weight = weight;
    for (int i = 0; i < count; ++i) {
        grown[i].weight = labels[i].weight;
        grown[i].name = labels[i].name;
        // Nulling the old slot's name keeps delete[] labels from deleting a name that grown now
        // holds.
        labels[i].name = nullptr;
    }
    delete[] labels;
    labels = grown.release();
    ++count;
}

// ---------------------------------------------------------------------------------------------
// Data: construction

Data::Data(int rows, int inputs, int outputs, bool hasLabels)
    : MbrDyaRtpInputs(nullptr),
      MbrDyaRtpOutputs(nullptr),
      MbrDyaLabels(nullptr),
      MbrNdxRows(rows),
      MbrNdxDataRows(0),
      MbrNdxInputs(inputs > 0 ? inputs : 0),
      MbrNdxOutputs(outputs > 0 ? outputs : 0),
      MbrHasLabels(hasLabels),
      MbrNdxFirst(0),
      MbrNdxLast(0),
      MbrNdxCurrent(0),
      MbrNdxInputSel(0),
      MbrDyaInputSel(nullptr),
      MbrNdxOutputSel(0),
      MbrDyaOutputSel(nullptr) {
    // Negative input and output counts were clamped to zero above; a negative row count is refused
    // here.
    RUVO_CHECK(rows >= 0);
    // Everything is made under an owner first and handed to the members at the end: the
    // destructor does not run for a constructor that throws.
    ValuesPtr inputValues = AllocateValues(MbrNdxRows, MbrNdxInputs);
    ValuesPtr outputValues = AllocateValues(MbrNdxRows, MbrNdxOutputs);
    std::unique_ptr<TLabelList[]> labels;
    if (MbrHasLabels && MbrNdxRows > 0) {
        // nothrow new turns a failed allocation into the same TException as the value arrays
        // rather than std::bad_alloc.
        labels.reset(new (std::nothrow) TLabelList[static_cast<std::size_t>(MbrNdxRows)]);
        if (labels == nullptr) {
            Raise("Data Set Too Large", "Data::Data");
        }
    }
    MbrDyaRtpInputs = inputValues.release();
    MbrDyaRtpOutputs = outputValues.release();
    MbrDyaLabels = labels.release();
}

Data::Data(const Data& other)
    : MbrDyaRtpInputs(nullptr),
      MbrDyaRtpOutputs(nullptr),
      MbrDyaLabels(nullptr),
      MbrNdxRows(other.MbrNdxRows),
      MbrNdxDataRows(other.MbrNdxDataRows),
      MbrNdxInputs(other.MbrNdxInputs),
      MbrNdxOutputs(other.MbrNdxOutputs),
      MbrHasLabels(other.MbrHasLabels),
      MbrNdxFirst(other.MbrNdxFirst),
      MbrNdxLast(other.MbrNdxLast),
      MbrNdxCurrent(other.MbrNdxCurrent),
      MbrNdxInputSel(0),
      MbrDyaInputSel(nullptr),
      MbrNdxOutputSel(0),
      MbrDyaOutputSel(nullptr) {
    // As in the constructor above: owners first, members at the end.
    const std::size_t rows = static_cast<std::size_t>(MbrNdxRows);
    ValuesPtr inputValues = AllocateValues(MbrNdxRows, MbrNdxInputs);
    if (inputValues != nullptr) {
        std::memcpy(inputValues.get(), other.MbrDyaRtpInputs,
                    rows * static_cast<std::size_t>(MbrNdxInputs) * sizeof(double));
    }
    ValuesPtr outputValues = AllocateValues(MbrNdxRows, MbrNdxOutputs);
    if (outputValues != nullptr) {
        std::memcpy(outputValues.get(), other.MbrDyaRtpOutputs,
                    rows * static_cast<std::size_t>(MbrNdxOutputs) * sizeof(double));
    }
    std::unique_ptr<TLabelList[]> labels;
    // Labels are copied row by row through TLabelList's assignment, so each row gets its own
    // copies of the names.
    if (other.MbrDyaLabels != nullptr) {
        labels.reset(new TLabelList[rows]);
        for (std::size_t i = 0; i < rows; ++i) {
            labels[i] = other.MbrDyaLabels[i];
        }
    }
    // Selections are deep copies too, and their counts are set only after their arrays are in
    // place.
    std::unique_ptr<int[]> inputSel(CopyColumns(other.MbrNdxInputSel, other.MbrDyaInputSel));
    std::unique_ptr<int[]> outputSel(CopyColumns(other.MbrNdxOutputSel, other.MbrDyaOutputSel));
    MbrDyaRtpInputs = inputValues.release();
    MbrDyaRtpOutputs = outputValues.release();
    MbrDyaLabels = labels.release();
    MbrDyaInputSel = inputSel.release();
    MbrNdxInputSel = other.MbrNdxInputSel;
    MbrDyaOutputSel = outputSel.release();
    MbrNdxOutputSel = other.MbrNdxOutputSel;
}

Data::~Data() {
    ReleaseAll();
}

// The value arrays came from calloc and are freed, the others came from new[] and are deleted;
// every pointer and count is reset, so a second call changes nothing.
void Data::ReleaseAll() {
    std::free(MbrDyaRtpInputs);
    MbrDyaRtpInputs = nullptr;
    std::free(MbrDyaRtpOutputs);
    MbrDyaRtpOutputs = nullptr;
    delete[] MbrDyaLabels;
    MbrDyaLabels = nullptr;
    delete[] MbrDyaInputSel;
    MbrDyaInputSel = nullptr;
    MbrNdxInputSel = 0;
    delete[] MbrDyaOutputSel;
    MbrDyaOutputSel = nullptr;
    MbrNdxOutputSel = 0;
}

// A heap copy that the caller owns and must delete.
Data* Data::Clone() const {
    return new Data(*this);
}

// ---------------------------------------------------------------------------------------------
// Data: single values and rows

bool Data::IsValidRow(int row) const {
    // A row is valid only inside the capacity and inside the ring's held span. Example: with
    // capacity 3 after four appends, MbrNdxFirst is 1 and MbrNdxLast is 0, so slots 1, 2 and 0 are
    // all valid.
    if (row < 0 || row >= MbrNdxRows) {
        return false;
    }
    if (MbrNdxFirst <= MbrNdxLast) {
        return row >= MbrNdxFirst && row <= MbrNdxLast;
    }
    // Wrapped ring: the rows held run from MbrNdxFirst to the top slot and from 0 to MbrNdxLast.
    return row >= MbrNdxFirst || row <= MbrNdxLast;
}

void Data::CheckRow(int row, const char* location) const {
    if (!IsValidRow(row)) {
        Raise(kInvalidRow, location);
    }
}

void Data::GetInputDatum(int row, int col, double* value) const {
    CheckRow(row, "Data::GetInputDatum");
    if (col < 0 || col >= MbrNdxInputs) {
        Raise(kInvalidInputColumn, "Data::GetInputDatum");
    }
    *value = InputRow(row)[col];
}

void Data::GetOutputDatum(int row, int col, double* value) const {
    CheckRow(row, "Data::GetOutputDatum");
    if (col < 0 || col >= MbrNdxOutputs) {
        Raise(kInvalidOutputColumn, "Data::GetOutputDatum");
    }
    *value = OutputRow(row)[col];
}

void Data::SetInputDatum(int row, int col, double value) {
    CheckRow(row, "Data::SetInputDatum");
    if (col < 0 || col >= MbrNdxInputs) {
        Raise(kInvalidInputColumn, "Data::SetInputDatum");
    }
    InputRow(row)[col] = value;
}

void Data::SetOutputDatum(int row, int col, double value) {
    CheckRow(row, "Data::SetOutputDatum");
    if (col < 0 || col >= MbrNdxOutputs) {
        Raise(kInvalidOutputColumn, "Data::SetOutputDatum");
    }
    OutputRow(row)[col] = value;
}

// Hands out a pointer into this data set's own label array, or null when it keeps no labels.
void Data::GetLabels(int row, TLabelList** list) {
    CheckRow(row, "Data::GetLabels");
    *list = MbrHasLabels ? &MbrDyaLabels[row] : nullptr;
}

// A null list clears the row's labels; otherwise the row gets its own copy of list.
void Data::SetLabels(int row, const TLabelList* list) {
    CheckRow(row, "Data::SetLabels");
    RUVO_CHECK(MbrHasLabels);
    if (list == nullptr) {
        MbrDyaLabels[row].Clear();
    } else {
        MbrDyaLabels[row] = *list;
    }
}

void Data::ClearLabels(int row) {
    CheckRow(row, "Data::ClearLabels");
    RUVO_CHECK(MbrHasLabels);
    MbrDyaLabels[row].Clear();
}

void Data::AppendLabel(int row, double weight, const char* name) {
    CheckRow(row, "Data::AppendLabel");
    RUVO_CHECK(MbrHasLabels);
    MbrDyaLabels[row].Add(name, weight);
}

// A null inputs or outputs leaves that part of the row as it was; labels, when kept, are always
// replaced, and a null list clears them.
void Data::SetRow(int row, const double* inputs, const double* outputs, const TLabelList* labels) {
    CheckRow(row, "Data::SetRow");
    if (inputs != nullptr && MbrNdxInputs > 0) {
        std::memcpy(InputRow(row), inputs, static_cast<std::size_t>(MbrNdxInputs) * sizeof(double));
    }
    if (outputs != nullptr && MbrNdxOutputs > 0) {
        std::memcpy(OutputRow(row), outputs,
                    static_cast<std::size_t>(MbrNdxOutputs) * sizeof(double));
    }
    if (MbrHasLabels) {
        SetLabels(row, labels);
    }
}

void Data::GetInputRow(int row, double* buffer) const {
    CheckRow(row, "Data::GetInputRow");
    Deliver(InputRow(row), MbrNdxInputs, 0, nullptr, buffer);
}

void Data::GetOutputRow(int row, double* buffer) const {
    CheckRow(row, "Data::GetOutputRow");
    Deliver(OutputRow(row), MbrNdxOutputs, 0, nullptr, buffer);
}

void Data::GetInputRow(int row, double* buffer, int count, const int* columns) const {
    CheckRow(row, "Data::GetInputRow");
    // The list may repeat columns (the caller sizes buffer by count), so only each column's range
    // is checked, not the count against the column count.
    if (!IsValidColumnList(count, columns, MbrNdxInputs)) {
        Raise(kInvalidInputColumn, "Data::GetInputRow");
    }
    if (count > 0) {
        Deliver(InputRow(row), MbrNdxInputs, count, columns, buffer);
    }
}

void Data::GetOutputRow(int row, double* buffer, int count, const int* columns) const {
    CheckRow(row, "Data::GetOutputRow");
    if (!IsValidColumnList(count, columns, MbrNdxOutputs)) {
        Raise(kInvalidOutputColumn, "Data::GetOutputRow");
    }
    if (count > 0) {
        Deliver(OutputRow(row), MbrNdxOutputs, count, columns, buffer);
    }
}

// Copies whole rows, ignoring selections, from slot from up to to, clamped at MbrNdxLast, in slot
// order without wrapping, and sets *count to zero before a bad from raises. With a wrapped ring
// (MbrNdxFirst 1, MbrNdxLast 0) and from 1, to becomes 0 and nothing is copied.
void Data::GetBlock(double** inputRows, double** outputRows, int from, int to, int* count) const {
    if (!IsValidRow(from)) {
        *count = 0;
        Raise("Data Block Fault", "Data::GetBlock");
    }
    if (to > MbrNdxLast) {
        to = MbrNdxLast;
    }
    int copied = 0;
    for (int slot = from; slot <= to; ++slot, ++copied) {
        if (inputRows != nullptr) {
            Deliver(InputRow(slot), MbrNdxInputs, 0, nullptr, inputRows[copied]);
        }
        if (outputRows != nullptr) {
            Deliver(OutputRow(slot), MbrNdxOutputs, 0, nullptr, outputRows[copied]);
        }
    }
    *count = copied;
}

// ---------------------------------------------------------------------------------------------
// Data: the ring

void Data::AppendRow(const double* inputs, const double* outputs, const TLabelList* labels) {
    // Example with capacity 3: rows one to three go to slots 0 to 2, and row four overwrites slot
    // 0 while MbrNdxFirst moves to 1 and MbrNdxLast to 0.
    RUVO_CHECK(MbrNdxDataRows <= MbrNdxRows);
    RUVO_CHECK(MbrNdxRows > 0);
    int slot;
    // The first row leaves MbrNdxLast alone, since it already starts at 0.
    if (MbrNdxDataRows == 0) {
        slot = 0;
        MbrNdxDataRows = 1;
    } else if (MbrNdxDataRows < MbrNdxRows) {
        slot = MbrNdxDataRows;
        MbrNdxLast = slot;
        ++MbrNdxDataRows;
    } else {
        // Every slot is in use: the oldest row gives way to the new one.
        MbrNdxFirst = (MbrNdxFirst + 1) % MbrNdxRows;
        MbrNdxLast = (MbrNdxLast + 1) % MbrNdxRows;
        slot = MbrNdxLast;
    }
    SetRow(slot, inputs, outputs, labels);
}

void Data::AppendRows(const double* const* inputRows,
                      const double* const* outputRows,
                      int n,
                      const TLabelList* labelLists) {
    // A null inputRows or outputRows leaves that part of every slot as it was; a null labelLists
    // clears each row's labels when labels are kept.
    for (int i = 0; i < n; ++i) {
        AppendRow(inputRows != nullptr ? inputRows[i] : nullptr,
                  outputRows != nullptr ? outputRows[i] : nullptr,
                  labelLists != nullptr ? &labelLists[i] : nullptr);
    }
}

// Puts the cursor on the newest row, so the next GetNext, moving one step on, delivers the oldest.
void Data::Rewind() {
    MbrNdxCurrent = MbrNdxLast;
}

// With no rows held the cursor stays put; with one row it sits on that row.
void Data::MoveCursor(int step) {
    if (MbrNdxDataRows <= 0) {
        return;
    }
    if (MbrNdxDataRows == 1) {
        MbrNdxCurrent = MbrNdxFirst;
        return;
    }
    // Position of the cursor in the ring, counted from the oldest row; only the remainder of step
    // matters, which also keeps every sum below within int.
    const int held = MbrNdxDataRows;
    // Example: capacity 5, all held, MbrNdxFirst 3 and cursor at slot 1 give position (1 - 3 + 5)
    // % 5 = 3; a step of -1 gives moved 2, and the cursor goes to slot (3 + 2) % 5 = 0.
    const int position = (MbrNdxCurrent - MbrNdxFirst + MbrNdxRows) % MbrNdxRows;
    int moved = (position + step % held) % held;
    // C++ keeps the dividend's sign in %, so a backward step can leave moved negative.
    if (moved < 0) {
        moved += held;
    }
    MbrNdxCurrent = (MbrNdxFirst + moved) % MbrNdxRows;
}

void Data::DeliverRow(int slot, double* inputs, double* outputs) const {
    Deliver(InputRow(slot), MbrNdxInputs, MbrNdxInputSel, MbrDyaInputSel, inputs);
    // An output selection applies only together with an input selection.
    const bool selectOutputs = MbrNdxInputSel > 0;
    // So SetSelections(0, nullptr, 2, {1, 0}) still delivers every output column in order.
    Deliver(OutputRow(slot), MbrNdxOutputs, selectOutputs ? MbrNdxOutputSel : 0,
            selectOutputs ? MbrDyaOutputSel : nullptr, outputs);
}

// The cursor is not range-checked here; MoveCursor and Rewind keep it on a ring slot. Labels, when
// asked for, point into this data set's own array.
void Data::GetCurrent(double* inputs, double* outputs, TLabelList** labels) {
    RUVO_CHECK(MbrNdxRows > 0);
    const int slot = MbrNdxCurrent;
    DeliverRow(slot, inputs, outputs);
    if (labels != nullptr) {
        *labels = MbrHasLabels ? &MbrDyaLabels[slot] : nullptr;
    }
}

void Data::GetNext(double* inputs, double* outputs, TLabelList** labels) {
    MoveCursor(1);
    GetCurrent(inputs, outputs, labels);
}

// Moves one step back, wrapping from the oldest row to the newest; no labels are delivered.
void Data::GetPrevious(double* inputs, double* outputs) {
    MoveCursor(-1);
    GetCurrent(inputs, outputs, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Data: selections

int Data::SelectInputs(int count, const int* columns) {
    // Replaces only the input selection and leaves the output selection alone; an invalid list
    // raises before anything changes, and a count of zero clears the selection.
    if (!IsValidColumnList(count, columns, MbrNdxInputs)) {
        Raise(kInvalidInputColumn, "Data::SelectInputs");
    }
    int* copy = CopyColumns(count, columns);
    delete[] MbrDyaInputSel;
    MbrDyaInputSel = copy;
    MbrNdxInputSel = count;
    return count;
}

// The caller gets a new[] copy to delete[], or null when no input selection is set.
void Data::GetInputSelection(int* count, int** columns) const {
    *count = MbrNdxInputSel;
    *columns = CopyColumns(MbrNdxInputSel, MbrDyaInputSel);
}

void Data::SetSelections(int nIn, const int* inColumns, int nOut, const int* outColumns) {
    // Both lists are checked and copied before either selection changes, so a failure leaves both
    // as they were.
    if (!IsValidColumnList(nIn, inColumns, MbrNdxInputs)) {
        Raise(kInvalidInputColumn, "Data::SetSelections");
    }
    if (!IsValidColumnList(nOut, outColumns, MbrNdxOutputs)) {
        Raise(kInvalidOutputColumn, "Data::SetSelections");
    }
    std::unique_ptr<int[]> inCopy(CopyColumns(nIn, inColumns));
    std::unique_ptr<int[]> outCopy(CopyColumns(nOut, outColumns));
    delete[] MbrDyaInputSel;
    MbrDyaInputSel = inCopy.release();
    MbrNdxInputSel = nIn;
    delete[] MbrDyaOutputSel;
    MbrDyaOutputSel = outCopy.release();
    MbrNdxOutputSel = nOut;
}

}  // namespace ruvo
