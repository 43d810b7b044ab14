#ifndef RUVO_APPS_CREATENETWORK_H
#define RUVO_APPS_CREATENETWORK_H

namespace ruvo {

// CreateRuvo's entry: reads the layout from the command line and writes the new network file.
// Returns the exit status; messages go to standard error.
int CreateRuvoMain(int argc, const char* const* argv);

}  // namespace ruvo

#endif
