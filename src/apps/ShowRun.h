#ifndef RUVO_APPS_SHOWRUN_H
#define RUVO_APPS_SHOWRUN_H

// ShowRuvo's run: prints a readable summary of a fuzzy network file (layer sizes, membership
// centres, rules, weight counts and ranges), and writes its membership functions or its response
// surface as CSV for plotting.

#include <string>

namespace ruvo {

// ShowRuvo's entry: reads the command line, loads the network, prints the summary and its
// warnings and writes the --mfs and --surface files, or prints the help or the version. Returns
// the exit status; failures leave as exceptions for ReportFailures (apps/Report.h).
int ShowRuvoMain(int argc, const char* const* argv);

}  // namespace ruvo

#endif
