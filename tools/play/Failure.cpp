#include "tools/play/Failure.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace play {

namespace {

// The text from the last dot to the end; a backslash clears the mark (the module's rule).
std::string ExtensionOf(const std::string& target)
{
    size_t mark = std::string::npos;
    for (size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '.') {
            mark = i;
        } else if (target[i] == '\\') {
            mark = std::string::npos;
        }
    }
    return mark == std::string::npos ? std::string() : target.substr(mark);
}

}  // namespace

bool OpensAsLocalPath(const std::string& target)
{
    // Names the module classifies as a playlist or a media file are opened by its media source,
    // which fetches only names longer than five characters that begin with "http:"; anything
    // else is a station address, completed to an http:// playlist URL.
    std::string extension = ExtensionOf(target);
    bool medium = false;
    for (const char* known : {".pls", ".mp1", ".mp2", ".mp3", ".ogg", ".wav"}) {
        medium = medium || strcasecmp(extension.c_str(), known) == 0;
    }
    if (!medium) {
        return false;
    }
    return target.size() <= 5 || strncasecmp(target.c_str(), "http:", 5) != 0;
}

std::string HostOf(const std::string& target)
{
    std::string rest = strncasecmp(target.c_str(), "http://", 7) == 0 ? target.substr(7) : target;
    rest = rest.substr(0, rest.find_first_of("/?#"));
    size_t at = rest.rfind('@');  // never print a user name or password
    if (at != std::string::npos) {
        rest = rest.substr(at + 1);
    }
    return rest.empty() ? target : rest;
}

LocalFile LookAtLocalFile(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return errno == EACCES ? LocalFile::Unreadable : LocalFile::Missing;
    }
    if (S_ISDIR(info.st_mode)) {
        return LocalFile::Directory;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) {
            return LocalFile::Unreadable;
        }
        return errno == ENOENT ? LocalFile::Missing : LocalFile::Present;
    }
    close(fd);
    return LocalFile::Present;
}

std::string FailureText(const std::string& target, int httpStatus, LocalFile local)
{
    if (httpStatus > 0) {
        return "HTTP " + std::to_string(httpStatus) + " from " + HostOf(target);
    }
    if (httpStatus == 0) {
        return "HTTP error from " + HostOf(target);
    }
    if (!OpensAsLocalPath(target)) {
        return "the station sent no MPEG audio";
    }
    switch (local) {
    case LocalFile::Missing:
        return "cannot open " + target + ": no such file";
    case LocalFile::Unreadable:
        return "cannot open " + target + ": permission denied";
    case LocalFile::Directory:
        return "cannot open " + target + ": is a directory";
    case LocalFile::Present:
        break;
    }
    return "cannot open " + target + ": not a playable medium";
}

std::string DescribeFailedOpen(const std::string& target, int httpStatus)
{
    LocalFile local = OpensAsLocalPath(target) ? LookAtLocalFile(target) : LocalFile::Present;
    return FailureText(target, httpStatus, local);
}

}  // namespace play
