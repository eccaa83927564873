#include "platform/posix/SoundRecording.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/posix/WavRecorder.h"

namespace vexacast::platform::posix {
namespace {

// The recording of the process: one path at a time.
struct Recording {
    std::mutex mutex;
    std::unique_ptr<WavRecorder> recorder;  // under mutex
};

// Read by the host's thread without the mutex.
std::atomic<int> firstError{0};

Recording& TheRecording()
{
    static auto* recording = new Recording;  // never destroyed: sound threads may outlive exit
    return *recording;
}

// The first failure of the process is the one kept.
void Report(int error)
{
    int none = 0;
    if (error != 0) {
        firstError.compare_exchange_strong(none, error);
    }
}

}  // namespace

void SoundRecording::Played(const uint8_t* bytes, uint32_t count)
{
    if (path_.empty() || count == 0) {
        return;
    }
    Recording& r = TheRecording();
    std::lock_guard<std::mutex> guard(r.mutex);
    if (r.recorder == nullptr || r.recorder->path() != path_) {
        if (r.recorder != nullptr) {
            Report(r.recorder->Close());
        }
        r.recorder = std::make_unique<WavRecorder>(path_);
    }
    Report(r.recorder->Append(format_, bytes, count));
}

void SoundRecording::TakeBack(uint32_t count)
{
    if (path_.empty() || count == 0) {
        return;
    }
    Recording& r = TheRecording();
    std::lock_guard<std::mutex> guard(r.mutex);
    if (r.recorder != nullptr && r.recorder->path() == path_) {
        Report(r.recorder->TakeBack(count));
    }
}

int SoundRecording::Error()
{
    return firstError.load();
}

}  // namespace vexacast::platform::posix
