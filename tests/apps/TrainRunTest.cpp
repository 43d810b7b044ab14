// End-to-end runs of TrainRuvo and CreateRuvo on small fixtures: exit status, standard output,
// standard error and the destination file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "TestText.h"
#include "apps/ProgramChecks.h"
#include "apps/RunProgram.h"

namespace ruvo::train_run_test {
namespace {

using testing_support::DataSetText;
using testing_support::FileExists;
using testing_support::Lines;
using testing_support::MakeTempFolder;
using testing_support::ManyWeightsWarning;
using testing_support::ProgramResult;
using testing_support::ReadWholeFile;
using testing_support::RunProgram;
using testing_support::WriteWholeFile;

// A fuzzy network with 2 inputs (2 membership functions each), 3 rules and 1 output with 3
// membership functions, made by CreateRuvo.
const std::string kNetwork = std::string(TEST_DATA_DIR) + "/ruvo_2in_3rules.wgt";

// Six rows of y = (a + b) / 2 with a third, unused input column in between.
const std::vector<std::vector<double>> kRows3 = {{0.1, 0.9, 0.2, 0.15}, {0.4, 0.1, 0.8, 0.6},
                                                 {0.9, 0.5, 0.3, 0.6},  {0.0, 0.3, 1.0, 0.5},
                                                 {0.7, 0.7, 0.6, 0.65}, {0.2, 0.2, 0.4, 0.3}};

class TrainRunTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        WriteWholeFile(dir_ + "/start.wgt", ReadWholeFile(kNetwork));
        // Columns 0 and 2 as the network's two inputs.
        std::vector<std::vector<double>> two;
        for (const std::vector<double>& row : kRows3) {
            two.push_back({row[0], row[2], row[3]});
        }
        WriteWholeFile(dir_ + "/train.dat", DataSetText(two, 2, 1));
    }

    ProgramResult Train(const std::string& params) {
        WriteWholeFile(dir_ + "/params.txt", params);
        return RunProgram(TRAINRUVO_PATH, {"params.txt"}, dir_);
    }

    std::string File(const std::string& name) { return ReadWholeFile(dir_ + "/" + name); }

    std::string dir_;
};

// TrainRuvo's warning about the fixture: its network has more trainable weights than rows.
const std::string kFixtureWarning = ManyWeightsWarning("start.wgt", 21, "train.dat", 6);

const char kBase[] = "WeightFile = start.wgt TrainingFile = train.dat ";

TEST_F(TrainRunTest, TrainsPrintsOneLinePerEpochAndWritesTheNetwork) {
    ProgramResult r = Train(std::string(kBase) + "Epochs = 010 DestinationFile = out.wgt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, kFixtureWarning);
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 8u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind(std::to_string(i + 1) + " ", 0), 0u) << lines[i];
    }
    EXPECT_TRUE(FileExists(dir_ + "/out.wgt"));
    EXPECT_NE(File("out.wgt"), File("start.wgt"));
    EXPECT_FALSE(FileExists(dir_ + "/trained.wgt"));

    // The same run again gives the same digits and the same file.
    const std::string first = File("out.wgt");
    ProgramResult again = Train(std::string(kBase) + "Epochs = 010 DestinationFile = out.wgt");
    EXPECT_EQ(again.out, r.out);
    EXPECT_EQ(File("out.wgt"), first);
}

TEST_F(TrainRunTest, ErrorsAreWrittenInGeneralNotationWithSixDigits) {
    ProgramResult r = Train(std::string(kBase) + "Epochs = 3");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& line : Lines(r.out)) {
        const std::string number = line.substr(line.find(' ') + 1);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g",
                      static_cast<double>(std::strtof(number.c_str(), nullptr)));
        EXPECT_EQ(number, buffer);
    }
}

TEST_F(TrainRunTest, NegativeEpochsWriteTheLoadedNetworkUnchanged) {
    ProgramResult r = Train(std::string(kBase) + "Epochs = -3");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // Written by default to trained.wgt; the fixture was written by the same writer.
    EXPECT_EQ(File("trained.wgt"), File("start.wgt"));
}

