/*
 * Opens the files the engine works on and checks them before any reader runs. WhyUnreadable probes
 * a path with stat and a one-byte read, so that a missing, folder or unreadable file fails with
 * the system's reason rather than deep inside a reader. LoadRuvoNetwork reads a network and keeps
 * it only if it is a TRuvo with six layers. LoadDataSet picks the CSV reader or the bracketed
 * data-set reader and turns each reader's failures into Error. FitDataSet needs both a loaded Data
 * and a network: it checks the one against the other and only then narrows the inputs to the
 * chosen feature columns.
 */
#include "Engine/Loading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "Engine/Access.h"
#include "FileHandler/CsvFile.h"
#include "FileHandler/NetworkFile.h"
#include "FileHandler/ParseTools.h"
#include "ruvo/error.h"
#include "ruvo/text.h"

namespace ruvo {

// The strings feed the messages LoadDataSet and FitDataSet build from role.noun, role.label and
// role.kind.
const DataFileRole kTrainingSetRole = {"training file", "Training file", "training"};

// A folder opens like a file but fails on the first read, and so can a file under /proc, so a
// regular file is tried with a one-byte read at its start (through a descriptor of its own, which
// moves no one else's position). Devices, pipes and /dev/stdin are not opened here: that could
// block or consume input; they are read as streams as they are.
int WhyUnreadable(const std::string& fileName) {
    struct stat info;
    // A failed stat returns its own errno, for example ENOENT for a missing path, which the
    // callers turn into words through FileProblem.
    if (stat(fileName.c_str(), &info) != 0) {
        return errno;
    }
    if (S_ISDIR(info.st_mode)) {
        return EISDIR;
    }
    // Anything that is neither a folder nor a regular file, such as a device or a pipe, counts as
    // readable here; its reader finds out the rest.
    if (!S_ISREG(info.st_mode)) {
        return 0;
    }
    const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    char byte;
    // pread at offset 0 moves no shared file position. An empty file reads 0 bytes, which is not
    // an error, so it still counts as readable. errno is taken before close, which could overwrite
    // it.
    const int err = pread(fd, &byte, 1, 0) < 0 ? errno : 0;
    close(fd);
    return err;
}

std::unique_ptr<TRuvo> LoadRuvoNetwork(const std::string& fileName) {
    // The network file's failed open keeps its line on standard output, and says why on standard
    // error.
    if (const int err = WhyUnreadable(fileName)) {
        // The reason goes into the message, the file name into the Error's file, and the fixed
        // text "Error on File Open" into the output line.
        throw Error(Error::Kind::kFile, FileProblem(fileName, err), fileName)
            .WithOutputLine("Error on File Open");
    }
    // The loaded network is owned at once, so the format check below frees it when it throws.
    std::unique_ptr<TBasicNetwork> loaded = Guarded(fileName, [&] {
        FileTools tools;
        return std::unique_ptr<TBasicNetwork>(LoadNetwork(tools, fileName.c_str()));
    });
    auto* network = dynamic_cast<TRuvo*>(loaded.get());
    // A readable file may hold another kind of network, or a TRuvo whose layer count is not six;
    // both are refused as a format fault.
    if (network == nullptr || network->numLayers != 6) {
        throw Error(Error::Kind::kFormat,
                    "The network in " + fileName + " is not a six-layer fuzzy (RUVO) network",
                    fileName);
    }
    // Ownership moves from the TBasicNetwork pointer to a TRuvo pointer to the same object;
    // release comes first so that only one unique_ptr deletes it.
    loaded.release();
    return std::unique_ptr<TRuvo>(network);
}

int NetworkOutputs(const TRuvo& network) {
    return network.layers[network.outLayer]->numNeurons;
}

std::unique_ptr<Data> LoadDataSet(const std::string& fileName,
                                  const DataFileRole& role,
                                  int csvTargets,
                                  DataSetNotes* notes,
                                  std::vector<std::string>* columnNames) {
    const std::string opening = "Cannot open " + role.noun + " ";
    if (const int err = WhyUnreadable(fileName)) {
        throw Error(Error::Kind::kFile, opening + FileProblem(fileName, err));
    }
    // Cleared before reading, so a bracketed file, which has no header, leaves the names empty,
    // and a failing read leaves none from an earlier call.
    if (columnNames != nullptr) {
        columnNames->clear();
    }
    // Any file not recognised as the bracketed format is read as CSV.
    if (!IsBracketedDataSetFile(fileName)) {
        try {
            CsvDataSet set = ReadCsvFile(fileName, csvTargets, notes);
            if (columnNames != nullptr) {
                *columnNames = std::move(set.names);
            }
            return std::move(set.data);
        } catch (const CsvError& e) {
            std::string where = fileName;
            if (e.line > 0) {
                where += ":" + std::to_string(e.line);
                if (e.column > 0) {
                    where += ":" + std::to_string(e.column);
                }
            }
            throw Error(Error::Kind::kFormat, where + ": read as CSV: " + e.message, fileName,
                        e.line, e.column);
        } catch (const FileChangedError& e) {
            // Named as the bracketed reader's is (Report.h): no line, nothing about CSV.
            throw Error(Error::Kind::kFile, fileName + ": " + e.what());
        } catch (const std::system_error& e) {
            // Only when the file changed since the check above.
            throw Error(Error::Kind::kFile, opening + FileProblem(fileName, e.code().value()));
        }
    }
    return Guarded(fileName, [&] {
        FileTools tools;
        Data* rawData = nullptr;
        // errno is cleared so that after kFilerCannotOpen it holds only the open's reason; when
        // nothing set it, EIO is reported instead.
        errno = 0;
        const int code = ReadTrainingData(tools, fileName.c_str(), &rawData, notes);
        // Owned at once, so each throw below frees whatever the reader allocated.
        std::unique_ptr<Data> data(rawData);
        if (code == kFilerCannotOpen) {
            // Only when the file changed since the check above; the open left its reason in
            // errno.
            const int err = errno != 0 ? errno : EIO;
            throw Error(Error::Kind::kFile, opening + FileProblem(fileName, err), fileName);
        }
        // A file that opens and parses but yields no set is a data fault, not a format fault.
        if (!data) {
            throw Error(Error::Kind::kData,
                        role.label + " " + fileName + " holds no " + role.kind + " data set",
                        fileName);
        }
        return data;
    });
}

void FitDataSet(const std::string& fileName,
                const DataFileRole& role,
                const std::vector<std::int32_t>& features,
                bool targetsOptional,
                const TRuvo& network,
                Data* data) {
    // Without a file name the messages begin with the role's label alone, as in "<label> holds no
    // rows".
    const std::string file = fileName.empty() ? role.label : role.label + " " + fileName;
    const int networkInputs = network.layers[network.inLayer]->numNeurons;
    const int networkOutputs = network.layers[network.outLayer]->numNeurons;
    const int count = static_cast<int>(features.size());
    if (data->MbrNdxRows <= 0) {
        throw Error(Error::Kind::kData, file + " holds no rows");
    }
    // With features given, their count must equal the network's inputs and each entry must be an
    // input column of the data, 0 to MbrNdxInputs - 1, so the data may have more input columns
    // than the network. Without features the column counts must match exactly.
    if (count > 0) {
        if (count != networkInputs) {
            throw Error(Error::Kind::kData, "#Features is " + std::to_string(count) +
                                                " but the network has " +
                                                std::to_string(networkInputs) + " inputs");
        }
        for (std::int32_t column : features) {
            if (column < 0 || column >= data->MbrNdxInputs) {
                throw Error(Error::Kind::kData, "Feature column " + std::to_string(column) +
                                                    " is outside the " +
                                                    std::to_string(data->MbrNdxInputs) +
                                                    " input columns of " + fileName);
            }
        }
    } else if (data->MbrNdxInputs != networkInputs) {
        throw Error(Error::Kind::kData, file + " has " + std::to_string(data->MbrNdxInputs) +
                                            " input columns but the network has " +
                                            std::to_string(networkInputs) + " inputs");
    }
    // Target columns must match the network's outputs, except that a set with none passes when
    // targetsOptional is set.
    if (data->MbrNdxOutputs != networkOutputs && !(targetsOptional && data->MbrNdxOutputs == 0)) {
        throw Error(Error::Kind::kData, file + " has " + std::to_string(data->MbrNdxOutputs) +
                                            " output columns but the network has " +
                                            std::to_string(networkOutputs) + " outputs");
    }
    // The selection is applied only after every check has passed, so a failing check leaves data
    // as it was.
    if (count > 0) {
        data->SelectInputs(count, features.data());
    }
}

}  // namespace ruvo
