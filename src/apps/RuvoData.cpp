// RuvoData: converts data sets between CSV and the data-set format, and scales them to [0, 1].
#include "apps/Report.h"
#include "apps/RuvoDataRun.h"

int main(int argc, char** argv) {
    return ruvo::ReportFailures("RuvoData", [&] { return ruvo::RuvoDataMain(argc, argv); });
}
