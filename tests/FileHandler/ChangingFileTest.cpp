// Data-set files that change while they are read. The readers' hook changes the file between the
// CSV reader's two passes, and in the bracketed format between the header (whose counts and the
// file's size the rows are checked against) and the rows. Every change ends in FileChangedError:
// never in a consistency check, a message about bytes that are no longer there, or a data set
// taken from two states of the file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataObject/Data.h"
#include "FileHandler/CsvFile.h"
#include "FileHandler/Filer.h"
#include "FileHandler/ParseTools.h"

namespace ruvo::changing_file_test {
namespace {

constexpr std::size_t kChunkSizes[] = {3, kCsvChunkBytes};

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Sets the file's modification time to one long past, so that a change that keeps the size shows
// whatever the clock's resolution.
void SetOldTime(const std::string& path) {
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct Change {
    const char* name;
    const char* after;  // the file's text after the change; null: the file is left as it is
    bool setTime;       // the modification time is set as well
};

// Reads path with read, which calls its argument midway, and checks what the change there gives:
// FileChangedError, or for a file left alone the three rows of the original.
void ExpectEachChangeReported(
    const std::string& path,
    const std::string& before,
    const std::vector<Change>& changes,
    const std::function<const Data*(const std::function<void()>&)>& read) {
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        Write(path, before);
        const auto midway = [&] {
            if (change.after != nullptr) {
                Write(path, change.after);
            }
            if (change.setTime) {
                SetOldTime(path);
            }
        };
        try {
            const Data* data = read(midway);
            if (change.after != nullptr || change.setTime) {
                ADD_FAILURE() << "no error";
            } else {
                ASSERT_NE(data, nullptr);
                EXPECT_EQ(data->MbrNdxDataRows, 3);
                EXPECT_EQ(data->OutputRow(2)[0], 0.9);
            }
        } catch (const FileChangedError& e) {
            EXPECT_TRUE(change.after != nullptr || change.setTime) << "unchanged file refused";
            EXPECT_STREQ(e.what(), "the file changed while it was read");
        }
    }
    std::remove(path.c_str());
}

TEST(ChangingFileTest, CsvFileChangedBetweenThePasses) {
    const std::string before = "a,b,t\n0.1,0.2,0.3\n0.4,0.5,0.6\n0.7,0.8,0.9\n";
    const std::vector<Change> changes = {
        {"left alone", nullptr, false},
        {"rows appended", "a,b,t\n0.1,0.2,0.3\n0.4,0.5,0.6\n0.7,0.8,0.9\n0.1,0.1,0.1\n", false},
        {"cut at a line end", "a,b,t\n0.1,0.2,0.3\n", false},
        {"cut inside a line", "a,b,t\n0.1,0.2,0.3\n0.4,0.", false},
        {"emptied", "", false},
        {"a line replaced by a longer one", "a,b,t\n0.1,0.2,0.3\n0.45,0.55,0.65\n0.7,0.8,0.9\n",
         false},
        {"a line replaced by a shorter one", "a,b,t\n0.1,0.2,0.3\n4,5,6\n0.7,0.8,0.9\n", false},
        {"a line replaced by one as long", "a,b,t\n0.1,0.2,0.3\n0.4,0.5,0.7\n0.7,0.8,0.9\n", true},
    };
    const std::string path = ::testing::TempDir() + "/changing_file_test.csv";
    for (std::size_t chunk : kChunkSizes) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        CsvDataSet set;
        ExpectEachChangeReported(path, before, changes, [&](const std::function<void()>& midway) {
            set = ReadCsvFile(path, 1, nullptr, chunk, midway);
            return set.data.get();
        });
    }
}

TEST(ChangingFileTest, BracketedFileChangedAfterItsHeader) {
    const std::string head = "[DataSet]\n[Rows = 3]\n[Inputs = 2]\n[ExpectedOutputs = 1]\n[Data]\n";
    const std::string tail = "[~Data]\n[~DataSet]\n";
    const std::string before = head + "0.1 0.2 0.3\n0.4 0.5 0.6\n0.7 0.8 0.9\n" + tail;
    const std::string appended =
        "[DataSet]\n[Rows = 4]\n[Inputs = 2]\n[ExpectedOutputs = 1]\n"
        "[Data]\n0.1 0.2 0.3\n0.4 0.5 0.6\n0.7 0.8 0.9\n0.1 0.1 0.1\n" +
        tail;
    const std::string cutAtLineEnd = head + "0.1 0.2 0.3\n0.4 0.5 0.6\n";
    const std::string cutInLine = head + "0.1 0.2 0.3\n0.4 0.";
    const std::string longer = head + "0.1 0.2 0.3\n0.45 0.55 0.65\n0.7 0.8 0.9\n" + tail;
    const std::string shorter = head + "0.1 0.2 0.3\n4 5 6\n0.7 0.8 0.9\n" + tail;
    const std::string asLong = head + "0.1 0.2 0.3\n0.4 0.5 0.7\n0.7 0.8 0.9\n" + tail;
    const std::vector<Change> changes = {
        {"left alone", nullptr, false},
        {"rows appended", appended.c_str(), false},
        {"cut at a line end", cutAtLineEnd.c_str(), false},
        {"cut inside a line", cutInLine.c_str(), false},
        {"emptied", "", false},
        {"a line replaced by a longer one", longer.c_str(), false},
        {"a line replaced by a shorter one", shorter.c_str(), false},
        {"a line replaced by one as long", asLong.c_str(), true},
    };
    const std::string path = ::testing::TempDir() + "/changing_file_test.dat";
    std::unique_ptr<Data> first;
    std::unique_ptr<Data> second;
    ExpectEachChangeReported(path, before, changes, [&](const std::function<void()>& midway) {
        FileTools tools;
        Data* rawFirst = nullptr;
        Data* rawSecond = nullptr;
        const int code = ReadDataSet(tools, path.c_str(), &rawFirst, &rawSecond, nullptr, midway);
        first.reset(rawFirst);
        second.reset(rawSecond);
        EXPECT_EQ(code, kFilerOk);
        return first.get();
    });
}

}  // namespace
}  // namespace ruvo::changing_file_test
