// End-to-end runs of TrainRuvo with the training-method keys: the default method's keys change
// nothing, each method's digits are pinned, and what a method cannot use is reported.

#include <gtest/gtest.h>

#include <string>

#include "TestText.h"
#include "apps/RunProgram.h"

namespace ruvo::training_method_test {
namespace {

using testing_support::FileExists;
using testing_support::MakeTempFolder;
using testing_support::ManyWeightsWarning;
using testing_support::ProgramResult;
using testing_support::ReadWholeFile;
using testing_support::Replace;
using testing_support::RunProgram;
using testing_support::WriteWholeFile;

// The fixtures are copied from this folder into each test's own folder, so runs that write files
// never touch the shared copies.
const std::string kData = TEST_DATA_DIR;

// The six-row fixture and its 2-input, 3-rule network.
// TrainRuvo's warning about the fixture: its network has more trainable weights than rows.
const std::string kFixtureWarning = ManyWeightsWarning("start.wgt", 21, "train.dat", 6);

class TrainingMethodTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        WriteWholeFile(dir_ + "/start.wgt", ReadWholeFile(kData + "/ruvo_2in_3rules.wgt"));
        WriteWholeFile(dir_ + "/train.dat", ReadWholeFile(kData + "/dataset_6rows_2in_1out.dat"));
    }

    ProgramResult Train(const std::string& params) {
        WriteWholeFile(dir_ + "/params.txt",
                       "WeightFile = start.wgt\nTrainingFile = train.dat\n" + params);
        return RunProgram(TRAINRUVO_PATH, {"params.txt"}, dir_);
    }

    std::string File(const std::string& name) { return ReadWholeFile(dir_ + "/" + name); }

    std::string dir_;
};

// Each mode is run once bare and once with Algorithm, Objective and TrainCentres spelled out;
// equal output, equal bytes and only the fixture warning on standard error show that those keys
// select what is already used.
TEST_F(TrainingMethodTest, TheDefaultMethodSpelledOutChangesNothing) {
    for (const char* mode : {"Batch = false\n", "Batch = true\n"}) {
        SCOPED_TRACE(mode);
        const std::string base =
            std::string("LearningRate = 2\nMomentum = 0.9\nEpochs = 12\n") + mode;
        const ProgramResult plain = Train(base + "DestinationFile = plain.wgt\n");
        const ProgramResult spelled =
            Train(base +
                  "Algorithm = Backprop\nObjective = Degrees\nTrainCentres = false\n"
                  "DestinationFile = spelled.wgt\n");
        ASSERT_EQ(plain.status, 0) << plain.err;
        ASSERT_EQ(spelled.status, 0) << spelled.err;
        EXPECT_EQ(spelled.out, plain.out);
        EXPECT_EQ(spelled.err, kFixtureWarning);
        EXPECT_EQ(File("spelled.wgt"), File("plain.wgt"));
    }
}

// The digits of each method on the fixture, so that a change of any operation's order shows;
// a second run writes the same bytes.
TEST_F(TrainingMethodTest, EachMethodGivesItsPinnedDigitsRunAfterRun) {
    struct Row {
        const char* method;
        const char* lines;
        // The count the fixture warning quotes: 21 in most rows, 28 with TrainCentres = true.
        long weights;  // trainable: the centres count when they learn
    };
    const Row kRows[] = {
        {"Algorithm = iRprop-\n",
         "1 0.191928\n2 0.191115\n3 0.190298\n4 0.190357\n5 0.190943\n6 0.191513\n", 21},
        {"Algorithm = iRprop+\nStepIncrease = 1.5\nInitialStep = 0.3\n",
         "1 0.191928\n2 0.189452\n3 0.189453\n4 0.18926\n5 0.181495\n6 0.179656\n", 21},
        {"Algorithm = iRprop-\nObjective = Output\n",
         "1 0.191928\n2 0.185978\n3 0.182846\n4 0.182517\n5 0.180971\n6 0.17731\n", 21},
        {"Algorithm = iRprop-\nObjective = Output\nTrainCentres = true\n",
         "1 0.191928\n2 0.183557\n3 0.182962\n4 0.18191\n5 0.179541\n6 0.170572\n", 28},
        {"Objective = Output\nLearningRate = 2\nMomentum = 0.9\n",
         "1 0.191558\n2 0.187726\n3 0.184971\n4 0.183837\n5 0.182775\n6 0.181384\n", 21},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.method);
        // With no DestinationFile the first run writes trained.wgt, which the second run's
        // again.wgt must match byte for byte.
        const ProgramResult first = Train(std::string(row.method) + "Epochs = 6\n");
        ASSERT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(first.err, ManyWeightsWarning("start.wgt", row.weights, "train.dat", 6));
        EXPECT_EQ(first.out, row.lines);
        const std::string written = File("trained.wgt");
        const ProgramResult second =
            Train(std::string(row.method) + "Epochs = 6\nDestinationFile = again.wgt\n");
        // Identical lines and files on a second run show the method has no state or randomness
        // that varies between runs.
        EXPECT_EQ(second.out, first.out);
        EXPECT_EQ(File("again.wgt"), written);
    }
}

TEST_F(TrainingMethodTest, KeysAResilientMethodIgnoresAreNamedAndChangeNothing) {
    // The plain run also writes trained.wgt, which the keyed run's file is compared with at the
    // end.
    const ProgramResult plain = Train("Algorithm = iRprop-\nEpochs = 5\n");
    const ProgramResult keyed = Train(
        "LearningRate = 0.1\nAlgorithm = iRprop-\nEpochs = 5\nBatch = true\n"
        "DestinationFile = keyed.wgt\n");
    ASSERT_EQ(keyed.status, 0) << keyed.err;
    EXPECT_EQ(keyed.out, plain.out);
    EXPECT_EQ(keyed.err,
              "TrainRuvo: warning: params.txt:3: LearningRate is ignored by Algorithm = iRprop-, "
              "which adapts one step size per weight to the gradient of the whole epoch\n"
              "TrainRuvo: warning: params.txt:6: Batch is ignored by Algorithm = iRprop-, which "
              "adapts one step size per weight to the gradient of the whole epoch\n" +
                  kFixtureWarning);
    EXPECT_EQ(File("keyed.wgt"), File("trained.wgt"));
}

TEST_F(TrainingMethodTest, CentresLearnOnlyWhereTheActionsCannotBeNegative) {
    const std::string network = File("start.wgt");
    // Only layer 4's activation text changes from sigmoid to tanh, so the refusal below comes from
    // that activation alone.
    const std::string tanhActions = Replace(
        network,
        "[Layer = 4]\n[LayerType = Simple]\n[NumberOfNeurons = 3]\n[All ActivationFunction=sigmoid "
        "]",
        "[Layer = 4]\n[LayerType = Simple]\n[NumberOfNeurons = 3]\n[All ActivationFunction=tanh ]");
    WriteWholeFile(dir_ + "/start.wgt", tanhActions);
    const ProgramResult refused = Train("Objective = Output\nTrainCentres = true\nEpochs = 3\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "TrainRuvo: params.txt:4: TrainCentres needs a network whose action layer is "
              "sigmoid; start.wgt has \"tanh\" action neurons, whose activations can be "
              "negative\n");
    EXPECT_FALSE(FileExists(dir_ + "/trained.wgt"));
}

}  // namespace
}  // namespace ruvo::training_method_test
