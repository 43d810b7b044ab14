// Times one training epoch of a mid-size fuzzy network: 4 inputs with 7 membership functions
// each (28 condition neurons), 100 rules, 1 output with 7 membership functions, 10,000 rows, per
// pattern and in batch, both with momentum 0.9, for three networks: every weight trainable; 3% of
// the rule and action arcs pruned; 3% of them pruned, another 3% frozen and five membership
// centres frozen. And the same for a network with a sparse rule layer, 8 inputs with 3 membership
// functions each (24 condition neurons), 100 rules each keeping the arcs of 2 of the 8 inputs,
// 1 output with 5, and for its fully connected twin (BenchProblem.h). Reports nanoseconds per
// pattern and trainable-weight updates per second: the network's trainable weights, times the
// patterns, per second of CPU time.
//
// When built with the double-precision FANN library (RUVO_BENCH_WITH_FANN), the same run also
// trains, for each network, a fully connected C-H-K multilayer perceptron (C condition neurons, K
// output membership functions) with as many connections (bias connections included) as the
// network has trainable weights, to the nearest hidden neuron, on the same rows as the fuzzy
// network's trainable part sees them: the C membership degrees of each row as inputs and the K
// desired output degrees as targets. It trains
// incrementally with the same learning rate and momentum, and in batch; its figure is connection
// updates per second. The run ends with a table of both side by side and their ratio, for the best
// repetition of each and for the median. On a machine shared with other work, run with
// --benchmark_repetitions=N --benchmark_enable_random_interleaving=true, so that each benchmark's
// repetitions are spread over the run and meet the same disturbances. The every-weight-trainable
// network is also trained through the public interface (Api/...), ten epochs per Trainer run. A
// last line gives the time per epoch of the sparse rule layer against its twin's. And the
// every-weight-trainable network per pattern with the output objective, once with its membership
// centres trained and once without (Centres/...), whose ratio of times closes the run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchProblem.h"
#include "DataObject/Data.h"
#include "KQmessage/KQML.h"
#include "NeuralNets/TBasicConnections.h"
#include "Ruvo/TConditionLayer.h"
#include "Ruvo/TRuvo.h"
#include "Ruvo/TRuvoBP.h"
#include "ruvo/ruvo.h"

#ifdef RUVO_BENCH_WITH_FANN
#include <doublefann.h>
#endif

