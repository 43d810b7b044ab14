// ShowRuvo: prints what a fuzzy network file holds and writes its membership functions or its
// response surface for plotting.
#include "apps/Report.h"
#include "apps/ShowRun.h"

int main(int argc, char** argv) {
    return ruvo::ReportFailures("ShowRuvo", [&] { return ruvo::ShowRuvoMain(argc, argv); });
}
