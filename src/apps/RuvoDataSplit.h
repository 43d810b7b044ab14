#ifndef RUVO_APPS_RUVODATASPLIT_H
#define RUVO_APPS_RUVODATASPLIT_H

// RuvoData split: writes seeded random splits of a data file, one training and test pair or K
// pairs of fold files for cross-validation.

namespace ruvo {

// The split subcommand's run; argv[0] is "split". Returns the exit status; failures leave as
// exceptions for ReportFailures (apps/Report.h).
int RuvoDataSplit(int argc, const char* const* argv);

}  // namespace ruvo

#endif
