// Epochs of the training module: batch and per pattern, the order of the rows, the measure,
// Train's stopping rule, and the input it rejects.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DataObject/Data.h"
#include "KQmessage/KQML.h"
#include "NeuralNets/NetTestUtil.h"
#include "NeuralNets/TBasicNetwork.h"
#include "NeuralNets/TErrorObj.h"
#include "NeuralNets/TTrainModule.h"
#include "NeuralNets/TrainTestUtil.h"

namespace ruvo::train_epoch_test {
namespace {

using test::BitIdentical;
using test::BuildMlp;
using test::BuildPrunedMlp;
using test::DataOfRows;
using test::FourRows;
using test::MlpShape;
using test::ParamsOf;
using test::WeightsOf;

// This renders the structure as text with AppendText.
std::string Text(const TKQstructure& s) {
    std::string out;
    s.AppendText(&out);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Epochs

// Records what the epoch does: the first input of every pattern and the weights at every update.
class TRecordingModule : public TBackpropModule {
public:
    explicit TRecordingModule(TBasicNetwork* net) : TBackpropModule(net) {}
    // Each pattern's first input is recorded before the normal step, so tests can see the order
    // and choice of columns.
    void LearnPattern(const double* inputs,
                      const double* targets,
                      int errorFunction,
                      TErrorObj* error) override {
        firstInputs.push_back(inputs[0]);
        TBackpropModule::LearnPattern(inputs, targets, errorFunction, error);
    }
    // Counts how often the epoch applies the accumulated changes.
    void Update(TKQstructure* params) override {
        ++updates;
        TBackpropModule::Update(params);
    }
    std::vector<double> firstInputs;
    int updates = 0;
};

TEST(TTrainModuleTest, BatchUpdatesOncePerEpochPerPatternOncePerPattern) {
    struct Row {
        const char* batchWord;  // null: no BATCH key
        int updatesPerEpoch;
    };
    // Only "true", in any case, turns on batch mode with one update per epoch. Absent, "false" and
    // "yes" all give one update per pattern, so 4 updates for the 4 rows.
    const Row kRows[] = {{nullptr, 4}, {"true", 1}, {"TRUE", 1}, {"false", 4}, {"yes", 4}};
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.batchWord == nullptr ? "absent" : row.batchWord);
        auto net = BuildMlp(MlpShape{});
        TRecordingModule module(net.get());
        auto data = FourRows();
        auto params = ParamsOf({{"LearningRate", "0.5"}});
        if (row.batchWord != nullptr) {
            params->SetString("Batch", row.batchWord);
        }
        const std::vector<double> before = WeightsOf(*net, 0);
        module.TrainEpoch(data.get(), params.get());
        EXPECT_EQ(module.updates, row.updatesPerEpoch);
        // The weights change in every mode, so the update count is not from an idle epoch.
        EXPECT_FALSE(BitIdentical(before, WeightsOf(*net, 0)));
    }
}

TEST(TTrainModuleTest, BatchSumsGradientsOfAllPatternsAtUnchangedWeights) {
    auto net = BuildMlp(MlpShape{});
    // The reference network is built the same way, so its gradients at the initial weights equal
    // those the batch epoch sees.
    auto reference = BuildMlp(MlpShape{});
    auto data = FourRows();
    // The batch step is w - rate * (sum of the per-pattern gradients at the initial weights).
    TBackpropModule probe(reference.get());
    std::vector<double> sum(WeightsOf(*reference, 0).size(), 0.0);
    data->Rewind();
    for (int i = 0; i < 4; ++i) {
        double x[2];
        double t[2];
        data->GetNext(x, t);
        // Error function 0 with no error object only adds this pattern's gradient into
        // probe.errorNet.
        probe.LearnPattern(x, t, 0, nullptr);  // accumulates into errorNet
    }
    sum = WeightsOf(*probe.errorNet, 0);
    std::vector<double> expected = WeightsOf(*net, 0);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Each weight becomes w - 0.25 * (summed gradient), with the rate taken from LearningRate
        // below.
        expected[i] -= 0.25 * sum[i];
    }
    TBackpropModule module(net.get());
    // The lower-case key "batch" with the value "TRUE" shows that both are matched without regard
    // to case.
    auto params = ParamsOf({{"LearningRate", "0.25"}, {"batch", "TRUE"}});
    module.TrainEpoch(data.get(), params.get());
    EXPECT_TRUE(BitIdentical(WeightsOf(*net, 0), expected));
}

