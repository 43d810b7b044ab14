// ShowRuvo and the picture scripts: the summary of a network file, the warnings about its
// membership centres, the membership functions as CSV checked against the layers' own evaluation,
// the PNG files of tools/plot-*.sh, and the failures.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Loading.h"
#include "FileHandler/Filer.h"
#include "FileHandler/NetworkFile.h"
#include "Ruvo/TConditionLayer.h"
#include "Ruvo/TRuvo.h"
#include "apps/ProgramChecks.h"
#include "apps/RunProgram.h"

namespace ruvo::show_ruvo_test {
namespace {

using testing_support::FileExists;
using testing_support::Lines;
using testing_support::MakeTempFolder;
using testing_support::ProgramResult;
using testing_support::ReadWholeFile;
using testing_support::RunProgram;
using testing_support::WriteWholeFile;

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, ',');) {
        fields.push_back(field);
    }
    if (!line.empty() && line.back() == ',') {
        fields.emplace_back();
    }
    return fields;
}

// The text with every occurrence of from replaced by to; the test fails when from is absent.
std::string Edited(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class ShowRuvoTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        fixture_ = ReadWholeFile(std::string(TEST_DATA_DIR) + "/ruvo_2in_3rules.wgt");
        WriteWholeFile(dir_ + "/one.wgt", fixture_);
    }

    ProgramResult Show(const std::vector<std::string>& args) {
        return RunProgram(SHOWRUVO_PATH, args, dir_);
    }

    // Runs a picture script of tools/ in the test's folder, with this build's ShowRuvo.
    ProgramResult Script(const std::string& script, const std::vector<std::string>& args) {
        setenv("SHOWRUVO", SHOWRUVO_PATH, 1);
        setenv("RUVODATA", RUVODATA_PATH, 1);
        return RunProgram(std::string(TOOLS_DIR) + "/" + script, args, dir_);
    }

    std::string dir_;
    std::string fixture_;
};

const char kFixtureSummary[] =
    "layers: inputs 2, conditions 4, rules 3, actions 3, outputs 1\n"
    "input 0: 2 membership functions, centres 0 1\n"
    "input 1: 2 membership functions, centres 0 1\n"
    "output 0: 3 membership functions, centres 0 0.5 1\n"
    "rules: 3\n"
    "weights: 28 exist, 28 trainable, 0 frozen, 0 pruned\n"
    "  input centres: 4 exist, 4 trainable, 0 frozen, 0 pruned\n"
    "  rule weights: 12 exist, 12 trainable, 0 frozen, 0 pruned\n"
    "  action weights: 9 exist, 9 trainable, 0 frozen, 0 pruned\n"
    "  output centres: 3 exist, 3 trainable, 0 frozen, 0 pruned\n"
    "rule weights: from -0.496033 to 0.449919\n"
    "action weights: from -0.458495 to 0.327631\n";

