#ifndef RUVO_APPS_CREATENETWORK_H
#define RUVO_APPS_CREATENETWORK_H

namespace ruvo {

// CreateRuvo's entry: reads the layout from the command line and writes the new network file, or
// prints the help or the version. Returns the exit status; a mistake on the command line or a file
// that cannot be written raises ProgramError (apps/Report.h).
int CreateRuvoMain(int argc, const char* const* argv);

}  // namespace ruvo

#endif