// TrainEpoch rewinds the data, so every epoch starts at row 0 wherever the cursor was left.
TEST(TTrainModuleTest, PatternsArePresentedOldestFirstInEveryEpoch) {
    auto net = BuildMlp(MlpShape{});
    TRecordingModule module(net.get());
    auto data = DataOfRows({{0.0, 0.0}, {1.0, 0.0}, {2.0, 0.0}}, {{0, 0}, {0, 0}, {0, 0}});
    double x[2];
    double t[2];
    data->GetNext(x, t);  // leaves the cursor somewhere in the middle
    auto params = ParamsOf({{"LearningRate", "0.1"}});
    module.TrainEpoch(data.get(), params.get());
    data->GetNext(x, t);
    module.TrainEpoch(data.get(), params.get());
    EXPECT_EQ(module.firstInputs, (std::vector<double>{0, 1, 2, 0, 1, 2}));
}

TEST(TTrainModuleTest, InputSelectionFeedsSelectedColumnsInSelectionOrder) {
    auto net = BuildMlp(MlpShape{});
    TRecordingModule module(net.get());
    auto data = DataOfRows({{0.0, 10.0, 20.0}, {1.0, 11.0, 21.0}}, {{0, 0}, {0, 0}});
    const int columns[] = {2, 0};
    // The network gets column 2 and then column 0, so each pattern's first input is its column 2.
    data->SelectInputs(2, columns);
    auto params = ParamsOf({{"LearningRate", "0.1"}});
    module.TrainEpoch(data.get(), params.get());
    EXPECT_EQ(module.firstInputs, (std::vector<double>{20, 21}));
}

// An epoch with no WEIGHTPENALTY key appends one with type NONE at the end of the structure, as
// the text form shows.
TEST(TTrainModuleTest, AbsentWeightPenaltyIsStoredBackAsNone) {
    auto net = BuildMlp(MlpShape{});
    TBackpropModule module(net.get());
    auto data = FourRows();
    auto params = ParamsOf({{"LearningRate", "0.5"}, {"Momentum", "0.5"}});
    module.TrainEpoch(data.get(), params.get());
    ASSERT_NE(params->Find("weightpenalty"), nullptr);
    EXPECT_STREQ(params->Find("weightpenalty")->type, "NONE");
    EXPECT_EQ(Text(*params), "(Params :LearningRate 0.5 :Momentum 0.5 :WEIGHTPENALTY NONE)");
    // A second epoch finds it and adds nothing.
    module.TrainEpoch(data.get(), params.get());
    // The key stays at three entries, because the second epoch finds the stored NONE.
    EXPECT_EQ(params->count, 3);
}

TEST(TTrainModuleTest, ErrorFunctionSelectsMeasure) {
    struct Row {
        const char* word;  // null: no ERRORFUNCTION key
        bool crossEntropy;
    };
    const Row kRows[] = {{nullptr, false},
                         {"MeanSquaredError", false},
                         {"crossentropy", true},
                         {"CROSSENTROPY", true}};
    // No key and MeanSquaredError both give the RMS measure. "crossentropy" in any case gives
    // cross entropy.
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.word == nullptr ? "absent" : row.word);
        auto net = BuildMlp(MlpShape{});
        auto data = FourRows();
        // In batch mode every pattern is measured at the initial weights.
        std::unique_ptr<TErrorObj> expected;
        if (row.crossEntropy) {
            expected.reset(new TErrorCrossEntropyObj(2));
        } else {
            expected.reset(new TErrorRMSObj(2));
        }
        data->Rewind();
        for (int i = 0; i < 4; ++i) {
            double x[2];
            double t[2];
            double y[2];
            data->GetNext(x, t);
            // Batch mode changes no weight until the epoch ends, so recalling each row now gives
            // the outputs the epoch measures.
            net->Recall(x, y);
            expected->Accumulate(t, y);
        }
        TBackpropModule module(net.get());
        auto params = ParamsOf({{"LearningRate", "0.5"}, {"Batch", "true"}});
        if (row.word != nullptr) {
            params->SetString("ErrorFunction", row.word);
        }
        // The returned error must equal the measure's own result exactly.
        EXPECT_EQ(module.TrainEpoch(data.get(), params.get()), expected->GetError());
    }
}

