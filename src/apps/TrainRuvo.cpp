// TrainRuvo: trains a fuzzy neural network by backpropagation. Usage: TrainRuvo parameter.file
#include "apps/Report.h"
#include "apps/TrainMain.h"

int main(int argc, char** argv) {
    return ruvo::ReportFailures("TrainRuvo", [&] { return ruvo::TrainRuvoMain(argc, argv); });
}
