// End-to-end runs of TrainRuvo with a validation set, a kept network, the stopping rules and the
// learning-curve file, and a pin of the shipped example's run without them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Evaluate.h"
#include "Engine/Loading.h"
#include "apps/RunProgram.h"

namespace ruvo::validation_test {
namespace {

using testing_support::FileExists;
using testing_support::MakeTempFolder;
using testing_support::ManyWeightsWarning;
using testing_support::ProgramResult;
using testing_support::ReadWholeFile;
using testing_support::RunProgram;
using testing_support::WriteWholeFile;

const std::string kData = TEST_DATA_DIR;

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

// A float printed as an epoch line prints it.
std::string AsPrinted(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(static_cast<float>(value)));
    return text;
}

// The six-row fixture: 2 inputs, 1 output; its check set has the same inputs and targets halfway
// to 0.45, so that with a high rate the validation error falls, then rises and wanders: the
// lowest one lies neither at the first nor at the last epoch.
class ValidationTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        WriteWholeFile(dir_ + "/start.wgt", ReadWholeFile(kData + "/ruvo_2in_3rules.wgt"));
        WriteWholeFile(dir_ + "/train.dat", ReadWholeFile(kData + "/dataset_6rows_2in_1out.dat"));
        WriteWholeFile(dir_ + "/check.dat",
                       ReadWholeFile(kData + "/dataset_6rows_2in_1out_check.dat"));
    }

    ProgramResult Train(const std::string& params) {
        WriteWholeFile(dir_ + "/params.txt", params);
        return RunProgram(TRAINRUVO_PATH, {"params.txt"}, dir_);
    }

    std::string File(const std::string& name) { return ReadWholeFile(dir_ + "/" + name); }

    // The curve file's rows, each split at its commas (the header left out).
    std::vector<std::vector<std::string>> CurveRows(const std::string& name) {
        std::vector<std::vector<std::string>> rows;
        const std::vector<std::string> lines = Split(File(name), '\n');
        for (std::size_t i = 1; i < lines.size(); ++i) {
            std::vector<std::string> fields = Split(lines[i], ',');
            if (lines[i].back() == ',') {
                fields.push_back("");
            }
            rows.push_back(fields);
        }
        return rows;
    }

    // The total rmse of the network in file network on data set data, as an epoch line prints it.
    std::string Recalled(const std::string& network, const std::string& data) {
        std::unique_ptr<TRuvo> net = LoadRuvoNetwork(dir_ + "/" + network);
        std::unique_ptr<Data> set =
            LoadDataSet(dir_ + "/" + data, kTrainingSetRole, NetworkOutputs(*net));
        FitDataSet(data, kTrainingSetRole, {}, false, *net, set.get());
        return AsPrinted(Evaluate(net.get(), *set).total.rmse);
    }

    std::string dir_;
};

// TrainRuvo's warning about the fixture: its network has more trainable weights than rows.
const std::string kFixtureWarning = ManyWeightsWarning("start.wgt", 21, "train.dat", 6);

const char kBase[] =
    "WeightFile = start.wgt\nTrainingFile = train.dat\nLearningRate = 2\nMomentum = 0.9\n";
const char kValidated[] =
    "WeightFile = start.wgt\nTrainingFile = train.dat\nLearningRate = 2\nMomentum = 0.9\n"
    "ValidationFile = check.dat\n";

// The validation error of line k is the error of the network a k-epoch run writes, recalled on
// the check set; and recalling it changes no digit of the training.
TEST_F(ValidationTest, EpochLinesGainTheValidationErrorOfTheNetworkAsItStands) {
    for (const char* mode : {"", "Batch = true\n"}) {
        SCOPED_TRACE(mode);
        const ProgramResult plain = Train(std::string(kBase) + mode + "Epochs = 4\n");
        ASSERT_EQ(plain.status, 0) << plain.err;
        const ProgramResult validated = Train(std::string(kValidated) + mode + "Epochs = 4\n");
        ASSERT_EQ(validated.status, 0) << validated.err;
        EXPECT_EQ(validated.err, kFixtureWarning);
        const std::vector<std::string> plainLines = Split(plain.out, '\n');
        const std::vector<std::string> lines = Split(validated.out, '\n');
        ASSERT_EQ(lines.size(), 4u);
        for (int k = 1; k <= 4; ++k) {
            SCOPED_TRACE(k);
            const std::vector<std::string> fields = Split(lines[k - 1], ' ');
            ASSERT_EQ(fields.size(), 3u);
            EXPECT_EQ(fields[0] + " " + fields[1], plainLines[k - 1]);
            ASSERT_EQ(Train(std::string(kValidated) + mode + "Epochs = " + std::to_string(k) +
                            "\nDestinationFile = k.wgt\n")
                          .status,
                      0);
            EXPECT_EQ(fields[2], Recalled("k.wgt", "check.dat"));
        }
    }
}

