#include "engine/HeardPosition.h"

#include <algorithm>

namespace vexacast {

void HeardPosition::Restart(int32_t seconds, int64_t byteRate, uint64_t soundWritten)
{
    decodedBytes_ = int64_t{seconds} * byteRate;
    countedBytes_ = soundWritten;
    closed_ = false;
    // Nothing before the new place is heard after it: what the output still holds then is silence
    // it laid ahead while the medium moved (a stream that seeks answers later than a file).
    heardFloor_ = seconds;
}

void HeardPosition::Count(uint64_t soundWritten, int32_t decoderSeconds, int64_t byteRate)
{
    decodedBytes_ += static_cast<int64_t>(soundWritten - countedBytes_);
    countedBytes_ = soundWritten;
    if (decoderSeconds < 0) {
        closed_ = true;
        return;
    }
    int64_t second = int64_t{decoderSeconds} * byteRate;
    // The decoder's whole seconds bound the count: it reached `second` and not the next one. It
    // counts a frame once decoded, ahead of the bytes written, so the count is held just short of
    // the next second rather than set back to this one (which was heard as a second lost).
    if (decodedBytes_ < second) {
        decodedBytes_ = second;
    } else if (decodedBytes_ >= second + byteRate) {
        decodedBytes_ = second + byteRate - 1;
    }
}

int32_t HeardPosition::Heard(uint32_t queuedBytes, int64_t byteRate, bool atLastSample)
{
    // Once all is counted, no look (however late the end is noticed) passes the last sample.
    int64_t heard = decodedBytes_ - int64_t{queuedBytes} - (atLastSample || closed_ ? 1 : 0);
    auto position = byteRate > 0 && heard > 0 ? static_cast<int32_t>(heard / byteRate) : 0;
    heardFloor_ = std::max(heardFloor_, position);
    return heardFloor_;
}

}  // namespace vexacast
