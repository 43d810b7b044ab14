#include "Engine/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Engine/FileIdentity.h"
#include "ruvo/error.h"
#include "ruvo/files.h"
#include "ruvo/text.h"

namespace ruvo {

namespace {

// Appended to the destination's name to make the temporary file's.
const char kTempSuffix[] = ".tmpXXXXXX";

std::string Describe(const std::string& what, const std::string& path, int err) {
    return what + " " + FileProblem(path, err);
}

// Whether folder takes a new file: 0 or the error number of the failure. An unnamed temporary
// file (O_TMPFILE) proves it without a trace; file systems without those (/proc, /sys, some
// network and removable ones) get a temporary file of the name WriteFileAtomically would use,
// removed at once.
int FolderTakesNewFile(const std::string& folder, const std::string& path) {
#ifdef O_TMPFILE
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return errno;
    }
#else
    (void)folder;
#endif
    std::vector<char> temp(path.begin(), path.end());
    temp.insert(temp.end(), kTempSuffix, kTempSuffix + sizeof kTempSuffix);
    const int probe = mkstemp(temp.data());
    if (probe < 0) {
        return errno;
    }
    close(probe);
    unlink(temp.data());
    return 0;
}

// The permissions a newly created file would get: 0666 less the process's umask.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// The permissions the written file gets: those of the file it replaces (a network kept private
// stays private), or those of a new file.
mode_t ReplacementMode(const std::string& target) {
    struct stat info;
    if (stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        return static_cast<mode_t>(info.st_mode & 07777);
    }
    return NewFileMode();
}

// Where the text goes for path. A symbolic link is followed, so that the file it names is
// replaced (or, when the link dangles, created where it points) and the link stays a link. A
// device, pipe or socket (/dev/null, a named pipe) cannot be replaced by renaming a file over it
// (that would put a plain file in its place), so it is written in place: *inPlace is set and
// *target is path. A loop of links is a failure described in *error, and the result is false.
bool ResolveTarget(const std::string& path,
                   std::string* target,
                   bool* inPlace,
                   std::string* error) {
    *inPlace = false;
    int err = 0;
    *target = FollowLinks(path, &err);
    if (err != 0) {
        *error = Describe("Cannot create", path, err);
        return false;
    }
    struct stat info;
    if (stat(target->c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        *inPlace = true;
        *target = path;
    }
    return true;
}

// Writes all of data to fd, going on after interrupted writes; 0 or the error number.
int WriteAll(int fd, const std::string& contents) {
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Writes contents to an existing device or pipe at path.
bool WriteInPlace(const std::string& path, const std::string& contents, std::string* error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = Describe("Cannot write", path, errno);
        return false;
    }
    int err = WriteAll(fd, contents);
    if (close(fd) != 0 && err == 0) {
        err = errno;
    }
    if (err != 0) {
        *error = Describe("Cannot write", path, err);
        return false;
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path,
                         const std::string& contents,
                         std::string* error,
                         void (*onTemporaryFile)(const char* name)) {
    std::string target;
    bool inPlace = false;
    if (!ResolveTarget(path, &target, &inPlace, error)) {
        return false;
    }
    if (inPlace) {
        return WriteInPlace(path, contents, error);
    }
    std::vector<char> temp(target.begin(), target.end());
    temp.insert(temp.end(), kTempSuffix, kTempSuffix + sizeof kTempSuffix);  // with the final 0
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        *error = Describe("Cannot create", path, errno);
        return false;
    }
    const std::string tempName(temp.data());
    auto tell = [&](const char* name) {
        if (onTemporaryFile != nullptr) {
            onTemporaryFile(name);
        }
    };
    tell(tempName.c_str());
    auto fail = [&](const char* what, int err) {
        close(fd);
        unlink(tempName.c_str());
        tell(nullptr);
        *error = Describe(what, path, err);
        return false;
    };

    if (const int err = WriteAll(fd, contents)) {
        return fail("Cannot write", err);
    }
    if (fchmod(fd, ReplacementMode(target)) != 0) {
        return fail("Cannot set permissions of", errno);
    }
    if (fsync(fd) != 0) {
        return fail("Cannot write", errno);
    }
    if (close(fd) != 0) {
        const int err = errno;
        unlink(tempName.c_str());
        tell(nullptr);
        *error = Describe("Cannot write", path, err);
        return false;
    }
    if (std::rename(tempName.c_str(), target.c_str()) != 0) {
        const int err = errno;
        unlink(tempName.c_str());
        tell(nullptr);
        *error = Describe("Cannot replace", path, err);
        return false;
    }
    tell(nullptr);
    return true;
}

bool CheckAtomicDestination(const std::string& path, std::string* error) {
    std::string target;
    bool inPlace = false;
    if (!ResolveTarget(path, &target, &inPlace, error)) {
        return false;
    }
    if (inPlace) {
        if (access(path.c_str(), W_OK) != 0) {
            *error = Describe("Cannot write", path, errno);
            return false;
        }
        return true;
    }
    struct stat info;
    if (stat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            *error = Describe("Cannot replace", path, EISDIR);
            return false;
        }
    } else if (errno != ENOENT) {
        *error = Describe("Cannot create", path, errno);
        return false;
    }
    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    int err = 0;
    if (name.size() + std::strlen(kTempSuffix) > NAME_MAX) {
        err = ENAMETOOLONG;
    } else if (stat(folder.c_str(), &info) != 0) {
        err = errno;
    } else if (!S_ISDIR(info.st_mode)) {
        err = ENOTDIR;
    } else {
        err = FolderTakesNewFile(folder, target);
    }
    if (err != 0) {
        *error = Describe("Cannot create", path, err);
        return false;
    }
    return true;
}

void SaveText(const std::string& path,
              const std::string& text,
              void (*onTemporaryFile)(const char* name)) {
    std::string error;
    if (!WriteFileAtomically(path, text, &error, onTemporaryFile)) {
        throw Error(Error::Kind::kFile, error, path);
    }
}

void SaveText(const std::string& path, const std::string& text) {
    SaveText(path, text, nullptr);
}

void CheckWritable(const std::string& path) {
    std::string error;
    if (!CheckAtomicDestination(path, &error)) {
        throw Error(Error::Kind::kFile, error, path);
    }
}

}  // namespace ruvo
