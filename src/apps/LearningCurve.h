#ifndef RUVO_APPS_LEARNINGCURVE_H
#define RUVO_APPS_LEARNINGCURVE_H

// The learning curve of a training run as a CSV file, written as training goes so that it can be
// watched (or plotted) while the run lasts and survives a run that is cut short.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace ruvo {

class LearningCurve {
public:
    // Creates (or empties) fileName and writes the header
    // "epoch,training_error,validation_error,seconds". Throws ProgramError when the file cannot
    // be created or written.
    explicit LearningCurve(const std::string& fileName);

    // Starts the clock of the seconds column.
    void Start();

    // Appends one epoch and flushes it to the file: the errors with 17 significant digits (so
    // they read back to the same double), the validation error left empty when validation is
    // null, and the wall-clock seconds since Start. Throws ProgramError when it cannot be
    // written.
    void Add(int epoch, double trainingError, const double* validationError);

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    void Fail();  // throws ProgramError with the system's reason

    std::string fileName_;
    std::unique_ptr<std::FILE, Closer> file_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace ruvo

#endif