TEST_F(ValidationTest, ValidationFileMustFitTheNetwork) {
    WriteWholeFile(dir_ + "/three.dat",
                   "[DataSet]\n[Rows = 1]\n[Inputs = 3]\n[ExpectedOutputs = 1]\n[Data]\n"
                   "0.1 0.2 0.3 0.4\n[~Data]\n[~DataSet]\n");
    WriteWholeFile(dir_ + "/inputs.dat",
                   "[DataSet]\n[Rows = 1]\n[Inputs = 2]\n[ExpectedOutputs = 0]\n[Data]\n"
                   "0.1 0.2\n[~Data]\n[~DataSet]\n");
    const std::string folder = std::filesystem::canonical(dir_).string();
    struct Row {
        const char* validation;
        const char* err;
    };
    const std::string missing =
        "TrainRuvo: Cannot open validation file absent.dat: No such file "
        "or directory (relative to " +
        folder + ")\n";
    const Row kRows[] = {
        {"absent.dat", missing.c_str()},
        {"three.dat",
         "TrainRuvo: Validation file three.dat has 3 input columns but the network has 2 inputs\n"},
        {"inputs.dat",
         "TrainRuvo: Validation file inputs.dat has 0 output columns but the network has 1 "
         "outputs\n"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.validation);
        const ProgramResult r =
            Train(std::string(kBase) + "Epochs = 2\nValidationFile = " + row.validation +
                  "\nCurveFile = c.csv\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.err);
        EXPECT_FALSE(FileExists(dir_ + "/trained.wgt"));
        EXPECT_FALSE(FileExists(dir_ + "/c.csv"));
    }
    // The feature selection applies to the validation set too: its columns 2 and 0 are the
    // network's inputs.
    WriteWholeFile(dir_ + "/three.dat",
                   "[DataSet]\n[Rows = 2]\n[Inputs = 3]\n[ExpectedOutputs = 1]\n[Data]\n"
                   "0.2 9 0.1 0.3\n0.8 9 0.4 0.525\n[~Data]\n[~DataSet]\n");
    WriteWholeFile(dir_ + "/check2.dat",
                   "[DataSet]\n[Rows = 2]\n[Inputs = 2]\n[ExpectedOutputs = 1]\n[Data]\n"
                   "0.1 0.2 0.3\n0.4 0.8 0.525\n[~Data]\n[~DataSet]\n");
    const ProgramResult selected = Train(
        "WeightFile = start.wgt TrainingFile = three.dat ValidationFile = three.dat "
        "#Features = 2 Features = 2 0 Epochs = 2");
    ASSERT_EQ(selected.status, 0) << selected.err;
    const ProgramResult direct = Train(
        "WeightFile = start.wgt TrainingFile = check2.dat ValidationFile = check2.dat Epochs = 2");
    ASSERT_EQ(direct.status, 0) << direct.err;
    EXPECT_EQ(selected.out, direct.out);
}

// The kept network is byte for byte the one a run of that many epochs writes, and that epoch has
// the lowest validation error (the earliest on a tie).
TEST_F(ValidationTest, KeepBestWritesTheNetworkOfTheLowestValidationError) {
    const ProgramResult full =
        Train(std::string(kValidated) + "Epochs = 30\nKeepBest = true\nCurveFile = c.csv\n");
    ASSERT_EQ(full.status, 0) << full.err;
    const std::vector<std::vector<std::string>> rows = CurveRows("c.csv");
    ASSERT_EQ(rows.size(), 30u);
    int kept = 0;
    double lowest = std::numeric_limits<double>::infinity();
    for (const std::vector<std::string>& row : rows) {
        const double error = std::strtod(row[2].c_str(), nullptr);
        if (error < lowest) {
            lowest = error;
            kept = std::atoi(row[0].c_str());
        }
    }
    ASSERT_GT(kept, 1);  // the fixture's point: neither the first nor the last
    ASSERT_LT(kept, 30);
    const std::vector<std::string> lines = Split(full.out, '\n');
    EXPECT_EQ(full.err, kFixtureWarning + "TrainRuvo: kept the network of epoch " +
                            std::to_string(kept) + " (validation error " +
                            Split(lines[kept - 1], ' ')[2] + ")\n");
    EXPECT_EQ(Recalled("trained.wgt", "check.dat"), Split(lines[kept - 1], ' ')[2]);

    ASSERT_EQ(
        Train(std::string(kBase) + "Epochs = " + std::to_string(kept) + "\nDestinationFile = k.wgt")
            .status,
        0);
    EXPECT_EQ(File("trained.wgt"), File("k.wgt"));

    // Switched off again, the last network is written, as without the key.
    ASSERT_EQ(Train(std::string(kValidated) +
                    "Epochs = 30\nKeepBest = true\nKeepBest = false\nDestinationFile = off.wgt\n")
                  .status,
              0);
    ASSERT_EQ(Train(std::string(kBase) + "Epochs = 30\nDestinationFile = last.wgt\n").status, 0);
    EXPECT_EQ(File("off.wgt"), File("last.wgt"));
}

// Each training method keeps the network of the lowest validation error and records the same
// errors in the curve as on the epoch lines; a run stopped at the kept epoch writes the same bytes.
TEST_F(ValidationTest, EveryTrainingMethodKeepsTheBestNetworkAndRecordsItsCurve) {
    const char* const methods[] = {
        "Algorithm = iRprop-\nObjective = Output\nMaxStep = 5\n",
        "Algorithm = iRprop+\nMaxStep = 5\n",
        "Objective = Output\nLearningRate = 4\nMomentum = 0.9\n",
        "Algorithm = iRprop-\nObjective = Output\nTrainCentres = true\nMaxStep = 5\n",
    };
    const std::string files = "WeightFile = start.wgt\nTrainingFile = train.dat\n";
    for (const char* method : methods) {
        SCOPED_TRACE(method);
        const ProgramResult full =
            Train(files + method +
                  "ValidationFile = check.dat\nEpochs = 30\nKeepBest = true\nCurveFile = c.csv\n");
        ASSERT_EQ(full.status, 0) << full.err;
        const std::vector<std::string> lines = Split(full.out, '\n');
        const std::vector<std::vector<std::string>> rows = CurveRows("c.csv");
        ASSERT_EQ(rows.size(), 30u);
        ASSERT_EQ(lines.size(), 30u);
        int kept = 0;
        double lowest = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::vector<std::string> fields = Split(lines[i], ' ');
            EXPECT_EQ(fields[1], AsPrinted(std::strtod(rows[i][1].c_str(), nullptr)));
            const double error = std::strtod(rows[i][2].c_str(), nullptr);
            if (error < lowest) {
                lowest = error;
                kept = static_cast<int>(i) + 1;
            }
        }
        ASSERT_GT(kept, 0);
        EXPECT_EQ(Recalled("trained.wgt", "check.dat"), Split(lines[kept - 1], ' ')[2]);
        ASSERT_EQ(Train(files + method + "Epochs = " + std::to_string(kept) +
                        "\nDestinationFile = k.wgt\n")
                      .status,
                  0);
        EXPECT_EQ(File("trained.wgt"), File("k.wgt"));
    }
}