// TrainEpoch returns scripted errors, so Train's stopping rule can be seen.
class TScriptedModule : public TBackpropModule {
public:
    TScriptedModule(TBasicNetwork* net, std::vector<double> script)
        : TBackpropModule(net), errors(std::move(script)) {}
    // Each call returns the next scripted error and counts itself, so Train's loop can be followed
    // without touching the network.
    double TrainEpoch(Data* /*data*/, TKQstructure* /*params*/) override {
        return errors[static_cast<std::size_t>(calls++)];
    }
    std::vector<double> errors;
    int calls = 0;
};

TEST(TTrainModuleTest, TrainStopsWhenErrorFallsBelowThreshold) {
    struct Row {
        const char* threshold;  // null: no THRESHOLD key
        std::vector<double> errors;
        int epochs;
        int epochsAfter;
        double result;
        int calls;
    };
    // Fields: threshold, scripted errors, epochs given, epochs after, result, calls. Train returns
    // the last error, or 0 with no epochs. It stops at the first error strictly below the
    // threshold, leaving epochs at the number of epochs before that one; for example, 0.45 on the
    // second call leaves 1. Otherwise epochs stays as given, and an error of exactly 0.5 does not
    // stop training.
    const Row kRows[] = {
        {"0.5", {0.4, 0.3}, 2, 0, 0.4, 1},        {"0.5", {0.7, 0.45, 0.1}, 3, 1, 0.45, 2},
        {"0.5", {0.7, 0.6}, 2, 2, 0.6, 2},        {"0.5", {0.5}, 1, 1, 0.5, 1},
        {nullptr, {0.2, 0.1, 0.0}, 3, 3, 0.0, 3}, {"0.5", {}, 0, 0, 0.0, 0},
    };
    // One network serves every row, since the scripted epochs never change it.
    auto net = BuildMlp(MlpShape{});
    auto data = FourRows();
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << (row.threshold ? row.threshold : "absent") << " after "
                                        << row.errors.size());
        TScriptedModule module(net.get(), row.errors);
        auto params = ParamsOf({});
        if (row.threshold != nullptr) {
            params->SetString("Threshold", row.threshold);
        }
        int epochs = row.epochs;
        EXPECT_EQ(module.Train(data.get(), params.get(), &epochs), row.result);
        EXPECT_EQ(epochs, row.epochsAfter);
        EXPECT_EQ(module.calls, row.calls);
    }
}

// Two runs from fresh identical networks must give the same errors and weights bit for bit, and
// each run must at least halve its error over 200 epochs.
TEST(TTrainModuleTest, TrainingLowersErrorAndRepeatsDigitForDigit) {
    std::vector<double> lastWeights;
    std::vector<double> lastErrors;
    for (int run = 0; run < 2; ++run) {
        auto net = BuildMlp(MlpShape{});
        TBackpropModule module(net.get());
        auto data = FourRows();
        auto params = ParamsOf({{"LearningRate", "0.8"}, {"Momentum", "0.5"}});
        std::vector<double> errors;
        for (int epoch = 0; epoch < 200; ++epoch) {
            errors.push_back(module.TrainEpoch(data.get(), params.get()));
        }
        EXPECT_LT(errors.back(), 0.5 * errors.front());
        if (run == 1) {
            EXPECT_TRUE(BitIdentical(errors, lastErrors));
            EXPECT_TRUE(BitIdentical(WeightsOf(*net, FMaskExists), lastWeights));
        }
        lastErrors = errors;
        lastWeights = WeightsOf(*net, FMaskExists);
    }
}

