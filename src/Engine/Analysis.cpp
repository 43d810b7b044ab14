// Permutation importance (ruvo/importance.h) and the figures of a classifying network
// (ruvo/classes.h).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ruvo/classes.h"
#include "ruvo/data.h"
#include "ruvo/error.h"
#include "ruvo/importance.h"
#include "ruvo/network.h"
#include "ruvo/scaling.h"

namespace ruvo {

namespace {

// The root mean square difference, summed in row order.
double RootMeanSquare(const std::vector<double>& outputs, const std::vector<double>& targets) {
    double sum = 0.0;
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const double d = outputs[k] - targets[k];
        sum += d * d;
    }
    // Divides by the number of values, not the number of rows: two rows of three outputs give sum
    // / 6.
    return std::sqrt(sum / static_cast<double>(outputs.size()));
}

// The index of the largest of count values from first (the first of equal ones).
std::size_t Largest(const double* first, std::size_t count) {
    // std::max_element keeps the first of equal maxima, so {0.2, 0.7, 0.7} gives 1.
    return static_cast<std::size_t>(std::max_element(first, first + count) - first);
}

}  // namespace

std::vector<InputImportance> PermutationImportance(const Network& network,
                                                   const DataSet& data,
                                                   int repeats,
                                                   std::uint32_t seed,
                                                   double* baseError) {
    if (repeats < 1) {
        throw Error(Error::Kind::kInvalidArgument, "permutation importance needs a repeat");
    }
    const int inputs = network.Inputs();
    // A single row could not be reordered by the shuffle below, so at least two are needed.
    if (data.Inputs() != inputs || data.Targets() != network.Outputs() || data.Rows() < 2) {
        throw Error(Error::Kind::kData,
                    "permutation importance needs at least two rows of the network's " +
                        std::to_string(inputs) + " inputs and " +
                        std::to_string(network.Outputs()) + " targets");
    }
    const std::vector<double> x = data.InputValues();
    const std::vector<double> targets = data.TargetValues();
    const auto rows = static_cast<std::size_t>(data.Rows());
    const auto width = static_cast<std::size_t>(inputs);
    // The error of the unshuffled inputs; every growth below is measured against it.
    const double base = RootMeanSquare(network.Predict(x), targets);
    if (baseError != nullptr) {
        *baseError = base;
    }
    const std::optional<Scaling> scaling = network.CarriedScaling();
    // One generator for the whole computation, so that the figures depend on the seed alone.
    // Its draws are turned into positions by a multiply-shift, which every standard library
    // computes alike (std::shuffle and the distributions do not promise that).
    std::mt19937 generator(seed);
    std::vector<InputImportance> result;
    for (std::size_t i = 0; i < width; ++i) {
        std::vector<double> growth;
        for (int r = 0; r < repeats; ++r) {
            // Each repeat starts from a fresh copy of x, so shuffles never pile up across repeats
            // or columns.
            std::vector<double> shuffled = x;
            // Fisher–Yates over column i alone: the values are row by row, width per row, so row
            // k's value of input i sits at k * width + i.
            for (std::size_t k = rows - 1; k > 0; --k) {
                const std::uint64_t draw = generator();
                // The 32-bit draw times k + 1, shifted down 32 bits, lies in 0 ... k; for k = 3
                // and draw = 2^31 this gives (2^31 * 4) >> 32 = 2.
                const auto j = static_cast<std::size_t>((draw * (k + 1)) >> 32);
                std::swap(shuffled[k * width + i], shuffled[j * width + i]);
            }
            // Positive when shuffling the column raises the error; it may be negative.
            growth.push_back(RootMeanSquare(network.Predict(shuffled), targets) - base);
        }
        InputImportance importance;
        importance.input = static_cast<int>(i);
        // Falls back to "input i" when the network carries no scaling or the column has no name.
        importance.name = scaling && !scaling->columns[i].name.empty()
                              ? scaling->columns[i].name
                              : "input " + std::to_string(i);
        for (double g : growth) {
            importance.mean += g;
        }
        importance.mean /= repeats;
        for (double g : growth) {
            importance.spread += (g - importance.mean) * (g - importance.mean);
        }
        // Sample standard deviation over the repeats: growths 0.1 and 0.3 give mean 0.2 and spread
        // sqrt(0.02 / 1) ≈ 0.141; a single repeat gives 0.
        importance.spread = repeats > 1 ? std::sqrt(importance.spread / (repeats - 1)) : 0.0;
        result.push_back(std::move(importance));
    }
    // Largest mean first; stable, so inputs with equal means stay in input order.
    std::stable_sort(
        result.begin(), result.end(),
        [](const InputImportance& a, const InputImportance& b) { return a.mean > b.mean; });
    return result;
}

ClassFigures ClassifyRows(const std::vector<double>& outputs,
                          const std::vector<double>& targets,
                          const std::vector<std::string>& classes) {
    const std::size_t count = classes.size();
    // Outputs and targets are flat, count values per row, so their size must be a whole multiple
    // of count.
    if (count < 2 || outputs.size() != targets.size() || outputs.empty() ||
        outputs.size() % count != 0) {
        throw Error(Error::Kind::kInvalidArgument,
                    "class figures need rows of one output and one target per class, and at "
                    "least two classes");
    }
    ClassFigures figures;
    figures.classes = classes;
    figures.rows = static_cast<int>(outputs.size() / count);
    figures.classRows.assign(count, 0);
    figures.errorRate.assign(count, 0.0);
    figures.confusion.assign(count, std::vector<int>(count, 0));
    int right = 0;
    for (std::size_t row = 0; row < outputs.size(); row += count) {
        // The true class is the target's largest value, so ties go to the lower class index.
        const std::size_t truth = Largest(targets.data() + row, count);
        const std::size_t predicted = Largest(outputs.data() + row, count);
        ++figures.classRows[truth];
        // Confusion rows are indexed by true class and columns by predicted class.
        ++figures.confusion[truth][predicted];
        right += truth == predicted ? 1 : 0;
    }
    figures.accuracy = static_cast<double>(right) / figures.rows;
    for (std::size_t c = 0; c < count; ++c) {
        if (figures.classRows[c] > 0) {
            // The share of class c's rows predicted as another class: 4 rows with 3 on the
            // diagonal give 0.25. A class without rows keeps 0.
            figures.errorRate[c] =
                static_cast<double>(figures.classRows[c] - figures.confusion[c][c]) /
                figures.classRows[c];
        }
    }
    return figures;
}

}  // namespace ruvo
