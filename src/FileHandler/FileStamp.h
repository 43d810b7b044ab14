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
    explicit FileStamp(int fd) { known = Take(fd, &size, &seconds, &nanoseconds); }

    // True when the file open as fd, the one the stamp was taken of, now has another size or
    // modification time. Always false without a stamp.
    bool Changed(int fd) const {
        long long nowSize = 0;
        long long nowSeconds = 0;
        long nowNanoseconds = 0;
        return known && Take(fd, &nowSize, &nowSeconds, &nowNanoseconds) &&
               (nowSize != size || nowSeconds != seconds || nowNanoseconds != nanoseconds);
    }

private:
    static bool Take(int fd, long long* bytes, long long* secondsPart, long* nanosecondsPart) {
        struct stat info;
        if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            return false;
        }
        *bytes = static_cast<long long>(info.st_size);
        *secondsPart = static_cast<long long>(info.st_mtim.tv_sec);
        *nanosecondsPart = static_cast<long>(info.st_mtim.tv_nsec);
        return true;
    }

    bool known = false;
    long long size = 0;
    long long seconds = 0;
    long nanoseconds = 0;
};

}  // namespace ruvo

#endif
