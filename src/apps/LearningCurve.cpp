/*
 * Writes the learning-curve CSV: the constructor opens the file, writes the header and starts the
 * clock, each Add appends one flushed row, and any failed write goes to Fail, which throws
 * ProgramError.
 */
#include "apps/LearningCurve.h"

#include <cerrno>

#include "apps/Report.h"

namespace ruvo {

LearningCurve::LearningCurve(const std::string& fileName)
    : fileName_(fileName), file_(std::fopen(fileName.c_str(), "w")) {
    if (!file_) {
        throw ProgramError("Cannot create " + FileProblem(fileName_, errno));
    }
    // Cleared so that Fail reports only an errno set by these writes.
    errno = 0;
    if (std::fputs("epoch,training_error,validation_error,seconds\n", file_.get()) < 0 ||
        std::fflush(file_.get()) != 0) {
        Fail();
    }
    Start();
}

void LearningCurve::Start() {
    start_ = std::chrono::steady_clock::now();
}

void LearningCurve::Add(int epoch, double trainingError, const double* validationError) {
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start_;
    // Stays empty for a null validation error, giving a row like "3,0.25,,1.500000".
    char validation[40] = "";
    if (validationError != nullptr) {
        std::snprintf(validation, sizeof validation, "%.17g", *validationError);
    }
    errno = 0;
    if (std::fprintf(file_.get(), "%d,%.17g,%s,%.6f\n", epoch, trainingError, validation,
                     seconds.count()) < 0 ||
        std::fflush(file_.get()) != 0) {
        Fail();
    }
}

void LearningCurve::Fail() {
    // A failed write that left errno at zero is reported as EIO.
    const int err = errno != 0 ? errno : EIO;
    throw ProgramError("Cannot write " + FileProblem(fileName_, err));
}

}  // namespace ruvo
