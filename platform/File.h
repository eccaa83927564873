// Files read by the media source and the WAV reader.
#pragma once

#include <cstdint>

namespace platform {

using FileHandle = intptr_t;
constexpr FileHandle kInvalidFile = -1;

enum class SeekOrigin { Begin, Current, End };

// Opens an existing file for reading, shared, with a sequential-scan hint; kInvalidFile on failure.
FileHandle OpenFileForReading(const char* path);
// One read of up to count bytes; false on failure. 0 bytes read at the end of the file.
bool ReadFile(FileHandle file, void* destination, uint32_t count, uint32_t* bytesRead);
// Moves the position; false on failure (the position is then unchanged). *newPosition may be null.
bool SeekFile(FileHandle file, int64_t offset, SeekOrigin origin, int64_t* newPosition);
// The size in bytes, or -1 on failure.
int64_t FileSize(FileHandle file);
void CloseFile(FileHandle file);

}  // namespace platform
