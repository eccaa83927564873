// The local part of a media source: one open file.
#pragma once

#include "platform/File.h"

namespace vexacast {

class LocalFile {
public:
    explicit LocalFile(const char* path) : file_(platform::OpenFileForReading(path)) {}
    ~LocalFile() { platform::CloseFile(file_); }
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    platform::FileHandle Handle() const { return file_; }

private:
    platform::FileHandle file_;
};

}  // namespace vexacast
