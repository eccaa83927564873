#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vexacast::platform {

FileHandle OpenFileForReading(const char* path)
{
    if (path == nullptr) {
        return kInvalidFile;
    }
    // Non-blocking, so that a FIFO without a writer opens at once and the check below can refuse
    // it; reads of the regular file then block as usual.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return kInvalidFile;
    }
    struct stat info {};
    int flags = 0;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (flags = ::fcntl(fd, F_GETFL)) < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return kInvalidFile;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

std::FILE* OpenStreamForReading(const char* path)
{
    FileHandle file = OpenFileForReading(path);
    if (file == kInvalidFile) {
        return nullptr;
    }
    std::FILE* stream = ::fdopen(static_cast<int>(file), "rb");
    if (stream == nullptr) {
        CloseFile(file);
    }
    return stream;
}

bool ReadFile(FileHandle file, void* destination, uint32_t count, uint32_t* bytesRead)
{
    *bytesRead = 0;
    if (file == kInvalidFile) {
        return false;
    }
    ssize_t got;
    do {
        got = ::read(static_cast<int>(file), destination, count);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return false;
    }
    *bytesRead = static_cast<uint32_t>(got);
    return true;
}

bool SeekFile(FileHandle file, int64_t offset, SeekOrigin origin, int64_t* newPosition)
{
    if (file == kInvalidFile) {
        return false;
    }
    int whence = origin == SeekOrigin::Begin ? SEEK_SET : (origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END);
    off_t result = ::lseek(static_cast<int>(file), static_cast<off_t>(offset), whence);
    if (result < 0) {
        return false;
    }
    if (newPosition != nullptr) {
        *newPosition = result;
    }
    return true;
}

int64_t FileSize(FileHandle file)
{
    struct stat info {};
    if (file == kInvalidFile || ::fstat(static_cast<int>(file), &info) != 0) {
        return -1;
    }
    return info.st_size;
}

void CloseFile(FileHandle file)
{
    if (file != kInvalidFile) {
        ::close(static_cast<int>(file));
    }
}

}  // namespace vexacast::platform
