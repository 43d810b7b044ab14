#ifndef RUVO_ENGINE_TRAININGOPTIONS_H
#define RUVO_ENGINE_TRAININGOPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "ruvo/training.h"

namespace ruvo {

// Most threads a run may ask for.
constexpr std::int32_t kMaxThreads = 256;

// Longest word a text value (file name) may have, and the Batch and KeepBest values' limit.
constexpr std::size_t kMaxParameterWord = 255;
constexpr std::size_t kMaxBatchWord = 15;

// Reads the parameter file text into settings (which should hold the defaults).
//
// Grammar: white-space separated words. A word equal ignoring case to a key is followed by one
// separator character (the next non-blank character, conventionally "=") and the key's value:
// WeightFile, DestinationFile, TrainingFile and Batch take a word; Epochs and #Features an integer
// (leading 0 octal, 0x hexadecimal); LearningRate and Momentum a single-precision real; Features
// as many integers as the current #Features count. Any other word is skipped. Later keys override
// earlier ones; Batch is switched on by "true" and never off again.
//
// The keys of validation and stopping: ValidationFile and CurveFile take a word; KeepBest "true"
// or "false" (any other word is an error; unlike Batch, false switches it off again); ErrorGoal a
// double-precision real (not rounded), at least 0; StopAfter an integer, at least 1. KeepBest =
// true and StopAfter need a ValidationFile. Scaling takes a word, the scaling file.
//
// The keys of the training method: Algorithm takes Backprop, iRprop- or iRprop+ and Objective
// Degrees or Output (any case; any other word is an error); TrainCentres true or false, true
// needing Objective = Output; StepIncrease (at least 1), StepDecrease (in (0, 1]), InitialStep
// (above 0), MinStep (at least 0) and MaxStep (above 0) double-precision reals, with MinStep <=
// InitialStep <= MaxStep. Threads takes an integer from 1 to 256.
//
// Returns true on success. On a value that cannot be read or used (not a number, out of range,
// NaN or an infinity, too long, missing at the end of the file) or an inconsistent feature
// list, stops at once, stores a message naming the key in *error and returns false.
bool ParseParameterText(const std::string& text, TrainingOptions* settings, std::string* error);

// The same reading, and appends to *warnings (in the order of the text) every likely mistake
// met up to the end or the error:
// - a skipped word holding "=" whose part before it is a key or close to one (learningrate=0.1,
//   Momentun=0.9), and a skipped word followed by "=" that is close to a key (Epoch = 10);
//   close means one edit (a letter added, removed, changed, or two neighbours swapped) for keys
//   of fewer than 8 letters, two for longer ones;
// - a Batch value other than true or false, and Batch = false after Batch = true;
// - a number followed by more of its word, which the number does not include (Epochs = 2.5 is
//   read as 2, LearningRate = 0,1 as 0);
// - a LearningRate or Momentum written non-zero that reaches the trainer as 0 (the trainer gets
//   the value rounded to 6 decimals);
// - a separator that is a letter, a digit or one of + - . / and so probably the value's first
//   character (WeightFile start.wgt reads tart.wgt);
// - a Features list while #Features is 0, whose numbers are then skipped;
// - LearningRate, Momentum or Batch given with a resilient Algorithm, which ignores them, and a
//   step key given without one;
// - Threads above 1 for per-pattern training, which is sequential and ignores it, and Threads
//   above the number of cores the machine has.
bool ParseParameterText(const std::string& text,
                        TrainingOptions* settings,
                        std::string* error,
                        std::vector<ParameterWarning>* warnings,
                        std::size_t* errorLine = nullptr);

// The shortest text in general notation ("%g" with up to 17 digits) that reads back as value,
// a number of up to 17 digits before the point written out in full ("10", "250000").
std::string ShortestText(double value);

}  // namespace ruvo

#endif
