// A network that carries its scaling, end to end: trained on data in their own units, it keeps
// the scaling and names through TrainRuvo, RecallRuvo and ShowRuvo; what is refused when another
// scaling meets it; which inputs matter; and the figures of classes.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/RunProgram.h"

namespace ruvo::carried_scaling_test {
namespace {

using testing_support::MakeTempFolder;
using testing_support::NextUnit;
using testing_support::Number;
using testing_support::ProgramResult;
using testing_support::ReadWholeFile;
using testing_support::RunProgram;
using testing_support::WriteWholeFile;

// Folder of the test data, given by the build as TEST_DATA_DIR; the classes test reads its
// hand-made network from here.
const std::string kData = TEST_DATA_DIR;

// rows rows of "signal,noise,price": price follows signal alone, noise is drawn independently of
// both and carries no information about the target.
std::string SignalAndNoise(int rows, unsigned long long seed) {
    // The last column, price, is the one target; the header gives the names that the carried
    // scaling and the programs' outputs later use.
    std::string text = "signal,noise,price\n";
    for (int r = 0; r < rows; ++r) {
        // Each row takes two draws from the seed in turn, so the same seed always gives the same
        // text.
        const double signal = 20.0 + 60.0 * NextUnit(&seed);
        const double noise = -5.0 + 10.0 * NextUnit(&seed);
        // Price depends on signal alone: a signal of 40 gives 1000 + 25 * 40 = 2000. Every target
        // lies far outside [0, 1], so training on these rows relies on the scaling.
        text += Number(signal) + "," + Number(noise) + "," + Number(1000.0 + 25.0 * signal) + "\n";
    }
    return text;
}

// The line of text that ends in suffix, with its line end.
std::string LineEndingIn(const std::string& text, const std::string& suffix) {
    // Only the first occurrence of suffix followed by a line end is found; suffix must occur, or
    // end is npos.
    const std::size_t end = text.find(suffix + "\n");
    // On the first line rfind gives npos, and npos + 1 wraps to 0, the start of the text.
    const std::size_t start = text.rfind('\n', end) + 1;
    // For "a x\nb signal\n" and " signal": end 5, start 4, length 5 + 7 + 1 - 4 = 9, which is "b
    // signal\n" with its line end.
    return text.substr(start, end + suffix.size() + 1 - start);
}

// Each test runs the programs in a fresh folder named after the test, so files from one test never
// reach another.
class CarriedScalingTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void Write(const std::string& name, const std::string& text) {
        WriteWholeFile(dir_ + "/" + name, text);
    }
    std::string File(const std::string& name) { return ReadWholeFile(dir_ + "/" + name); }
    ProgramResult Run(const char* program, const std::vector<std::string>& args) {
        return RunProgram(program, args, dir_);
    }
    // Runs args, which must succeed.
    ProgramResult Succeed(const char* program, const std::vector<std::string>& args) {
        ProgramResult result = Run(program, args);
        // EXPECT rather than ASSERT: a failed run is recorded and the result still returned, so
        // the caller's checks go on.
        EXPECT_EQ(result.status, 0) << result.err;
        return result;
    }
    // Trains a network on rows.csv with the scaling s.txt into net.wgt; the same network trained
    // on the scaled rows goes to plain.wgt.
    void TrainBoth() {
        // 200 rows from the fixed seed 11, so both trainings and every later recall see the same
        // data.
        Write("rows.csv", SignalAndNoise(200, 11));
        // Fits the scaling of rows.csv into s.txt and writes the scaled rows to scaled.csv;
        // --outputs 1 makes the last column the target.
        Succeed(RUVODATA_PATH,
                {"scale", "rows.csv", "scaled.csv", "--fit", "s.txt", "--outputs", "1"});
        // The same starting network serves both trainings, so they differ only in their data and
        // scaling.
        Succeed(CREATERUVO_PATH, {"--inputs", "2", "--input-mfs", "3", "--rules", "6",
                                  "--output-mfs", "3", "-o", "start.wgt"});
        // The shared parameters; raw.txt adds the raw rows with the key Scaling, and scaled.txt
        // the already scaled rows without it.
        const std::string common =
            "WeightFile = start.wgt\nEpochs = 60\nAlgorithm = iRprop-\nObjective = Output\n";
        Write("raw.txt", common +
                             "TrainingFile = rows.csv\nScaling = s.txt\n"
                             "DestinationFile = net.wgt\n");
        Write("scaled.txt", common + "TrainingFile = scaled.csv\nDestinationFile = plain.wgt\n");
        const ProgramResult raw = Succeed(TRAINRUVO_PATH, {"raw.txt"});
        // Training on raw rows with a scaling must print exactly the epoch lines of training on
        // the scaled rows.
        EXPECT_EQ(raw.out, Succeed(TRAINRUVO_PATH, {"scaled.txt"}).out);
    }