namespace {

using namespace ruvo;

using bench::CaseName;
using bench::kRows;
using bench::kWeightCases;
using bench::MakeRows;
using bench::MakeRuvo;
using bench::Shape;
using bench::ShapeOf;
using bench::Weights;
constexpr double kLearningRate = 0.1;
constexpr double kMomentum = 0.9;

const char* ModeName(bool batch) {
    return batch ? "batch" : "per_pattern";
}

// The rate counter every benchmark reports: units (weights or connections) updated per second.
constexpr const char* kRate = "updates_per_s";

void SetCounters(benchmark::State& state, double units) {
    const double patterns = static_cast<double>(state.iterations()) * kRows;
    state.counters["ns_per_pattern"] = benchmark::Counter(
        kRows * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters[kRate] = benchmark::Counter(units * patterns, benchmark::Counter::kIsRate);
}

// How the fuzzy trainer's objective is set: the default (desired degrees); the output objective;
// the output objective with the membership centres trained.
enum class Objective { kDegrees, kOutput, kOutputAndCentres };

void TrainRuvo(benchmark::State& state,
               Weights weights,
               bool batch,
               Objective objective = Objective::kDegrees) {
    auto data = MakeRows(ShapeOf(weights));
    auto net = MakeRuvo(weights);
    TRuvoBP module(net.get());
    TKQstructure params("Params");
    params.SetReal("LearningRate", kLearningRate);
    params.SetReal("Momentum", kMomentum);
    if (batch) {
        params.SetString("batch", "true");
    }
    if (objective != Objective::kDegrees) {
        params.SetString("Objective", "Output");
    }
    if (objective == Objective::kOutputAndCentres) {
        params.SetString("TrainCentres", "true");
    }
    const double trainable = net->GetNumWeights(0);
    double error = 0.0;
    for (auto _ : state) {
        error = module.TrainEpoch(data.get(), &params);
        benchmark::DoNotOptimize(error);
    }
    SetCounters(state, trainable);
    state.counters["trainable_weights"] = trainable;
    state.counters["epoch_error"] = error;
}

// The every-weight-trainable network's epochs through the public interface: a Trainer run of
// kApiEpochs epochs per iteration on the same network and rows, so that what a run sets up once
// (the walks of its first epoch) weighs as it does in a real run.
constexpr int kApiEpochs = 10;

void TrainThroughApi(benchmark::State& state, bool batch) {
    const Shape& shape = ShapeOf(Weights::kAllTrainable);
    ruvo::NetworkLayout layout;
    layout.inputFunctions.assign(static_cast<std::size_t>(shape.inputs), shape.mfPerInput);
    layout.rules = shape.rules;
    layout.outputFunctions = {shape.mfPerOutput};
    ruvo::Network network = ruvo::Network::Create(layout);
    auto data = MakeRows(shape);
    std::vector<double> inputs(static_cast<std::size_t>(kRows) * shape.inputs);
    std::vector<double> targets(kRows);
    data->Rewind();
    for (int r = 0; r < kRows; ++r) {
        data->GetNext(&inputs[static_cast<std::size_t>(r) * shape.inputs], &targets[r]);
    }
    ruvo::DataSet rows =
        ruvo::DataSet::FromArrays(kRows, shape.inputs, 1, inputs.data(), targets.data());
    ruvo::TrainingOptions options;
    options.epochs = kApiEpochs;
    options.learningRate = static_cast<float>(kLearningRate);
    options.momentum = static_cast<float>(kMomentum);
    options.batch = batch;
    ruvo::Trainer trainer(network, options);
    double error = 0.0;
    for (auto _ : state) {
        trainer.Run(rows, nullptr, [&](const ruvo::EpochReport& epoch) {
            error = epoch.trainingError;
            return true;
        });
        benchmark::DoNotOptimize(error);
    }
    const double trainable = MakeRuvo(Weights::kAllTrainable)->GetNumWeights(0);
    const double patterns = static_cast<double>(state.iterations()) * kRows * kApiEpochs;
    state.counters["ns_per_pattern"] = benchmark::Counter(
        kRows * kApiEpochs * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters[kRate] = benchmark::Counter(trainable * patterns, benchmark::Counter::kIsRate);
    state.counters["trainable_weights"] = trainable;
    state.counters["epoch_error"] = error;
}

#ifdef RUVO_BENCH_WITH_FANN

// The rows as the fuzzy network's trainable part sees them: membership degrees in, desired
// output degrees out.
fann_train_data* MakeFannRows(Data* data, TRuvo* net, const Shape& shape) {
    const int conditionCount = shape.Conditions();
    const int k = shape.mfPerOutput;
    fann_train_data* rows = fann_create_train(kRows, conditionCount, k);
    const auto* conditions = static_cast<const TConditionLayer*>(net->layers[2]);
    // The output centres as InitWeights spaces them, evenly on [0, 1].
    std::vector<double> centres(static_cast<std::size_t>(k));
    for (int m = 0; m < k; ++m) {
        centres[m] = static_cast<double>(m) / (k - 1);
    }
    std::vector<double> x(static_cast<std::size_t>(shape.inputs));
    data->Rewind();
    for (int r = 0; r < kRows; ++r) {
        double y = 0.0;
        data->GetNext(x.data(), &y);
        double out = 0.0;
        net->Recall(x.data(), &out);
        for (int j = 0; j < conditionCount; ++j) {
            rows->input[r][j] = conditions->activations[j];
        }
        for (int m = 0; m < k; ++m) {
            rows->output[r][m] = DesiredDegree(m, k, m > 0 ? centres[m - 1] : 0.0, centres[m],
                                               m + 1 < k ? centres[m + 1] : 0.0, y);
        }
    }
    return rows;
}

// The hidden layer size of a C-H-K perceptron whose (C + 1) H + (H + 1) K connections come
// nearest to the given number.
unsigned HiddenFor(int connections, const Shape& shape) {
    const int in = shape.Conditions() + 1;
    const int out = shape.mfPerOutput;
    return static_cast<unsigned>(std::lround(static_cast<double>(connections - out) / (in + out)));
}

void TrainFann(benchmark::State& state, Weights weights, bool batch) {
    const Shape& shape = ShapeOf(weights);
    auto data = MakeRows(shape);
    auto ruvo = MakeRuvo(weights);
    fann_train_data* rows = MakeFannRows(data.get(), ruvo.get(), shape);
    fann* ann = fann_create_standard(3, static_cast<unsigned>(shape.Conditions()),
                                     HiddenFor(ruvo->GetNumWeights(0), shape), shape.mfPerOutput);
    fann_set_training_algorithm(ann, batch ? FANN_TRAIN_BATCH : FANN_TRAIN_INCREMENTAL);
    fann_set_learning_rate(ann, static_cast<float>(kLearningRate));
    fann_set_learning_momentum(ann, static_cast<float>(kMomentum));
    fann_set_activation_function_hidden(ann, FANN_SIGMOID);
    fann_set_activation_function_output(ann, FANN_SIGMOID);
    fann_randomize_weights(ann, -0.5, 0.5);
    const double connections = fann_get_total_connections(ann);
    float mse = 0.0f;
    for (auto _ : state) {
        mse = fann_train_epoch(ann, rows);
        benchmark::DoNotOptimize(mse);
    }
    SetCounters(state, connections);
    state.counters["connections"] = connections;
    state.counters["epoch_mse"] = mse;
    fann_destroy(ann);
    fann_destroy_train(rows);
}

#endif

// The console report, which also keeps the rate of every repetition under its benchmark's name
// for the closing table.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto counter = run.counters.find(kRate);
            if (run.run_type == Run::RT_Iteration && counter != run.counters.end()) {
                rates[run.run_name.function_name].push_back(counter->second.value);
            }
        }
    }

