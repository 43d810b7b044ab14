// What no command line may do to a user's files: write over a file the run reads (or write one
// file twice) under another name, a symbolic link or a hard link; be killed by the file-size
// limit and leave a temporary file; scale a column to values that do not read back; or report an
// error figure that is not a number with status 0.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "apps/RunProgram.h"

namespace ruvo::file_safety_test {
namespace {

using testing_support::FileExists;
using testing_support::MakeTempFolder;
using testing_support::ManyWeightsWarning;
using testing_support::ProgramResult;
using testing_support::ReadWholeFile;
using testing_support::RunProgram;
using testing_support::WriteWholeFile;

const std::string kData = TEST_DATA_DIR;

// Rows of two inputs and a target in [0, 1], as CSV with a header.
std::string MakeCsv(int rows) {
    std::string text = "a,b,y\n";
    for (int r = 0; r < rows; ++r) {
        const double x = (r % 10) / 10.0;
        const double y = ((r * 7) % 10) / 10.0;
        text +=
            std::to_string(x) + "," + std::to_string(y) + "," + std::to_string((x + y) / 2) + "\n";
    }
    return text;
}

class FileSafetyTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        Write("net.wgt", ReadWholeFile(kData + "/ruvo_2in_3rules.wgt"));
        Write("train.dat", ReadWholeFile(kData + "/dataset_6rows_2in_1out.dat"));
        Write("check.dat", ReadWholeFile(kData + "/dataset_6rows_2in_1out_check.dat"));
        Write("d.csv", MakeCsv(200));
        Write("s.txt", "# RuvoData scaling\ninput 0 1 a\ninput 0 1 b\ntarget 0 1 y\n");
        Write("p.txt", "");
        ASSERT_EQ(symlink("net.wgt", Path("link.wgt").c_str()), 0);
        ASSERT_EQ(symlink("d.csv", Path("d-alias.dat").c_str()), 0);
        ASSERT_EQ(link(Path("train.dat").c_str(), Path("hard.dat").c_str()), 0);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    void Write(const std::string& name, const std::string& text) {
        WriteWholeFile(Path(name), text);
    }
    std::string File(const std::string& name) const { return ReadWholeFile(Path(name)); }
    ProgramResult Run(const std::string& program,
                      const std::vector<std::string>& args,
                      int fileSizeLimit = 0) {
        return RunProgram(program, args, dir_, fileSizeLimit);
    }
    // The command line of a table's case: a TrainRuvo case gives the parameter file's text, which
    // goes to p.txt.
    std::vector<std::string> ArgsOf(const std::string& program,
                                    const std::vector<std::string>& args) {
        if (program != TRAINRUVO_PATH) {
            return args;
        }
        Write("p.txt", args[0]);
        return {"p.txt"};
    }
    // Writes p.txt with params and runs TrainRuvo on it.
    ProgramResult Train(const std::string& params, int fileSizeLimit = 0) {
        Write("p.txt", params);
        return Run(TRAINRUVO_PATH, {"p.txt"}, fileSizeLimit);
    }
    // The folder's regular files and links, by name, with their contents.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        DIR* folder = opendir(dir_.c_str());
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name != ".stdout" && name != ".stderr") {
                files[name] = File(name);
            }
        }
        closedir(folder);
        return files;
    }
    bool IsLink(const std::string& name) const {
        struct stat info;
        return lstat(Path(name).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    }

    std::string dir_;
};

const char kTrainBase[] = "WeightFile = net.wgt\nTrainingFile = train.dat\nEpochs = 2\n";

