/*
 * Decides whether file names reach the same file, so a run can refuse an output that would
 * overwrite an input or another output. A name's last symbolic links are followed first. An
 * existing target is then identified by device and inode, and a missing one by its resolved folder
 * plus last component. CheckDistinctFiles compares each output with every input and every earlier
 * output.
 */
#include "Engine/FileIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "ruvo/error.h"
#include "ruvo/text.h"

namespace ruvo {

namespace {

// As many links in a row as the system itself follows before it gives up.
constexpr int kMaxLinks = 40;

// A name without a slash lies in the current folder, and one directly under the root keeps "/":
// "x" gives ".", "/x" gives "/", "d/x" gives "d".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a name reaches: an existing file's device and inode, or, for a name that does not exist
// yet, its resolved folder and its last component.
struct Identity {
    bool exists = false;
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string where;  // when it does not exist: resolved folder + "/" + name
};

// A name whose links cannot be followed, or whose target cannot be stat-ed, is treated as not
// existing. If realpath fails, the folder is compared unresolved.
Identity IdentityOf(const std::string& name) {
    Identity identity;
    int err = 0;
    const std::string target = FollowLinks(name, &err);
    struct stat info;
    if (err == 0 && stat(target.c_str(), &info) == 0) {
        identity.exists = true;
        identity.regular = S_ISREG(info.st_mode);
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
        return identity;
    }
    std::string folder = FolderOf(target);
    if (char* resolved = realpath(folder.c_str(), nullptr)) {
        folder = resolved;
        std::free(resolved);
    }
    identity.where = folder + "/" + BaseOf(target);
    return identity;
}

// An existing name never matches a missing one, and a device, pipe or socket never matches
// anything.
bool Same(const Identity& a, const Identity& b) {
    if (a.exists != b.exists) {
        return false;
    }
    if (a.exists) {
        return a.regular && b.regular && a.device == b.device && a.inode == b.inode;
    }
    return a.where == b.where;
}

}  // namespace

std::string FollowLinks(const std::string& path, int* err) {
    *err = 0;
    std::string current = path;
    // The loop makes up to kMaxLinks + 1 passes. A chain still unfinished after that sets ELOOP
    // and returns the original path.
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        // A link may report size 0, so 255 bytes are assumed. The extra byte makes a filled buffer
        // show that the link grew and the text was cut.
        std::vector<char> link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t length = readlink(current.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<std::size_t>(length) >= link.size()) {
            // Gone or changed since lstat: the name is what it is now.
            return current;
        }
        const std::string next(link.data(), static_cast<std::size_t>(length));
        // A relative link is resolved against the link's folder: "d/ln" pointing to "x" becomes
        // "d/x". A link named without a slash already lies in the current folder, so its text is
        // used as it stands.
        current = next[0] == '/' || current.find('/') == std::string::npos
                      ? next
                      : FolderOf(current) + "/" + next;
    }
    *err = ELOOP;
    return path;
}

bool SameFile(const std::string& a, const std::string& b) {
    return Same(IdentityOf(a), IdentityOf(b));
}

void CheckDistinctFiles(const std::vector<RunFile>& inputs,
                        const std::vector<RunFile>& outputs,
                        const std::string& allowedInput) {
    std::vector<Identity> inputIds;
    for (const RunFile& input : inputs) {
        // An unnamed file gets an empty Identity, but the name checks below keep it out of every
        // comparison.
        inputIds.push_back(input.name.empty() ? Identity() : IdentityOf(input.name));
    }
    std::vector<Identity> outputIds;
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        const RunFile& output = outputs[o];
        outputIds.push_back(output.name.empty() ? Identity() : IdentityOf(output.name));
        if (output.name.empty()) {
            continue;
        }
        const auto refuse = [&](const RunFile& other) {
            throw Error(Error::Kind::kInvalidArgument, output.name + " (" + output.role +
                                                           ") is the same file as " + other.name +
                                                           " (" + other.role + ")");
        };
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            // Only the first output may share the file of the input whose role equals
            // allowedInput.
            const bool allowed = o == 0 && !allowedInput.empty() && inputs[i].role == allowedInput;
            if (!inputs[i].name.empty() && !allowed && Same(outputIds[o], inputIds[i])) {
                refuse(inputs[i]);
            }
        }
        // Each output is checked only against earlier outputs, so every pair is compared once and
        // the message names the earlier one.
        for (std::size_t e = 0; e < o; ++e) {
            if (!outputs[e].name.empty() && Same(outputIds[o], outputIds[e])) {
                refuse(outputs[e]);
            }
        }
    }
}

}  // namespace ruvo
