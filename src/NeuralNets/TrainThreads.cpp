#include "NeuralNets/TrainThreads.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>

#include "DataObject/Data.h"
#include "KQmessage/Check.h"
#include "NeuralNets/TBasicConnections.h"
#include "NeuralNets/TErrorObj.h"
#include "NeuralNets/TIterateObj.h"
#include "NeuralNets/TrainWalks.h"

namespace ruvo {

namespace {

// Adds the peer's weight to the weight: one block's gradient sum into the total.
class AddGradientVisitor : public TIterateObj2 {
public:
    void Visit() override { *weight1 += *weight2; }
};

// Keeps the outputs of the pattern learned last, in place of a measure.
class OutputRecorder : public TErrorObj {
public:
    OutputRecorder(int outputs, double* firstSlot) : TErrorObj(outputs), slot(firstSlot) {}
    void Reset() override {}
    void Accumulate(const double* /*targets*/, const double* outputs) override {
        std::copy(outputs, outputs + numOutputs, slot);
    }
    double GetError() override { return 0.0; }
    void AddPenalty(int /*count*/, const double* /*weights*/, TKQstructure* /*penalty*/) override {}

    double* slot;  // where the next pattern's outputs go
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The block threads

TTrainModule::ThreadedEpoch::BlockThreads::BlockThreads(int count) {
    threads_.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        threads_.emplace_back([this, k] { Serve(k + 1); });
    }
}

TTrainModule::ThreadedEpoch::BlockThreads::~BlockThreads() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void TTrainModule::ThreadedEpoch::BlockThreads::Run(const std::function<void(int)>& job) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        pending_ = Count();
        ++generation_;
    }
    start_.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    job_ = nullptr;
}

