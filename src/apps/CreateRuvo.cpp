// CreateRuvo: writes a new fuzzy network file, ready to be trained by TrainRuvo.
#include <cstdio>
#include <new>

#include "apps/CreateNetwork.h"

int main(int argc, char** argv) {
    try {
        return ruvo::CreateRuvoMain(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "CreateRuvo: out of memory\n");
        return 1;
    }
}