TEST_F(TrainRunTest, RatesReachTheTrainerWithSixDecimals) {
    // 0.0000001 becomes the text 0.000000: with no momentum either, no weight moves.
    ProgramResult r =
        Train(std::string(kBase) +
              "Epochs = 2 LearningRate = 0.0000001 Momentum = 0 DestinationFile = o.wgt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 2u);
    EXPECT_EQ(File("o.wgt"), File("start.wgt"));
}

TEST_F(TrainRunTest, BatchAndPerPatternRunsDiffer) {
    ProgramResult perPattern = Train(std::string(kBase) + "Epochs = 2 DestinationFile = p.wgt");
    ProgramResult batch =
        Train(std::string(kBase) + "Epochs = 2 Batch = true DestinationFile = b.wgt");
    ASSERT_EQ(perPattern.status, 0) << perPattern.err;
    ASSERT_EQ(batch.status, 0) << batch.err;
    // The first epoch's error is measured pattern by pattern with the weights of the moment, so
    // the two modes differ from the first epoch on.
    EXPECT_NE(Lines(perPattern.out)[0], Lines(batch.out)[0]);
    EXPECT_NE(File("p.wgt"), File("b.wgt"));
}

TEST_F(TrainRunTest, FeatureSelectionDeliversTheChosenColumns) {
    WriteWholeFile(dir_ + "/wide.dat", DataSetText(kRows3, 3, 1));
    ProgramResult selected = Train(
        "WeightFile = start.wgt TrainingFile = wide.dat Epochs = 4 #Features = 2 Features = 0 2 "
        "DestinationFile = selected.wgt");
    ProgramResult plain = Train(std::string(kBase) + "Epochs = 4 DestinationFile = plain.wgt");
    ASSERT_EQ(selected.status, 0) << selected.err;
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(selected.out, plain.out);
    EXPECT_EQ(File("selected.wgt"), File("plain.wgt"));

    // Swapped columns are another problem.
    ProgramResult swapped = Train(
        "WeightFile = start.wgt TrainingFile = wide.dat Epochs = 4 #Features = 2 Features = 2 0 "
        "DestinationFile = swapped.wgt");
    ASSERT_EQ(swapped.status, 0) << swapped.err;
    EXPECT_NE(File("swapped.wgt"), File("plain.wgt"));
}

TEST_F(TrainRunTest, OneRunsDestinationIsTheNextRunsNetwork) {
    ProgramResult first = Train(std::string(kBase) + "Epochs = 2 DestinationFile = step1.wgt");
    ASSERT_EQ(first.status, 0) << first.err;
    ProgramResult second = Train(
        "WeightFile = step1.wgt TrainingFile = train.dat Epochs = 2 DestinationFile = step2.wgt");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(Lines(second.out).size(), 2u);
    EXPECT_NE(File("step2.wgt"), File("step1.wgt"));

    // Training in place replaces the network file with the trained one.
    ProgramResult inPlace = Train(
        "WeightFile = step1.wgt TrainingFile = train.dat Epochs = 2 DestinationFile = step1.wgt");
    ASSERT_EQ(inPlace.status, 0) << inPlace.err;
    EXPECT_EQ(File("step1.wgt"), File("step2.wgt"));
}

// A network or data-set file that cannot be read (missing, a folder, a file that refuses reading)
// ends the run before training with the system's reason and, for a relative name, the folder it
// was looked for in. The network file keeps its line on standard output.
TEST_F(TrainRunTest, UnreadableFilesAreReportedWithTheReason) {
    const std::string here = " (relative to " + std::filesystem::canonical(dir_).string() + ")";
    const std::string eio = std::strerror(EIO);
    struct Row {
        std::string params;
        std::string out;
        std::string err;
    };
    const Row kRows[] = {
        {"WeightFile = absent.wgt TrainingFile = train.dat", "Error on File Open\n",
         "TrainRuvo: absent.wgt: No such file or directory" + here + "\n"},
        {"WeightFile = . TrainingFile = train.dat", "Error on File Open\n",
         "TrainRuvo: .: Is a directory" + here + "\n"},
        {"WeightFile = " + dir_ + " TrainingFile = train.dat", "Error on File Open\n",
         "TrainRuvo: " + dir_ + ": Is a directory\n"},
        {"WeightFile = start.wgt/x TrainingFile = train.dat", "Error on File Open\n",
         "TrainRuvo: start.wgt/x: Not a directory" + here + "\n"},
        {"WeightFile = /proc/self/mem TrainingFile = train.dat", "Error on File Open\n",
         "TrainRuvo: /proc/self/mem: " + eio + "\n"},
        {"WeightFile = start.wgt TrainingFile = absent.dat", "",
         "TrainRuvo: Cannot open training file absent.dat: No such file or directory" + here +
             "\n"},
        {"WeightFile = start.wgt TrainingFile = .", "",
         "TrainRuvo: Cannot open training file .: Is a directory" + here + "\n"},
        {"WeightFile = start.wgt TrainingFile = /proc/self/mem", "",
         "TrainRuvo: Cannot open training file /proc/self/mem: " + eio + "\n"},
        // The network file is read first, so its message wins.
        {"WeightFile = . TrainingFile = .", "Error on File Open\n",
         "TrainRuvo: .: Is a directory" + here + "\n"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.params);
        ProgramResult r = Train(row.params + " Epochs = 2 DestinationFile = out.wgt");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
        EXPECT_FALSE(FileExists(dir_ + "/out.wgt"));
    }
}

// Standard input, redirected from a file or a pipe, stays readable as a network file; the
// data-set reader takes a redirected file.
TEST_F(TrainRunTest, StandardInputIsReadAsAStream) {
    WriteWholeFile(dir_ + "/from_stdin.txt",
                   "WeightFile = /dev/stdin TrainingFile = train.dat Epochs = 2 "
                   "DestinationFile = a.wgt");
    WriteWholeFile(dir_ + "/data_stdin.txt",
                   "WeightFile = start.wgt TrainingFile = /dev/stdin Epochs = 2 "
                   "DestinationFile = b.wgt");
    const std::string program = testing_support::ShellQuote(TRAINRUVO_PATH);
    ProgramResult expected = Train(std::string(kBase) + "Epochs = 2 DestinationFile = c.wgt");
    ASSERT_EQ(expected.status, 0) << expected.err;
    const std::string kCommands[] = {program + " from_stdin.txt < start.wgt",
                                     "cat start.wgt | " + program + " from_stdin.txt",
                                     program + " data_stdin.txt < train.dat"};
    for (const std::string& command : kCommands) {
        SCOPED_TRACE(command);
        ProgramResult r = RunProgram("/bin/sh", {"-c", command}, dir_);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected.out);
    }
    EXPECT_EQ(File("a.wgt"), File("c.wgt"));
    EXPECT_EQ(File("b.wgt"), File("c.wgt"));
}

