#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Engine/AtomicFile.h"
#include "apps/RunProgram.h"

namespace ruvo::atomic_file_test {
namespace {

using testing_support::MakeTempFolder;
using testing_support::ReadWholeFile;
using testing_support::WriteWholeFile;

int CountEntries(const std::string& dir) {
    int count = 0;
    DIR* d = opendir(dir.c_str());
    while (dirent* entry = readdir(d)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(d);
    return count;
}

TEST(AtomicFileTest, CreatesAndReplacesWholeFiles) {
    const std::string dir = MakeTempFolder("atomic_ok");
    const std::string path = dir + "/net.wgt";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path, "first version\n", &error)) << error;
    EXPECT_EQ(ReadWholeFile(path), "first version\n");
    ASSERT_TRUE(WriteFileAtomically(path, "second\n", &error)) << error;
    EXPECT_EQ(ReadWholeFile(path), "second\n");
    EXPECT_EQ(CountEntries(dir), 1);  // no temporary file left behind
}

// A replaced file keeps its permissions; a new one gets those of any new file.
TEST(AtomicFileTest, ReplacedFileKeepsItsPermissions) {
    const std::string dir = MakeTempFolder("atomic_mode");
    const std::string path = dir + "/net.wgt";
    std::string error;
    const mode_t mask = umask(022);
    ASSERT_TRUE(WriteFileAtomically(path, "new\n", &error)) << error;
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(WriteFileAtomically(path, "replaced\n", &error)) << error;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    umask(mask);
}

TEST(AtomicFileTest, FailuresLeaveTheOldFileAndNoTemporary) {
    const std::string dir = MakeTempFolder("atomic_fail");
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(dir + "/missing/net.wgt", "x", &error));
    EXPECT_NE(error.find("Cannot create " + dir + "/missing/net.wgt"), std::string::npos) << error;

    // A folder in the destination's place cannot be replaced by a file.
    const std::string folder = MakeTempFolder("atomic_fail/target");
    WriteWholeFile(folder + "/keep", "kept");
    EXPECT_FALSE(WriteFileAtomically(folder, "x", &error));
    EXPECT_NE(error.find("Cannot replace"), std::string::npos) << error;
    EXPECT_EQ(ReadWholeFile(folder + "/keep"), "kept");
    EXPECT_EQ(CountEntries(dir), 1);
}

// A link keeps pointing at the file, which gets the new text.
TEST(AtomicFileTest, FollowsSymbolicLinks) {
    const std::string dir = MakeTempFolder("atomic_link");
    WriteWholeFile(dir + "/real.wgt", "old");
    ASSERT_EQ(symlink("real.wgt", (dir + "/link.wgt").c_str()), 0);
    std::string error;
    EXPECT_TRUE(CheckAtomicDestination(dir + "/link.wgt", &error)) << error;
    ASSERT_TRUE(WriteFileAtomically(dir + "/link.wgt", "new", &error)) << error;
    struct stat info;
    ASSERT_EQ(lstat((dir + "/link.wgt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadWholeFile(dir + "/real.wgt"), "new");
    EXPECT_EQ(CountEntries(dir), 2);
}

// Devices and pipes are written in place, never replaced by a plain file.
TEST(AtomicFileTest, WritesDevicesAndPipesInPlace) {
    const std::string dir = MakeTempFolder("atomic_device");
    const std::string pipe = dir + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // A reader opened first, so that opening the pipe for writing does not wait.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string error;
    EXPECT_TRUE(CheckAtomicDestination(pipe, &error)) << error;
    ASSERT_TRUE(WriteFileAtomically(pipe, "through the pipe", &error)) << error;
    char buffer[64] = {};
    EXPECT_EQ(read(reader, buffer, sizeof buffer - 1), 16);
    EXPECT_STREQ(buffer, "through the pipe");
    close(reader);
    struct stat info;
    ASSERT_EQ(stat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(CountEntries(dir), 1);

    // A device that refuses the write (a node like /dev/full, made here so that a fault cannot
    // harm the real one) is a failure that names it.
    const std::string full = dir + "/full";
    if (mknod(full.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) {
        GTEST_SKIP() << "cannot make a device node here";
    }
    EXPECT_FALSE(WriteFileAtomically(full, "x", &error));
    EXPECT_EQ(error, "Cannot write " + full + ": " + std::strerror(ENOSPC));
    ASSERT_EQ(stat(full.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// The check before a long job accepts a new name and an existing file and creates nothing; its
// refusals are tested through TrainRuvo's runs.
TEST(AtomicFileTest, CheckAcceptsWritableDestinationsAndLeavesNothing) {
    const std::string dir = MakeTempFolder("atomic_check");
    WriteWholeFile(dir + "/old.wgt", "old");
    std::string error;
    EXPECT_TRUE(CheckAtomicDestination(dir + "/new.wgt", &error)) << error;
    EXPECT_TRUE(CheckAtomicDestination(dir + "/old.wgt", &error)) << error;
    EXPECT_EQ(CountEntries(dir), 1);
    EXPECT_EQ(ReadWholeFile(dir + "/old.wgt"), "old");
}

}  // namespace
}  // namespace ruvo::atomic_file_test
