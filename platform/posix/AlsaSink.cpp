#include "platform/posix/AlsaSink.h"

#include <string>

#include "platform/Settings.h"

namespace vexacast::platform::posix {

std::unique_ptr<AlsaSink> AlsaSink::Open(const PcmFormat& format)
{
    std::string device = GetSetting("VEXACAST_ALSA_DEVICE");
    if (device.empty()) {
        device = "default";
    }
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) {
        return nullptr;
    }
    snd_pcm_format_t sampleFormat = format.bitsPerSample == 16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8;
    // 100 ms of device latency: short enough for a precise cursor, long enough not to starve.
    if (snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels,
                           format.sampleRate, 1, 100000) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::unique_ptr<AlsaSink>(new AlsaSink(pcm, format.sampleRate));
}

AlsaSink::~AlsaSink()
{
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
}

bool AlsaSink::Write(const uint8_t* bytes, uint32_t frames)
{
    uint32_t frameBytes = static_cast<uint32_t>(snd_pcm_frames_to_bytes(pcm_, 1));
    uint32_t handed = 0;
    while (frames > 0) {
        snd_pcm_sframes_t written = snd_pcm_writei(pcm_, bytes, frames);
        if (written < 0) {
            if (snd_pcm_recover(pcm_, static_cast<int>(written), 1) < 0) {
                return false;
            }
            continue;
        }
        frames -= static_cast<uint32_t>(written);
        bytes += static_cast<uint32_t>(written) * frameBytes;
        handed += static_cast<uint32_t>(written);
    }
    // A device that keeps no queue (a null or file device) would take a whole stream at once:
    // such a device is paced by the clock instead.
    if (DelayFrames() == 0) {
        clock_.Hand(handed);
        clock_.WaitUntilHeard();
    } else {
        clock_.Reset();
    }
    return true;
}

uint32_t AlsaSink::DelayFrames()
{
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_, &delay) < 0 || delay < 0) {
        return 0;
    }
    return static_cast<uint32_t>(delay);
}

void AlsaSink::Drop()
{
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
    clock_.Reset();
}

}  // namespace vexacast::platform::posix