TEST_F(TrainRunTest, SyntaxErrorsNameTheFileAndLine) {
    WriteWholeFile(dir_ + "/broken.wgt", "[NeuralNetwork]\n[NetworkType = Ruvo]\n\n[Bogus]\n");
    ProgramResult r = Train(
        "WeightFile = broken.wgt TrainingFile = train.dat Epochs = 2 DestinationFile = out.wgt");
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> out = Lines(r.out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(r.err, "TrainRuvo: broken.wgt:4: " + out[0] + "\n");
    EXPECT_FALSE(FileExists(dir_ + "/out.wgt"));
}

TEST_F(TrainRunTest, RunChecksRejectUnusableInputsBeforeTraining) {
    WriteWholeFile(dir_ + "/wide.dat", DataSetText(kRows3, 3, 1));
    WriteWholeFile(dir_ + "/two_out.dat", DataSetText({{0.1, 0.2, 0.3, 0.4}}, 2, 2));
    WriteWholeFile(dir_ + "/empty.dat", DataSetText({}, 2, 1));
    WriteWholeFile(dir_ + "/results.dat",
                   "[DataSet]\n[Rows = 1]\n[GeneratedOutputs = 1]\n[Data]\n0.5\n[~Data]\n"
                   "[~DataSet]\n");
    WriteWholeFile(dir_ + "/connected.wgt",
                   "[NeuralNetwork]\n[NetworkType = Connected]\n[NetworkInformation]\n"
                   "[NumberOfLayers = 2]\n[InputLayer = 0]\n[~NetworkInformation]\n"
                   "[Layer = 0]\n[LayerType = Input]\n[NumberOfNeurons = 2]\n"
                   "[ActivationFunction = linear]\n[~Layer]\n[Layer = 1]\n[LayerType = Simple]\n"
                   "[NumberOfNeurons = 1]\n[ActivationFunction = sigmoid]\n[~Layer]\n"
                   "[~NeuralNetwork]\n");
    struct Row {
        const char* params;
        const char* err;
    };
    const Row kRows[] = {
        {"WeightFile = start.wgt TrainingFile = results.dat Epochs = 1",
         "TrainRuvo: Training file results.dat holds no training data set\n"},
        {"WeightFile = connected.wgt TrainingFile = train.dat Epochs = 1",
         "TrainRuvo: The network in connected.wgt is not a six-layer fuzzy (RUVO) network\n"},
        {"WeightFile = start.wgt TrainingFile = wide.dat Epochs = 1",
         "TrainRuvo: Training file wide.dat has 3 input columns but the network has 2 inputs\n"},
        {"WeightFile = start.wgt TrainingFile = two_out.dat Epochs = 1",
         "TrainRuvo: Training file two_out.dat has 2 output columns but the network has 1 "
         "outputs\n"},
        {"WeightFile = start.wgt TrainingFile = empty.dat Epochs = 1",
         "TrainRuvo: Training file empty.dat holds no rows\n"},
        {"WeightFile = start.wgt TrainingFile = wide.dat Epochs = 1 #Features = 1 Features = 0",
         "TrainRuvo: #Features is 1 but the network has 2 inputs\n"},
        {"WeightFile = start.wgt TrainingFile = wide.dat Epochs = 1 #Features = 2 Features = 0 3",
         "TrainRuvo: Feature column 3 is outside the 3 input columns of wide.dat\n"},
        {"WeightFile = start.wgt TrainingFile = wide.dat Epochs = 1 #Features = 2 Features = -1 0",
         "TrainRuvo: Feature column -1 is outside the 3 input columns of wide.dat\n"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.params);
        ProgramResult r = Train(row.params);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.err);
        EXPECT_FALSE(FileExists(dir_ + "/trained.wgt"));
    }
}

