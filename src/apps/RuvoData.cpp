// RuvoData: converts data sets between CSV and the data-set format, and scales them to [0, 1].
#include <string>

#include "apps/Report.h"
#include "apps/RuvoDataRun.h"

int main(int argc, char** argv) {
    std::string currentFile;
    return ruvo::ReportFailures(
        "RuvoData", [&] { return ruvo::RuvoDataMain(argc, argv, &currentFile); }, &currentFile);
}
