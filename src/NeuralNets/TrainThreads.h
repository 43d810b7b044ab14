#ifndef RUVO_NEURALNETS_TRAINTHREADS_H
#define RUVO_NEURALNETS_TRAINTHREADS_H

// The state of the training module's whole-epoch gradient on several threads
// (TTrainModule::ThreadedGradient in TrainThreads.cpp). Internal to the network library.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "NeuralNets/TBasicNetwork.h"
#include "NeuralNets/TTrainModule.h"

namespace ruvo {

class Data;

// The rows of the data set, read once per epoch for a threaded gradient, and each row's outputs
// as recalled.
struct TTrainModule::EpochRows {
    int inputWidth = 0;          // values per row of inputs
    int outputWidth = 0;         // values per row of targets and outputs
    std::vector<double> inputs;  // the rows' values when they had to be copied
    std::vector<double> targets;
    std::vector<double> outputs;
    // The rows' inputs and targets, row after row: the copies above, or the data set's own
    // storage when it holds the rows in the order they are delivered.
    const double* inputRows = nullptr;
    const double* targetRows = nullptr;

    // Reads every row slot of data, in ring order from the current row.
    void Read(Data* data);
};

// What a module keeps from one threaded epoch to the next: the workers, the rows and the threads,
// made at the first threaded epoch.
struct TTrainModule::ThreadedEpoch {
    // One thread's share of a threaded epoch: a copy of the network and the module training it
    // (declared after the network, so it goes first).
    struct Worker {
        std::unique_ptr<TBasicNetwork> network;
        std::unique_ptr<TTrainModule> module;
    };

    // The fixed threads of a threaded epoch: thread k runs block k + 1 of every epoch, so each
    // block stays on one thread (and its caches) for the whole run and no thread is started per
    // epoch. Run hands the epoch's job to all of them and waits until each has run its block.
    class BlockThreads {
    public:
        explicit BlockThreads(int count);
        BlockThreads(const BlockThreads&) = delete;
        BlockThreads& operator=(const BlockThreads&) = delete;
        ~BlockThreads();

        int Count() const { return static_cast<int>(threads_.size()); }

        // Runs job(b) for b = 1 ... Count() on the threads and job(0) on the calling thread, and
        // returns when all have returned. job must not throw.
        void Run(const std::function<void(int)>& job);

    private:
        void Serve(int block);

        std::mutex mutex_;
        std::condition_variable start_;
        std::condition_variable done_;
        const std::function<void(int)>* job_ = nullptr;  // the current epoch's job
        unsigned long generation_ = 0;                   // epochs handed out so far
        int pending_ = 0;                                // threads still running this epoch's job
        bool stopping_ = false;
        std::vector<std::thread> threads_;
    };

    // Runs work(b) for every block b, block 0 on the calling thread and the others on the
    // threads, and then rethrows the exception of the lowest block that raised one: the one of
    // the earliest row, which a single thread would have met first.
    void RunBlocks(const std::function<void(int)>& work);

    std::vector<Worker> workers;
    EpochRows rows;
    // The threads of blocks 1 ... N - 1, started at the first threaded epoch and kept for the
    // module's life, each running its block of every epoch (declared after the workers, so the
    // threads end first).
    std::unique_ptr<BlockThreads> threads;
};

}  // namespace ruvo

#endif
