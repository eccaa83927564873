#include "platform/posix/SoundSink.h"

#include "platform/posix/AlsaSink.h"
#include "platform/posix/OutputSettings.h"
#include "platform/posix/VirtualSink.h"

namespace vexacast::platform::posix {

std::unique_ptr<SoundSink> SoundSink::Open(const PcmFormat& format)
{
    if (UseVirtualOutput()) {
        return std::make_unique<VirtualSink>(format, VirtualSpeed());
    }
    return AlsaSink::Open(format);
}

}  // namespace vexacast::platform::posix
