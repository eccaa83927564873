#include "platform/File.h"

#include <fcntl.h>
#include <io.h>

#include "platform/win32/Win32.h"

namespace vexacast::platform {
namespace {

HANDLE Handle(FileHandle file)
{
    return reinterpret_cast<HANDLE>(file);
}

}  // namespace

FileHandle OpenFileForReading(const char* path)
{
    if (path == nullptr) {
        return kInvalidFile;
    }
    // A directory cannot be opened this way (no backup semantics), so it fails here like a
    // missing file.
    HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return kInvalidFile;
    }
    // A pipe or a character device (a console, a serial port) may block a read for good or never
    // end: only a disk file is a medium.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        return kInvalidFile;
    }
    return reinterpret_cast<FileHandle>(file);
}

std::FILE* OpenStreamForReading(const char* path)
{
    FileHandle file = OpenFileForReading(path);
    if (file == kInvalidFile) {
        return nullptr;
    }
    int descriptor = ::_open_osfhandle(file, _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseFile(file);
        return nullptr;
    }
    std::FILE* stream = ::_fdopen(descriptor, "rb");
    if (stream == nullptr) {
        ::_close(descriptor);  // closes the file's handle too
    }
    return stream;
}

bool ReadFile(FileHandle file, void* destination, uint32_t count, uint32_t* bytesRead)
{
    *bytesRead = 0;
    if (file == kInvalidFile) {
        return false;
    }
    DWORD got = 0;
    if (!::ReadFile(Handle(file), destination, count, &got, nullptr)) {
        return false;
    }
    *bytesRead = got;
    return true;
}

bool SeekFile(FileHandle file, int64_t offset, SeekOrigin origin, int64_t* newPosition)
{
    if (file == kInvalidFile) {
        return false;
    }
    DWORD method = origin == SeekOrigin::Begin ? FILE_BEGIN : (origin == SeekOrigin::Current ? FILE_CURRENT : FILE_END);
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER result;
    if (!::SetFilePointerEx(Handle(file), distance, &result, method)) {
        return false;
    }
    if (newPosition != nullptr) {
        *newPosition = result.QuadPart;
    }
    return true;
}

int64_t FileSize(FileHandle file)
{
    LARGE_INTEGER size;
    if (file == kInvalidFile || !::GetFileSizeEx(Handle(file), &size)) {
        return -1;
    }
    return size.QuadPart;
}

void CloseFile(FileHandle file)
{
    if (file != kInvalidFile) {
        ::CloseHandle(Handle(file));
    }
}

}  // namespace vexacast::platform
