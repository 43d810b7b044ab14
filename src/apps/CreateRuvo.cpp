// CreateRuvo: writes a new fuzzy network file, ready to be trained by TrainRuvo.
#include "apps/CreateNetwork.h"
#include "apps/Report.h"

int main(int argc, char** argv) {
    return ruvo::ReportFailures("CreateRuvo", [&] { return ruvo::CreateRuvoMain(argc, argv); });
}
