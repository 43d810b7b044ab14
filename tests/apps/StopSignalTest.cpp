// Stopping TrainRuvo by hand: real signals sent to a running training, and the removal of the
// atomic write's temporary file by a second signal.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Engine/AtomicFile.h"
#include "Engine/Loading.h"
#include "apps/RunProgram.h"
#include "apps/Signals.h"

namespace ruvo::stop_signal_test {
namespace {

using testing_support::Lines;
using testing_support::MakeTempFolder;
using testing_support::ManyWeightsWarning;
using testing_support::ProgramResult;
using testing_support::ReadWholeFile;
using testing_support::RunProgram;
using testing_support::WriteWholeFile;

std::vector<std::string> FolderContents(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A running TrainRuvo with standard output and error in files, started with SIGINT and SIGTERM at
// their default actions whatever the test's own are.
class RunningTrainer {
public:
    explicit RunningTrainer(const std::string& dir) : dir_(dir) {
        // Another run's output must not pass for this one's.
        std::remove((dir + "/out.txt").c_str());
        std::remove((dir + "/err.txt").c_str());
        pid_ = fork();
        if (pid_ == 0) {
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (chdir(dir.c_str()) != 0 || !std::freopen("out.txt", "w", stdout) ||
                !std::freopen("err.txt", "w", stderr)) {
                _exit(127);
            }
            execl(TRAINRUVO_PATH, "TrainRuvo", "params.txt", static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    // Waits (up to a minute) until standard output holds a whole epoch line.
    bool WaitForFirstEpoch() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            if (ReadWholeFile(dir_ + "/out.txt").find('\n') != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    void Send(int signal) { kill(pid_, signal); }

    // Waits (up to a minute) until the program holds back both SIGINT and SIGTERM, as it does
    // while it writes its destination.
    bool WaitForTheWrite() {
        const long both = (1L << (SIGINT - 1)) | (1L << (SIGTERM - 1));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            std::istringstream status(ReadWholeFile("/proc/" + std::to_string(pid_) + "/status"));
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("SigBlk:", 0) == 0 &&
                    (std::strtol(line.c_str() + 7, nullptr, 16) & both) == both) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Waits up to limit for the end; true with the raw wait status in *status when it came.
    bool WaitAtMost(std::chrono::seconds limit, int* status) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, status, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The raw wait status.
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    ~RunningTrainer() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
};

class StopSignalTest : public testing::Test {
protected:
    // The network has more trainable weights than the rows, which TrainRuvo points out first.
    const std::string kFixtureWarning = ManyWeightsWarning("start.wgt", 3500, "train.dat", 2000);

    // A network of 4 inputs with 7 membership functions each, 100 rules and 7 output functions,
    // and 2000 rows, so an epoch takes a while; many epochs, so only a signal ends the run early.
    void SetUp() override {
        dir_ = MakeTempFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(RunProgram(CREATERUVO_PATH,
                             {"--inputs", "4", "--input-mfs", "7", "--rules", "100", "--output-mfs",
                              "7", "--output", "start.wgt"},
                             dir_)
                      .status,
                  0);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::ostringstream data;
        data << "[DataSet]\n[Rows = 2000]\n[Inputs = 4]\n[ExpectedOutputs = 1]\n[Data]\n";
        for (int row = 0; row < 2000; ++row) {
            double sum = 0.0;
            for (int i = 0; i < 4; ++i) {
                const double x = unit(random);
                sum += x;
                data << x << ' ';
            }
            data << sum / 4 << '\n';
        }
        data << "[~Data]\n[~DataSet]\n";
        WriteWholeFile(dir_ + "/train.dat", data.str());
        WriteWholeFile(dir_ + "/out.wgt", "the old network\n");
    }

    void WriteParams(const std::string& extra) {
        WriteWholeFile(dir_ + "/params.txt",
                       "WeightFile = start.wgt\nTrainingFile = train.dat\nEpochs = 100000\n"
                       "DestinationFile = out.wgt\n" +
                           extra);
    }

    std::string dir_;
};

// The first signal ends training after the current epoch; the network as it stands is written,
// and the program ends by the same signal.
TEST_F(StopSignalTest, FirstSignalSavesTheNetworkAndEndsByTheSignal) {
    for (const int sig : {SIGINT, SIGTERM}) {
        const std::string name = sig == SIGINT ? "SIGINT" : "SIGTERM";
        SCOPED_TRACE(name);
        WriteParams("");
        RunningTrainer trainer(dir_);
        ASSERT_TRUE(trainer.WaitForFirstEpoch());
        trainer.Send(sig);
        const int status = trainer.Wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), sig);

        const std::vector<std::string> lines = Lines(ReadWholeFile(dir_ + "/out.txt"));
        ASSERT_FALSE(lines.empty());
        const std::string last = lines.back().substr(0, lines.back().find(' '));
        EXPECT_EQ(ReadWholeFile(dir_ + "/err.txt"), kFixtureWarning +
                                                        "TrainRuvo: stopped after epoch " + last +
                                                        ": interrupted by " + name + "\n");
        // The destination holds a whole network, the one the last epoch line belongs to.
        EXPECT_NO_THROW(LoadRuvoNetwork(dir_ + "/out.wgt"));
        WriteWholeFile(dir_ + "/params.txt",
                       "WeightFile = start.wgt\nTrainingFile = train.dat\nEpochs = " + last +
                           "\nDestinationFile = again.wgt\n");
        ASSERT_EQ(RunProgram(TRAINRUVO_PATH, {"params.txt"}, dir_).status, 0);
        EXPECT_TRUE(ReadWholeFile(dir_ + "/out.wgt") == ReadWholeFile(dir_ + "/again.wgt"));
        EXPECT_EQ(FolderContents(dir_),
                  (std::vector<std::string>{"again.wgt", "err.txt", "out.txt", "out.wgt",
                                            "params.txt", "start.wgt", "train.dat"}));
        std::remove((dir_ + "/again.wgt").c_str());
        WriteWholeFile(dir_ + "/out.wgt", "the old network\n");
    }
}

// With KeepBest the kept network is written, and stderr says which.
TEST_F(StopSignalTest, FirstSignalWritesTheKeptNetwork) {
    WriteParams("ValidationFile = train.dat\nKeepBest = true\n");
    RunningTrainer trainer(dir_);
    ASSERT_TRUE(trainer.WaitForFirstEpoch());
    trainer.Send(SIGINT);
    const int status = trainer.Wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    const std::string err = ReadWholeFile(dir_ + "/err.txt");
    EXPECT_NE(err.find(": interrupted by SIGINT\nTrainRuvo: kept the network of epoch "),
              std::string::npos)
        << err;
    EXPECT_NO_THROW(LoadRuvoNetwork(dir_ + "/out.wgt"));
}

// A second signal ends the program at once: the old destination stays, nothing is left behind.
TEST_F(StopSignalTest, SecondSignalEndsAtOnceAndKeepsTheOldDestination) {
    WriteParams("CurveFile = curve.csv\n");
    RunningTrainer trainer(dir_);
    ASSERT_TRUE(trainer.WaitForFirstEpoch());
    // Two different signals, so that neither merges into the other while pending.
    trainer.Send(SIGINT);
    trainer.Send(SIGTERM);
    const int status = trainer.Wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(ReadWholeFile(dir_ + "/out.wgt"), "the old network\n");
    EXPECT_EQ(FolderContents(dir_),
              (std::vector<std::string>{"curve.csv", "err.txt", "out.txt", "out.wgt", "params.txt",
                                        "start.wgt", "train.dat"}));
}

// A signal while the files load ends the run at once: nothing to save, nothing written. The
// data set is a named pipe that no one writes, so loading waits for ever.
TEST_F(StopSignalTest, SignalWhileLoadingEndsAtOnce) {
    ASSERT_EQ(mkfifo((dir_ + "/slow.dat").c_str(), 0600), 0);
    WriteWholeFile(dir_ + "/params.txt",
                   "WeightFile = start.wgt\nTrainingFile = slow.dat\nEpochs = 3\n"
                   "DestinationFile = out.wgt\n");
    RunningTrainer trainer(dir_);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    trainer.Send(SIGTERM);
    int status = 0;
    ASSERT_TRUE(trainer.WaitAtMost(std::chrono::seconds(20), &status));
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(ReadWholeFile(dir_ + "/out.wgt"), "the old network\n");
    EXPECT_EQ(ReadWholeFile(dir_ + "/err.txt"), "");
}

// A signal while the destination is written lets the write finish. The destination is a named
// pipe, which is written in place: the write waits until the test reads it.
TEST_F(StopSignalTest, SignalDuringTheWriteLetsItFinish) {
    ASSERT_EQ(mkfifo((dir_ + "/pipe.wgt").c_str(), 0600), 0);
    WriteWholeFile(dir_ + "/params.txt",
                   "WeightFile = start.wgt\nTrainingFile = train.dat\nEpochs = 2\n"
                   "DestinationFile = pipe.wgt\n");
    RunningTrainer trainer(dir_);
    ASSERT_TRUE(trainer.WaitForTheWrite());
    trainer.Send(SIGINT);
    const std::string written = ReadWholeFile(dir_ + "/pipe.wgt");
    int status = 0;
    ASSERT_TRUE(trainer.WaitAtMost(std::chrono::seconds(20), &status));
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(written.rfind("[FormatVersion = 1.0]\n", 0), 0u);
    EXPECT_NE(written.find("[~NeuralNetwork]\n"), std::string::npos);
    EXPECT_EQ(Lines(ReadWholeFile(dir_ + "/out.txt")).size(), 2u);
    EXPECT_EQ(ReadWholeFile(dir_ + "/err.txt"),
              kFixtureWarning +
                  "TrainRuvo: interrupted by SIGINT at the end of the run; the trained network was "
                  "written\n");
}

// The mechanism behind the second signal during the final write, step by step in a child
// process: the temporary file is known to the handler, which removes it before the program ends.
TEST_F(StopSignalTest, SecondSignalDuringTheWriteRemovesTheTemporaryFile) {
    const std::string target = dir_ + "/out.wgt";
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGINT, SIG_DFL);
        StopSignals signals;
        raise(SIGINT);  // the first: only recorded
        if (StopSignals::Received() != SIGINT) {
            _exit(2);
        }
        StopSignals::BeginWrite();
        std::string error;
        WriteFileAtomically(target, "the new network\n", &error, [](const char* name) {
            StopSignals::OnTemporaryFile(name);
            if (name != nullptr) {
                raise(SIGINT);  // the second, while the temporary file exists
            }
        });
        _exit(3);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(ReadWholeFile(target), "the old network\n");
    EXPECT_EQ(FolderContents(dir_),
              (std::vector<std::string>{"out.wgt", "start.wgt", "train.dat"}));
}

}  // namespace
}  // namespace ruvo::stop_signal_test