TEST_F(FileSafetyTest, AFileIsNeverBothReadAndWritten) {
    struct Case {
        std::string program;
        std::vector<std::string> args;  // for TrainRuvo: the parameter file's text
        std::string err;
    };
    const std::string base = kTrainBase;
    const std::vector<Case> cases = {
        {RUVODATA_PATH,
         {"scale", "d.csv", "o.csv", "--outputs", "1", "--fit", "d.csv"},
         "RuvoData: d.csv (the scaling file) is the same file as d.csv (the input file)\n"},
        {RUVODATA_PATH,
         {"scale", "d.csv", "s.txt", "--use", "s.txt"},
         "RuvoData: s.txt (the output file) is the same file as s.txt (the scaling file)\n"},
        {RUVODATA_PATH,
         {"scale", "d.csv", "d.csv", "--use", "s.txt"},
         "RuvoData: d.csv (the output file) is the same file as d.csv (the input file)\n"},
        // Neither exists yet: the same name in the same folder.
        {RUVODATA_PATH,
         {"scale", "d.csv", "new.csv", "--outputs", "1", "--fit", "./new.csv"},
         "RuvoData: ./new.csv (the scaling file) is the same file as new.csv (the output file)\n"},
        {RUVODATA_PATH,
         {"convert", "--outputs", "1", "d.csv", "d-alias.dat"},
         "RuvoData: d-alias.dat (the output file) is the same file as d.csv (the input file)\n"},
        {RECALLRUVO_PATH,
         {"-o", "net.wgt", "net.wgt", "d.csv"},
         "RecallRuvo: net.wgt (the output file) is the same file as net.wgt (the network file)\n"},
        {RECALLRUVO_PATH,
         {"-o", "link.wgt", "net.wgt", "d.csv"},
         "RecallRuvo: link.wgt (the output file) is the same file as net.wgt (the network file)\n"},
        {RECALLRUVO_PATH,
         {"-o", "d.csv", "net.wgt", "d.csv"},
         "RecallRuvo: d.csv (the output file) is the same file as d.csv (the data file)\n"},
        {RECALLRUVO_PATH,
         {"--scaling", "s.txt", "--output", "s.txt", "net.wgt", "d.csv"},
         "RecallRuvo: s.txt (the output file) is the same file as s.txt (the scaling file)\n"},
        {SHOWRUVO_PATH,
         {"--surface", "link.wgt", "net.wgt"},
         "ShowRuvo: link.wgt (the --surface file) is the same file as net.wgt (the network "
         "file)\n"},
        {TRAINRUVO_PATH,
         {base + "DestinationFile = train.dat\n"},
         "TrainRuvo: train.dat (the destination file) is the same file as train.dat (the training "
         "file)\n"},
        {TRAINRUVO_PATH,
         {base + "DestinationFile = hard.dat\n"},
         "TrainRuvo: hard.dat (the destination file) is the same file as train.dat (the training "
         "file)\n"},
        {TRAINRUVO_PATH,
         {base + "ValidationFile = check.dat\nDestinationFile = ./check.dat\n"},
         "TrainRuvo: ./check.dat (the destination file) is the same file as check.dat (the "
         "validation file)\n"},
        {TRAINRUVO_PATH,
         {base + "Scaling = s.txt\nDestinationFile = s.txt\n"},
         "TrainRuvo: s.txt (the destination file) is the same file as s.txt (the scaling file)\n"},
        {TRAINRUVO_PATH,
         {base + "DestinationFile = p.txt\n"},
         "TrainRuvo: p.txt (the destination file) is the same file as p.txt (the parameter "
         "file)\n"},
        {TRAINRUVO_PATH,
         {base + "DestinationFile = out.wgt\nCurveFile = ./out.wgt\n"},
         "TrainRuvo: ./out.wgt (the curve file) is the same file as out.wgt (the destination "
         "file)\n"},
        {TRAINRUVO_PATH,
         {base + "CurveFile = link.wgt\n"},
         "TrainRuvo: link.wgt (the curve file) is the same file as net.wgt (the weight file)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const std::vector<std::string> args = ArgsOf(c.program, c.args);
        const std::map<std::string, std::string> before = Snapshot();
        const ProgramResult r = Run(c.program, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        // Nothing written, nothing replaced, no link turned into a file.
        EXPECT_EQ(Snapshot(), before);
        EXPECT_TRUE(IsLink("link.wgt"));
        EXPECT_TRUE(IsLink("d-alias.dat"));
    }
}

TEST_F(FileSafetyTest, ANetworkMayStillBeTrainedInPlace) {
    const std::string before = File("net.wgt");
    const ProgramResult r = Train(std::string(kTrainBase) + "DestinationFile = ./net.wgt\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, ManyWeightsWarning("net.wgt", 21, "train.dat", 6));
    EXPECT_NE(File("net.wgt"), before);
    // Trained through a link, the link stays and the network it names is replaced.
    const ProgramResult linked = Train(std::string(kTrainBase) + "DestinationFile = link.wgt\n");
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(IsLink("link.wgt"));
}

TEST_F(FileSafetyTest, ADanglingLinkIsFollowedOrRefusedNeverReplaced) {
    ASSERT_EQ(mkdir(Path("made").c_str(), 0755), 0);
    ASSERT_EQ(symlink("made/out.csv", Path("dangling.csv").c_str()), 0);
    ASSERT_EQ(symlink("missing/out.csv", Path("nowhere.csv").c_str()), 0);
    ASSERT_EQ(symlink("loop-b.csv", Path("loop-a.csv").c_str()), 0);
    ASSERT_EQ(symlink("loop-a.csv", Path("loop-b.csv").c_str()), 0);

    const ProgramResult made = Run(RECALLRUVO_PATH, {"-o", "dangling.csv", "net.wgt", "d.csv"});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(IsLink("dangling.csv"));
    EXPECT_EQ(File("made/out.csv").rfind("a,b,y,", 0), 0u);

    const std::string here = " (relative to " + dir_ + ")";
    const struct {
        const char* name;
        std::string err;
    } refused[] = {
        {"nowhere.csv",
         "RecallRuvo: Cannot create nowhere.csv: No such file or directory" + here + "\n"},
        {"loop-a.csv",
         "RecallRuvo: Cannot create loop-a.csv: Too many levels of symbolic links" + here + "\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const ProgramResult r = Run(RECALLRUVO_PATH, {"-o", c.name, "net.wgt", "d.csv"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(IsLink(c.name));
    }
}

// Under a file-size limit of 1024 bytes every writer fails like any failed write: one message
// naming the file, status 1, no temporary file left, and the old file as it was. (The captured
// standard streams stay below the limit.)
TEST_F(FileSafetyTest, AFileSizeLimitIsAFailedWrite) {
    const ProgramResult created =
        Run(CREATERUVO_PATH, {"--inputs", "2", "--input-mfs", "15", "--rules", "20", "--output-mfs",
                              "15", "-o", "big.wgt"});
    ASSERT_EQ(created.status, 0) << created.err;
    const std::string old = "the old contents\n";
    for (const char* name : {"out.wgt", "curve.csv", "recalled.csv", "scaled.csv", "mfs.csv",
                             "surface.csv", "new.wgt"}) {
        Write(name, old);
    }
    const std::string here = " (relative to " + dir_ + ")";
    struct Case {
        std::string program;
        std::vector<std::string> args;  // for TrainRuvo: the parameter file's text
        std::string file;
    };
    const std::string base = kTrainBase;
    const std::vector<Case> cases = {
        {TRAINRUVO_PATH,
         {"WeightFile = big.wgt\nTrainingFile = train.dat\nEpochs = 2\nDestinationFile = "
          "out.wgt\n"},
         "out.wgt"},
        {TRAINRUVO_PATH,
         {"WeightFile = net.wgt\nTrainingFile = train.dat\nEpochs = 40\nCurveFile = curve.csv\n"},
         "curve.csv"},
        {RECALLRUVO_PATH, {"-o", "recalled.csv", "big.wgt", "d.csv"}, "recalled.csv"},
        {RUVODATA_PATH, {"scale", "d.csv", "scaled.csv", "--use", "s.txt"}, "scaled.csv"},
        {SHOWRUVO_PATH, {"--mfs", "mfs.csv", "big.wgt"}, "mfs.csv"},
        {SHOWRUVO_PATH, {"--surface", "surface.csv", "big.wgt"}, "surface.csv"},
        {CREATERUVO_PATH,
         {"--inputs", "2", "--input-mfs", "3", "--rules", "9", "--output-mfs", "3", "-o",
          "new.wgt"},
         "new.wgt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::map<std::string, std::string> before = Snapshot();
        const ProgramResult r = Run(c.program, ArgsOf(c.program, c.args), 2);
        EXPECT_EQ(r.status, 1);
        const std::string program = c.program.substr(c.program.rfind('/') + 1);
        const std::string message =
            program + ": Cannot write " + c.file + ": File too large" + here + "\n";
        ASSERT_GE(r.err.size(), message.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - message.size()), message) << r.err;
        std::map<std::string, std::string> after = Snapshot();
        if (c.file == "curve.csv") {
            // The learning curve is written as training goes: what fitted stays.
            EXPECT_EQ(after["curve.csv"].rfind("epoch,training_error", 0), 0u);
            after["curve.csv"] = before.at("curve.csv");
        }
        after["p.txt"] = before.at("p.txt");
        EXPECT_EQ(after, before);
    }
}

TEST_F(FileSafetyTest, ExtremeColumnsScaleToNumbersThatReadBack) {
    struct Case {
        const char* csv;
        const char* scaled;  // the scaled CSV RuvoData writes with --fit
    };
    const Case cases[] = {
        // Wider than the largest double: the middle still scales to 0.5.
        {"a,y\n-1e308,0\n0,0.5\n1e308,1\n", "a,y\n0,0\n0.5,0.5\n1,1\n"},
        {"a,y\n-1.7976931348623157e308,0\n1.7976931348623157e308,1\n", "a,y\n0,0\n1,1\n"},
        // Subnormal bounds are written and read back exactly.
        {"a,y\n9.9999999999999694e-311,0\n1.9999999999999939e-310,1\n", "a,y\n0,0\n1,1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csv);
        Write("x.csv", c.csv);
        const ProgramResult fit =
            Run(RUVODATA_PATH, {"scale", "x.csv", "fit.csv", "--outputs", "1", "--fit", "x.txt"});
        EXPECT_EQ(fit.status, 0) << fit.err;
        EXPECT_EQ(File("fit.csv"), c.scaled);
        const ProgramResult use =
            Run(RUVODATA_PATH, {"scale", "x.csv", "use.csv", "--use", "x.txt"});
        EXPECT_EQ(use.status, 0) << use.err;
        EXPECT_EQ(use.err, "");
        EXPECT_EQ(File("use.csv"), c.scaled);
    }

    // A value so far beyond a narrow range that it would scale to an infinity is refused.
    Write("narrow.txt", "# RuvoData scaling\ninput 0 1e-300 a\ntarget 0 1 y\n");
    Write("far.csv", "a,y\n0,0\n1e300,1\n");
    const ProgramResult far =
        Run(RUVODATA_PATH, {"scale", "far.csv", "far2.csv", "--use", "narrow.txt"});
    EXPECT_EQ(far.status, 1);
    EXPECT_EQ(far.err,
              "RuvoData: far.csv: row 2, column 1: the value 1.0000000000000001e+300 lies too far "
              "outside the fitted range [0, 1e-300] to be scaled\n");
    EXPECT_FALSE(FileExists(Path("far2.csv")));
}

// Targets far outside [0, 1] make the squared errors overflow: an error figure that is not a
// finite number ends the run with status 1, and KeepBest still writes the best network before.
TEST_F(FileSafetyTest, ErrorFiguresThatAreNotFiniteFail) {
    Write("huge.csv", "a,b,y\n0.1,0.2,1e200\n0.5,0.5,0.5\n");
    const ProgramResult recall = Run(RECALLRUVO_PATH, {"-o", "out.csv", "net.wgt", "huge.csv"});
    EXPECT_EQ(recall.status, 1);
    EXPECT_EQ(recall.out, "");
    EXPECT_EQ(recall.err,
              "RecallRuvo: warning: huge.csv:2: 1 target lies outside [0, 1], which the network's "
              "outputs cannot reach\n"
              "RecallRuvo: huge.csv: the rmse is infinite: the targets lie too far from the "
              "network's outputs\n");
    EXPECT_FALSE(FileExists(Path("out.csv")));

    const std::string warning =
        "TrainRuvo: warning: huge.csv:2: 1 target lies outside [0, 1], which the network's "
        "outputs cannot reach\n";
    const ProgramResult plain =
        Train(std::string(kTrainBase) + "ValidationFile = huge.csv\nDestinationFile = o.wgt\n");
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out.substr(plain.out.find(' ')), " 0.192272 inf\n");
    EXPECT_EQ(plain.err, warning + ManyWeightsWarning("net.wgt", 21, "train.dat", 6) +
                             "TrainRuvo: epoch 1: the validation error is infinite\n");
    EXPECT_FALSE(FileExists(Path("o.wgt")));

    // Steps that overflow the weights put an output outside [0, 1] during the third epoch; the
    // best network of the epochs before is still written, and stderr says so.
    const ProgramResult kept = Train(std::string(kTrainBase) +
                                     "Epochs = 5\nAlgorithm = iRprop+\nInitialStep = 1e308\n"
                                     "MaxStep = 1e308\nStepIncrease = 1e308\n"
                                     "ValidationFile = check.dat\nKeepBest = true\n"
                                     "DestinationFile = o.wgt\n");
    EXPECT_EQ(kept.status, 1);
    EXPECT_NE(kept.err.find("TrainRuvo: kept the network of epoch "), std::string::npos)
        << kept.err;
    EXPECT_NE(kept.err.find("is -nan, outside [0, 1]"), std::string::npos) << kept.err;
    EXPECT_NE(File("o.wgt").find("[NeuralNetwork]"), std::string::npos);
}

TEST_F(FileSafetyTest, AnErrorGoalIsWrittenAsGiven) {
    const ProgramResult r =
        Train(std::string(kTrainBase) + "ErrorGoal = 10\nDestinationFile = o.wgt\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        r.err,
        ManyWeightsWarning("net.wgt", 21, "train.dat", 6) +
            "TrainRuvo: stopped after epoch 1: the training error 0.192272 reached the goal 10\n");
}

}  // namespace
}  // namespace ruvo::file_safety_test
