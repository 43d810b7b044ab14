// Times Network::Predict, the engine's evaluation of a network on rows already scaled to [0, 1]:
// PredictBench NETWORK DATA REPEATS. DATA is a CSV file of input columns only; the rows are
// predicted REPEATS times in one call each and the best time is reported as rows per second.
// bench/python_bench.py compares the Python estimators' predict with it.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ruvo/ruvo.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "Usage: PredictBench NETWORK DATA REPEATS\n");
        return 1;
    }
    try {
        const ruvo::Network network = ruvo::Network::Load(argv[1]);
        const ruvo::DataSet data = ruvo::DataSet::Load(argv[2], 0);
        const std::vector<double> rows = data.InputValues();
        const auto count = static_cast<std::size_t>(data.Rows());
        const int repeats = std::atoi(argv[3]);
        double best = 1e300;
        double sum = 0.0;
        for (int r = 0; r < repeats; ++r) {
            const auto start = std::chrono::steady_clock::now();
            const std::vector<double> outputs = network.Predict(rows.data(), count);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            sum += outputs[0];
            best = took.count() < best ? took.count() : best;
        }
        std::printf("rows %zu seconds %.6f rows_per_second %.0f check %g\n", count, best,
                    static_cast<double>(count) / best, sum);
        return 0;
    } catch (const ruvo::Error& e) {
        std::fprintf(stderr, "PredictBench: %s\n", e.what());
        return 1;
    }
}
