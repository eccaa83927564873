// One medium played the way the engine and the output drive an adapter: open, reads of changing
// region sizes, format and position reports, seeks in and outside the scale, close, release.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>

#include "FuzzMedium.h"
#include "decoders/Decoder.h"
#include "decoders/DecoderTable.h"
#include "input/MediaSource.h"

namespace fuzz {

// Enough to reach the end of any medium the fuzzer makes, while a few bytes that decode to
// minutes of sound still end in bounded time.
constexpr int kMaxReads = 512;

// Region sizes in turn: whole blocks, odd sizes that split frames and samples, a single byte.
constexpr uint32_t kRegionSizes[] = {4096, 1, 4611, 3, 16384, 2, 1000, 4};

struct Played {
    uint64_t bytes = 0;  // delivered by the reads
    bool ended = false;  // a read returned 0
};

// Reads until the end or maxReads; every region is its own allocation, so a write past the
// count the adapter was given is caught.
template <class Decoder>
Played ReadSome(Decoder* decoder, int maxReads)
{
    Played played;
    for (int i = 0; i < maxReads; ++i) {
        uint32_t size = kRegionSizes[i % (sizeof kRegionSizes / sizeof kRegionSizes[0])];
        auto region = std::make_unique<uint8_t[]>(size);
        uint32_t count = size;
        int32_t more = decoder->Read(region.get(), &count);
        if (count > size) {
            std::abort();  // more bytes reported than the region holds
        }
        played.bytes += count;
        if (more == 0) {
            played.ended = true;
            break;
        }
    }
    return played;
}

// Opens the medium at path; the whole first pass when it opened, then the seeks. Returns what the
// first pass played (nothing when the open was refused).
template <class Decoder>
Played Play(Decoder* decoder, const char* path, bool* opened)
{
    Played first;
    *opened = decoder->Open(path, nullptr) == 1;
    if (*opened) {
        decoder->Format();
        first = ReadSome(decoder, kMaxReads);
        decoder->Format();
        decoder->Position();
        for (int32_t position : {50, 100, 0, 99, -7, 133, 1}) {
            decoder->Seek(position, 100);
            ReadSome(decoder, 3);
            decoder->Position();
            decoder->Format();
        }
        decoder->Seek(1, 0);
        decoder->Seek(INT32_MAX, INT32_MAX);
        ReadSome(decoder, 2);
    }
    decoder->Close();
    decoder->Close();
    return first;
}

inline int OpenFiles()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

// Links of other codecs a stream is followed into.
constexpr int kMaxLinks = 8;

// The file at path read as a stream (a local file stands in for it) by a First, then, as the
// engine hands a chained stream on, by the decoder of each link of another codec that follows,
// every one opened, read until its end or maxReads, told, sought and closed.
template <class First>
void PlayStream(const char* path)
{
    std::unique_ptr<vexacast::Decoder> decoder = std::make_unique<First>();
    auto media = std::make_unique<vexacast::MediaSource>();
    media->Open(path, nullptr, true);
    for (int link = 0; link < kMaxLinks && decoder != nullptr; ++link) {
        if (decoder->OpenMedia(std::move(media), nullptr) == 1) {
            decoder->Format();
            ReadSome(decoder.get(), kMaxReads);
            decoder->Format();
            decoder->Position();
            decoder->Seek(50, 100);
        }
        decoder->Close();
        media = decoder->TakeNextLink();
        if (media == nullptr) {
            break;
        }
        decoder = vexacast::CreateDecoder(media->StreamKind());
    }
}

// The bytes written to the medium's file and played by a new adapter; nothing played when the
// file cannot be written. Whatever the adapter opened is closed again: memory that vorbisfile
// loses on its own is not counted against it (lsan.supp), a file left open is.
template <class Decoder>
Played PlayBytes(FuzzMedium& medium, const uint8_t* data, size_t size, bool* opened)
{
    *opened = false;
    const char* path = medium.Write(data, size);
    if (path == nullptr) {
        return Played{};
    }
    int before = OpenFiles();
    auto decoder = std::make_unique<Decoder>();
    Played played = Play(decoder.get(), path, opened);
    if (OpenFiles() != before) {
        std::abort();  // the medium was not closed
    }
    return played;
}

}  // namespace fuzz