// Every name under dir, sorted, with the contents of its files.
std::vector<std::string> FolderContents(const std::string& dir) {
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        entries.push_back(entry.path().string() +
                          (entry.is_regular_file() ? "=" + ReadWholeFile(entry.path()) : ""));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A destination that cannot be created is refused once the files have loaded and before the first
// epoch, and nothing is created on the way.
TEST_F(TrainRunTest, UnwritableDestinationIsRefusedBeforeTraining) {
    const std::string here = " (relative to " + std::filesystem::canonical(dir_).string() + ")";
    std::filesystem::create_directory(dir_ + "/folder");
    WriteWholeFile(dir_ + "/folder/keep", "kept");
    const std::string longName(250, 'n');
    struct Row {
        std::string destination;
        std::string err;  // the whole of standard error, or its start when it ends with ": "
    };
    const Row kRows[] = {
        {"missing/out.wgt",
         "TrainRuvo: Cannot create missing/out.wgt: No such file or directory" + here + "\n"},
        {"folder", "TrainRuvo: Cannot replace folder: Is a directory" + here + "\n"},
        {"start.wgt/out.wgt",
         "TrainRuvo: Cannot create start.wgt/out.wgt: Not a directory" + here + "\n"},
        {longName, "TrainRuvo: Cannot create " + longName + ": File name too long" + here + "\n"},
        // A place even root cannot write; the system's reason varies.
        {"/proc/out.wgt", "TrainRuvo: Cannot create /proc/out.wgt: "},
    };
    // Each run rewrites the parameter file; it is emptied before each comparison.
    WriteWholeFile(dir_ + "/params.txt", "");
    const std::vector<std::string> before = FolderContents(dir_);
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.destination);
        ProgramResult r =
            Train(std::string(kBase) + "Epochs = 3 DestinationFile = " + row.destination);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        if (row.err.substr(row.err.size() - 2) == ": ") {
            EXPECT_EQ(r.err.rfind(row.err, 0), 0u) << r.err;
            EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
        } else {
            EXPECT_EQ(r.err, row.err);
        }
        WriteWholeFile(dir_ + "/params.txt", "");
        EXPECT_EQ(FolderContents(dir_), before);
    }
    EXPECT_FALSE(FileExists("/proc/out.wgt"));

    // The files' own messages come first.
    ProgramResult r = Train(
        "WeightFile = absent.wgt TrainingFile = train.dat Epochs = 3 DestinationFile = folder");
    EXPECT_EQ(r.out, "Error on File Open\n");
}