void TTrainModule::ThreadedEpoch::BlockThreads::Serve(int block) {
    unsigned long seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) {
            return;
        }
        seen = generation_;
        const std::function<void(int)>* job = job_;
        lock.unlock();
        (*job)(block);
        lock.lock();
        if (--pending_ == 0) {
            done_.notify_one();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The epoch's rows and blocks

void TTrainModule::EpochRows::Read(Data* data) {
    const int n = data->MbrNdxRows;
    inputWidth = data->DeliveredInputs();
    outputWidth = data->DeliveredOutputs();
    outputs.assign(static_cast<std::size_t>(n) * outputWidth, 0.0);
    // A full data set without a selection whose next row is slot 0 delivers its slots in storage
    // order, as they are stored: the rows are read where they lie, which keeps a threaded epoch
    // from holding a second copy of every value. Reading n rows would leave the cursor where it
    // is, so nothing else changes.
    const bool inPlace = data->MbrNdxInputSel == 0 && data->MbrNdxDataRows == n &&
                         data->MbrNdxFirst == 0 && data->MbrNdxCurrent == n - 1;
    if (inPlace) {
        inputs.clear();
        inputs.shrink_to_fit();
        targets.clear();
        targets.shrink_to_fit();
        inputRows = data->InputRow(0);
        targetRows = outputWidth > 0 ? data->OutputRow(0) : nullptr;
        return;
    }
    inputs.resize(static_cast<std::size_t>(n) * inputWidth);
    targets.resize(static_cast<std::size_t>(n) * outputWidth);
    for (int r = 0; r < n; ++r) {
        data->GetNext(inputs.data() + static_cast<std::size_t>(r) * inputWidth,
                      targets.data() + static_cast<std::size_t>(r) * outputWidth);
    }
    inputRows = inputs.data();
    targetRows = targets.data();
}

void TTrainModule::ThreadedEpoch::RunBlocks(const std::function<void(int)>& work) {
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(threads->Count()) + 1);
    const std::function<void(int)> guarded = [&](int b) {
        try {
            work(b);
        } catch (...) {
            failures[b] = std::current_exception();
        }
    };
    threads->Run(guarded);
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// TTrainModule

std::unique_ptr<TTrainModule> TTrainModule::NewWorker(TBasicNetwork* /*copy*/) {
    RUVO_CHECK_TEXT(false, "a module of this kind trains on one thread");
    return nullptr;
}

void TTrainModule::PrepareWorker(TTrainModule* /*worker*/) {}

void TTrainModule::LearnBlock(
    const EpochRows& rows, int first, int end, int errorFunction, double* outputs) {
    // A worker takes its own flag summary; this module already holds the epoch's.
    std::optional<FlagSummaryScope> scope;
    if (priv_flagSummary.empty()) {
        scope.emplace(this);
    }
    walks::ClearGradients(errorNet, priv_flagSummary);
    const walks::KeptFixedArcs kept(errorNet, &priv_flagSummary,
                                    walks::FixedArcs::Kept::kGradients);
    const std::size_t in = static_cast<std::size_t>(rows.inputWidth);
    const std::size_t out = static_cast<std::size_t>(rows.outputWidth);
    OutputRecorder recorder(rows.outputWidth, nullptr);
    for (int r = first; r < end; ++r) {
        recorder.slot = outputs + r * out;
        LearnPattern(rows.inputRows + r * in, rows.targetRows + r * out, errorFunction, &recorder);
    }
}

void TTrainModule::ThreadedGradient(Data* data,
                                    int threads,
                                    int errorFunction,
                                    TErrorObj* measure) {
    if (!priv_threaded) {
        priv_threaded = std::make_unique<ThreadedEpoch>();
    }
    ThreadedEpoch& epoch = *priv_threaded;
    EpochRows& rows = epoch.rows;
    rows.Read(data);
    const int n = data->MbrNdxRows;

    // Block b holds rows [start[b], start[b + 1]); the first n mod blocks blocks are one row
    // longer.
    const int blocks = std::min(threads, n);
    std::vector<int> start(static_cast<std::size_t>(blocks) + 1, 0);
    for (int b = 0; b < blocks; ++b) {
        start[b + 1] = start[b] + n / blocks + (b < n % blocks ? 1 : 0);
    }

    // Block 0 is learned here, every other block by a worker (a module on a copy of the network)
    // on a thread of its own. Each worker is made on its thread, so that what it writes for every
    // row lies in memory of that thread's own; each epoch it gets the current weights (centres
    // and frozen weights too) and this epoch's settings there.
    if (!epoch.threads || epoch.threads->Count() != blocks - 1) {
        epoch.threads.reset();
        epoch.threads = std::make_unique<ThreadedEpoch::BlockThreads>(blocks - 1);
    }
    if (epoch.workers.size() < static_cast<std::size_t>(blocks - 1)) {
        epoch.workers.resize(static_cast<std::size_t>(blocks - 1));
    }
    // An exception of a block (an output out of range) travels to this thread. The copies are
    // made while this thread waits, since making one reads the whole network.
    epoch.RunBlocks([&](int b) {
        if (b == 0 || epoch.workers[b - 1].module) {
            return;
        }
        ThreadedEpoch::Worker& worker = epoch.workers[b - 1];
        worker.network.reset(new TBasicNetwork(*network));
        worker.module = NewWorker(worker.network.get());
    });
    std::vector<double> weights(static_cast<std::size_t>(network->GetNumWeights(FMaskExists)));
    network->GetWeights(weights.data(), FMaskExists);
    epoch.RunBlocks([&](int b) {
        TTrainModule* module = this;
        if (b > 0) {
            ThreadedEpoch::Worker& worker = epoch.workers[b - 1];
            worker.network->SetWeights(weights.data(), FMaskExists);
            PrepareWorker(worker.module.get());
            module = worker.module.get();
        }
        module->LearnBlock(rows, start[b], start[b + 1], errorFunction, rows.outputs.data());
    });

    // The block sums, added in block order, and the errors, in row order.
    AddGradientVisitor add;
    const int layers = errorNet->numLayers;
    for (int b = 1; b < blocks; ++b) {
        TBasicNetwork* blockGradients = epoch.workers[b - 1].module->errorNet;
        for (int from = 0; from < layers; ++from) {
            for (int to = 0; to < layers; ++to) {
                TBasicConnections* conn = errorNet->priv_conns_index[to][from];
                if (conn->IsConnected()) {
                    conn->IterateArcs2(add, blockGradients, 0);
                }
            }
        }
    }
    const std::size_t width = static_cast<std::size_t>(rows.outputWidth);
    for (int r = 0; r < n; ++r) {
        measure->Accumulate(rows.targetRows + static_cast<std::size_t>(r) * width,
                            rows.outputs.data() + static_cast<std::size_t>(r) * width);
    }
}

}  // namespace ruvo
