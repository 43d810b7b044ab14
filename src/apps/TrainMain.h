#ifndef RUVO_APPS_TRAINMAIN_H
#define RUVO_APPS_TRAINMAIN_H

#include "ruvo/training.h"

namespace ruvo {

// The program's entry: checks the command line, reads and checks the parameter file, then runs
// the training. Returns the exit status; messages go to standard error. The single argument
// --help or -h prints a short help and --version the version, on standard output.
int TrainRuvoMain(int argc, const char* const* argv);

// The training run with checked settings; returns the exit status. Failures leave as exceptions
// for the program's failure boundary (ReportFailures); a run stopped by a signal has
// StopSignals::Received() set afterwards.
int RunTraining(const TrainingOptions& settings);

}  // namespace ruvo

#endif
