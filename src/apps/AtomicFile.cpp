/*
 * Writes a whole file so that the path holds either its old contents or the complete new ones. The
 * text goes to a fresh temporary file beside the path, which gets the usual new-file permissions,
 * is flushed to disk and closed, and is then renamed over the path. Once the temporary file
 * exists, each failure removes it and reports in *error which step failed, naming the path rather
 * than the temporary name.
 */
#include "apps/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ruvo {

namespace {

std::string Describe(const std::string& what, const std::string& path, int err) {
    return what + " " + path + ": " + std::strerror(err);
}

// The permissions a newly created file would get: 0666 less the process's umask.
mode_t NewFileMode() {
    // The umask can only be read by setting it, so it is set to 0 and put straight back; a umask
    // of 022, for example, gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string* error) {
    // The template is the path plus the suffix, so the temporary file lies in the same directory,
    // where rename can replace the path in one step.
    std::vector<char> temp(path.begin(), path.end());
    const char suffix[] = ".tmpXXXXXX";
    temp.insert(temp.end(), suffix, suffix + sizeof suffix);  // keeps the terminating zero
    // mkstemp creates the file readable and writable by its owner only, which is why fchmod below
    // gives it the mode a plain new file would have.
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        *error = Describe("Cannot create", path, errno);
        return false;
    }
    const std::string tempName(temp.data());
    auto fail = [&](const char* what, int err) {
        close(fd);
        unlink(tempName.c_str());
        *error = Describe(what, path, err);
        return false;
    };

    const char* data = contents.data();
    std::size_t left = contents.size();
    // write may take fewer bytes than asked, so the loop advances by what was written; an
    // interrupted call is simply retried.
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail("Cannot write", errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (fchmod(fd, NewFileMode()) != 0) {
        return fail("Cannot set permissions of", errno);
    }
    // The data must be on disk before the name points at them, else a crash could leave the path
    // holding an empty or partial file.
    if (fsync(fd) != 0) {
        return fail("Cannot write", errno);
    }
    // close is handled apart from fail because fail would close the descriptor a second time.
    if (close(fd) != 0) {
        const int err = errno;
        unlink(tempName.c_str());
        *error = Describe("Cannot write", path, err);
        return false;
    }
    if (std::rename(tempName.c_str(), path.c_str()) != 0) {
        const int err = errno;
        unlink(tempName.c_str());
        *error = Describe("Cannot replace", path, err);
        return false;
    }
    return true;
}

}  // namespace ruvo
