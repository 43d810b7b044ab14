#ifndef RUVO_FILEHANDLER_FILESTAMP_H
#define RUVO_FILEHANDLER_FILESTAMP_H

// What the system tells about an open file without reading it: its size and the time of its last
// modification. The data-set readers take a stamp when they open a file and compare it with the
// file when they are done, so that a file written, truncated or extended while they read it is
// reported (FileChangedError) instead of read as a mixture of two states. A write that keeps the
// size within the clock's resolution of the one before it keeps the stamp too; the readers also
// compare what they read where they read twice.

#include <sys/stat.h>

namespace ruvo {

class FileStamp {
public:
    // The stamp of the file open as fd; none when fd is not a regular file (a pipe or device has
    // no size to compare) or cannot be asked.
    explicit FileStamp(int fd) {
        struct stat info;
        known = fd >= 0 && fstat(fd, &info) == 0 && Take(info);
    }
    // The stamp of the file a name reaches, taken right after the reader opened it; comparing by
    // name also sees a file replaced by another one.
    explicit FileStamp(const char* name) {
        struct stat info;
        known = stat(name, &info) == 0 && Take(info);
    }

    // True when the file open as fd, the one the stamp was taken of, now has another size or
    // modification time. Always false without a stamp.
    bool Changed(int fd) const {
        struct stat info;
        return known && fd >= 0 && fstat(fd, &info) == 0 && Differs(info);
    }
    // True when the name no longer reaches the stamped file as it was: another size, another
    // modification time, another file, or none. Always false without a stamp.
    bool Changed(const char* name) const {
        struct stat info;
        return known && (stat(name, &info) != 0 || Differs(info));
    }

private:
    bool Take(const struct stat& info) {
        if (!S_ISREG(info.st_mode)) {
            return false;
        }
        stamp = info;
        return true;
    }
    bool Differs(const struct stat& info) const {
        return info.st_dev != stamp.st_dev || info.st_ino != stamp.st_ino ||
               info.st_size != stamp.st_size || info.st_mtim.tv_sec != stamp.st_mtim.tv_sec ||
               info.st_mtim.tv_nsec != stamp.st_mtim.tv_nsec;
    }

    bool known = false;
    struct stat stamp {};
};

}  // namespace ruvo

#endif
