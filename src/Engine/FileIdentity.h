#ifndef RUVO_ENGINE_FILEIDENTITY_H
#define RUVO_ENGINE_FILEIDENTITY_H

// Telling whether two names reach the same file, so that no program writes over a file it reads
// (or writes twice) because the user typed one name for two roles. Names are compared by what
// they reach, not as text: ./out.wgt, out.wgt, a symbolic link to it and a hard link are one file.

#include <string>
#include <vector>

#include "ruvo/files.h"

namespace ruvo {

// path with every symbolic link of its last component followed, also when the link dangles (the
// name where a file would be created through it). A relative link is taken from the link's own
// folder. *err is 0, or ELOOP after too many links in a row.
std::string FollowLinks(const std::string& path, int* err);

// True when a and b reach the same regular file (same device and inode), or when neither exists
// yet and both would create the same name in the same folder (the folders compared after
// resolving their links). Devices, pipes and sockets never match: writing twice to /dev/null or
// to a terminal is harmless.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace ruvo

#endif
