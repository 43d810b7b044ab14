// The trainer of the public interface: a run with a parameter file's options writes TrainRuvo's
// bytes and prints its epochs, and validation, keep-best and the stopping rules work in process
// through the callback.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Engine/TrainingOptions.h"
#include "apps/RunProgram.h"
#include "ruvo/ruvo.h"

namespace ruvo::trainer_test {
namespace {

using testing_support::MakeTempFolder;
using testing_support::ProgramResult;
using testing_support::ReadWholeFile;
using testing_support::RunProgram;
using testing_support::WriteWholeFile;

// EXAMPLES_DIR is set at build time; the example files are copied from it so that runs write only
// into a test's own folder.
const std::string kExamples = EXAMPLES_DIR;

class TrainerTest : public testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the running test, so each test's out.wgt and p.txt stay apart.
        dir_ = MakeTempFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        for (const char* name : {"start.wgt", "mackey_glass.dat", "mackey_glass_check.dat"}) {
            WriteWholeFile(Path(name), ReadWholeFile(kExamples + "/" + name));
        }
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // A run through the interface with options: the epoch lines as TrainRuvo prints them.
    std::string Train(const TrainingOptions& options, Network* network, TrainingResult* result) {
        // Paths are relative to the test folder, as TrainRuvo sees them. The check file is always
        // loaded, but it is passed to Run only when the options name a validation file.
        DataSet training = DataSet::Load(Path(options.trainingFile), 1);
        DataSet validation = DataSet::Load(Path("mackey_glass_check.dat"), 1);
        Trainer trainer(*network, options);
        std::string lines;
        *result = trainer.Run(
            training, options.validationFile.empty() ? nullptr : &validation,
            [&](const EpochReport& r) {
                // Errors are rounded to float before %g because these lines must match TrainRuvo's
                // output byte for byte. 80 characters hold an epoch number and two %g values.
                char line[80];
                if (r.validated) {
                    std::snprintf(line, sizeof line, "%d %g %g\n", r.epoch,
                                  static_cast<double>(static_cast<float>(r.trainingError)),
                                  static_cast<double>(static_cast<float>(r.validationError)));
                } else {
                    std::snprintf(line, sizeof line, "%d %g\n", r.epoch,
                                  static_cast<double>(static_cast<float>(r.trainingError)));
                }
                lines += line;
                // Returning true lets the run go on to the next epoch.
                return true;
            });
        return lines;
    }

