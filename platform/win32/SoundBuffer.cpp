// DirectSound: the default device and one looping secondary buffer per SoundBuffer.
#include "platform/SoundBuffer.h"

#include "platform/win32/Win32.h"

#include <mmsystem.h>
#include <mmreg.h>
#include <objbase.h>
#include <dsound.h>

namespace vexacast::platform {
namespace {

// Play cursor from GetCurrentPosition2 semantics, audible whatever window has the focus, volume
// and pan control.
constexpr DWORD kBufferFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN;

thread_local bool componentLibraryStarted = false;

}  // namespace

namespace win32 {

void BeginComponentLibrary()
{
    if (!componentLibraryStarted) {
        componentLibraryStarted = SUCCEEDED(::CoInitialize(nullptr));
    }
}

void EndComponentLibrary()
{
    if (componentLibraryStarted) {
        ::CoUninitialize();
        componentLibraryStarted = false;
    }
}

}  // namespace win32

struct SoundBuffer::State {
    IDirectSoundBuffer* buffer = nullptr;
};

struct SoundDevice::State {
    IDirectSound* device = nullptr;
};

SoundBuffer::SoundBuffer(std::unique_ptr<State> state) : state_(std::move(state)) {}

SoundBuffer::~SoundBuffer()
{
    state_->buffer->Stop();
    state_->buffer->Release();
}

bool SoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                       uint32_t* bytes2)
{
    DWORD length1 = 0;
    DWORD length2 = 0;
    void* second = nullptr;
    HRESULT hr = state_->buffer->Lock(offset, bytes, part1, &length1, &second, &length2, 0);
    if (FAILED(hr)) {
        return false;
    }
    *bytes1 = length1;
    if (part2 != nullptr && bytes2 != nullptr) {
        *part2 = second;
        *bytes2 = length2;
    }
    return true;
}

bool SoundBuffer::Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2)
{
    return SUCCEEDED(state_->buffer->Unlock(part1, bytes1, part2, bytes2));
}

bool SoundBuffer::Play()
{
    return SUCCEEDED(state_->buffer->Play(0, 0, DSBPLAY_LOOPING));
}

bool SoundBuffer::Stop()
{
    return SUCCEEDED(state_->buffer->Stop());
}

bool SoundBuffer::GetCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor)
{
    DWORD play = 0;
    DWORD write = 0;
    if (FAILED(state_->buffer->GetCurrentPosition(&play, &write))) {
        return false;
    }
    *playCursor = play;
    if (writeCursor != nullptr) {
        *writeCursor = write;
    }
    return true;
}

bool SoundBuffer::SetVolume(int32_t volume)
{
    return SUCCEEDED(state_->buffer->SetVolume(volume));
}

bool SoundBuffer::GetVolume(int32_t* volume)
{
    LONG value = 0;
    if (FAILED(state_->buffer->GetVolume(&value))) {
        return false;
    }
    *volume = value;
    return true;
}

bool SoundBuffer::SetPan(int32_t pan)
{
    return SUCCEEDED(state_->buffer->SetPan(pan));
}

bool SoundBuffer::GetPan(int32_t* pan)
{
    LONG value = 0;
    if (FAILED(state_->buffer->GetPan(&value))) {
        return false;
    }
    *pan = value;
    return true;
}

SoundDevice::SoundDevice(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<SoundDevice> SoundDevice::Create()
{
    win32::BeginComponentLibrary();
    IDirectSound* device = nullptr;
    if (FAILED(::DirectSoundCreate(nullptr, &device, nullptr)) || device == nullptr) {
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->device = device;
    return std::unique_ptr<SoundDevice>(new SoundDevice(std::move(state)));
}

SoundDevice::~SoundDevice()
{
    if (state_ != nullptr) {
        state_->device->Release();
    }
}

bool SoundDevice::SetCooperativeLevel(WindowHandle window, int level)
{
    return SUCCEEDED(state_->device->SetCooperativeLevel(window, static_cast<DWORD>(level)));
}

std::unique_ptr<SoundBuffer> SoundDevice::CreateBuffer(const PcmFormat& format, uint32_t bytes)
{
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = format.channels;
    wave.nSamplesPerSec = format.sampleRate;
    wave.nAvgBytesPerSec = format.bytesPerSecond;
    wave.nBlockAlign = format.blockAlign;
    wave.wBitsPerSample = format.bitsPerSample;
    wave.cbSize = 0;
    // The first form of the description (20 bytes), which every DirectSound version takes.
    DSBUFFERDESC1 description{};
    description.dwSize = sizeof(description);
    description.dwFlags = kBufferFlags;
    description.dwBufferBytes = bytes;
    description.dwReserved = 0;
    description.lpwfxFormat = &wave;
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(state_->device->CreateSoundBuffer(reinterpret_cast<LPCDSBUFFERDESC>(&description), &buffer, nullptr)) ||
        buffer == nullptr) {
        return nullptr;
    }
    auto state = std::make_unique<SoundBuffer::State>();
    state->buffer = buffer;
    return std::make_unique<SoundBuffer>(std::move(state));
}

}  // namespace vexacast::platform