// ---------------------------------------------------------------------------------------------
// Rejected input

struct RejectRow {
    const char* name;
    // A factory gives every row its own fresh data set.
    std::function<std::unique_ptr<Data>()> data;
    std::vector<std::pair<const char*, const char*>> params;
    const char* penaltyWord;  // null: no WEIGHTPENALTY key
    // These keys go inside the penalty structure, not into the top-level parameters.
    std::vector<std::pair<const char*, const char*>> penaltyKeys;
    const char* message;
    const char* kind;
};

TEST(TTrainModuleTest, TrainEpochRejectsUnusableDataAndPenaltyBeforeChangingWeights) {
    // Input columns may exceed the network's inputs and only too few are refused, but target
    // columns must match exactly. LWF needs FORGETTINGRATE inside its structure and a learning
    // rate other than 0.
    const RejectRow kRows[] = {
        {"no row slots",
         [] { return std::make_unique<Data>(0, 2, 2, false); },
         {{"LearningRate", "0.5"}},
         nullptr,
         {},
         "Data set has no rows to train on",
         "Bad Parameter"},
        {"slots but no rows",
         [] { return std::make_unique<Data>(3, 2, 2, false); },
         {{"LearningRate", "0.5"}},
         nullptr,
         {},
         "Data set has no rows to train on",
         "Bad Parameter"},
        {"too few inputs",
         [] {
             return DataOfRows({{0.1}}, {{0.2, 0.3}});
         },
         {{"LearningRate", "0.5"}},
         nullptr,
         {},
         "Data set has fewer input columns than the network has inputs",
         "Bad Parameter"},
        {"too few targets",
         [] {
             return DataOfRows({{0.1, 0.2}}, {{0.3}});
         },
         {{"LearningRate", "0.5"}},
         nullptr,
         {},
         "Data set output columns do not match the network outputs",
         "Bad Parameter"},
        {"too many targets",
         [] {
             return DataOfRows({{0.1, 0.2}}, {{0.3, 0.4, 0.5}});
         },
         {{"LearningRate", "0.5"}},
         nullptr,
         {},
         "Data set output columns do not match the network outputs",
         "Bad Parameter"},
        {"LWF without forgetting rate",
         FourRows,
         {{"LearningRate", "0.5"}},
         "LWF",
         {{"LEARNINGRATE", "0.5"}},
         "LWF weight penalty needs a FORGETTINGRATE",
         "Bad Parameter"},
        {"LWF with learning rate 0",
         FourRows,
         {{"LearningRate", "0"}},
         "LWF",
         {{"FORGETTINGRATE", "0.1"}},
         "LWF weight penalty needs a learning rate other than 0",
         "Bad Parameter"},
    };
    for (const RejectRow& row : kRows) {
        SCOPED_TRACE(row.name);
        auto net = BuildMlp(MlpShape{});
        const std::vector<double> before = WeightsOf(*net, FMaskExists);
        TBackpropModule module(net.get());
        auto data = row.data();
        auto params = ParamsOf(row.params);
        if (row.penaltyWord != nullptr) {
            // The penalty structure is named by the word and then filled with its own keys.
            auto* penalty = new TKQstructure(row.penaltyWord);
            for (const auto& key : row.penaltyKeys) {
                penalty->SetString(key.first, key.second);
            }
            params->Set("WEIGHTPENALTY", penalty);
        }
        try {
            module.TrainEpoch(data.get(), params.get());
            ADD_FAILURE() << "no exception";
        } catch (const TException& e) {
            EXPECT_STREQ(e.message, row.message);
            EXPECT_STREQ(e.kind, row.kind);
            // Every refusal must come from TrainEpoch itself.
            EXPECT_STREQ(e.location, "TTrainModule::TrainEpoch");
        }
        // Weights are compared bitwise with their values before the epoch, so each refusal comes
        // before any update.
        EXPECT_TRUE(BitIdentical(before, WeightsOf(*net, FMaskExists)));
    }
}

