#ifndef RUVO_APPS_SIGNALS_H
#define RUVO_APPS_SIGNALS_H

// Stopping a long run by hand. While a StopSignals object lives, the first SIGINT or SIGTERM only
// records itself, so the run can end its current step, save what it has and then end by the same
// signal (RaiseDefault), as any interrupted program does. A second one ends the process at once
// with the signal's default action; if a temporary file is known at that moment (the atomic write
// of the result, see OnTemporaryFile) it is removed first, so the old result stays as it was and
// nothing is left behind.
//
// A signal the process was started to ignore (a background job of a shell without job control
// ignores SIGINT) stays ignored. The handlers are the process's: one StopSignals object at a time.

namespace ruvo {

class StopSignals {
public:
    StopSignals();   // installs the handlers
    ~StopSignals();  // puts the previous handlers back; a recorded signal stays recorded
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first signal received (SIGINT or SIGTERM), or 0.
    static int Received();

    // Holds back both signals until OnTemporaryFile is told of a new file or EndWrite is called:
    // the temporary file must be known before a second signal can arrive, or it would be left.
    static void BeginWrite();
    static void EndWrite();

    // For WriteFileAtomically: called with the temporary file's name right after it is created
    // (which also lets the held-back signals through) and with null once the file is gone.
    static void OnTemporaryFile(const char* name);
};

// "SIGINT", "SIGTERM", or "a signal" for any other.
const char* SignalName(int signal);

// Ends the process by signal with its default action (the shell then sees 128 + signal), after
// flushing the standard streams.
[[noreturn]] void RaiseDefault(int signal);

}  // namespace ruvo

#endif
