// Decoder adapter (placeholder until its decoder is built): every open is refused.
#pragma once

#include <cstdint>

#include "VexaCast.h"
#include "platform/Types.h"

class MpegDecoder {
public:
    MpegDecoder() = default;

    void Init() {}
    int32_t Open(const char*, platform::WindowHandle) { return 0; }
    int32_t Read(void*, uint32_t* count)
    {
        *count = 0;
        return 0;
    }
    void Seek(int32_t, int32_t) {}
    AudioFormat* Format() { return &format_; }
    int32_t Position() { return 0; }
    void Close() {}
    void Release() { delete this; }

protected:
    virtual ~MpegDecoder() = default;

private:
    AudioFormat format_ {0, 0, 0, 44100, 1, 1};
};
