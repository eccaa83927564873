// Records the host reads by address: their layout is an external interface.
#pragma once

#include <cstddef>

#include "VexaCast.h"

namespace vexacast {

static_assert(sizeof(AudioFormat) == 24, "AudioFormat is six 32-bit fields");
static_assert(offsetof(AudioFormat, totalSeconds) == 0);
static_assert(offsetof(AudioFormat, positionSeconds) == 4);
static_assert(offsetof(AudioFormat, bitrateKbps) == 8);
static_assert(offsetof(AudioFormat, sampleRate) == 12);
static_assert(offsetof(AudioFormat, stereo) == 16);
static_assert(offsetof(AudioFormat, sixteenBit) == 20);

static_assert(sizeof(WaveformBlock) == 1028);
static_assert(offsetof(WaveformBlock, data) == 4);

static_assert(sizeof(ChannelRecord) == 872);
static_assert(offsetof(ChannelRecord, column4Value) == 0);
static_assert(offsetof(ChannelRecord, column1Text) == 4);
static_assert(offsetof(ChannelRecord, column5Text) == 104);
static_assert(offsetof(ChannelRecord, column3Text) == 360);
static_assert(offsetof(ChannelRecord, column2Text) == 616);
static_assert(sizeof(ChannelList) == 26164);
static_assert(offsetof(ChannelList, records) == 4);

}  // namespace vexacast