    // TrainRuvo's and FANN's rates in G updates per second for every network and mode, and their
    // ratio: the best repetition of each (the one least disturbed by other work on the machine)
    // and the median.
    void PrintTable() const {
        std::printf("\n%-22s %-12s %21s %21s %15s\n", "", "", "TrainRuvo", "FANN", "ratio");
        std::printf("%-22s %-12s %10s %10s %10s %10s %7s %7s\n", "network", "mode", "best",
                    "median", "best", "median", "best", "median");
        for (Weights weights : kWeightCases) {
            for (bool batch : {false, true}) {
                const Summary ours = Rates("TrainRuvo", weights, batch);
                const Summary fann = Rates("FANN", weights, batch);
                std::printf("%-22s %-12s %8.3f G %8.3f G %8.3f G %8.3f G", CaseName(weights),
                            ModeName(batch), ours.best * 1e-9, ours.median * 1e-9, fann.best * 1e-9,
                            fann.median * 1e-9);
                if (fann.best > 0.0 && fann.median > 0.0) {
                    std::printf(" %6.2fx %6.2fx", ours.best / fann.best, ours.median / fann.median);
                }
                std::printf("\n");
            }
        }
        // The sparse rule layer's time per epoch over its twin's: the rates are per trainable
        // weight, so the ratio of times is the ratio of weights over the ratio of rates.
        const double weights = static_cast<double>(Trainable(Weights::kSparseRules)) /
                               static_cast<double>(Trainable(Weights::kSparseTwin));
        for (bool batch : {false, true}) {
            const Summary sparse = Rates("TrainRuvo", Weights::kSparseRules, batch);
            const Summary twin = Rates("TrainRuvo", Weights::kSparseTwin, batch);
            if (sparse.best > 0.0 && twin.best > 0.0 && sparse.median > 0.0 && twin.median > 0.0) {
                std::printf("%s time per epoch / %s, %s: best %.2f, median %.2f (weights %.2f)\n",
                            CaseName(Weights::kSparseRules), CaseName(Weights::kSparseTwin),
                            ModeName(batch), weights * twin.best / sparse.best,
                            weights * twin.median / sparse.median, weights);
            }
        }
        // Training the centres against not training them: the same trainable weights, so the
        // ratio of times is the inverse ratio of rates.
        const auto centres = rates.find(kCentresOn);
        const auto plain = rates.find(kCentresOff);
        if (centres != rates.end() && plain != rates.end()) {
            const Summary on = Summarise(centres->second);
            const Summary off = Summarise(plain->second);
            std::printf("%s time per epoch / %s: best %.3f, median %.3f\n", kCentresOn, kCentresOff,
                        off.best / on.best, off.median / on.median);
        }
    }

    static constexpr const char* kCentresOn = "Centres/all_trainable/output_objective_centres";
    static constexpr const char* kCentresOff = "Centres/all_trainable/output_objective";

    static std::string Name(const char* trainer, Weights weights, bool batch) {
        return std::string(trainer) + "/" + CaseName(weights) + "/" + ModeName(batch);
    }

private:
    static int Trainable(Weights weights) { return MakeRuvo(weights)->GetNumWeights(0); }

    struct Summary {
        double best = 0.0;
        double median = 0.0;
    };

    Summary Rates(const char* trainer, Weights weights, bool batch) const {
        const auto found = rates.find(Name(trainer, weights, batch));
        if (found == rates.end()) {
            return Summary{};
        }
        return Summarise(found->second);
    }

    static Summary Summarise(std::vector<double> values) {
        Summary summary;
        if (values.empty()) {
            return summary;
        }
        std::sort(values.begin(), values.end());
        summary.best = values.back();
        const std::size_t n = values.size();
        summary.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
        return summary;
    }

    std::map<std::string, std::vector<double>> rates;
};

void RegisterAll() {
    for (bool batch : {false, true}) {
        benchmark::RegisterBenchmark(
            (std::string("Api/all_trainable/") + ModeName(batch)).c_str(),
            [batch](benchmark::State& state) { TrainThroughApi(state, batch); })
            ->Unit(benchmark::kMillisecond);
    }
    for (bool centres : {false, true}) {
        benchmark::RegisterBenchmark(
            centres ? TableReporter::kCentresOn : TableReporter::kCentresOff,
            [centres](benchmark::State& state) {
                TrainRuvo(state, Weights::kAllTrainable, false,
                          centres ? Objective::kOutputAndCentres : Objective::kOutput);
            })
            ->Unit(benchmark::kMillisecond);
    }
    for (Weights weights : kWeightCases) {
        for (bool batch : {false, true}) {
            benchmark::RegisterBenchmark(
                TableReporter::Name("TrainRuvo", weights, batch).c_str(),
                [weights, batch](benchmark::State& state) { TrainRuvo(state, weights, batch); })
                ->Unit(benchmark::kMillisecond);
#ifdef RUVO_BENCH_WITH_FANN
            benchmark::RegisterBenchmark(
                TableReporter::Name("FANN", weights, batch).c_str(),
                [weights, batch](benchmark::State& state) { TrainFann(state, weights, batch); })
                ->Unit(benchmark::kMillisecond);
#endif
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RegisterAll();
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable();
    benchmark::Shutdown();
    return 0;
}