// Fault injection: the file-size limit stops the write of the trained network midway (with
// SIGXFSZ ignored, the write fails with EFBIG instead of killing the process). The run reports it
// with status 1, the old destination stays as it was and no temporary file is left.
TEST_F(TrainRunTest, DestinationWriteFailingMidwayKeepsTheOldFile) {
    // 10 inputs of 5 functions and 200 rules: about 11,000 weights, some 300 KB of text.
    ProgramResult made = RunProgram(CREATERUVO_PATH,
                                    {"--inputs", "10", "--input-mfs", "5", "--rules", "200",
                                     "--output-mfs", "5", "--output", "big.wgt"},
                                    dir_);
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_GT(File("big.wgt").size(), 200000u);
    std::vector<std::vector<double>> rows;
    for (int r = 0; r < 4; ++r) {
        std::vector<double> row;
        for (int i = 0; i < 11; ++i) {
            row.push_back(((r * 11 + i) % 7) / 7.0);
        }
        rows.push_back(row);
    }
    WriteWholeFile(dir_ + "/wide10.dat", DataSetText(rows, 10, 1));
    WriteWholeFile(dir_ + "/out.wgt", "old network\n");
    WriteWholeFile(dir_ + "/params.txt",
                   "WeightFile = big.wgt TrainingFile = wide10.dat Epochs = 1 "
                   "DestinationFile = out.wgt");
    const std::vector<std::string> before = FolderContents(dir_);

    // 100 blocks of 512 bytes: far below the network's size.
    ProgramResult r =
        RunProgram("/bin/sh",
                   {"-c", "ulimit -f 100 && trap '' XFSZ && exec " +
                              testing_support::ShellQuote(TRAINRUVO_PATH) + " params.txt"},
                   dir_);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
    EXPECT_EQ(r.err, ManyWeightsWarning("big.wgt", 11000, "wide10.dat", 4) +
                         "TrainRuvo: Cannot write out.wgt: " + std::string(std::strerror(EFBIG)) +
                         " (relative to " + std::filesystem::canonical(dir_).string() + ")\n");
    EXPECT_EQ(FolderContents(dir_), before);
}

TEST_F(TrainRunTest, EpochLinesThatCannotBeWrittenEndTheRun) {
    WriteWholeFile(dir_ + "/params.txt",
                   std::string(kBase) + "Epochs = 3 DestinationFile = out.wgt");
    ProgramResult r = RunProgram(
        "/bin/sh",
        {"-c", "exec " + testing_support::ShellQuote(TRAINRUVO_PATH) + " params.txt >/dev/full"},
        dir_);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kFixtureWarning + "TrainRuvo: standard output: " +
                         std::string(std::strerror(ENOSPC)) + "\n");
    EXPECT_FALSE(FileExists(dir_ + "/out.wgt"));
}

