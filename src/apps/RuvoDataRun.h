#ifndef RUVO_APPS_RUVODATARUN_H
#define RUVO_APPS_RUVODATARUN_H

// RuvoData's run: converts data sets between CSV and the bracketed data-set format, and scales
// their columns to [0, 1] with a scaling fitted on them or saved before (apps/Scaling.h).

#include <string>

namespace ruvo {

// RuvoData's entry: reads the command line and runs its subcommand, or prints the help or the
// version. Returns the exit status; failures leave as exceptions for ReportFailures
// (apps/Report.h).
int RuvoDataMain(int argc, const char* const* argv);

}  // namespace ruvo

#endif
