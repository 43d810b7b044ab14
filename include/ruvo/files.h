#ifndef RUVO_FILES_H
#define RUVO_FILES_H

// Writing files so that no failure and no slip loses one: a file is replaced as a whole or not at
// all, a destination is checked before long work, and no file is both read and written.
//
// Thread safety: the functions may run from several threads at once, on different files.

#include <string>
#include <vector>

#include "ruvo/export.h"

namespace ruvo {

// Replaces the file at path by text so that readers see the old file or the complete new one:
// the text goes to a temporary file in the same folder, flushed to disk, then renamed over path.
// A symbolic link is followed (a dangling one too); a device or pipe is written in place. Throws
// Error (kFile) when it cannot, leaving path as it was and no temporary file behind.
RUVO_API void SaveText(const std::string& path, const std::string& text);
// SaveText that calls onTemporaryFile with the temporary file's name right after creating it and
// with null once it is gone, so that a program ended by a signal can remove it (a plain function,
// as a signal handler can reach it).
RUVO_API void SaveText(const std::string& path,
                       const std::string& text,
                       void (*onTemporaryFile)(const char* name));

// Throws Error (kFile) unless SaveText could write path (a folder that exists and takes a new
// file, a name that leaves room for the temporary file's); leaves nothing behind.
RUVO_API void CheckWritable(const std::string& path);

// One file of a run: its name (empty when the run has none) and its role in words ("the
// training file").
struct RunFile {
    std::string name;
    std::string role;
};

// Throws Error (kInvalidArgument) "OUT (the ROLE) is the same file as IN (the ROLE)" when an
// output reaches the same file as an input or an earlier output: the same device and inode after
// following links, or for files not made yet the same folder and name. allowedInput, when not
// empty, is the role of the one input the first output may replace (a network trained in place).
RUVO_API void CheckDistinctFiles(const std::vector<RunFile>& inputs,
                                 const std::vector<RunFile>& outputs,
                                 const std::string& allowedInput = "");

}  // namespace ruvo

#endif
