// Times the recall of a data set by a mid-size fuzzy network, the work RecallRuvo does: 4 inputs
// with 7 membership functions each, 100 rules, 1 output with 7 membership functions, 10,000 rows
// (the network and rows of TrainBench). Reports rows per second and connections per second
// (every existing arc of the network counted once per row), for the forward pass alone and for
// Evaluate, which adds the error figures, each directly on the layers below and through the
// public interface (Network::Predict and Network::Evaluate, which recall on a copy of their own).
//
// When built with the double-precision FANN library (RUVO_BENCH_WITH_FANN), the same run also
// recalls the same rows with fann_run on a fully connected 4-H-1 multilayer perceptron whose
// hidden layer is sized so that its connections (bias connections included) match the fuzzy
// network's arcs.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BenchProblem.h"
#include "DataObject/Data.h"
#include "Engine/Evaluate.h"
#include "NeuralNets/TBasicConnections.h"
#include "Ruvo/TRuvo.h"
#include "ruvo/ruvo.h"

#ifdef RUVO_BENCH_WITH_FANN
#include <doublefann.h>
#endif

namespace {

using namespace ruvo;

using bench::kInputs;
using bench::kMFPerInput;
using bench::kMFPerOutput;
using bench::kRows;
using bench::kRules;
using bench::MakeRows;
using bench::MakeRuvo;

int RuvoConnections() {
    return MakeRuvo()->GetNumWeights(FMaskExists);
}

void SetRates(benchmark::State& state, double connections) {
    const double rows = static_cast<double>(state.iterations()) * kRows;
    state.counters["rows_per_s"] = benchmark::Counter(rows, benchmark::Counter::kIsRate);
    state.counters["connections_per_s"] =
        benchmark::Counter(connections * rows, benchmark::Counter::kIsRate);
    state.counters["connections"] = connections;
}

// The forward pass over every row, as Evaluate drives it.
void BM_RuvoRecall(benchmark::State& state) {
    auto data = MakeRows();
    auto net = MakeRuvo();
    std::vector<double> inputs(kInputs);
    double output = 0.0;
    for (auto _ : state) {
        data->Rewind();
        for (int r = 0; r < kRows; ++r) {
            data->GetNext(inputs.data(), nullptr);
            net->Recall(inputs.data(), &output);
            benchmark::DoNotOptimize(output);
        }
    }
    SetRates(state, net->GetNumWeights(FMaskExists));
}

// RecallRuvo's work: the recall with the error figures.
void BM_RuvoEvaluate(benchmark::State& state) {
    auto data = MakeRows();
    auto net = MakeRuvo();
    double rmse = 0.0;
    for (auto _ : state) {
        rmse = Evaluate(net.get(), *data).total.rmse;
        benchmark::DoNotOptimize(rmse);
    }
    SetRates(state, net->GetNumWeights(FMaskExists));
    state.counters["rmse"] = rmse;
}

// The same network and rows through the public interface.
ruvo::Network ApiNetwork() {
    ruvo::NetworkLayout layout;
    layout.inputFunctions.assign(kInputs, kMFPerInput);
    layout.rules = kRules;
    layout.outputFunctions = {kMFPerOutput};
    return ruvo::Network::Create(layout);
}

ruvo::DataSet ApiRows() {
    auto data = MakeRows();
    std::vector<double> inputs(static_cast<std::size_t>(kRows) * kInputs);
    std::vector<double> targets(kRows);
    data->Rewind();
    for (int r = 0; r < kRows; ++r) {
        data->GetNext(&inputs[static_cast<std::size_t>(r) * kInputs], &targets[r]);
    }
    return ruvo::DataSet::FromArrays(kRows, kInputs, 1, inputs.data(), targets.data());
}

void BM_ApiPredict(benchmark::State& state) {
    const ruvo::Network network = ApiNetwork();
    const std::vector<double> rows = ApiRows().InputValues();
    for (auto _ : state) {
        std::vector<double> outputs = network.Predict(rows);
        benchmark::DoNotOptimize(outputs.data());
    }
    SetRates(state, MakeRuvo()->GetNumWeights(FMaskExists));
}

void BM_ApiEvaluate(benchmark::State& state) {
    const ruvo::Network network = ApiNetwork();
    const ruvo::DataSet rows = ApiRows();
    double rmse = 0.0;
    for (auto _ : state) {
        rmse = network.Evaluate(rows).total.rmse;
        benchmark::DoNotOptimize(rmse);
    }
    SetRates(state, MakeRuvo()->GetNumWeights(FMaskExists));
    state.counters["rmse"] = rmse;
}

BENCHMARK(BM_RuvoRecall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RuvoEvaluate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApiPredict)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApiEvaluate)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef RUVO_BENCH_WITH_FANN

// fann_run over the same rows on a 4-H-1 perceptron with sigmoid units, H chosen so that its
// (kInputs + 1) * H + (H + 1) connections come closest to the fuzzy network's arcs.
void BM_FannRun(benchmark::State& state) {
    auto data = MakeRows();
    const int arcs = RuvoConnections();
    const auto hidden =
        static_cast<unsigned int>(std::lround((arcs - 1) / static_cast<double>(kInputs + 2)));
    fann* ann = fann_create_standard(3, kInputs, hidden, 1);
    fann_set_activation_function_hidden(ann, FANN_SIGMOID);
    fann_set_activation_function_output(ann, FANN_SIGMOID);
    fann_randomize_weights(ann, -0.5, 0.5);
    std::vector<double> inputs(static_cast<std::size_t>(kRows) * kInputs);
    data->Rewind();
    for (int r = 0; r < kRows; ++r) {
        data->GetNext(&inputs[static_cast<std::size_t>(r) * kInputs], nullptr);
    }
    for (auto _ : state) {
        for (int r = 0; r < kRows; ++r) {
            fann_type* output = fann_run(ann, &inputs[static_cast<std::size_t>(r) * kInputs]);
            benchmark::DoNotOptimize(output[0]);
        }
    }
    SetRates(state, fann_get_total_connections(ann));
    state.counters["hidden"] = hidden;
    fann_destroy(ann);
}

BENCHMARK(BM_FannRun)->Unit(benchmark::kMillisecond)->UseRealTime();

#endif

}  // namespace

BENCHMARK_MAIN();
