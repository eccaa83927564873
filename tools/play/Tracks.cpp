#include "tools/play/Tracks.h"

#include <strings.h>

#include <fstream>
#include <sstream>

#include "common/HexDigit.h"
#include "tools/play/Failure.h"

namespace play {
namespace {

constexpr size_t kMaxPlaylistBytes = 1 << 20;

bool HasScheme(const std::string& entry)
{
    size_t colon = entry.find("://");
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    for (size_t i = 0; i < colon; ++i) {
        char c = entry[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The path of a file:// URI (file:///x/y or file://localhost/x/y), percent escapes decoded;
// empty for one that names another host.
std::string FileUriPath(const std::string& uri)
{
    std::string rest = uri.substr(7);
    if (strncasecmp(rest.c_str(), "localhost/", 10) == 0) {
        rest = rest.substr(9);
    }
    if (rest.empty() || rest[0] != '/') {
        return {};
    }
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        int high = rest[i] == '%' && i + 2 < rest.size() ? vexacast::HexDigit(rest[i + 1]) : -1;
        int low = high >= 0 ? vexacast::HexDigit(rest[i + 2]) : -1;
        if (low >= 0) {
            path += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

bool IsLocalM3u(const std::string& target)
{
    size_t dot = target.find_last_of('.');
    if (dot == std::string::npos || target.find('/', dot) != std::string::npos || !OpensAsLocalPath(target)) {
        return false;
    }
    std::string extension = target.substr(dot);
    return strcasecmp(extension.c_str(), ".m3u") == 0 || strcasecmp(extension.c_str(), ".m3u8") == 0;
}

// A file in the working folder named without a dot ("song"): the module refuses such a text as
// no address or path, so it is named as a path ("./song"). Anything else stands as given.
std::string AsPath(const std::string& target)
{
    if (target.empty() || target.find_first_of("./\\:") != std::string::npos ||
        LookAtLocalFile(target) == LocalFile::Missing) {
        return target;
    }
    return "./" + target;
}

}  // namespace

std::vector<std::string> ReadLocalM3u(const std::string& text, const std::string& dir, bool* hls)
{
    std::vector<std::string> entries;
    *hls = false;
    std::istringstream lines(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
    for (std::string line; std::getline(lines, line);) {
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) {
            continue;
        }
        size_t last = line.find_last_not_of(" \t\r");
        std::string entry = line.substr(first, last - first + 1);
        if (entry[0] == '#') {
            if (entry.compare(0, 7, "#EXT-X-") == 0) {
                *hls = true;
            }
            continue;
        }
        if (strncasecmp(entry.c_str(), "file://", 7) == 0) {
            entry = FileUriPath(entry);
            if (entry.empty()) {
                continue;  // a file on another host is no local file
            }
        } else if (!HasScheme(entry) && entry[0] != '/') {
            entry = dir + entry;
        }
        entries.push_back(entry);
    }
    if (*hls) {
        entries.clear();
    }
    return entries;
}

std::vector<std::string> ExpandTargets(const std::vector<std::string>& targets)
{
    std::vector<std::string> items;
    for (const std::string& target : targets) {
        std::vector<std::string> entries;
        if (IsLocalM3u(target)) {
            std::ifstream file(target, std::ios::binary);
            std::string text(kMaxPlaylistBytes, '\0');
            file.read(text.data(), static_cast<std::streamsize>(text.size()));
            text.resize(file ? text.size() : static_cast<size_t>(file.gcount()));
            size_t slash = target.find_last_of('/');
            std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
            bool hls = false;
            entries = ReadLocalM3u(text, dir, &hls);
            bool namesLocalFile = false;
            for (const std::string& entry : entries) {
                namesLocalFile = namesLocalFile || !HasScheme(entry);
            }
            if (!namesLocalFile) {
                entries.clear();
            }
        }
        if (entries.empty()) {
            items.push_back(AsPath(target));
        } else {
            items.insert(items.end(), entries.begin(), entries.end());
        }
    }
    return items;
}

}  // namespace play