    std::string dir_;
};

TEST_F(CarriedScalingTest, TheScalingAndNamesGoThroughTrainRecallAndShow) {
    TrainBoth();
    // The block a carrying network starts with: the scaling file's text inside a comment.
    const std::string carried = "/* carried scaling\n" + File("s.txt") + "*/\n";
    // net.wgt is plain.wgt with only that block in front, so the two trainings gave identical
    // weights.
    EXPECT_EQ(File("net.wgt"), carried + File("plain.wgt"));

    // Recalled on data in their own units, the carried network gives what the plain one gives
    // with the scaling file, and the same with it named explicitly.
    const ProgramResult own = Succeed(RECALLRUVO_PATH, {"-o", "out.csv", "net.wgt", "rows.csv"});
    EXPECT_EQ(own.out,
              Succeed(RECALLRUVO_PATH, {"--scaling", "s.txt", "plain.wgt", "rows.csv"}).out);
    EXPECT_EQ(own.out, Succeed(RECALLRUVO_PATH, {"--scaling", "s.txt", "net.wgt", "rows.csv"}).out);
    // With the scaling known, recall adds figures in the data's own units after the scaled ones.
    EXPECT_NE(own.out.find("\nrmse_original "), std::string::npos) << own.out;
    // --scaled takes scaled data as they are: the scaled figures alone.
    const ProgramResult scaled = Succeed(RECALLRUVO_PATH, {"--scaled", "net.wgt", "scaled.csv"});
    // Everything before rmse_original is the scaled part, which --scaled on scaled.csv must
    // reproduce exactly.
    EXPECT_EQ(scaled.out, own.out.substr(0, own.out.find("rmse_original")));
    // The CSV output has the inputs in their own units under their names.
    const std::string csv = File("out.csv");
    const std::string rows = File("rows.csv");
    // second is the start of the first data row, just past the header line.
    const std::size_t second = rows.find('\n') + 1;
    const std::string firstRow = rows.substr(second, rows.find('\n', second) - second);
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "signal,noise,price,price_out,price_original,price_out_original");
    // Compares the first data row up to and including its last comma: for "30.5,1.2,1762.5" that
    // is "30.5,1.2,", the two inputs as written in rows.csv.
    EXPECT_EQ(csv.substr(csv.find('\n') + 1, firstRow.rfind(',') + 1),
              firstRow.substr(0, firstRow.rfind(',') + 1));

    // ShowRuvo reads the rules in the data's names, and so does a copy trained again.
    const ProgramResult rules = Succeed(SHOWRUVO_PATH, {"--rules", "--all", "net.wgt"});
    EXPECT_NE(rules.out.find("THEN price is about "), std::string::npos) << rules.out;
    // The generic name "input 0" must not appear once the data's names are carried.
    EXPECT_EQ(rules.out.find("input 0"), std::string::npos) << rules.out;
    // Training again from net.wgt, without the key Scaling, must still begin the new file with the
    // same carried block.
    Write("again.txt",
          "WeightFile = net.wgt\nEpochs = 1\nTrainingFile = rows.csv\n"
          "DestinationFile = again.wgt\n");
    Succeed(TRAINRUVO_PATH, {"again.txt"});
    EXPECT_EQ(File("again.wgt").rfind(carried, 0), 0u);
}

