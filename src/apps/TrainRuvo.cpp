// TrainRuvo: trains a fuzzy neural network. Usage: TrainRuvo parameter.file
#include "apps/Report.h"
#include "apps/Signals.h"
#include "apps/TrainMain.h"

int main(int argc, char** argv) {
    const int status =
        ruvo::ReportFailures("TrainRuvo", [&] { return ruvo::TrainRuvoMain(argc, argv); });
    // A run stopped by hand ends by the same signal (after its result was written, or its failure
    // reported), so that the shell and a loop around the program see it was interrupted.
    if (const int signal = ruvo::StopSignals::Received()) {
        ruvo::RaiseDefault(signal);
    }
    return status;
}
