#include "apps/Signals.h"

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace ruvo {

namespace {

const int kStopSignals[] = {SIGINT, SIGTERM};

// What the handler sees. It may only read and write these flags and call functions that are
// safe in a handler (unlink, sigaction, sigprocmask, raise, _exit).
volatile sig_atomic_t gReceived = 0;        // the first signal, or 0
volatile sig_atomic_t gTemporaryKnown = 0;  // gTemporaryName holds a file to remove
char gTemporaryName[PATH_MAX + 64];

struct sigaction gPrevious[2];
bool gInstalled[2] = {false, false};

void SetDefaultAndUnblock(int signal) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

extern "C" void OnStopSignal(int signal) {
    if (gReceived == 0) {
        gReceived = signal;
        return;
    }
    // The second signal: no more waiting. The temporary file goes, the old result stays.
    if (gTemporaryKnown != 0) {
        unlink(gTemporaryName);
    }
    SetDefaultAndUnblock(signal);
    raise(signal);
    _exit(128 + signal);  // only if the default action returned
}

void SetBlocked(int how) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kStopSignals) {
        sigaddset(&set, signal);
    }
    sigprocmask(how, &set, nullptr);
}

}  // namespace

StopSignals::StopSignals() {
    gReceived = 0;
    gTemporaryKnown = 0;
    for (int i = 0; i < 2; ++i) {
        sigaction(kStopSignals[i], nullptr, &gPrevious[i]);
        if (gPrevious[i].sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = OnStopSignal;
        // Neither signal interrupts the handler of the other; interrupted reads and writes go on.
        sigemptyset(&action.sa_mask);
        for (int signal : kStopSignals) {
            sigaddset(&action.sa_mask, signal);
        }
        action.sa_flags = SA_RESTART;
        gInstalled[i] = sigaction(kStopSignals[i], &action, nullptr) == 0;
    }
}

StopSignals::~StopSignals() {
    for (int i = 0; i < 2; ++i) {
        if (gInstalled[i]) {
            sigaction(kStopSignals[i], &gPrevious[i], nullptr);
            gInstalled[i] = false;
        }
    }
    gTemporaryKnown = 0;
}

int StopSignals::Received() {
    return gReceived;
}

void StopSignals::BeginWrite() {
    SetBlocked(SIG_BLOCK);
}

void StopSignals::EndWrite() {
    gTemporaryKnown = 0;
    SetBlocked(SIG_UNBLOCK);
}

void StopSignals::OnTemporaryFile(const char* name) {
    if (name == nullptr) {
        gTemporaryKnown = 0;
        return;
    }
    // Still blocked here (BeginWrite), so the handler never sees a half-copied name.
    if (std::strlen(name) < sizeof gTemporaryName) {
        std::strcpy(gTemporaryName, name);
        gTemporaryKnown = 1;
    }
    SetBlocked(SIG_UNBLOCK);
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "a signal";
    }
}

void RaiseDefault(int signal) {
    std::fflush(stdout);
    std::fflush(stderr);
    SetDefaultAndUnblock(signal);
    raise(signal);
    _exit(128 + signal);
}

}  // namespace ruvo