    std::string dir_;
};

// The three parameter files cover plain momentum training, validation with keep-best under
// iRprop-, and batch training with StopAfter and an error goal. Each case must match both the
// program's printed lines and its saved weights.
TEST_F(TrainerTest, AParameterFilesRunIsTrainRuvos) {
    const std::string base =
        "WeightFile = start.wgt\nTrainingFile = mackey_glass.dat\nDestinationFile = out.wgt\n";
    const std::string kCases[] = {
        base + "Epochs = 12\nLearningRate = 0.5\nMomentum = 0.5\n",
        base +
            "Epochs = 15\nValidationFile = mackey_glass_check.dat\nKeepBest = true\n"
            "Algorithm = iRprop-\nObjective = Output\n",
        base +
            "Epochs = 40\nBatch = true\nValidationFile = mackey_glass_check.dat\n"
            "StopAfter = 2\nErrorGoal = 0.03\n",
    };
    for (const std::string& params : kCases) {
        SCOPED_TRACE(params);
        WriteWholeFile(Path("p.txt"), params);
        const ProgramResult program = RunProgram(TRAINRUVO_PATH, {"p.txt"}, dir_);
        ASSERT_EQ(program.status, 0) << program.err;

        std::vector<ParameterWarning> warnings;
        // Empty warnings show that every key in the case is one the parser knows, so the
        // in-process run sees the same options as TrainRuvo.
        const TrainingOptions options = ParseTrainingOptions(params, "p.txt", &warnings);
        EXPECT_TRUE(warnings.empty());
        Network network = Network::Load(Path(options.weightFile));
        TrainingResult result;
        EXPECT_EQ(Train(options, &network, &result), program.out);
        // Run trains in place the network the Trainer was built with, so its text afterwards must
        // equal the file TrainRuvo saved.
        EXPECT_EQ(network.ToText(), ReadWholeFile(Path("out.wgt")));
    }
}

TEST_F(TrainerTest, KeepBestAndTheStoppingRulesEndTheRun) {
    TrainingOptions options;
    options.trainingFile = "mackey_glass.dat";
    options.validationFile = "mackey_glass_check.dat";
    options.epochs = 30;
    options.learningRate = 2.0f;  // a rate this high makes the check error rise again
    options.keepBest = true;
    options.stopAfter = 3;

    // The network after the run is the one of the best epoch, as it stood then.
    Network network = Network::Load(Path("start.wgt"));
    DataSet training = DataSet::Load(Path("mackey_glass.dat"), 1);
    DataSet validation = DataSet::Load(Path("mackey_glass_check.dat"), 1);
    Trainer trainer(network, options);
    // Index 0 holds nothing, so that entry e is the network and error after epoch e; bestEpoch is
    // asserted above 0.
    std::vector<std::string> texts(1);
    std::vector<double> errors(1);
    const TrainingResult result = trainer.Run(training, &validation, [&](const EpochReport& r) {
        texts.push_back(network.ToText());
        errors.push_back(r.validationError);
        return true;
    });
    ASSERT_GT(result.bestEpoch, 0);
    EXPECT_TRUE(result.keptBest);
    // With keepBest the network ends at the weights it had after the best epoch, not those of the
    // last epoch.
    EXPECT_EQ(network.ToText(), texts[static_cast<std::size_t>(result.bestEpoch)]);
    EXPECT_EQ(result.bestValidationError, errors[static_cast<std::size_t>(result.bestEpoch)]);
    // Either rule can end this run. StopAfter 3 stops three epochs past the last new low;
    // otherwise all 30 epochs run.
    if (result.stop == StopReason::kStopAfter) {
        EXPECT_EQ(result.epochs, result.bestEpoch + 3);
        EXPECT_EQ(result.stopMessage, "no new lowest validation error in 3 epochs");
    } else {
        EXPECT_EQ(result.stop, StopReason::kEpochs);
    }

    // The callback ends a run; the error goal ends one and says so.
    Network again = Network::Load(Path("start.wgt"));
    Trainer stopped(again, options);
    const TrainingResult byCallback =
        stopped.Run(training, &validation, [](const EpochReport& r) { return r.epoch < 2; });
    EXPECT_EQ(byCallback.epochs, 2);
    EXPECT_EQ(byCallback.stop, StopReason::kCallback);

    TrainingOptions goal = options;
    goal.keepBest = false;
    goal.hasErrorGoal = true;
    // A goal of 10 lies above the first epoch's training error, so the goal ends the run after one
    // epoch; Run is called without validation data.
    goal.errorGoal = 10;
    Network third = Network::Load(Path("start.wgt"));
    const TrainingResult reached = Trainer(third, goal).Run(training);
    EXPECT_EQ(reached.epochs, 1);
    EXPECT_EQ(reached.stop, StopReason::kErrorGoal);
    EXPECT_EQ(reached.stopMessage.rfind("the training error ", 0), 0u);
    EXPECT_NE(reached.stopMessage.find(" reached the goal 10"), std::string::npos);
}

// Options set in code meet the rules a parameter file's options meet.
TEST_F(TrainerTest, OptionsThatBreakTheKeysRulesAreRefused) {
    // Each case changes one field of default options; the Trainer constructor must refuse it with
    // the same message a parameter file would get.
    const struct {
        const char* what;
        std::function<void(TrainingOptions*)> set;
        std::string message;
    } kCases[] = {
        {"no threads", [](TrainingOptions* o) { o->threads = 0; },
         "value of Threads must be from 1 to 256 (it is 0)"},
        {"rate not a number", [](TrainingOptions* o) { o->learningRate = std::nanf(""); },
         "value of LearningRate is not a finite number"},
        {"negative goal",
         [](TrainingOptions* o) {
             o->hasErrorGoal = true;
             o->errorGoal = -1;
         },
         "value of ErrorGoal must not be negative (it is -1)"},
        {"centres on degrees", [](TrainingOptions* o) { o->trainCentres = true; },
         "TrainCentres needs Objective = Output: the desired degrees give the centres no "
         "gradient"},
        {"step outside its bounds", [](TrainingOptions* o) { o->initialStep = 2; },
         "InitialStep (2) must lie in [MinStep, MaxStep] = [0, 1]"},
        {"features of another length",
         [](TrainingOptions* o) {
             // The list names two columns while the count (#Features) stays at its default 0.
             o->features = {0, 1};
         },
         "#Features is 0 but Features lists 2 columns"},
    };
    Network network = Network::Load(Path("start.wgt"));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TrainingOptions options;
        options.epochs = 1;
        c.set(&options);
        try {
            Trainer trainer(network, options);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::kInvalidArgument);
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // An error goal not switched on, and StopAfter 0, are no rules to break.
    TrainingOptions unset;
    // A negative goal is not checked while hasErrorGoal is false.
    unset.errorGoal = -1;
    EXPECT_NO_THROW(Trainer(network, unset));
}

TEST_F(TrainerTest, DataThatDoNotFitTheNetworkAreRefused) {
    // The mackey_glass file gives four inputs, more than this network takes, as the failure
    // message says.
    Network network = Network::Create(NetworkLayout{{3, 3}, 4, {3}});
    DataSet fourInputs = DataSet::Load(Path("mackey_glass.dat"), 1);
    TrainingOptions options;
    options.epochs = 1;
    Trainer trainer(network, options);
    const std::string before = network.ToText();
    try {
        trainer.Run(fourInputs);
        ADD_FAILURE() << "trained on four inputs";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::kData);
    }
    // The data are refused before any weight changes, so the network text is unchanged after the
    // throw.
    EXPECT_EQ(network.ToText(), before);
}

// A parameter file's Threads is checked against kMaxThreads when the file is read; the library's
// trainer checks the count again, for its own callers, and must take every count the file may
// give.
TEST_F(TrainerTest, TheLibraryTakesEveryThreadCountAParameterFileMayGive) {
    Network network = Network::Load(Path("start.wgt"));
    DataSet training = DataSet::Load(Path("mackey_glass.dat"), 1);
    TrainingOptions options;
    options.epochs = 1;
    options.batch = true;
    // kMaxThreads is the highest count a parameter file accepts; one more must be refused by the
    // library too.
    options.threads = kMaxThreads;
    EXPECT_NO_THROW(Trainer(network, options).Run(training));
    options.threads = kMaxThreads + 1;
    EXPECT_THROW(Trainer(network, options).Run(training), Error);
}

}  // namespace
}  // namespace ruvo::trainer_test
