#ifndef RUVO_ENGINE_ATOMICFILE_H
#define RUVO_ENGINE_ATOMICFILE_H

#include <string>

namespace ruvo {

// Replaces the file at path by contents so that readers see either the old file or the complete
// new one, never a truncated mix: the text goes to a new temporary file in the same folder, is
// flushed to disk, and is then renamed over path. On failure (missing folder, no permission, disk
// full) nothing at path changes, the temporary file is removed, *error describes the failure and
// the result is false. A symbolic link is followed: the file it names is replaced and the link
// stays, and a link that dangles gets the file created where it points. A device or pipe at path
// (/dev/null, a named pipe) is written in place, since renaming a file over it would replace the
// device by a plain file.
//
// onTemporaryFile, when given, is called with the temporary file's name right after it is created
// and with null once it is gone (renamed over path, or removed after a failure), so that a caller
// ended abruptly (by a signal) can still remove it.
bool WriteFileAtomically(const std::string& path,
                         const std::string& contents,
                         std::string* error,
                         void (*onTemporaryFile)(const char* name) = nullptr);

// Checks that WriteFileAtomically could write path, so that a long job can refuse a destination
// before it starts instead of failing at its end: path is not a folder, its name leaves room for
// the temporary file's suffix, and its folder exists and takes a new file. Leaves nothing behind.
// On failure *error describes it as WriteFileAtomically would and the result is false.
bool CheckAtomicDestination(const std::string& path, std::string* error);

}  // namespace ruvo

#endif
