#ifndef RUVO_APPS_RECALLRUN_H
#define RUVO_APPS_RECALLRUN_H

// RecallRuvo's run: recalls a fuzzy network on every row of a data set, prints how far its
// outputs lie from the targets, and optionally writes the outputs to a file.

#include <string>

namespace ruvo {

// RecallRuvo's entry: reads the command line, loads the network and the data set, recalls, prints
// the summary and writes the --output file, or prints the help or the version. Returns the exit
// status; failures leave as exceptions for ReportFailures (apps/Report.h).
int RecallRuvoMain(int argc, const char* const* argv);

}  // namespace ruvo

#endif