TEST_F(CarriedScalingTest, ASelectionOfInputsCarriesTheScalingOfThoseInputs) {
    TrainBoth();
    // Features = 1 0 puts the noise column first and the signal column second.
    Write("swapped.txt",
          "WeightFile = start.wgt\nEpochs = 2\nTrainingFile = rows.csv\n"
          "Scaling = s.txt\n#Features = 2\nFeatures = 1 0\n"
          "DestinationFile = swapped.wgt\n");
    Succeed(TRAINRUVO_PATH, {"swapped.txt"});
    const std::string scaling = File("s.txt");
    // The scaling file's lines for each input column, taken whole so they can be looked for in the
    // network.
    const std::string signal = LineEndingIn(scaling, " signal");
    const std::string noise = LineEndingIn(scaling, " noise");
    const std::string network = File("swapped.wgt");
    // The carried lines follow the selection: noise, then signal, then the target line.
    EXPECT_NE(network.find("# kind minimum maximum name\n" + noise + signal + "target "),
              std::string::npos)
        << network.substr(0, 400);
    // The data's scaling, named with the same selection, is the carried one.
    Succeed(RECALLRUVO_PATH,
            {"--features", "1,0", "--scaling", "s.txt", "swapped.wgt", "rows.csv"});
}

TEST_F(CarriedScalingTest, AnotherScalingMeetingTheCarriedOneIsRefused) {
    TrainBoth();
    Write("other.txt", File("s.txt") + "input 0 1 extra\n");
    // wide.txt adds an input named a in front, so it is not the scaling net.wgt carries.
    Write("wide.txt",
          "# RuvoData scaling\ninput 0 1 a\ninput 0 1 signal\ninput 0 1 noise\n"
          "target 0 1 price\n");
    // Only inputs, no target column, for the --importance case that refuses data without targets.
    Write("inputs.csv", "signal,noise\n30,1\n");
    // Retrains the carrying network with a feature selection but no key Scaling.
    Write("features.txt",
          "WeightFile = net.wgt\nEpochs = 1\nTrainingFile = rows.csv\n"
          "#Features = 2\nFeatures = 0 1\n");
    // Each case must exit with 1, print nothing on standard output and give exactly this message
    // on standard error.
    const struct {
        const char* program;
        std::vector<std::string> args;
        std::string err;
    } kCases[] = {
        {RECALLRUVO_PATH,
         {"--scaling", "wide.txt", "net.wgt", "rows.csv"},
         "RecallRuvo: the scaling file wide.txt is not the scaling the network net.wgt carries; "
         "leave --scaling out to use it\n"},
        {RECALLRUVO_PATH,
         {"--features", "0,1", "net.wgt", "rows.csv"},
         "RecallRuvo: the network net.wgt carries the scaling of its own inputs alone; with "
         "--features, give the scaling of the data's columns with --scaling\n"},
        {RECALLRUVO_PATH,
         {"--scaled", "--scaling", "s.txt", "net.wgt", "rows.csv"},
         "RecallRuvo: --scaled and --scaling exclude each other\nTry 'RecallRuvo --help' for "
         "more information.\n"},
        {RECALLRUVO_PATH,
         {"--classes", "a,b", "net.wgt", "rows.csv"},
         "RecallRuvo: --classes names 2 classes but the network has 1 outputs\n"},
        {RECALLRUVO_PATH,
         {"--importance", "--no-targets", "net.wgt", "inputs.csv"},
         "RecallRuvo: --importance needs data with targets\n"},
        {TRAINRUVO_PATH,
         {"features.txt"},
         "TrainRuvo: the network net.wgt carries the scaling of its own inputs alone; with "
         "#Features, give the scaling of the data's columns with the key Scaling\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.err);
        const ProgramResult result = Run(c.program, c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(CarriedScalingTest, AnInputWithoutInformationMattersLeast) {
    TrainBoth();
    const ProgramResult result = Succeed(RECALLRUVO_PATH, {"--importance", "net.wgt", "rows.csv"});
    // Parsing starts at the first "importance " line; the format expects signal's line before
    // noise's.
    const std::size_t first = result.out.find("importance ");
    ASSERT_NE(first, std::string::npos) << result.out;
    double signal = 0.0;
    double signalSpread = 0.0;
    double noise = 0.0;
    double noiseSpread = 0.0;
    // The newline in the format matches any white space, so the two lines parse as one text; all
    // four numbers must be read.
    ASSERT_EQ(std::sscanf(result.out.c_str() + first,
                          "importance signal mean %lf spread %lf\nimportance noise mean %lf "
                          "spread %lf\n",
                          &signal, &signalSpread, &noise, &noiseSpread),
              4)
        << result.out;
    // Signal must weigh more than 20 times the absolute mean of noise, which carries no
    // information about the target.
    EXPECT_GT(signal, 20.0 * std::fabs(noise)) << result.out;
    EXPECT_GT(signalSpread, 0.0);
    // A fixed seed: the same figures every time.
    EXPECT_EQ(Succeed(RECALLRUVO_PATH, {"--importance", "net.wgt", "rows.csv"}).out, result.out);
}

TEST_F(CarriedScalingTest, ClassesGetAccuracyErrorRatesAndTheConfusionMatrix) {
    // The hand-made network of two outputs: with both inputs low output 1 is the larger (rule 1),
    // with both high output 0; the targets put the third row in the wrong class.
    Write("net.wgt", ReadWholeFile(kData + "/ruvo_rules_by_hand.wgt"));
    // Row 1 (low inputs) targets no, row 2 (high) yes, and row 3 (high) targets no although the
    // network picks yes.
    Write("rows.csv", "a,b,yes,no\n0,0,0,1\n1,1,1,0\n1,1,0,1\n");
    const ProgramResult result =
        Succeed(RECALLRUVO_PATH, {"--classes", "yes, no", "net.wgt", "rows.csv"});
    const std::size_t at = result.out.find("accuracy");
    ASSERT_NE(at, std::string::npos) << result.out;
    // Two of the three rows are right: 2 / 3 = 0.666667. Class no has 2 rows and 1 wrong, error
    // rate 0.5. Targets run down the matrix and predictions across it, so row 3 falls in "no,
    // yes". The names print without the blank given after the comma.
    EXPECT_EQ(result.out.substr(at),
              "accuracy 0.666667\n"
              "class yes rows 1 error_rate 0\n"
              "class no rows 2 error_rate 0.5\n"
              "confusion target/predicted yes no\n"
              "confusion yes 1 0\n"
              "confusion no 1 1\n");
}

TEST_F(CarriedScalingTest, AColumnOfLabelsBecomesClassesThatTheNetworkCarries) {
    // Text labels, a quoted one among them, in a column between the inputs.
    std::string text = "size,kind,weight\n";
    for (int r = 0; r < 40; ++r) {
        // size runs from 0 to 9.75 in steps of 0.25: the first 20 rows are "small, light", the
        // last 20 big.
        const double size = 0.25 * r;
        text += Number(size) + "," + (size < 5.0 ? "\"small, light\"" : "big") + "," +
                Number(3.0 + (r % 7)) + "\n";
    }
    Write("labels.csv", text);
    // The kind column is replaced by one target column per class, after the inputs.
    Succeed(RUVODATA_PATH, {"convert", "--classes", "kind", "labels.csv", "raw.csv"});
    const std::string raw = File("raw.csv");
    EXPECT_EQ(raw.substr(0, raw.find('\n', raw.find('\n') + 1)),
              "size,weight,big,\"small, light\"\n0,3,0,1");
    Succeed(RUVODATA_PATH,
            {"scale", "--classes", "kind", "labels.csv", "scaled.csv", "--fit", "s.txt"});
    // The fitted scaling records the classes in the order of the target columns.
    EXPECT_NE(File("s.txt").find("# the targets indicate these classes, one per target column:\n"
                                 "# class big\n# class small, light\n"),
              std::string::npos)
        << File("s.txt");
    // Two outputs, one for each class.
    Succeed(CREATERUVO_PATH, {"--inputs", "2", "--input-mfs", "3", "--rules", "4", "--outputs", "2",
                              "--output-mfs", "2", "-o", "start.wgt"});
    Write("p.txt",
          "WeightFile = start.wgt\nEpochs = 80\nAlgorithm = iRprop-\n"
          "Objective = Output\nTrainingFile = raw.csv\nScaling = s.txt\n"
          "DestinationFile = net.wgt\n");
    Succeed(TRAINRUVO_PATH, {"p.txt"});
    const ProgramResult recall = Succeed(RECALLRUVO_PATH, {"net.wgt", "raw.csv"});
    // Every one of the 40 rows is classed right, 20 in each class.
    EXPECT_NE(recall.out.find("\naccuracy 1\nclass big rows 20 error_rate 0\n"
                              "class small, light rows 20 error_rate 0\n"
                              "confusion target/predicted big small, light\n"
                              "confusion big 20 0\nconfusion small, light 0 20\n"),
              std::string::npos)
        << recall.out;
    const ProgramResult rules = Succeed(SHOWRUVO_PATH, {"--rules", "net.wgt"});
    EXPECT_NE(rules.out.find("THEN class is "), std::string::npos) << rules.out;

    // Held-out rows take the scaling's classes, whichever they hold; others are refused.
    Write("one.csv", "size,kind,weight\n9,big,4\n");
    Succeed(RUVODATA_PATH,
            {"scale", "--classes", "kind", "one.csv", "one_s.csv", "--use", "s.txt"});
    EXPECT_EQ(File("one_s.csv"),
              "size,weight,big,\"small, light\"\n0.92307692307692313,0.16666666666666666,1,0\n");
    Write("unknown.csv", "size,kind,weight\n9,huge,4\n");
    // A scaling with inputs and targets but no class lines.
    Write("plain.txt", "# RuvoData scaling\ninput 0 1\ninput 0 1\ntarget 0 1\ntarget 0 1\n");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } kCases[] = {
        {{"scale", "--classes", "kind", "unknown.csv", "o.csv", "--use", "s.txt"},
         "RuvoData: unknown.csv:2: the class 'huge' is not one of the scaling's classes\n"},
        {{"scale", "--classes", "kind", "one.csv", "o.csv", "--use", "plain.txt"},
         "RuvoData: the scaling file plain.txt records no classes; fit it with --classes\n"},
        {{"convert", "--classes", "sort", "labels.csv", "o.csv"},
         "RuvoData: labels.csv: the header names no column 'sort' of class labels\n"},
        {{"convert", "--classes", "kind", "one.csv", "o.csv"},
         "RuvoData: one.csv: the column 'kind' holds fewer than two classes\n"},
        {{"convert", "--classes", "kind", "--outputs", "1", "labels.csv", "o.csv"},
         "RuvoData: --classes and --outputs exclude each other: the classes are the "
         "targets\nTry 'RuvoData convert --help' for more information.\n"},
    };
    // Each case must exit with 1 and exactly its message on standard error.
    for (const auto& c : kCases) {
        const ProgramResult result = Run(RUVODATA_PATH, c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
    }
}

}  // namespace
}  // namespace ruvo::carried_scaling_test
