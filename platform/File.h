// Files read by the media source and the WAV reader.
#pragma once

#include <cstdint>
#include <cstdio>

namespace vexacast::platform {

using FileHandle = intptr_t;
constexpr FileHandle kInvalidFile = -1;

enum class SeekOrigin { Begin, Current, End };

// Opens an existing regular file for reading, shared, with a sequential-scan hint; kInvalidFile on
// failure. Anything else (a FIFO, a device, a directory) is refused without blocking: a FIFO that
// nobody writes would hold the open for good, and a device may never end.
FileHandle OpenFileForReading(const char* path);
// The same open as a C stream ("rb"), for readers that go through stdio; null on failure. Closing
// the stream closes the file.
std::FILE* OpenStreamForReading(const char* path);
// One read of up to count bytes; false on failure. 0 bytes read at the end of the file.
bool ReadFile(FileHandle file, void* destination, uint32_t count, uint32_t* bytesRead);
// Moves the position; false on failure (the position is then unchanged). *newPosition may be null.
bool SeekFile(FileHandle file, int64_t offset, SeekOrigin origin, int64_t* newPosition);
// The size in bytes, or -1 on failure.
int64_t FileSize(FileHandle file);
void CloseFile(FileHandle file);

}  // namespace vexacast::platform
