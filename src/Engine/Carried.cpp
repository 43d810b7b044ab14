/*
 * Writes and reads the scaling block carried at the head of a network file. CarriedText escapes
 * the scaling text and wraps it between the start and end lines, and ReadCarried undoes this:
 * exact first line, lines gathered up to the end line, then unescaped and parsed.
 * CarriedBlockOfFile reads only that block from disk, so its result can be handed to ReadCarried
 * in place of the whole file. CheckCarriedFits compares the scaling's column and class counts with
 * the network.
 */
#include "Engine/Carried.h"

#include <cerrno>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <utility>

#include "Engine/Loading.h"
#include "Engine/Scaling.h"
#include "ruvo/text.h"

namespace ruvo {

const char kCarriedStart[] = "/* carried scaling";

namespace {

// Compared after a trailing '\r' is dropped, so files with CRLF line ends match too.
const char kCarriedEnd[] = "*/";

// A carried block is a scaling file's text of a line per column: far below this.
constexpr std::size_t kMaxCarriedBytes = std::size_t{16} << 20;

// Each character is replaced on its own, so a name holding the literal "%2A" becomes "%252A" and
// unescapes back to "%2A", not to '*'.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c == '%' ? std::string("%25") : c == '*' ? std::string("%2A") : std::string(1, c);
    }
    return out;
}

// Reads left to right and consumes an escape whole: "%252A" gives '%' at i, skips to the '2', and
// keeps "2A" as plain text.
std::string Unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "%25") == 0) {
            out += '%';
            i += 2;
        } else if (text.compare(i, 3, "%2A") == 0) {
            out += '*';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string WithoutReturn(std::string line) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// The message and the Error both carry the file's line, prefixed as "name:line: ".
Error Fault(const std::string& name, long line, const std::string& message) {
    return Error(Error::Kind::kFormat, name + ":" + std::to_string(line) + ": " + message, name,
                 line);
}

}  // namespace

std::string CarriedText(const Scaling& scaling) {
    return std::string(kCarriedStart) + "\n" + Escaped(ScalingText(scaling)) + kCarriedEnd + "\n";
}

std::optional<Scaling> ReadCarried(const std::string& text, const std::string& name) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || WithoutReturn(line) != kCarriedStart) {
        return std::nullopt;
    }
    std::string scalingText;
    long lineNumber = 1;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (WithoutReturn(line) == kCarriedEnd) {
            return ParseScaling(Unescaped(scalingText), name, 2);
        }
        scalingText += line + "\n";
    }
    // Text that ends before an end line, such as a block cut off at kMaxCarriedBytes, is a fault
    // at the last line read.
    throw Fault(name, lineNumber, "the carried scaling does not end with a line '*/'");
}

std::string CarriedBlockOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        // A failed ifstream open need not set errno, so EIO stands in for a zero errno.
        throw Error(Error::Kind::kFile, FileProblem(path, errno ? errno : EIO), path);
    }
    std::string line;
    if (!std::getline(in, line) || WithoutReturn(line) != kCarriedStart) {
        return "";
    }
    std::string block = line + "\n";
    while (std::getline(in, line)) {
        block += line + "\n";
        // Stopping once the block passes the cap bounds what is read; the block then lacks its end
        // line and ReadCarried reports it.
        if (WithoutReturn(line) == kCarriedEnd || block.size() > kMaxCarriedBytes) {
            break;
        }
    }
    return block;
}

void CheckCarriedFits(const Scaling& scaling,
                      const TRuvo& network,
                      Error::Kind kind,
                      const std::string& name) {
    // The input count is the neuron count of the network's input layer.
    const int inputs = network.layers[network.inLayer]->numNeurons;
    const int outputs = NetworkOutputs(network);
    if (scaling.Inputs() != inputs || scaling.Targets() != outputs) {
        throw Error(kind, name + " has " + std::to_string(scaling.Inputs()) + " input and " +
                              std::to_string(scaling.Targets()) +
                              " target columns but the network has " + std::to_string(inputs) +
                              " inputs and " + std::to_string(outputs) + " outputs");
    }
    // No classes is accepted; otherwise there must be exactly one class per output.
    if (!scaling.classes.empty() && static_cast<int>(scaling.classes.size()) != outputs) {
        throw Error(kind, name + " names " + std::to_string(scaling.classes.size()) +
                              " classes but the network has " + std::to_string(outputs) +
                              " outputs");
    }
}

}  // namespace ruvo