// StopAfter = n stops at the first epoch that ends n epochs in a row without a new lowest
// validation error; the destination is the network as it stands then.
TEST_F(ValidationTest, StopAfterCountsEpochsWithoutANewLowest) {
    ASSERT_EQ(Train(std::string(kValidated) + "Epochs = 30\nCurveFile = c.csv\n").status, 0);
    const std::vector<std::vector<std::string>> rows = CurveRows("c.csv");
    for (int n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        int expected = 0;
        int without = 0;
        double lowest = std::numeric_limits<double>::infinity();
        for (const std::vector<std::string>& row : rows) {
            const double error = std::strtod(row[2].c_str(), nullptr);
            without = error < lowest ? 0 : without + 1;
            lowest = std::min(lowest, error);
            if (without >= n) {
                expected = std::atoi(row[0].c_str());
                break;
            }
        }
        ASSERT_GT(expected, 0);
        const ProgramResult r = Train(
            std::string(kValidated) +
            "Epochs = 30\nDestinationFile = stop.wgt\nStopAfter = " + std::to_string(n) + "\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Split(r.out, '\n').size(), static_cast<std::size_t>(expected));
        EXPECT_EQ(r.err, kFixtureWarning + "TrainRuvo: stopped after epoch " +
                             std::to_string(expected) + ": no new lowest validation error in " +
                             std::to_string(n) + " epochs\n");
        ASSERT_EQ(Train(std::string(kBase) + "Epochs = " + std::to_string(expected) +
                        "\nDestinationFile = k.wgt\n")
                      .status,
                  0);
        EXPECT_EQ(File("stop.wgt"), File("k.wgt"));
    }
}

// ErrorGoal stops after the first epoch whose training error, as kept in single precision, is
// at most the goal.
TEST_F(ValidationTest, ErrorGoalStopsAtTheFirstEpochThatReachesIt) {
    ASSERT_EQ(Train(std::string(kBase) + "Epochs = 12\nCurveFile = c.csv\n").status, 0);
    const std::vector<std::vector<std::string>> rows = CurveRows("c.csv");
    ASSERT_EQ(rows.size(), 12u);
    // The kept error of epoch 6 exactly, and a hair below it.
    const float kept6 = static_cast<float>(std::strtod(rows[5][1].c_str(), nullptr));
    char exact[64];
    std::snprintf(exact, sizeof exact, "%.17g", static_cast<double>(kept6));
    char below[64];
    std::snprintf(below, sizeof below, "%.17g", std::nextafter(static_cast<double>(kept6), 0.0));
    // The first epoch whose error is at most a goal.
    auto firstReaching = [&](double goal) {
        for (const std::vector<std::string>& row : rows) {
            if (static_cast<double>(static_cast<float>(std::strtod(row[1].c_str(), nullptr))) <=
                goal) {
                return std::atoi(row[0].c_str());
            }
        }
        return 0;
    };
    ASSERT_EQ(firstReaching(std::strtod(exact, nullptr)), 6);  // the errors fall, in this fixture
    ASSERT_GT(firstReaching(std::strtod(below, nullptr)), 6);

    const ProgramResult r = Train(std::string(kBase) + "Epochs = 12\nErrorGoal = " + exact + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Split(r.out, '\n').size(), 6u);
    EXPECT_EQ(r.err, kFixtureWarning + "TrainRuvo: stopped after epoch 6: the training error " +
                         AsPrinted(kept6) + " reached the goal " + exact + "\n");
    ASSERT_EQ(Train(std::string(kBase) + "Epochs = 6\nDestinationFile = six.wgt\n").status, 0);
    EXPECT_EQ(File("trained.wgt"), File("six.wgt"));

    // A goal never reached changes nothing; 1 is reached at once.
    const ProgramResult never = Train(std::string(kBase) + "Epochs = 12\nErrorGoal = 0\n");
    EXPECT_EQ(never.err, kFixtureWarning);
    EXPECT_EQ(Split(never.out, '\n').size(), 12u);
    const ProgramResult once = Train(std::string(kBase) + "Epochs = 12\nErrorGoal = 1\n");
    EXPECT_EQ(Split(once.out, '\n').size(), 1u);
    EXPECT_EQ(once.err.rfind(
                  kFixtureWarning + "TrainRuvo: stopped after epoch 1: the training error ", 0),
              0u);
}

TEST_F(ValidationTest, CurveFileRecordsEveryEpochInFullPrecision) {
    for (const bool validated : {false, true}) {
        SCOPED_TRACE(validated);
        const ProgramResult r =
            Train(std::string(validated ? kValidated : kBase) + "Epochs = 5\nCurveFile = c.csv\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, kFixtureWarning);
        const std::string text = File("c.csv");
        EXPECT_EQ(text.rfind("epoch,training_error,validation_error,seconds\n", 0), 0u);
        const std::vector<std::vector<std::string>> rows = CurveRows("c.csv");
        const std::vector<std::string> lines = Split(r.out, '\n');
        ASSERT_EQ(rows.size(), 5u);
        double seconds = 0.0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(rows[i].size(), 4u);
            const std::vector<std::string> fields = Split(lines[i], ' ');
            EXPECT_EQ(rows[i][0], fields[0]);
            // 17 significant digits: the double that the printed error was made from.
            const double training = std::strtod(rows[i][1].c_str(), nullptr);
            char again[64];
            std::snprintf(again, sizeof again, "%.17g", training);
            EXPECT_EQ(rows[i][1], again);
            EXPECT_EQ(AsPrinted(training), fields[1]);
            if (validated) {
                EXPECT_EQ(AsPrinted(std::strtod(rows[i][2].c_str(), nullptr)), fields[2]);
            } else {
                EXPECT_EQ(rows[i][2], "");
            }
            const double now = std::strtod(rows[i][3].c_str(), nullptr);
            EXPECT_GE(now, seconds);
            seconds = now;
        }
    }
}

TEST_F(ValidationTest, CurveFileProblemsAreReportedBeforeTraining) {
    const std::string folder = std::filesystem::canonical(dir_).string();
    const std::string train = File("train.dat");
    struct Row {
        const char* curve;
        std::string err;
    };
    const Row kRows[] = {
        {"missing/c.csv",
         "TrainRuvo: Cannot create missing/c.csv: No such file or directory "
         "(relative to " +
             folder + ")\n"},
        {"/proc/c.csv", "TrainRuvo: Cannot create /proc/c.csv: No such file or directory\n"},
        // It would be emptied: never one of the run's other files.
        {"train.dat",
         "TrainRuvo: train.dat (the curve file) is the same file as train.dat (the training "
         "file)\n"},
        {"./check.dat",
         "TrainRuvo: ./check.dat (the curve file) is the same file as check.dat (the validation "
         "file)\n"},
        {"out.wgt",
         "TrainRuvo: out.wgt (the curve file) is the same file as out.wgt (the destination "
         "file)\n"},
        {"params.txt",
         "TrainRuvo: params.txt (the curve file) is the same file as params.txt (the parameter "
         "file)\n"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.curve);
        const ProgramResult r =
            Train(std::string(kValidated) +
                  "Epochs = 2\nDestinationFile = out.wgt\nCurveFile = " + row.curve + "\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.err);
        EXPECT_FALSE(FileExists(dir_ + "/out.wgt"));
        EXPECT_EQ(File("train.dat"), train);
        EXPECT_NE(File("params.txt"), "");
    }
}

// A parameter file without the keys of validation and stopping gives today's run: the shipped
// example's epoch lines and trained network, byte for byte.
TEST_F(ValidationTest, ExampleRunIsUnchanged) {
    const std::string examples = kData + "/../../examples";
    WriteWholeFile(dir_ + "/start.wgt", ReadWholeFile(examples + "/start.wgt"));
    WriteWholeFile(dir_ + "/mackey_glass.dat", ReadWholeFile(examples + "/mackey_glass.dat"));
    const ProgramResult r = Train(
        "WeightFile = start.wgt\nTrainingFile = mackey_glass.dat\n"
        "DestinationFile = trained.wgt\nEpochs = 50\nLearningRate = 0.5\nMomentum = 0.5\n"
        "Batch = false\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, ReadWholeFile(kData + "/example_epochs.txt"));
    EXPECT_EQ(File("trained.wgt"), ReadWholeFile(kData + "/example_trained.wgt"));
}

}  // namespace
}  // namespace ruvo::validation_test
