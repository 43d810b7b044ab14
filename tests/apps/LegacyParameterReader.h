#ifndef RUVO_TESTS_APPS_LEGACYPARAMETERREADER_H
#define RUVO_TESTS_APPS_LEGACYPARAMETERREADER_H

#include <cstddef>
#include <string>
#include <vector>

#include "Engine/TrainingOptions.h"

namespace ruvo::legacy_parameter_reader {

// The reader as it stood before the table of keys; the same contract as ruvo::ParseParameterText.
bool ParseParameterText(const std::string& text,
                        TrainingOptions* settings,
                        std::string* error,
                        std::vector<ParameterWarning>* warnings,
                        std::size_t* errorLine = nullptr);

}  // namespace ruvo::legacy_parameter_reader

#endif
