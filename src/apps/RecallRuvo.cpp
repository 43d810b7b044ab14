// RecallRuvo: recalls a fuzzy network on a data set and prints its error figures.
#include "apps/RecallRun.h"
#include "apps/Report.h"

int main(int argc, char** argv) {
    return ruvo::ReportFailures("RecallRuvo", [&] { return ruvo::RecallRuvoMain(argc, argv); });
}
