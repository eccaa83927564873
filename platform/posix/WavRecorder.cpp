#include "platform/posix/WavRecorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vexacast::platform::posix {
namespace {

constexpr uint32_t kHeaderBytes = 44;
// The RIFF size field counts the data and 36 header bytes in 32 bits.
constexpr uint32_t kMaxDataBytes = UINT32_MAX - (kHeaderBytes - 8);

void Put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

bool SameFormat(const PcmFormat& a, const PcmFormat& b)
{
    return a.channels == b.channels && a.sampleRate == b.sampleRate && a.bitsPerSample == b.bitsPerSample;
}

}  // namespace

WavRecorder::WavRecorder(std::string path) : path_(std::move(path)) {}

WavRecorder::~WavRecorder()
{
    Close();
}

int WavRecorder::Close()
{
    if (fd_ < 0) {
        return 0;
    }
    int fd = fd_;
    fd_ = -1;
    error_ = error_ != 0 ? error_ : EBADF;
    return ::close(fd) == 0 ? 0 : errno;
}

int WavRecorder::Open()
{
    opened_ = true;
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        return errno;
    }
    struct stat info {};
    regularFile_ = ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
    return 0;
}

int WavRecorder::Append(const PcmFormat& format, const uint8_t* bytes, uint32_t count)
{
    if (error_ == 0 && !opened_) {
        error_ = Open();
    }
    if (error_ == 0 && (!started_ || !SameFormat(format_, format))) {
        error_ = StartAfresh(format);
    }
    if (error_ == 0 && count > kMaxDataBytes - dataBytes_) {
        error_ = EFBIG;
    }
    if (error_ == 0 && (error_ = WriteAt(kHeaderBytes + uint64_t{dataBytes_}, bytes, count)) == 0) {
        dataBytes_ += count;
        error_ = WriteHeader();
    }
    return error_;
}

int WavRecorder::TakeBack(uint32_t count)
{
    if (error_ != 0 || !started_) {
        return error_;
    }
    dataBytes_ -= count < dataBytes_ ? count : dataBytes_;
    if (regularFile_ && ::ftruncate(fd_, static_cast<off_t>(kHeaderBytes + uint64_t{dataBytes_})) != 0) {
        error_ = errno;
        return error_;
    }
    error_ = WriteHeader();
    return error_;
}

int WavRecorder::StartAfresh(const PcmFormat& format)
{
    if (started_ && regularFile_ && ::ftruncate(fd_, 0) != 0) {
        return errno;
    }
    format_ = format;
    dataBytes_ = 0;
    started_ = true;
    return WriteHeader();
}

int WavRecorder::WriteAt(uint64_t offset, const uint8_t* bytes, uint32_t count)
{
    while (count > 0) {
        ssize_t written = ::pwrite(fd_, bytes, count, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written < 0 ? errno : EIO;
        }
        bytes += written;
        count -= static_cast<uint32_t>(written);
        offset += static_cast<uint64_t>(written);
    }
    return 0;
}

int WavRecorder::WriteHeader()
{
    uint8_t header[kHeaderBytes];
    std::memcpy(header, "RIFF", 4);
    Put32(header + 4, kHeaderBytes - 8 + dataBytes_);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    Put32(header + 16, 16);
    Put16(header + 20, 1);
    Put16(header + 22, format_.channels);
    Put32(header + 24, format_.sampleRate);
    Put32(header + 28, format_.bytesPerSecond);
    Put16(header + 32, format_.blockAlign);
    Put16(header + 34, format_.bitsPerSample);
    std::memcpy(header + 36, "data", 4);
    Put32(header + 40, dataBytes_);
    return WriteAt(0, header, sizeof header);
}

}  // namespace vexacast::platform::posix
