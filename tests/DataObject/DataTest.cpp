/*
 * Tests Data, a fixed number of row slots used as a ring, together with its cursor, column
 * selections, per-slot labels, block copies, clones, argument errors and fatal preconditions.
 * Filled appends rows 1, 2, … whose values encode their row number, so any delivered value shows
 * which row and column it came from. Most tests are tables of cases run in a loop, each on a
 * freshly built data set, with SCOPED_TRACE naming the failing case. ExpectBadParameter checks
 * each thrown TException's message, kind and location.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataObject/Data.h"
#include "KQmessage/KQML.h"

namespace ruvo::data_test {
namespace {

// Row k (counted from 1 in append order) holds the inputs k, 10k, 100k, 1000k (as many as the data
// set has) and the outputs -k, -10k, so every delivered value tells which row it came from.
std::vector<double> InputsOf(int k, int inputs) {
    // Column c holds k * 10^c: for k = 3 with three inputs the row is {3, 30, 300}.
    std::vector<double> values;
    double scale = 1.0;
    for (int c = 0; c < inputs; ++c, scale *= 10.0) {
        values.push_back(k * scale);
    }
    return values;
}

std::vector<double> OutputsOf(int k, int outputs) {
    std::vector<double> values;
    double scale = 1.0;
    for (int c = 0; c < outputs; ++c, scale *= 10.0) {
        values.push_back(-k * scale);
    }
    return values;
}

// A data set of capacity slots with rows 1 ... appended appended in that order.
std::unique_ptr<Data> Filled(
    int capacity, int appended, int inputs = 2, int outputs = 1, bool labels = false) {
    // Rows are appended without labels even when labels is set, so every slot starts with an empty
    // label list.
    auto data = std::make_unique<Data>(capacity, inputs, outputs, labels);
    for (int k = 1; k <= appended; ++k) {
        data->AppendRow(InputsOf(k, inputs).data(), OutputsOf(k, outputs).data(), nullptr);
    }
    return data;
}

// The row number (from 1) whose values GetNext / GetCurrent delivered.
int RowOfDelivered(const std::vector<double>& inputs) {
    // Holds only while input column 0 is delivered first, that is, with no input selection that
    // reorders the columns.
    return static_cast<int>(inputs[0]);
}

int NextRow(Data* data) {
    // The buffer is sized to the data set's own input count, so this helper is only used where no
    // selection widens the delivery.
    std::vector<double> inputs(static_cast<std::size_t>(data->MbrNdxInputs));
    data->GetNext(inputs.data(), nullptr);
    return RowOfDelivered(inputs);
}

// Runs call and checks that it raises TException with the given message and location, the kind
// "Bad Parameter" and no structure.
void ExpectBadParameter(const std::function<void()>& call,
                        const std::string& message,
                        const std::string& location) {
    // Only TException is caught; any other exception escapes and fails the test.
    try {
        call();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const TException& e) {
        EXPECT_EQ(message, e.message);
        ASSERT_NE(nullptr, e.kind);
        EXPECT_STREQ("Bad Parameter", e.kind);
        ASSERT_NE(nullptr, e.location);
        EXPECT_EQ(location, e.location);
        EXPECT_EQ(nullptr, e.structure);
    }
}

// ---------------------------------------------------------------------------------------------
// The ring of row slots

struct RingRow {
    int capacity;
    int appended;
    int first;
    int last;
    int dataRows;
    std::vector<int> rowInSlot;  // row number held by each slot, 0 for a slot holding none
};

// Capacity 3 after 4 appends: row 4 overwrites slot 0, the oldest row (2) sits in slot 1, so first
// = 1, last = 0 and the count stays at 3.
TEST(DataRingTest, AppendFillsSlotsThenReplacesTheOldest) {
    const RingRow kRows[] = {
        {3, 0, 0, 0, 0, {0, 0, 0}},  // fresh: slot 0 counts as held and reads zeros
        {3, 2, 0, 1, 2, {1, 2, 0}},       {3, 3, 0, 2, 3, {1, 2, 3}},
        {3, 4, 1, 0, 3, {4, 2, 3}},  // A B C D: holds B, C, D
        {3, 5, 2, 1, 3, {4, 5, 3}},       {3, 6, 0, 2, 3, {4, 5, 6}},
        {5, 2, 0, 1, 2, {1, 2, 0, 0, 0}}, {1, 3, 0, 0, 1, {3}},
    };
    for (const RingRow& row : kRows) {
        SCOPED_TRACE(testing::Message()
                     << "capacity " << row.capacity << ", appended " << row.appended);
        auto data = Filled(row.capacity, row.appended);
        EXPECT_EQ(row.first, data->MbrNdxFirst);
        EXPECT_EQ(row.last, data->MbrNdxLast);
        EXPECT_EQ(row.dataRows, data->MbrNdxDataRows);
        EXPECT_FALSE(data->IsValidRow(-1));
        EXPECT_FALSE(data->IsValidRow(row.capacity));
        for (int slot = 0; slot < row.capacity; ++slot) {
            SCOPED_TRACE(testing::Message() << "slot " << slot);
            const int held = row.rowInSlot[static_cast<std::size_t>(slot)];
            // A fresh data set treats slot 0 as a held row even though MbrNdxDataRows is 0; every
            // other slot is valid only once it holds a row.
            const bool valid = held != 0 || (row.appended == 0 && slot == 0);
            EXPECT_EQ(valid, data->IsValidRow(slot));
            if (valid) {
                double input = -1.0;
                double output = -1.0;
                data->GetInputDatum(slot, 1, &input);
                data->GetOutputDatum(slot, 0, &output);
                // Input column 1 holds 10k and output column 0 holds -k, so both values confirm
                // which row the slot holds.
                EXPECT_EQ(10.0 * held, input);
                EXPECT_EQ(-1.0 * held, output);
            }
        }
    }
}

TEST(DataRingTest, NullVectorsKeepTheOverwrittenSlotsValues) {
    auto data = Filled(2, 2);
    const std::vector<double> inputs = {7.0, 70.0};
    // A null vector leaves that part of the slot untouched, so only the inputs change and the
    // output of the replaced row survives.
    data->AppendRow(inputs.data(), nullptr, nullptr);  // replaces row 1 in slot 0
    double value = 0.0;
    data->GetInputDatum(0, 1, &value);
    EXPECT_EQ(70.0, value);
    data->GetOutputDatum(0, 0, &value);
    EXPECT_EQ(-1.0, value);  // row 1's output stays
}

TEST(DataRingTest, AppendRowsTakesTheIthVectorsAndLabels) {
    Data data(3, 1, 1, true);
    const double in0[] = {1.0};
    const double in1[] = {2.0};
    const double out0[] = {-1.0};
    const double out1[] = {-2.0};
    const double* inputRows[] = {in0, in1};
    const double* outputRows[] = {out0, out1};
    TLabelList lists[2];
    lists[1].Add("b", 2.0);
    // Row i takes inputRows[i], outputRows[i] and lists[i]; lists[0] is empty, so slot 0 gets no
    // labels.
    data.AppendRows(inputRows, outputRows, 2, lists);
    EXPECT_EQ(2, data.MbrNdxDataRows);
    double value = 0.0;
    data.GetInputDatum(1, 0, &value);
    EXPECT_EQ(2.0, value);
    data.GetOutputDatum(0, 0, &value);
    EXPECT_EQ(-1.0, value);
    TLabelList* list = nullptr;
    data.GetLabels(0, &list);
    EXPECT_EQ(0, list->count);
    data.GetLabels(1, &list);
    ASSERT_EQ(1, list->count);
    EXPECT_STREQ("b", list->labels[0].name);

    // Null vectors leave the slot as it was, and slot 2 had never been written, so it reads zero.
    data.AppendRows(nullptr, nullptr, 1, nullptr);  // a row with zeroed values and no labels
    EXPECT_EQ(3, data.MbrNdxDataRows);
    data.GetInputDatum(2, 0, &value);
    EXPECT_EQ(0.0, value);
}

TEST(DataRingTest, ColumnCountsAndCapacityEdges) {
    // Negative column counts are treated as zero and no value arrays are allocated, so the row and
    // cursor calls that follow have nothing to copy.
    Data negative(2, -3, -1, false);
    EXPECT_EQ(0, negative.MbrNdxInputs);
    EXPECT_EQ(0, negative.MbrNdxOutputs);
    EXPECT_EQ(nullptr, negative.MbrDyaRtpInputs);
    EXPECT_EQ(nullptr, negative.MbrDyaRtpOutputs);
    negative.AppendRow(nullptr, nullptr, nullptr);
    negative.Rewind();
    negative.GetNext(nullptr, nullptr);  // nothing to copy, nothing read

    Data empty(0, 2, 1, true);
    EXPECT_FALSE(empty.IsValidRow(0));
    EXPECT_EQ(nullptr, empty.MbrDyaLabels);

    // A capacity whose values cannot be held is reported, not a crash.
    ExpectBadParameter([] { Data huge(INT_MAX, INT_MAX, 0, false); }, "Data Set Too Large",
                       "Data::Data");
}

// ---------------------------------------------------------------------------------------------
// The cursor

struct CursorRow {
    int capacity;
    int appended;
    std::vector<int> nextRows;  // rows delivered by successive GetNext after Rewind
};

// After Rewind, GetNext starts at the oldest row, goes in append order to the newest and then
// wraps back to the oldest.
TEST(DataCursorTest, GetNextAfterRewindWalksTheRingFromTheOldestRow) {
    const CursorRow kRows[] = {
        {3, 3, {1, 2, 3, 1}},                     // a full ring filled from slot 0
        {3, 4, {2, 3, 4, 2}},                     // wrapped: the oldest row sits in slot 1
        {3, 5, {3, 4, 5, 3}}, {5, 2, {1, 2, 1}},  // free slots are skipped
        {1, 3, {3, 3}},                           // one row held
    };
    for (const CursorRow& row : kRows) {
        SCOPED_TRACE(testing::Message()
                     << "capacity " << row.capacity << ", appended " << row.appended);
        auto data = Filled(row.capacity, row.appended);
        // Moves the cursor off its starting point first, so the test shows that Rewind resets it.
        NextRow(data.get());  // the cursor persists; Rewind must start over regardless
        data->Rewind();
        for (int expected : row.nextRows) {
            EXPECT_EQ(expected, NextRow(data.get()));
        }
    }
}

struct MoveRow {
    int step;
    int expectedRow;  // from a rewound cursor on rows 2, 3, 4 in slots 1, 2, 0
};

// After Rewind the cursor sits on the newest row (4, slot 0): step 0 stays there, 1 reaches row 2
// and -1 reaches row 3. Steps are taken modulo the three held rows, so 7 acts as 1 and -7 as -1.
TEST(DataCursorTest, MoveCursorWrapsByTheRemainderOfTheStep) {
    const MoveRow kRows[] = {
        {0, 4},       {1, 2},  {2, 3}, {3, 4},  {4, 2},       {-1, 3},
        {-2, 2},      {-3, 4}, {7, 2}, {-7, 3}, {INT_MAX, 2},  // INT_MAX % 3 == 1
        {INT_MIN, 2},                                          // INT_MIN % 3 == -2
    };
    for (const MoveRow& row : kRows) {
        SCOPED_TRACE(testing::Message() << "step " << row.step);
        auto data = Filled(3, 4);
        data->Rewind();
        data->MoveCursor(row.step);
        std::vector<double> inputs(2);
        // GetCurrent delivers the row under the cursor without moving it, which isolates the
        // effect of MoveCursor.
        data->GetCurrent(inputs.data(), nullptr, nullptr);
        EXPECT_EQ(row.expectedRow, RowOfDelivered(inputs));
    }
}

TEST(DataCursorTest, GetPreviousWalksBackwards) {
    auto data = Filled(3, 4);
    data->Rewind();
    std::vector<double> inputs(2);
    std::vector<double> outputs(1);
    std::vector<int> delivered;
    for (int i = 0; i < 4; ++i) {
        data->GetPrevious(inputs.data(), outputs.data());
        delivered.push_back(RowOfDelivered(inputs));
        // The output equals the negated first input, so inputs and outputs come from the same row.
        EXPECT_EQ(-inputs[0], outputs[0]);
    }
    // From the rewound position on row 4, GetPrevious steps back before each delivery: 3, then 2,
    // then it wraps to 4 and then to 3.
    EXPECT_EQ((std::vector<int>{3, 2, 4, 3}), delivered);
}

TEST(DataCursorTest, FreshDataSetDeliversZerosFromSlotZero) {
    Data data(2, 2, 1, false);
    std::vector<double> inputs = {5.0, 5.0};
    std::vector<double> outputs = {5.0};
    data.Rewind();
    // With nothing appended, GetNext delivers the zeros of slot 0 and leaves the cursor there.
    data.GetNext(inputs.data(), outputs.data());
    EXPECT_EQ((std::vector<double>{0.0, 0.0}), inputs);
    EXPECT_EQ((std::vector<double>{0.0}), outputs);
    EXPECT_EQ(0, data.MbrNdxCurrent);
}

// ---------------------------------------------------------------------------------------------
// Selections

constexpr double kUntouched = 123.0;

struct SelectionRow {
    const char* name;
    std::vector<int> inputSel;
    std::vector<int> outputSel;
    std::vector<double> inputs;  // delivered values followed by untouched buffer slots
    std::vector<double> outputs;
};

// Each case reads row 2: Rewind puts the cursor on row 3, MoveCursor(1) wraps to row 1 and GetNext
// delivers row 2. Only the delivered positions of the buffers change; the rest keep kUntouched.
TEST(DataSelectionTest, DeliveryFollowsTheSelections) {
    // Row 2 of a data set with 4 inputs (2, 20, 200, 2000) and 2 outputs (-2, -20).
    const SelectionRow kRows[] = {
        {"none", {}, {}, {2, 20, 200, 2000}, {-2, -20}},
        {"inputs 3, 1", {3, 1}, {}, {2000, 20, kUntouched, kUntouched}, {-2, -20}},
        {"repeated input", {0, 0, 2}, {}, {2, 2, 200, kUntouched}, {-2, -20}},
        {"inputs and outputs",
         {2},
         {1},
         {200, kUntouched, kUntouched, kUntouched},
         {-20, kUntouched}},
        // An output selection is used only together with an input selection.
        {"outputs only", {}, {1}, {2, 20, 200, 2000}, {-2, -20}},
    };
    for (const SelectionRow& row : kRows) {
        SCOPED_TRACE(row.name);
        auto data = Filled(3, 3, 4, 2);
        // An empty vector gives count 0 and a pointer that may be null, which removes that
        // selection.
        data->SetSelections(static_cast<int>(row.inputSel.size()), row.inputSel.data(),
                            static_cast<int>(row.outputSel.size()), row.outputSel.data());
        data->Rewind();
        data->MoveCursor(1);
        std::vector<double> inputs(4, kUntouched);
        std::vector<double> outputs(2, kUntouched);
        data->GetNext(inputs.data(), outputs.data());
        EXPECT_EQ(row.inputs, inputs);
        EXPECT_EQ(row.outputs, outputs);
        // The delivered counts tell exactly how much of each buffer was written.
        EXPECT_EQ(data->DeliveredInputs(), std::count_if(row.inputs.begin(), row.inputs.end(),
                                                         [](double v) { return v != kUntouched; }));
        EXPECT_EQ(data->DeliveredOutputs(),
                  std::count_if(row.outputs.begin(), row.outputs.end(),
                                [](double v) { return v != kUntouched; }));
    }
}

TEST(DataSelectionTest, ASelectionMayNameMoreColumnsThanTheDataSetHas) {
    auto data = Filled(2, 2, 2, 1);
    const int columns[] = {0, 1, 1};
    // SelectInputs returns the number of selected columns, which here exceeds the data set's two
    // inputs, so the caller's buffer must be as long as the selection.
    EXPECT_EQ(3, data->SelectInputs(3, columns));
    data->Rewind();
    std::vector<double> inputs(3);
    std::vector<double> outputs(1);
    data->GetNext(inputs.data(), outputs.data());
    EXPECT_EQ((std::vector<double>{1, 10, 10}), inputs);
    EXPECT_EQ(3, data->DeliveredInputs());
}

TEST(DataSelectionTest, SelectInputsCopiesAndReportsTheSelection) {
    auto data = Filled(2, 2, 4, 1);
    std::vector<int> columns = {3, 1};
    EXPECT_EQ(2, data->SelectInputs(2, columns.data()));
    // Changing the caller's array after the call has no effect on the delivery below, so the data
    // set holds its own copy.
    columns[0] = 0;  // the data set holds its own copy
    data->Rewind();
    std::vector<double> inputs(2);
    std::vector<double> outputs(1);
    data->GetNext(inputs.data(), outputs.data());
    EXPECT_EQ((std::vector<double>{1000, 10}), inputs);
    EXPECT_EQ((std::vector<double>{-1}), outputs);

    int count = 0;
    int* copy = nullptr;
    data->GetInputSelection(&count, &copy);
    // GetInputSelection hands out a new array that the caller owns and frees with delete[].
    std::unique_ptr<int[]> owned(copy);
    ASSERT_EQ(2, count);
    EXPECT_EQ(3, copy[0]);
    EXPECT_EQ(1, copy[1]);

    // Removing the selection makes GetInputSelection report count 0 and a null array.
    EXPECT_EQ(0, data->SelectInputs(0, nullptr));  // count 0 removes the selection
    data->GetInputSelection(&count, &copy);
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, copy);
}

struct BadSelectionRow {
    const char* name;
    std::vector<int> inputSel;
    std::vector<int> outputSel;
    int inputCount;  // as passed; differs from inputSel.size() for a bad count
    const char* message;
};

TEST(DataSelectionTest, BadSelectionsAreRejectedAndTheOldOneKept) {
    // 4 inputs, 2 outputs.
    const BadSelectionRow kRows[] = {
        {"input column at the count", {4}, {}, 1, "Invalid Input Data Column"},
        {"negative input column", {-1}, {}, 1, "Invalid Input Data Column"},
        {"negative count", {}, {}, -1, "Invalid Input Data Column"},
        {"output column at the count", {0}, {2}, 1, "Invalid Output Data Column"},
        {"negative output column", {0}, {-1}, 1, "Invalid Output Data Column"},
    };
    for (const BadSelectionRow& row : kRows) {
        SCOPED_TRACE(row.name);
        auto data = Filled(2, 2, 4, 2);
        // A valid selection is set first, so each rejected call can be shown to leave it in place.
        const int keptInput[] = {2};
        const int keptOutput[] = {1};
        data->SetSelections(1, keptInput, 1, keptOutput);
        // SelectInputs sets only the input selection, so it is tried just for the cases without
        // output columns.
        if (row.outputSel.empty()) {
            ExpectBadParameter([&] { data->SelectInputs(row.inputCount, row.inputSel.data()); },
                               row.message, "Data::SelectInputs");
        }
        ExpectBadParameter(
            [&] {
                data->SetSelections(row.inputCount, row.inputSel.data(),
                                    static_cast<int>(row.outputSel.size()), row.outputSel.data());
            },
            row.message, "Data::SetSelections");
        // The previous selection survives every rejected call, whether the input or the output
        // part was bad.
        ASSERT_EQ(1, data->MbrNdxInputSel);
        EXPECT_EQ(2, data->MbrDyaInputSel[0]);
        ASSERT_EQ(1, data->MbrNdxOutputSel);
        EXPECT_EQ(1, data->MbrDyaOutputSel[0]);
    }
}

TEST(DataSelectionTest, GetRowWithColumnListCopiesInListOrder) {
    auto data = Filled(2, 2, 3, 2);
    const int inColumns[] = {2, 0, 2};
    std::vector<double> inputs(3);
    // The columns are copied in list order and may repeat: {2, 0, 2} of row 2 gives {200, 2, 200}.
    data->GetInputRow(1, inputs.data(), 3, inColumns);
    EXPECT_EQ((std::vector<double>{200, 2, 200}), inputs);
    const int outColumns[] = {1};
    std::vector<double> outputs(1);
    data->GetOutputRow(0, outputs.data(), 1, outColumns);
    EXPECT_EQ((std::vector<double>{-10}), outputs);

    std::vector<double> all(3);
    // Without a column list, every column of the slot is copied.
    data->GetInputRow(0, all.data());
    EXPECT_EQ((std::vector<double>{1, 10, 100}), all);
    data->GetOutputRow(1, all.data());
    EXPECT_EQ(-2.0, all[0]);
    EXPECT_EQ(-20.0, all[1]);
}

// ---------------------------------------------------------------------------------------------
// Labels

TEST(TLabelListTest, AddMergesExactNamesOnly) {
    // Adding a name that is already present adds the weight to the existing entry: 0.5 + 0.25 =
    // 0.75.
    TLabelList list;
    list.Add("x", 0.5);
    list.Add("x", 0.25);
    ASSERT_EQ(1, list.count);
    EXPECT_STREQ("x", list.labels[0].name);
    EXPECT_EQ(0.75, list.labels[0].weight);

    // "X" and "x" are distinct names, and entries keep the order in which they were added.
    list.Add("X", 1.0);  // names compare with case
    list.Add("y", 2.0);
    ASSERT_EQ(3, list.count);
    EXPECT_STREQ("x", list.labels[0].name);
    EXPECT_STREQ("X", list.labels[1].name);
    EXPECT_STREQ("y", list.labels[2].name);
    EXPECT_EQ(2.0, list.labels[2].weight);
}

TEST(TLabelListTest, CopiesAreDeep) {
    TLabelList one("cat", 1.0);
    one.Add("dog", 0.5);
    TLabelList copy(one);
    TLabelList assigned;
    assigned.Add("old", 3.0);
    assigned = one;
    const TLabelList& alias = assigned;
    // Assigning a list to itself must leave it intact, without freeing it before the copy.
    assigned = alias;  // self-assignment keeps the list
    one.Add("cat", 1.0);
    // Changing the source after copying, both its entries and the characters of a name, leaves the
    // copies unchanged.
    one.labels[1].name[0] = 'h';  // "hog"
    for (const TLabelList* list : {&copy, &assigned}) {
        ASSERT_EQ(2, list->count);
        EXPECT_STREQ("cat", list->labels[0].name);
        EXPECT_EQ(1.0, list->labels[0].weight);
        EXPECT_STREQ("dog", list->labels[1].name);
        EXPECT_EQ(0.5, list->labels[1].weight);
    }
    TLabel label("a", 1.5);
    TLabel other;
    // A single TLabel also copies its name rather than sharing the buffer.
    other = label;
    label.name[0] = 'b';
    EXPECT_STREQ("a", other.name);
    EXPECT_EQ(1.5, other.weight);
}

TEST(DataLabelTest, SlotLabelOperations) {
    Data data(2, 1, 0, true);
    data.AppendRow(nullptr, nullptr, nullptr);
    // AppendLabel merges by exact name within a slot: "x" reaches 0.75 and "X" is kept as a second
    // entry.
    data.AppendLabel(0, 0.5, "x");
    data.AppendLabel(0, 0.25, "x");
    data.AppendLabel(0, 1.0, "X");
    TLabelList* list = nullptr;
    data.GetLabels(0, &list);
    ASSERT_EQ(2, list->count);
    EXPECT_EQ(0.75, list->labels[0].weight);
    // GetLabels returns a pointer to the slot's own list, so changes made through it persist and a
    // second call returns the same pointer.
    list->Add("own", 1.0);  // GetLabels hands out the slot's own list
    TLabelList* again = nullptr;
    data.GetLabels(0, &again);
    EXPECT_EQ(list, again);
    EXPECT_EQ(3, again->count);

    TLabelList given("cat", 1.0);
    // SetLabels copies the given list into the slot, replacing what was there.
    data.SetLabels(0, &given);
    given.Add("dog", 1.0);  // the slot keeps its copy
    EXPECT_EQ(1, list->count);
    EXPECT_STREQ("cat", list->labels[0].name);

    // A null list empties the slot's labels, just as ClearLabels does.
    data.SetLabels(0, nullptr);
    EXPECT_EQ(0, list->count);
    data.AppendLabel(0, 1.0, "z");
    data.ClearLabels(0);
    EXPECT_EQ(0, list->count);

    Data plain(1, 1, 0, false);
    TLabelList* none = &given;
    // Without labels, GetLabels stores null, overwriting the value the pointer held.
    plain.GetLabels(0, &none);
    EXPECT_EQ(nullptr, none);
}

TEST(DataLabelTest, AppendingAndDeliveringLabels) {
    Data data(2, 2, 0, true);
    const TLabelList first("a", 1.0);
    const TLabelList second("b", 2.0);
    const double inputs[] = {1.0, 2.0};
    data.AppendRow(inputs, nullptr, &first);
    data.AppendRow(inputs, nullptr, &second);
    // Capacity 2: the third row replaces row 1 in slot 0, and because it comes with no list the
    // slot's labels are emptied.
    data.AppendRow(inputs, nullptr, nullptr);  // replaces the oldest row, labels emptied

    TLabelList* list = nullptr;
    data.GetLabels(0, &list);
    EXPECT_EQ(0, list->count);

    // GetNext delivers the labels with and without an input selection, as GetCurrent does.
    const int selection[] = {1};
    for (int count : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "selected inputs " << count);
        data.SelectInputs(count, selection);
        // After Rewind, GetNext delivers the oldest row, row 2 in slot 1 with label "b".
        data.Rewind();
        double buffer[2];
        list = nullptr;
        data.GetNext(buffer, nullptr, &list);
        ASSERT_NE(nullptr, list);
        ASSERT_EQ(1, list->count);
        EXPECT_STREQ("b", list->labels[0].name);
        list = nullptr;
        // GetCurrent with null buffers still delivers the current row's labels.
        data.GetCurrent(nullptr, nullptr, &list);
        EXPECT_EQ(1, list->count);
    }

    Data plain(1, 1, 0, false);
    plain.AppendRow(inputs, nullptr, &first);  // labels are ignored without the label flag
    // Starts from a pointer that is not null, so the test shows that GetNext clears it for a data
    // set without labels.
    list = &data.MbrDyaLabels[0];
    plain.GetNext(nullptr, nullptr, &list);
    EXPECT_EQ(nullptr, list);
}

// ---------------------------------------------------------------------------------------------
// Blocks and clones

struct BlockRow {
    int capacity;
    int appended;
    int from;
    int to;
    std::vector<int> rows;  // rows copied, in order
};

// GetBlock copies slots from "from" up to whichever comes first, "to" or the newest row's slot, in
// slot order, not append order. With 5 rows in 10 slots and "to" = 10 it copies slots 1 to 4.
TEST(DataBlockTest, CopiesSlotsUpToTheNewest) {
    const BlockRow kRows[] = {
        {10, 5, 1, 10, {2, 3, 4, 5}},  // newest row in slot 4: slots 1 to 4
        {10, 5, 0, 2, {1, 2, 3}},
        {10, 5, 4, 4, {5}},
        {10, 5, 3, 1, {}},  // upper end below from
        {3, 4, 0, 2, {4}},  // wrapped: the newest row is in slot 0
        {3, 4, 1, 2, {}},   // slots 1 and 2 lie above the newest slot
    };
    for (const BlockRow& row : kRows) {
        SCOPED_TRACE(testing::Message() << "capacity " << row.capacity << ", appended "
                                        << row.appended << ", " << row.from << " to " << row.to);
        auto data = Filled(row.capacity, row.appended);
        // Ten buffer rows are enough for every case; count reports how many were filled.
        std::vector<std::vector<double>> inputs(10, std::vector<double>(2));
        std::vector<std::vector<double>> outputs(10, std::vector<double>(1));
        std::vector<double*> inputRows;
        std::vector<double*> outputRows;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            inputRows.push_back(inputs[i].data());
            outputRows.push_back(outputs[i].data());
        }
        int count = -1;
        data->GetBlock(inputRows.data(), outputRows.data(), row.from, row.to, &count);
        ASSERT_EQ(static_cast<int>(row.rows.size()), count);
        for (int k = 0; k < count; ++k) {
            const int expected = row.rows[static_cast<std::size_t>(k)];
            EXPECT_EQ(InputsOf(expected, 2), inputs[static_cast<std::size_t>(k)]);
            EXPECT_EQ(OutputsOf(expected, 1), outputs[static_cast<std::size_t>(k)]);
        }
    }
}

TEST(DataCloneTest, CloneIsEqualAndIndependent) {
    // Capacity 3 with 4 rows: the ring has wrapped, and there are both input and output
    // selections, so the clone must copy the first, last and current positions as well as the
    // selections.
    auto data = Filled(3, 4, 3, 2, true);
    data->AppendLabel(1, 0.5, "x");
    const int in[] = {2, 0};
    const int out[] = {1};
    data->SetSelections(2, in, 1, out);
    data->Rewind();
    data->MoveCursor(1);

    std::unique_ptr<Data> clone(data->Clone());
    EXPECT_EQ(data->MbrNdxRows, clone->MbrNdxRows);
    EXPECT_EQ(data->MbrNdxDataRows, clone->MbrNdxDataRows);
    EXPECT_EQ(data->MbrNdxInputs, clone->MbrNdxInputs);
    EXPECT_EQ(data->MbrNdxOutputs, clone->MbrNdxOutputs);
    EXPECT_EQ(data->MbrHasLabels, clone->MbrHasLabels);
    EXPECT_EQ(data->MbrNdxFirst, clone->MbrNdxFirst);
    EXPECT_EQ(data->MbrNdxLast, clone->MbrNdxLast);
    EXPECT_EQ(data->MbrNdxCurrent, clone->MbrNdxCurrent);
    // A clone has its own arrays; equal pointers here would mean shared storage.
    EXPECT_NE(data->MbrDyaRtpInputs, clone->MbrDyaRtpInputs);
    EXPECT_NE(data->MbrDyaInputSel, clone->MbrDyaInputSel);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "GetNext " << i);
        std::vector<double> a(2), b(2), ao(1), bo(1);
        TLabelList* la = nullptr;
        TLabelList* lb = nullptr;
        data->GetNext(a.data(), ao.data(), &la);
        clone->GetNext(b.data(), bo.data(), &lb);
        EXPECT_EQ(a, b);
        EXPECT_EQ(ao, bo);
        ASSERT_EQ(la->count, lb->count);
        // The label lists have equal contents but are distinct objects.
        EXPECT_NE(la, lb);
    }

    // Changing the clone's values, labels and selection must leave the original unchanged.
    clone->SetInputDatum(1, 0, 99.0);
    clone->AppendLabel(1, 0.5, "x");
    clone->SelectInputs(0, nullptr);
    double value = 0.0;
    data->GetInputDatum(1, 0, &value);
    EXPECT_EQ(2.0, value);
    TLabelList* list = nullptr;
    data->GetLabels(1, &list);
    // The original still has 0.5; had the labels been shared, the clone's second "x" would have
    // raised it to 1.0.
    EXPECT_EQ(0.5, list->labels[0].weight);
    EXPECT_EQ(2, data->MbrNdxInputSel);
}

// ---------------------------------------------------------------------------------------------
// Argument errors

struct ErrorRow {
    const char* location;
    std::function<void(Data&)> call;
    const char* message;
};

// Slots 2 to 4 lie within the capacity but hold no row, so they count as invalid rows just like -1
// or 5.
TEST(DataErrorTest, BadRowsAndColumnsRaiseTException) {
    // 5 slots holding 2 rows, 4 inputs, 1 output, labels: slots 0 and 1 are valid.
    TLabelList labels("a", 1.0);
    double value = 0.0;
    double buffer[4] = {};
    double* rows[1] = {buffer};
    // Preset to a value other than 0 so the test can show that a failed GetBlock resets the count.
    int count = 7;
    const int columns[] = {0};
    const int badInput[] = {1, 4};
    const int badOutput[] = {-1};
    const ErrorRow kRows[] = {
        {"Data::GetInputDatum", [&](Data& d) { d.GetInputDatum(2, 0, &value); },
         "Invalid Data Row"},
        {"Data::GetInputDatum", [&](Data& d) { d.GetInputDatum(-1, 0, &value); },
         "Invalid Data Row"},
        {"Data::GetInputDatum", [&](Data& d) { d.GetInputDatum(0, 7, &value); },
         "Invalid Input Data Column"},
        {"Data::GetInputDatum", [&](Data& d) { d.GetInputDatum(0, -1, &value); },
         "Invalid Input Data Column"},
        {"Data::GetInputDatum", [&](Data& d) { d.GetInputDatum(5, 7, &value); },
         "Invalid Data Row"},  // the row is checked first
        {"Data::GetOutputDatum", [&](Data& d) { d.GetOutputDatum(3, 0, &value); },
         "Invalid Data Row"},
        {"Data::GetOutputDatum", [&](Data& d) { d.GetOutputDatum(1, 1, &value); },
         "Invalid Output Data Column"},
        {"Data::SetInputDatum", [&](Data& d) { d.SetInputDatum(4, 0, 1.0); }, "Invalid Data Row"},
        {"Data::SetInputDatum", [&](Data& d) { d.SetInputDatum(0, 4, 1.0); },
         "Invalid Input Data Column"},
        {"Data::SetOutputDatum", [&](Data& d) { d.SetOutputDatum(2, 0, 1.0); }, "Invalid Data Row"},
        {"Data::SetOutputDatum", [&](Data& d) { d.SetOutputDatum(0, -1, 1.0); },
         "Invalid Output Data Column"},
        {"Data::GetLabels",
         [&](Data& d) {
             TLabelList* list = nullptr;
             d.GetLabels(2, &list);
         },
         "Invalid Data Row"},
        {"Data::SetLabels", [&](Data& d) { d.SetLabels(2, &labels); }, "Invalid Data Row"},
        {"Data::ClearLabels", [&](Data& d) { d.ClearLabels(-1); }, "Invalid Data Row"},
        {"Data::AppendLabel", [&](Data& d) { d.AppendLabel(2, 1.0, "x"); }, "Invalid Data Row"},
        {"Data::SetRow", [&](Data& d) { d.SetRow(2, buffer, buffer, &labels); },
         "Invalid Data Row"},
        {"Data::GetInputRow", [&](Data& d) { d.GetInputRow(2, buffer); }, "Invalid Data Row"},
        {"Data::GetInputRow", [&](Data& d) { d.GetInputRow(2, buffer, 1, columns); },
         "Invalid Data Row"},
        {"Data::GetInputRow", [&](Data& d) { d.GetInputRow(0, buffer, 2, badInput); },
         "Invalid Input Data Column"},
        {"Data::GetInputRow", [&](Data& d) { d.GetInputRow(0, buffer, -1, columns); },
         "Invalid Input Data Column"},
        {"Data::GetOutputRow", [&](Data& d) { d.GetOutputRow(2, buffer); }, "Invalid Data Row"},
        {"Data::GetOutputRow", [&](Data& d) { d.GetOutputRow(2, buffer, 1, columns); },
         "Invalid Data Row"},
        {"Data::GetOutputRow", [&](Data& d) { d.GetOutputRow(0, buffer, 1, badOutput); },
         "Invalid Output Data Column"},
        {"Data::GetBlock", [&](Data& d) { d.GetBlock(rows, rows, 2, 4, &count); },
         "Data Block Fault"},
        {"Data::GetBlock", [&](Data& d) { d.GetBlock(rows, rows, -1, 0, &count); },
         "Data Block Fault"},
    };
    for (const ErrorRow& row : kRows) {
        SCOPED_TRACE(row.location);
        auto data = Filled(5, 2, 4, 1, true);
        data->AppendLabel(0, 1.0, "kept");
        // The clone is taken before the call, so the values can be compared byte for byte
        // afterwards.
        std::unique_ptr<Data> before(data->Clone());
        count = 7;
        ExpectBadParameter([&] { row.call(*data); }, row.message, row.location);
        // A rejected GetBlock still stores 0 in its count.
        if (std::string(row.location) == "Data::GetBlock") {
            EXPECT_EQ(0, count);
        }
        // Nothing was changed before the check failed.
        EXPECT_EQ(
            0, std::memcmp(before->MbrDyaRtpInputs, data->MbrDyaRtpInputs, 5 * 4 * sizeof(double)));
        EXPECT_EQ(0, std::memcmp(before->MbrDyaRtpOutputs, data->MbrDyaRtpOutputs,
                                 5 * 1 * sizeof(double)));
        // Slot 0 keeps its one label and slot 2 stays empty, so no label call changed anything
        // before it failed.
        EXPECT_EQ(1, data->MbrDyaLabels[0].count);
        EXPECT_EQ(0, data->MbrDyaLabels[2].count);
    }
}

// After wrapping, slots 0 to 2 all hold rows; only indices outside the capacity are rejected.
TEST(DataErrorTest, WrappedRingRejectsOnlySlotsOutsideTheCapacity) {
    auto data = Filled(3, 4);  // holds B, C, D in slots 1, 2, 0
    double value = 0.0;
    for (int slot : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        EXPECT_NO_THROW(data->GetInputDatum(slot, 0, &value));
    }
    for (int slot : {3, -1}) {
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        ExpectBadParameter([&] { data->GetInputDatum(slot, 0, &value); }, "Invalid Data Row",
                           "Data::GetInputDatum");
    }
}

// ---------------------------------------------------------------------------------------------
// Internal consistency checks

TEST(DataDeathTest, CallerErrorsEndTheProgram) {
    // These preconditions are assertions that end the program; EXPECT_DEATH matches the asserted
    // expression in the output of each call.
    Data empty(0, 1, 1, false);
    EXPECT_DEATH(empty.AppendRow(nullptr, nullptr, nullptr), "MbrNdxRows > 0");
    EXPECT_DEATH(empty.GetNext(nullptr, nullptr), "MbrNdxRows > 0");
    Data plain(1, 1, 1, false);
    EXPECT_DEATH(plain.SetLabels(0, nullptr), "MbrHasLabels");
    EXPECT_DEATH(plain.ClearLabels(0), "MbrHasLabels");
    EXPECT_DEATH(plain.AppendLabel(0, 1.0, "x"), "MbrHasLabels");
    // A negative capacity is an assertion failure, while negative column counts are treated as
    // zero.
    EXPECT_DEATH(Data(-1, 1, 1, false), "rows >= 0");
    Data labelled(1, 1, 1, true);
    // A null label name fails an assertion even on a data set with labels.
    EXPECT_DEATH(labelled.AppendLabel(0, 1.0, nullptr), "name != nullptr");
}

}  // namespace
}  // namespace ruvo::data_test
