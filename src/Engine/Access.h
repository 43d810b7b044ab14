#ifndef RUVO_ENGINE_ACCESS_H
#define RUVO_ENGINE_ACCESS_H

// What the public classes hold, for the engine's own code and the programs that still work on the
// layers below: the fuzzy network and data set inside a Network and a DataSet, and the conversion
// of the lower layers' exceptions into Error.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DataObject/Data.h"
#include "FileHandler/Filer.h"
#include "Ruvo/TRuvo.h"
#include "ruvo/data.h"
#include "ruvo/error.h"
#include "ruvo/network.h"
#include "ruvo/scaling.h"

namespace ruvo {

struct Network::Impl {
    std::unique_ptr<TRuvo> network;  // never null
    std::string source;              // the file or text it was read from, for messages
    std::optional<Scaling> carried;  // the data's units and names, none for a plain network
};

struct DataSet::Impl {
    std::unique_ptr<Data> data;      // never null
    std::vector<std::string> names;  // a CSV header's, empty without one
    std::string file;                // the file read, empty for arrays
    DataFileRole role;               // how messages name the file
    DataSetNotes notes;              // what the reader noticed of the values as read
};

struct EngineAccess {
    static Network Wrap(std::unique_ptr<TRuvo> network, std::string source = "");
    // Puts network in the place of the one n holds, keeping where n was read from.
    static void Replace(Network& n, std::unique_ptr<TRuvo> network) {
        n.impl_->network = std::move(network);
    }
    static DataSet Wrap(std::unique_ptr<Data> data, std::vector<std::string> names = {});
    static TRuvo& Of(Network& network) { return *network.impl_->network; }
    static const TRuvo& Of(const Network& network) { return *network.impl_->network; }
    static Data& Of(DataSet& data) { return *data.impl_->data; }
    static const Data& Of(const DataSet& data) { return *data.impl_->data; }
    static std::vector<std::string>& Names(DataSet& data) { return data.impl_->names; }
    static DataSet::Impl& Parts(DataSet& data) { return *data.impl_; }
    static const DataSet::Impl& Parts(const DataSet& data) { return *data.impl_; }
};

// The Error of a lower layer's exception in flight: a reader's FileTools::Error (kFormat, the
// reader's message as the output line, file the file read), a TException (kNetwork), a
// TRuvoOutputLayer::RangeError (kOutputRange) or a std::system_error (kFile). Rethrows anything
// else. REQUIRES: called inside a catch block.
[[noreturn]] void RethrowAsError(const std::string& file);

// Runs body, turning the lower layers' exceptions into Error (RethrowAsError) for file.
template <class Body>
auto Guarded(const std::string& file, Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const Error&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        RethrowAsError(file);
    }
}

}  // namespace ruvo

#endif