TEST_F(ShowRuvoTest, SummaryOfTheFixture) {
    ProgramResult r = Show({"one.wgt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kFixtureSummary);
    EXPECT_EQ(r.err, "");
}

// Frozen and pruned weights are counted per weight layer, and a pruned weight does not count in
// the range even when its stored value would widen it.
TEST_F(ShowRuvoTest, SummaryCountsFrozenAndPrunedWeights) {
    std::string text = fixture_;
    text = Edited(text, "-0.49603259376812 T", "- -");                    // rule weight pruned
    text = Edited(text, "0.449919125949889 T", "0.449919125949889 F");    // rule weight frozen
    text = Edited(text, "-0.458494827112644 T", "-0.458494827112644 F");  // action weight frozen
    text = Edited(text, "0.5 T", "0.5 F");                                // output centre frozen
    text = Edited(text, "0 T                    1 T                    - -",
                  "0 F                    1 T                    - -");  // input centre frozen
    WriteWholeFile(dir_ + "/edited.wgt", text);
    ProgramResult r = Show({"edited.wgt"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 12u) << r.out;
    EXPECT_EQ(lines[5], "weights: 27 exist, 23 trainable, 4 frozen, 1 pruned");
    EXPECT_EQ(lines[6], "  input centres: 4 exist, 3 trainable, 1 frozen, 0 pruned");
    EXPECT_EQ(lines[7], "  rule weights: 11 exist, 10 trainable, 1 frozen, 1 pruned");
    EXPECT_EQ(lines[8], "  action weights: 9 exist, 8 trainable, 1 frozen, 0 pruned");
    EXPECT_EQ(lines[9], "  output centres: 3 exist, 2 trainable, 1 frozen, 0 pruned");
    EXPECT_EQ(lines[10], "rule weights: from -0.489441 to 0.449919");
}

// Centres out of order or outside [0, 1] are read and shown as they stand, with a warning each.
TEST_F(ShowRuvoTest, WarnsAboutCentresOutOfOrderOrOutside) {
    struct Row {
        const char* from;
        const char* to;
        const char* centres;  // the summary line of the variable
        const char* warnings;
    };
    const Row kTable[] = {
        {"0 T                    1 T                    - -",
         "0.8 T                  0.2 T                  - -",
         "input 0: 2 membership functions, centres 0.8 0.2",
         "ShowRuvo: warning: input 0: the centres are out of order: function 0 is at 0.8, "
         "function 1 at 0.2\n"},
        {"- -                    0 T                    1 T",
         "- -                   -0.25 T                 1 T",
         "input 1: 2 membership functions, centres -0.25 1",
         "ShowRuvo: warning: input 1: the centre of function 0 is -0.25, outside [0, 1]\n"},
        {"                 0.5 T  /* 1 */", "                 1.5 T  /* 1 */",
         "output 0: 3 membership functions, centres 0 1.5 1",
         "ShowRuvo: warning: output 0: the centre of function 1 is 1.5, outside [0, 1]\n"
         "ShowRuvo: warning: output 0: the centres are out of order: function 1 is at 1.5, "
         "function 2 at 1\n"},
    };
    for (const Row& row : kTable) {
        SCOPED_TRACE(row.to);
        WriteWholeFile(dir_ + "/edited.wgt", Edited(fixture_, row.from, row.to));
        ProgramResult r = Show({"edited.wgt"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(std::string(row.centres) + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, row.warnings);
    }
}

// The shape of one function as a row of the --mfs file describes it, at x.
double ShapeAt(const std::vector<std::string>& row, double x) {
    const std::string& kind = row[3];
    const double centre = std::stod(row[5]);
    if (x == centre || (kind == "left" && x < centre) || (kind == "right" && x > centre)) {
        return 1.0;
    }
    if (x > centre) {
        const double right = std::stod(row[6]);
        return x >= right ? 0.0 : 1.0 - (x - centre) / (right - centre);
    }
    const double left = std::stod(row[4]);
    return x <= left ? 0.0 : 1.0 - (centre - x) / (centre - left);
}

// The --mfs file describes the functions the layers evaluate: each input function, recalled at
// and between its feet and centre and beyond them, has the degree its row's shape gives; the
// output is the average of the rows' centres weighted by the action activations.
TEST_F(ShowRuvoTest, MembershipFunctionsAreThoseTheLayersEvaluate) {
    // The example's trained network (4 inputs of 3 functions, 5 output functions) with centres
    // moved apart unevenly, so that no foot lies where even spacing would put it.
    std::unique_ptr<TRuvo> network =
        LoadRuvoNetwork(std::string(TEST_DATA_DIR) + "/example_trained.wgt");
    const double kMoved[] = {0.1, 0.35, 0.8, 0.0, 0.7, 0.9, -0.2, 0.5, 1.2, 0.25, 0.3, 0.95};
    for (int j = 0; j < 12; ++j) {
        network->SetWeightValue(1, j / 3, j, kMoved[j]);
    }
    network->SetWeightValue(4, 1, 0, 0.1);
    FileTools tools;
    SaveNetwork(tools, (dir_ + "/moved.wgt").c_str(), network.get());

    ProgramResult r = Show({"--mfs", "mfs.csv", "moved.wgt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(ReadWholeFile(dir_ + "/mfs.csv"));
    ASSERT_EQ(lines.size(), 1u + 12u + 5u);
    EXPECT_EQ(lines[0], "variable,number,function,kind,left,centre,right");
    EXPECT_EQ(lines[1], "input,0,0,left,,0.10000000000000001,0.34999999999999998");
    EXPECT_EQ(lines[13], "output,0,0,singleton,,0,");
    EXPECT_EQ(lines[14], "output,0,1,singleton,,0.10000000000000001,");

    const TConditionLayer& conditions = *static_cast<TConditionLayer*>(network->layers[2]);
    std::vector<double> input(4, 0.5);
    double output = 0.0;
    std::vector<double> outputCentres;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const std::vector<std::string> row = Fields(lines[k]);
        ASSERT_EQ(row.size(), 7u) << lines[k];
        SCOPED_TRACE(lines[k]);
        if (row[0] == "output") {
            EXPECT_EQ(row[3], "singleton");
            EXPECT_EQ(row[4], "");
            EXPECT_EQ(row[6], "");
            outputCentres.push_back(std::stod(row[5]));
            continue;
        }
        const int variable = std::stoi(row[1]);
        const int j = conditions.FirstMFOfInput(variable) + std::stoi(row[2]);
        std::vector<double> points = {std::stod(row[5])};
        for (int foot : {4, 6}) {
            if (!row[static_cast<std::size_t>(foot)].empty()) {
                const double x = std::stod(row[static_cast<std::size_t>(foot)]);
                points.insert(points.end(), {x, (x + points[0]) / 2, x + (x - points[0]) / 4});
            } else {
                points.push_back(points[0] + (foot == 4 ? -0.3 : 0.3));
            }
        }
        for (double x : points) {
            input[static_cast<std::size_t>(variable)] = x;
            network->Recall(input.data(), &output);
            EXPECT_NEAR(conditions.activations[j], ShapeAt(row, x), 1e-12) << "at " << x;
        }
        input[static_cast<std::size_t>(variable)] = 0.5;
    }
    ASSERT_EQ(outputCentres.size(), 5u);
    network->Recall(input.data(), &output);
    double numerator = 0.0;
    double denominator = 0.0;
    for (std::size_t a = 0; a < outputCentres.size(); ++a) {
        numerator += network->layers[4]->activations[a] * outputCentres[a];
        denominator += network->layers[4]->activations[a];
    }
    EXPECT_EQ(output, numerator / denominator);
}

// The width and height of a PNG file (from its header chunk), or 0 x 0 when the file does not
// start with the PNG signature and a header chunk.
struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

PngSize ReadPngSize(const std::string& bytes) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    PngSize size;
    if (bytes.size() < 24 || bytes.compare(0, 8, kSignature, 8) != 0 ||
        bytes.compare(12, 4, "IHDR") != 0) {
        return size;
    }
    auto be32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
        }
        return value;
    };
    size.width = be32(16);
    size.height = be32(20);
    return size;
}

// Each picture script writes a PNG of the expected dimensions, with content beyond a blank page.
TEST_F(ShowRuvoTest, PictureScriptsWritePngFiles) {
    WriteWholeFile(dir_ + "/train.dat",
                   ReadWholeFile(std::string(TEST_DATA_DIR) + "/dataset_6rows_2in_1out.dat"));
    WriteWholeFile(dir_ + "/check.dat",
                   ReadWholeFile(std::string(TEST_DATA_DIR) + "/dataset_6rows_2in_1out_check.dat"));
    WriteWholeFile(dir_ + "/params.txt",
                   "WeightFile = one.wgt TrainingFile = train.dat ValidationFile = check.dat "
                   "Epochs = 5 LearningRate = 0.5 CurveFile = curve.csv "
                   "DestinationFile = trained.wgt");
    ProgramResult trained = RunProgram(TRAINRUVO_PATH, {"params.txt"}, dir_);
    ASSERT_EQ(trained.status, 0) << trained.err;

    struct Row {
        const char* script;
        std::vector<std::string> args;
        const char* png;
        PngSize size;
    };
    const Row kTable[] = {
        {"plot-curve.sh", {"curve.csv", "curve.png"}, "curve.png", {800, 500}},
        {"plot-mfs.sh", {"one.wgt", "mfs.png"}, "mfs.png", {1260, 300}},
        {"plot-mfs.sh", {"one.wgt", "trained.wgt", "both.png"}, "both.png", {1260, 300}},
        {"plot-surface.sh",
         {"trained.wgt", "surface.png", "--inputs", "1,0", "--steps", "5"},
         "surface.png",
         {800, 600}},
    };
    for (const Row& row : kTable) {
        SCOPED_TRACE(row.png);
        ProgramResult r = Script(row.script, row.args);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string bytes = ReadWholeFile(dir_ + "/" + row.png);
        const PngSize size = ReadPngSize(bytes);
        EXPECT_EQ(size.width, row.size.width);
        EXPECT_EQ(size.height, row.size.height);
        EXPECT_GT(bytes.size(), 5000u);
    }
}

// With --data the membership functions are drawn over the rows' histograms: the picture changes,
// and a data-set file and the same rows as CSV with a header draw the same picture.
TEST_F(ShowRuvoTest, PlotMfsDrawsTheRowsBehindTheFunctions) {
    WriteWholeFile(dir_ + "/rows.dat",
                   ReadWholeFile(std::string(TEST_DATA_DIR) + "/dataset_6rows_2in_1out.dat"));
    ASSERT_EQ(RunProgram(RUVODATA_PATH, {"convert", "rows.dat", "rows.csv"}, dir_).status, 0);
    const struct {
        std::vector<std::string> args;
        const char* png;
    } kRuns[] = {
        {{"one.wgt", "plain.png"}, "plain.png"},
        {{"--data", "rows.dat", "one.wgt", "dat.png"}, "dat.png"},
        {{"--data=rows.csv", "one.wgt", "csv.png"}, "csv.png"},
    };
    std::vector<std::string> pictures;
    for (const auto& run : kRuns) {
        const ProgramResult r = Script("plot-mfs.sh", run.args);
        ASSERT_EQ(r.status, 0) << r.err;
        pictures.push_back(ReadWholeFile(dir_ + "/" + run.png));
        EXPECT_EQ(ReadPngSize(pictures.back()).width, 1260u);
    }
    EXPECT_NE(pictures[1], pictures[0]);
    EXPECT_EQ(pictures[2], pictures[1]);

    // Data that do not fit still draw the functions, with a warning that says why.
    WriteWholeFile(dir_ + "/header.csv", "a,b,y\n");
    WriteWholeFile(dir_ + "/wide.csv", "a,b,c,y\n0.1,0.2,0.3,0.4\nx,0.1,nan,0.2\n");
    const struct {
        const char* data;
        const char* warning;
    } kWarnings[] = {
        {"header.csv",
         "plot-mfs.sh: warning: header.csv holds no rows of numbers; no bars are "
         "drawn\n"},
        {"wide.csv",
         "plot-mfs.sh: warning: wide.csv has 4 columns, the network 2 inputs and 1 "
         "outputs; the bars follow the columns by position\n"
         "plot-mfs.sh: warning: wide.csv: left out 1 line(s) holding a value that is "
         "not a number\n"},
    };
    for (const auto& w : kWarnings) {
        const ProgramResult r = Script("plot-mfs.sh", {"--data", w.data, "one.wgt", "w.png"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, w.warning);
        EXPECT_EQ(ReadPngSize(ReadWholeFile(dir_ + "/w.png")).width, 1260u);
    }
}

// The surface picture labels its axes with the names of ShowRuvo --surface's CSV header, where a
// name that holds a comma or a quote is quoted.
TEST_F(ShowRuvoTest, PictureScriptsReadQuotedNamesOfACsvHeader) {
    const struct {
        const char* header;
        const char* fields;
    } kCases[] = {
        {"in0,in1,out0\n", "in0\nin1\nout0\n"},
        {"\"a,b\",c,price\n", "a,b\nc\nprice\n"},
        {"\"say \"\"hi\"\"\",\"\"\"\",x\n", "say \"hi\"\n\"\nx\n"},
        {"size (m),\"1,000s\"\n", "size (m)\n1,000s\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.header);
        WriteWholeFile(dir_ + "/header.csv", std::string(c.header) + "1,2,3\n");
        const ProgramResult r = RunProgram("/bin/bash",
                                           {"-c", "source \"$0\" && csv_header_fields header.csv",
                                            std::string(TOOLS_DIR) + "/plot-common.sh"},
                                           dir_);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.fields);
    }
}

// A picture script that cannot draw says why, with status 1, and leaves no picture.
TEST_F(ShowRuvoTest, PictureScriptsReportFailures) {
    WriteWholeFile(dir_ + "/empty.csv", "epoch,training_error,validation_error,seconds\n");
    struct Row {
        const char* script;
        std::vector<std::string> args;
        const char* message;
    };
    const Row kTable[] = {
        {"plot-curve.sh", {"out.png"}, "Usage: plot-curve.sh CURVE.csv OUT.png\n"},
        {"plot-curve.sh", {"empty.csv", "out.png"}, "plot-curve.sh: empty.csv holds no epochs\n"},
        {"plot-curve.sh",
         {"one.wgt", "out.png"},
         "plot-curve.sh: one.wgt is not a learning curve (its first line is not the header "
         "epoch,training_error,validation_error,seconds)\n"},
        {"plot-mfs.sh",
         {"missing.wgt", "out.png"},
         "ShowRuvo: missing.wgt: No such file or directory"},
        {"plot-mfs.sh",
         {"--data", "missing.csv", "one.wgt", "out.png"},
         "plot-mfs.sh: cannot read the data file missing.csv (not a readable file)\n"},
        {"plot-mfs.sh",
         {"--data", ".", "one.wgt", "out.png"},
         "plot-mfs.sh: cannot read the data file . (not a readable file)\n"},
        {"plot-mfs.sh", {"one.wgt", "out.png", "--data"}, "Usage: plot-mfs.sh [--data DATA]"},
        {"plot-surface.sh",
         {"one.wgt", "out.png", "--inputs", "0,2"},
         "ShowRuvo: --inputs: the network has no input 2 (it has 2 inputs)\n"},
    };
    for (const Row& row : kTable) {
        SCOPED_TRACE(row.message);
        ProgramResult r = Script(row.script, row.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE((r.out + r.err).find(row.message), std::string::npos) << r.out << r.err;
        EXPECT_FALSE(FileExists(dir_ + "/out.png"));
    }
}

// A learning curve of three epochs with a validation column, as TrainRuvo writes one.
const char kCurve[] =
    "epoch,training_error,validation_error,seconds\n"
    "1,0.5,0.4,0.01\n"
    "2,0.25,0.3,0.02\n"
    "3,0.125,0.2,0.03\n";

// No file name is read as anything but a name: names that would end a gnuplot string and run a
// shell command (a newline), name gnuplot's pipe ('<command'), look like an option or an awk
// assignment, or hold a quote all draw the picture and run nothing. The command in a name
// touches PWNED in the folder it runs in, or $PWNED, which is in the test's folder wherever the
// script runs gnuplot.
TEST_F(ShowRuvoTest, PictureScriptsTakeAnyFileName) {
    const std::string pwned = dir_ + "/PWNED";
    const std::string pwnedByVariable = dir_ + "/PWNED-by-variable";
    setenv("PWNED", pwnedByVariable.c_str(), 1);
    const std::string kLocalCommand = "a\nsystem \"touch PWNED\"\n";
    const std::string kVariableCommand = "a\nsystem \"touch $PWNED\"\n";
    struct Row {
        const char* script;
        std::vector<std::string> inputs;  // learning curves or networks, made first
        std::string png;
        PngSize size;
    };
    const Row kTable[] = {
        {"plot-curve.sh", {kLocalCommand + ".csv"}, "out.png", {800, 500}},
        {"plot-curve.sh", {kVariableCommand + ".csv"}, "out.png", {800, 500}},
        {"plot-curve.sh", {"<touch PWNED"}, "out.png", {800, 500}},
        {"plot-curve.sh", {"x=1.csv"}, "out.png", {800, 500}},
        {"plot-curve.sh", {"-curve.csv"}, "-out.png", {800, 500}},
        {"plot-mfs.sh", {kLocalCommand + ".wgt", "x=1.wgt"}, "out.png", {1260, 300}},
        {"plot-mfs.sh", {kVariableCommand + ".wgt"}, "out.png", {1260, 300}},
        {"plot-mfs.sh", {"-one.wgt", "it's.wgt"}, "-out.png", {1260, 300}},
        {"plot-surface.sh", {kLocalCommand + ".wgt"}, "out.png", {800, 600}},
        {"plot-surface.sh", {kVariableCommand + ".wgt"}, "out.png", {800, 600}},
        {"plot-surface.sh", {"-one.wgt"}, "-out.png", {800, 600}},
        {"plot-surface.sh", {"it's.wgt"}, "out.png", {800, 600}},
    };
    for (const Row& row : kTable) {
        std::string shown = row.inputs[0];
        for (std::size_t at; (at = shown.find('\n')) != std::string::npos;) {
            shown.replace(at, 1, "\\n");
        }
        SCOPED_TRACE(std::string(row.script) + " " + shown);
        for (const std::string& input : row.inputs) {
            const bool network =
                input.size() >= 4 && input.compare(input.size() - 4, 4, ".wgt") == 0;
            WriteWholeFile(dir_ + "/" + input, network ? fixture_ : kCurve);
        }
        std::vector<std::string> args = row.inputs;
        args.push_back(row.png);
        ProgramResult r = Script(row.script, args);
        EXPECT_EQ(r.status, 0) << r.err;
        const PngSize size = ReadPngSize(ReadWholeFile(dir_ + "/" + row.png));
        EXPECT_EQ(size.width, row.size.width);
        EXPECT_EQ(size.height, row.size.height);
        EXPECT_FALSE(FileExists(pwned));
        EXPECT_FALSE(FileExists(pwnedByVariable));
        for (const std::string& left : {dir_ + "/" + row.png, pwned, pwnedByVariable}) {
            std::filesystem::remove(left);
        }
    }
    unsetenv("PWNED");
}

// --help or -h, also after other arguments, prints the usage on standard output with status 0 and
// draws nothing.
TEST_F(ShowRuvoTest, PictureScriptsPrintTheirUsage) {
    WriteWholeFile(dir_ + "/curve.csv", kCurve);
    struct Row {
        const char* script;
        std::vector<std::string> args;
        const char* usage;
    };
    const Row kTable[] = {
        {"plot-curve.sh", {"--help"}, "Usage: plot-curve.sh CURVE.csv OUT.png\n"},
        {"plot-curve.sh",
         {"curve.csv", "out.png", "-h"},
         "Usage: plot-curve.sh CURVE.csv OUT.png\n"},
        {"plot-mfs.sh", {"--help"}, "Usage: plot-mfs.sh [--data DATA] NETWORK [SECOND] OUT.png\n"},
        {"plot-mfs.sh", {"-h"}, "Usage: plot-mfs.sh [--data DATA] NETWORK [SECOND] OUT.png\n"},
        {"plot-surface.sh",
         {"--help"},
         "Usage: plot-surface.sh NETWORK OUT.png [--inputs I,J] [--output K] [--steps N]\n"},
        {"plot-surface.sh",
         {"one.wgt", "out.png", "--steps", "5", "--help"},
         "Usage: plot-surface.sh NETWORK OUT.png [--inputs I,J] [--output K] [--steps N]\n"},
    };
    for (const Row& row : kTable) {
        SCOPED_TRACE(std::string(row.script) + " " + row.args.back());
        ProgramResult r = Script(row.script, row.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(row.usage, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(FileExists(dir_ + "/out.png"));
    }
}

// Links to the tools the picture scripts run, except gnuplot, in folder (made here), found on
// this process's PATH.
void LinkToolsWithoutGnuplot(const std::string& folder) {
    std::filesystem::create_directory(folder);
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    for (const char* tool : {"bash", "dirname", "basename", "head", "tr", "awk", "mktemp", "rm",
                             "mv", "cp", "wc", "cat"}) {
        std::stringstream dirs(path);
        bool found = false;
        for (std::string dir; !found && std::getline(dirs, dir, ':');) {
            const std::filesystem::path candidate = std::filesystem::path(dir) / tool;
            if (!dir.empty() && std::filesystem::exists(candidate)) {
                std::filesystem::create_symlink(candidate, std::filesystem::path(folder) / tool);
                found = true;
            }
        }
        EXPECT_TRUE(found) << tool;
    }
}

// A picture script never installs anything: without gnuplot on the PATH it says which Debian
// package has it, with status 1, and draws nothing.
TEST_F(ShowRuvoTest, PictureScriptsWithoutGnuplotNameThePackage) {
    WriteWholeFile(dir_ + "/curve.csv", kCurve);
    const std::string bin = dir_ + "/bin";
    LinkToolsWithoutGnuplot(bin);
    ASSERT_FALSE(FileExists(bin + "/gnuplot"));
    struct Row {
        const char* script;
        std::vector<std::string> args;
    };
    const Row kTable[] = {
        {"plot-curve.sh", {"curve.csv", "out.png"}},
        {"plot-mfs.sh", {"one.wgt", "out.png"}},
        {"plot-surface.sh", {"one.wgt", "out.png"}},
    };
    setenv("SHOWRUVO", SHOWRUVO_PATH, 1);
    for (const Row& row : kTable) {
        SCOPED_TRACE(row.script);
        std::vector<std::string> args = {"PATH=" + bin, std::string(TOOLS_DIR) + "/" + row.script};
        args.insert(args.end(), row.args.begin(), row.args.end());
        ProgramResult r = RunProgram("/usr/bin/env", args, dir_);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  std::string(row.script) +
                      ": gnuplot is not installed; install the Debian package gnuplot-nox\n");
        EXPECT_FALSE(FileExists(dir_ + "/out.png"));
    }
}

// The surface grid: each of the two inputs runs over its centres' span, the output is the
// network's recall at the grid point, and a blank line ends each value of the first input.
TEST_F(ShowRuvoTest, SurfaceIsTheNetworksRecallOverTheGrid) {
    WriteWholeFile(dir_ + "/edited.wgt",
                   Edited(fixture_, "- -                    0 T                    1 T",
                          "- -                    0.2 T                  0.6 T"));
    ProgramResult r = Show({"--surface", "grid.csv", "--inputs=1,0", "--steps=3", "edited.wgt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(ReadWholeFile(dir_ + "/grid.csv"));
    ASSERT_EQ(lines.size(), 1u + 3u * 4u);
    EXPECT_EQ(lines[0], "in1,in0,out0");
    std::unique_ptr<TRuvo> network = LoadRuvoNetwork(dir_ + "/edited.wgt");
    const double kFirst[] = {0.2, 0.40000000000000002, 0.59999999999999998};
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            const std::vector<std::string> row = Fields(lines[1 + a * 4 + b]);
            ASSERT_EQ(row.size(), 3u);
            EXPECT_EQ(std::stod(row[0]), kFirst[a]);
            EXPECT_EQ(std::stod(row[1]), b / 2.0);
            const double input[2] = {b / 2.0, kFirst[a]};
            double output = 0.0;
            network->Recall(input, &output);
            EXPECT_EQ(std::stod(row[2]), output);
        }
        EXPECT_EQ(lines[static_cast<std::size_t>(4 + a * 4)], "");
    }
}

TEST_F(ShowRuvoTest, HelpAndVersion) {
    testing_support::ExpectHelpAndVersion(SHOWRUVO_PATH, "ShowRuvo", {"one.wgt"},
                                          "Usage: ShowRuvo [options] NETWORK\n", dir_);
}

// A mistake on the command line is one line and a pointer to the help.
TEST_F(ShowRuvoTest, InvalidCommandLinesAreOneLineAndAPointerToHelp) {
    const std::vector<testing_support::UsageErrorCase> kCases = {
        {{}, "ShowRuvo: needs a network file\n"},
        {{"one.wgt", "two.wgt"}, "ShowRuvo: unexpected argument two.wgt\n"},
        {{"--bogus", "one.wgt"}, "ShowRuvo: unknown option --bogus\n"},
        {{"one.wgt", "--mfs"}, "ShowRuvo: --mfs needs a value\n"},
        {{"--surface=", "one.wgt"}, "ShowRuvo: --surface needs a value\n"},
        {{"--inputs", "0,1", "one.wgt"},
         "ShowRuvo: --inputs, --output and --steps need --surface\n"},
        {{"--surface", "s.csv", "--inputs", "0", "one.wgt"},
         "ShowRuvo: --inputs takes two input numbers, I,J\n"},
        {{"--surface", "s.csv", "--inputs", "1,1", "one.wgt"},
         "ShowRuvo: --inputs takes two different inputs\n"},
        {{"--surface", "s.csv", "--inputs", "0,x", "one.wgt"},
         "ShowRuvo: --inputs: 'x' is not a number from 0 to 1000000\n"},
        {{"--surface", "s.csv", "--output", "-1", "one.wgt"},
         "ShowRuvo: --output: '-1' is not a number from 0 to 1000000\n"},
        {{"--surface", "s.csv", "--steps", "1", "one.wgt"},
         "ShowRuvo: --steps: '1' is not a number from 2 to 1000\n"},
    };
    testing_support::ExpectUsageErrors(SHOWRUVO_PATH, "ShowRuvo", kCases, dir_);
}

// Files that cannot be read, networks that are not fuzzy ones, and destinations that would
// replace the network: a clear message, status 1, nothing written.
TEST_F(ShowRuvoTest, UnusableFilesAreReported) {
    const std::string here = " (relative to " + std::filesystem::canonical(dir_).string() + ")";
    WriteWholeFile(dir_ + "/connected.wgt",
                   "[NeuralNetwork]\n[NetworkType = Connected]\n[NetworkInformation]\n"
                   "[NumberOfLayers = 2]\n[InputLayer = 0]\n[~NetworkInformation]\n"
                   "[Layer = 0]\n[LayerType = Input]\n[NumberOfNeurons = 2]\n"
                   "[ActivationFunction = linear]\n[~Layer]\n[Layer = 1]\n[LayerType = Simple]\n"
                   "[NumberOfNeurons = 1]\n[ActivationFunction = sigmoid]\n[~Layer]\n"
                   "[~NeuralNetwork]\n");
    WriteWholeFile(dir_ + "/data.dat",
                   ReadWholeFile(std::string(TEST_DATA_DIR) + "/dataset_6rows_2in_1out.dat"));
    struct Row {
        std::vector<std::string> args;
        const char* out;
        std::string err;
    };
    const Row kTable[] = {
        {{"missing.wgt"},
         "Error on File Open\n",
         "ShowRuvo: missing.wgt: No such file or directory" + here + "\n"},
        {{"connected.wgt"},
         "",
         "ShowRuvo: The network in connected.wgt is not a six-layer fuzzy (RUVO) network\n"},
        {{"data.dat"},
         "[NEURALNETWORK] expected\n",
         "ShowRuvo: data.dat:1: [NEURALNETWORK] expected\n"},
        {{"--mfs", "one.wgt", "one.wgt"},
         "",
         "ShowRuvo: one.wgt (the --mfs file) is the same file as one.wgt (the network file)\n"},
        {{"--mfs", "./one.wgt", "one.wgt"},
         "",
         "ShowRuvo: ./one.wgt (the --mfs file) is the same file as one.wgt (the network file)\n"},
        {{"--mfs", "x.csv", "--surface", "x.csv", "one.wgt"},
         "",
         "ShowRuvo: x.csv (the --surface file) is the same file as x.csv (the --mfs file)\n"},
        {{"--surface", "x.csv", "--output", "1", "one.wgt"},
         "",
         "ShowRuvo: --output: the network has no output 1 (it has 1 output)\n"},
    };
    for (const Row& row : kTable) {
        SCOPED_TRACE(row.err);
        ProgramResult r = Show(row.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
        EXPECT_FALSE(FileExists(dir_ + "/x.csv"));
    }
    EXPECT_EQ(ReadWholeFile(dir_ + "/one.wgt"), fixture_);

    // Output centres of 2 make every output 2: the surface's recall fails as training's would,
    // and is reported as training reports it; neither file is written.
    WriteWholeFile(dir_ + "/centres2.wgt",
                   ReadWholeFile(std::string(TEST_DATA_DIR) + "/ruvo_output_centres_2.wgt"));
    ProgramResult r = Show({"--mfs", "x.csv", "--surface", "y.csv", "centres2.wgt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "2\n");
    EXPECT_NE(r.err.find("\nDefuzzified output 0 is 2, outside [0, 1]"), std::string::npos)
        << r.err;
    EXPECT_FALSE(FileExists(dir_ + "/x.csv"));
    EXPECT_FALSE(FileExists(dir_ + "/y.csv"));
}

}  // namespace
}  // namespace ruvo::show_ruvo_test
