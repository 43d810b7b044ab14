// Embeds the fuzzy-network library: makes a network of 4 inputs with 3 membership functions each,
// 16 rules and one output with 5 functions; trains it on the shipped Mackey-Glass rows with
// resilient steps, checked after every epoch on the next 500 points and keeping the network of
// the lowest check error; saves it, loads it back and predicts the first check rows.
//
// Run from the repository's root (or anywhere: it falls back to the folder it was built from).

#include <ruvo/ruvo.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The shipped rows: examples/ from the current folder, else from where the program was built.
std::string ExampleFile(const std::string& name) {
    const std::string here = "examples/" + name;
    if (std::ifstream(here).good()) {
        return here;
    }
    return std::string(RUVO_EXAMPLES_DIR) + "/" + name;
}

}  // namespace

int main() {
    try {
        ruvo::NetworkLayout layout;
        layout.inputFunctions = {3, 3, 3, 3};
        layout.rules = 16;
        layout.outputFunctions = {5};
        ruvo::Network network = ruvo::Network::Create(layout);

        ruvo::DataSet training = ruvo::DataSet::Load(ExampleFile("mackey_glass.dat"), 1);
        ruvo::DataSet check = ruvo::DataSet::Load(ExampleFile("mackey_glass_check.dat"), 1);

        ruvo::TrainingOptions options;
        options.epochs = 60;
        options.algorithm = ruvo::TrainAlgorithm::kIRpropMinus;
        options.outputObjective = true;
        options.keepBest = true;
        ruvo::Trainer trainer(network, options);
        const ruvo::TrainingResult result =
            trainer.Run(training, &check, [](const ruvo::EpochReport& epoch) {
                std::printf("%d %g %g\n", epoch.epoch, epoch.trainingError, epoch.validationError);
                return true;  // false would end the run here
            });
        std::printf("kept the network of epoch %d (check error %g)\n", result.bestEpoch,
                    result.bestValidationError);

        network.Save("embedded.wgt");
        const ruvo::Network loaded = ruvo::Network::Load("embedded.wgt");
        const std::vector<double> rows = check.InputValues();
        const std::vector<double> predicted = loaded.Predict(rows.data(), 3);
        const std::vector<double> targets = check.TargetValues();
        for (std::size_t r = 0; r < predicted.size(); ++r) {
            std::printf("row %zu: predicted %.6f, target %.6f\n", r, predicted[r], targets[r]);
        }
        return 0;
    } catch (const ruvo::Error& e) {
        std::fprintf(stderr, "embed: %s\n", e.what());
        return 1;
    }
}