TEST(TTrainModuleTest, NonNumericParameterRaisesStructureError) {
    auto net = BuildMlp(MlpShape{});
    TBackpropModule module(net.get());
    auto data = FourRows();
    auto params = ParamsOf({{"LearningRate", "fast"}});
    // A value that does not parse as a number raises the structure's own error type, not a
    // TException.
    EXPECT_THROW(module.TrainEpoch(data.get(), params.get()), TKQstructure::Error);
}

TEST(TTrainModuleTest, NullNetworkIsRejected) {
    try {
        // The constructor itself throws on a null network.
        TBackpropModule module(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const TException& e) {
        EXPECT_STREQ(e.message, "Null network pointer");
        EXPECT_STREQ(e.kind, "Null Pointer Parameter");
        EXPECT_STREQ(e.location, "TTrainModule::TTrainModule");
    }
}

TEST(TTrainModuleTest, CopiesAreZeroedPlainNetworksOwnedByTheModule) {
    auto net = BuildPrunedMlp(2, 3, 1);
    net->priv_conns_index[3][2]->FreezeWeight(0, 0);
    const double frozen = *net->priv_conns_index[3][2]->GetWeight(0, 0);
    TBackpropModule module(net.get());
    // errorNet and momentumNet are plain Basic networks even when the trained network is prunable.
    // Their trainable weights start at zero.
    for (TBasicNetwork* copy : {module.errorNet, module.momentumNet}) {
        EXPECT_STREQ(copy->GetNetworkType(), "Basic");
        for (double w : WeightsOf(*copy, 0)) {
            EXPECT_EQ(w, 0.0);
        }
        // Untrainable weights keep the copied values.
        EXPECT_EQ(*copy->priv_conns_index[3][2]->GetWeight(0, 0), frozen);
    }
}

// ---------------------------------------------------------------------------------------------
// Consistency checks

TEST(TTrainModuleDeathTest, BackpropagationChecksLayerFunctions) {
    MlpShape tanhOut;
    tanhOut.outputFn = ActTanh;
    MlpShape saturated;
    saturated.hiddenFn = ActSaturatedLinear;
    struct Row {
        const char* name;
        MlpShape shape;
        bool mixHidden;
        int layer;
        int errorFunction;
        const char* condition;
    };
    // Cross entropy (error function 1) requires sigmoid outputs. Setting one hidden neuron to tanh
    // leaves the layer without one shared function. The saturated-linear hidden layer fails the
    // ActError check.
    const Row kRows[] = {
        {"cross entropy needs sigmoid outputs", tanhOut, false, 3, 1, "fn == ActSigmoid"},
        {"mixed functions", MlpShape{}, true, 2, 0, "fn!= NULL"},
        {"no derivative but connected", saturated, false, 2, 0, "fn != ActError"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        auto net = BuildMlp(row.shape);
        if (row.mixHidden) {
            net->layers[2]->GetNeuron(1)->SetActFunction(ActTanh);
        }
        TBackpropModule module(net.get());
        EXPECT_DEATH(module.BackpropagateLayer(row.layer, row.errorFunction), row.condition);
    }
}

TEST(TTrainModuleDeathTest, UnknownWordsAndAbstractUpdateFailChecks) {
    auto net = BuildMlp(MlpShape{});
    auto data = FourRows();
    TBackpropModule module(net.get());
    auto badFunction = ParamsOf({{"ErrorFunction", "Hinge"}});
    // The word "Hinge" is not a known ERRORFUNCTION, and the failed check names that key.
    EXPECT_DEATH(module.TrainEpoch(data.get(), badFunction.get()), "ERRORFUNCTION");
    TKQstructure penalty("L1");
    // L1 is not a penalty type that AddPenaltyGradient handles.
    EXPECT_DEATH(module.AddPenaltyGradient(&penalty, 1, 1, 0.5), "WEIGHTPENALTY");
    TTrainModule base(net.get());
    auto params = ParamsOf({});
    // The base module's Update fails an assert(false), so only subclasses can apply changes.
    EXPECT_DEATH(base.Update(params.get()), "false");
}

}  // namespace
}  // namespace ruvo::train_epoch_test
