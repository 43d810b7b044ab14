// The test error of a trained fuzzy network beside that of FANN's multilayer perceptrons on the
// same rows, both computed by the one function below (the root of the mean squared difference over
// every row and output, as RecallRuvo's rmse).
//
//   CompareFann TRAIN.csv TEST.csv TARGETS NETWORK [SEED]
//
// TRAIN.csv and TEST.csv are CSV files whose last TARGETS columns are the targets (bench/
// fann_to_csv.sh makes them from FANN's example files), NETWORK the fuzzy network trained on
// TRAIN.csv. The perceptrons have one hidden layer of 5 or 20 sigmoid units and a sigmoid output
// layer, start from FANN's random weights in [-0.1, 0.1] drawn after srand(SEED) (default 1; FANN
// draws from rand()), and train 300 epochs of RPROP on TRAIN.csv. One line per model: its name, its
// weights, the test RMSE and the seconds of training (the perceptrons only; the network was trained
// before).

#include <doublefann.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ruvo/ruvo.h"

namespace {

// The root of the mean squared difference between outputs and targets, both row-major.
double Rmse(const std::vector<double>& outputs, const std::vector<double>& targets) {
    double sum = 0.0;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const double d = outputs[i] - targets[i];
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<double>(outputs.size()));
}

// FANN's rows of data: inputs and targets copied.
fann_train_data* FannRows(const ruvo::DataSet& data) {
    const std::vector<double> x = data.InputValues();
    const std::vector<double> y = data.TargetValues();
    const auto inputs = static_cast<unsigned>(data.Inputs());
    const auto targets = static_cast<unsigned>(data.Targets());
    fann_train_data* rows = fann_create_train(static_cast<unsigned>(data.Rows()), inputs, targets);
    for (unsigned r = 0; r < static_cast<unsigned>(data.Rows()); ++r) {
        for (unsigned i = 0; i < inputs; ++i) {
            rows->input[r][i] = x[r * inputs + i];
        }
        for (unsigned o = 0; o < targets; ++o) {
            rows->output[r][o] = y[r * targets + o];
        }
    }
    return rows;
}

void CompareMlp(const ruvo::DataSet& train,
                const ruvo::DataSet& test,
                unsigned hidden,
                unsigned seed) {
    fann_train_data* rows = FannRows(train);
    fann* ann = fann_create_standard(3, static_cast<unsigned>(train.Inputs()), hidden,
                                     static_cast<unsigned>(train.Targets()));
    // FANN seeds rand() from the clock when it makes a network: the weights are drawn again from
    // the seed, in FANN's own initial range.
    std::srand(seed);
    fann_randomize_weights(ann, -0.1, 0.1);
    fann_set_training_algorithm(ann, FANN_TRAIN_RPROP);
    fann_set_activation_function_hidden(ann, FANN_SIGMOID);
    fann_set_activation_function_output(ann, FANN_SIGMOID);
    const auto start = std::chrono::steady_clock::now();
    for (int epoch = 0; epoch < 300; ++epoch) {
        fann_train_epoch(ann, rows);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::vector<double> x = test.InputValues();
    std::vector<double> outputs;
    const auto inputs = static_cast<std::size_t>(test.Inputs());
    for (int r = 0; r < test.Rows(); ++r) {
        std::vector<double> row(x.begin() + static_cast<long>(r * inputs),
                                x.begin() + static_cast<long>((r + 1) * inputs));
        const double* out = fann_run(ann, row.data());
        outputs.insert(outputs.end(), out, out + test.Targets());
    }
    std::printf("fann-mlp-%u %u %.4f %.1f\n", hidden, fann_get_total_connections(ann),
                Rmse(outputs, test.TargetValues()), seconds);
    fann_destroy(ann);
    fann_destroy_train(rows);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || argc > 6) {
        std::fprintf(stderr, "Usage: CompareFann TRAIN.csv TEST.csv TARGETS NETWORK [SEED]\n");
        return 1;
    }
    try {
        const int targets = std::atoi(argv[3]);
        const ruvo::DataSet train = ruvo::DataSet::Load(argv[1], targets);
        const ruvo::DataSet test = ruvo::DataSet::Load(argv[2], targets);
        const unsigned seed = argc == 6 ? static_cast<unsigned>(std::atol(argv[5])) : 1u;
        const ruvo::Network network = ruvo::Network::Load(argv[4]);
        const std::vector<double> outputs = network.Predict(test.InputValues());
        std::printf("model weights test_rmse train_seconds\n");
        std::printf("fuzzy %ld %.4f -\n", ruvo::TrainableWeights(network, false),
                    Rmse(outputs, test.TargetValues()));
        for (unsigned hidden : {5u, 20u}) {
            CompareMlp(train, test, hidden, seed);
        }
    } catch (const ruvo::Error& e) {
        std::fprintf(stderr, "CompareFann: %s\n", e.what());
        return 1;
    }
    return 0;
}
