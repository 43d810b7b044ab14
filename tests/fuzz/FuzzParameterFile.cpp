// Fuzz target: the parameter-file reader. Any text is a parameter file; the reader either fills
// the settings or refuses the text with a message. What the run relies on afterwards must hold
// for every accepted text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Engine/TrainingOptions.h"
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ruvo::TrainingOptions settings;
    std::string error;
    if (!ruvo::ParseParameterText(text, &settings, &error)) {
        FUZZ_REQUIRE(!error.empty());
        return 0;
    }
    // The run hands the feature list to the data set as #Features columns.
    FUZZ_REQUIRE(settings.numFeatures >= 0);
    FUZZ_REQUIRE(settings.features.size() == static_cast<std::size_t>(settings.numFeatures));
    FUZZ_REQUIRE(settings.weightFile.size() <= ruvo::kMaxParameterWord);
    FUZZ_REQUIRE(settings.trainingFile.size() <= ruvo::kMaxParameterWord);
    FUZZ_REQUIRE(settings.destinationFile.size() <= ruvo::kMaxParameterWord);
    return 0;
}