TEST_F(TrainRunTest, OutputOutsideTheUnitIntervalEndsTheRun) {
    // Every output centre at 2 makes the defuzzified output exactly 2 in the first recall: the run
    // writes the value on standard output and the violated condition on standard error, and ends
    // with status 1 without writing the destination.
    ProgramResult r = Train("WeightFile = " + std::string(TEST_DATA_DIR) +
                            "/ruvo_output_centres_2.wgt TrainingFile = train.dat Epochs = 2 "
                            "DestinationFile = out.wgt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "2\n");
    EXPECT_EQ(r.err,
              ManyWeightsWarning(std::string(TEST_DATA_DIR) + "/ruvo_output_centres_2.wgt", 21,
                                 "train.dat", 6) +
                  "Defuzzified output 0 is 2, outside [0, 1]: condition (ActActivation >= 0) && "
                  "(ActActivation <= 1) violated\n");
    EXPECT_FALSE(FileExists(dir_ + "/out.wgt"));
}

// CreateRuvo: a layout on the command line becomes a network file TrainRuvo can train.
class CreateRuvoTest : public testing::Test {
protected:
    ProgramResult Create(const std::vector<std::string>& args) {
        return RunProgram(CREATERUVO_PATH, args, dir_);
    }
    std::string dir_ = MakeTempFolder("create");
};

TEST_F(CreateRuvoTest, WritesTheShippedFixtureAgain) {
    // Values as the next argument or after '=', in any mix.
    const std::vector<std::string> kCommands[] = {
        {"--inputs", "2", "--input-mfs", "2", "--rules", "3", "--output-mfs", "3", "--output",
         "net.wgt"},
        {"--inputs=2", "--input-mfs=2", "--rules", "3", "--output-mfs=3", "-o", "net.wgt"},
    };
    for (const std::vector<std::string>& args : kCommands) {
        std::remove((dir_ + "/net.wgt").c_str());
        ProgramResult r = Create(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ReadWholeFile(dir_ + "/net.wgt"), ReadWholeFile(kNetwork));
    }
}

TEST_F(CreateRuvoTest, HelpAndVersion) {
    testing_support::ExpectHelpAndVersion(CREATERUVO_PATH, "CreateRuvo", {"--inputs", "2"},
                                          "Usage: CreateRuvo", dir_);
}

// A mistake on the command line is one line and a pointer to the help, not the whole usage.
TEST_F(CreateRuvoTest, InvalidCommandLinesAreOneLineAndAPointerToHelp) {
    const std::vector<testing_support::UsageErrorCase> kCases = {
        {{}, "CreateRuvo: --inputs is required\n"},
        {{"--inputs", "2", "--input-mfs", "1", "--rules", "3", "--output-mfs", "3", "--output",
          "x.wgt"},
         "CreateRuvo: --input-mfs: every count must be at least 2 (got 1)\n"},
        {{"--inputs", "2", "--input-mfs", "2,3,4", "--rules", "3", "--output-mfs", "3", "--output",
          "x.wgt"},
         "CreateRuvo: --input-mfs lists 3 counts for 2 items\n"},
        {{"--inputs", "0", "--input-mfs", "2", "--rules", "3", "--output-mfs", "3", "--output",
          "x.wgt"},
         "CreateRuvo: --inputs must be between 1 and 10000\n"},
        {{"--inputs", "two", "--input-mfs", "2", "--rules", "3", "--output-mfs", "3", "--output",
          "x.wgt"},
         "CreateRuvo: --inputs: 'two' is not a valid number\n"},
        {{"--inputs=2x", "--input-mfs", "2", "--rules", "3", "--output-mfs", "3", "--output",
          "x.wgt"},
         "CreateRuvo: --inputs: '2x' is not a valid number\n"},
        {{"--inputs", "2", "--input-mfs", "2", "--rules", "3", "--output-mfs", "3"},
         "CreateRuvo: --output is required\n"},
        {{"--inputs", "2", "--input-mfs", "2", "--rules", "3", "--output-mfs", "3", "--output"},
         "CreateRuvo: --output needs a value\n"},
        {{"--inputs=", "2", "--input-mfs", "2", "--rules", "3", "--output-mfs", "3", "--output",
          "x.wgt"},
         "CreateRuvo: --inputs needs a value\n"},
        {{"--inputs", "2", "--input-mfs", "2", "--rules", "3", "--output-mfs", "3", "--min", "1",
          "--max", "0", "--output", "x.wgt"},
         "CreateRuvo: --min must not be greater than --max\n"},
        {{"--inputs", "2", "--input-mfs", "2", "--rules", "3", "--output-mfs", "3", "--max", "inf",
          "--output", "x.wgt"},
         "CreateRuvo: --max: 'inf' is not a valid number\n"},
        {{"--bogus", "1"}, "CreateRuvo: unknown option --bogus\n"},
        {{"--version=2"}, "CreateRuvo: unknown option --version\n"},
        {{"x.wgt"}, "CreateRuvo: unexpected argument x.wgt\n"},
        {{"--inputs", "5000", "--input-mfs", "2", "--rules", "5000", "--output-mfs", "3",
          "--output", "x.wgt"},
         "CreateRuvo: more than 10000000 weights between two layers\n"},
    };
    testing_support::ExpectUsageErrors(CREATERUVO_PATH, "CreateRuvo", kCases, dir_,
                                       [&] { EXPECT_FALSE(FileExists(dir_ + "/x.wgt")); });
}

// A file that cannot be written is reported with the reason (no pointer to the help).
TEST_F(CreateRuvoTest, UnwritableOutputIsReportedWithTheReason) {
    ProgramResult r = Create({"--inputs", "2", "--input-mfs", "2", "--rules", "3", "--output-mfs",
                              "3", "--output", "missing/x.wgt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "CreateRuvo: Cannot create missing/x.wgt: No such file or directory "
              "(relative to " +
                  std::filesystem::canonical(dir_).string() + ")\n");
}

}  // namespace
}  // namespace ruvo::train_run_test
