#include "tools/play/EventLine.h"

#include <cstdio>

#include "tools/play/Text.h"

namespace play {
namespace {

const char* StateName(VcLParam state)
{
    switch (state) {
    case STATE_ENDED: return "STATE_ENDED";
    case STATE_PAUSE_TOGGLED: return "STATE_PAUSE_TOGGLED";
    case STATE_PLAYING: return "STATE_PLAYING";
    case STATE_STOPPED: return "STATE_STOPPED";
    default: return "unknown";
    }
}

const char* CodeName(unsigned int code)
{
    switch (code) {
    case MSG_STATE: return "MSG_STATE";
    case MSG_POSITION: return "MSG_POSITION";
    case MSG_BUFFERING: return "MSG_BUFFERING";
    case MSG_HTTP_STATUS: return "MSG_HTTP_STATUS";
    case MSG_BAD_URL: return "MSG_BAD_URL";
    case MSG_WAVEFORM: return "MSG_WAVEFORM";
    case MSG_HTTP_ERROR: return "MSG_HTTP_ERROR";
    case MSG_HTTP_BAD_REQUEST: return "MSG_HTTP_BAD_REQUEST";
    case MSG_STREAM_TITLE: return "MSG_STREAM_TITLE";
    case MSG_UNSUPPORTED_STREAM: return "MSG_UNSUPPORTED_STREAM";
    case MSG_CHANNEL_LIST: return "MSG_CHANNEL_LIST";
    case MSG_HLS_NOTICE: return "MSG_HLS_NOTICE";
    case MSG_NEXT_MEDIUM: return "MSG_NEXT_MEDIUM";
    default: return "unknown";
    }
}

bool CarriesPointer(unsigned int code)
{
    return code == MSG_POSITION || code == MSG_HTTP_STATUS || code == MSG_WAVEFORM ||
           code == MSG_STREAM_TITLE || code == MSG_CHANNEL_LIST || code == MSG_UNSUPPORTED_STREAM ||
           code == MSG_HLS_NOTICE;
}

std::string FormatField(const AudioFormat& f)
{
    char record[200];
    std::snprintf(record, sizeof record,
                  ",\"format\":{\"totalSeconds\":%d,\"positionSeconds\":%d,\"bitrateKbps\":%d,"
                  "\"sampleRate\":%d,\"stereo\":%d,\"sixteenBit\":%d}",
                  f.totalSeconds, f.positionSeconds, f.bitrateKbps, f.sampleRate, f.stereo, f.sixteenBit);
    return record;
}

std::string WaveformField(const WaveformBlock& w)
{
    std::string field = ",\"waveform\":{\"channels\":" + std::to_string(w.channels) + ",\"data\":[";
    for (int i = 0; i < 1024; ++i) {
        // Two appends: the one-expression form trips a false -Wrestrict in GCC 12 at -O3.
        field += i ? "," : "";
        field += std::to_string(w.data[i]);
    }
    return field + "]}";
}

std::string ChannelsField(const ChannelList& list)
{
    std::string field = ",\"channels\":{\"count\":" + std::to_string(list.count) + ",\"records\":[";
    for (int i = 0; i < list.count && i < 30; ++i) {
        const ChannelRecord& r = list.records[i];
        field += std::string(i ? "," : "") + "{\"column1Text\":" + JsonString(ToUtf8(r.column1Text)) +
                 ",\"column2Text\":" + JsonString(ToUtf8(r.column2Text)) +
                 ",\"column3Text\":" + JsonString(ToUtf8(r.column3Text)) +
                 ",\"column4Value\":" + std::to_string(r.column4Value) +
                 ",\"column5Text\":" + JsonString(ToUtf8(r.column5Text)) + "}";
    }
    return field + "]}";
}

std::string NoticeField(const HlsNotice& n)
{
    return ",\"notice\":{\"kind\":" + std::to_string(n.kind) + ",\"sequence\":" + std::to_string(n.sequence) +
           ",\"bandwidth\":" + std::to_string(n.bandwidth) + ",\"status\":" + std::to_string(n.status) +
           ",\"count\":" + std::to_string(n.count) + ",\"codecs\":" + JsonString(ToUtf8(n.codecs)) +
           ",\"host\":" + JsonString(ToUtf8(n.host)) + "}";
}

// What the data points at, as a field after "data"; empty when it points at nothing shown.
std::string DataField(unsigned int code, VcLParam data)
{
    if (code == MSG_STATE) {
        return ",\"state\":\"" + std::string(StateName(data)) + "\"";
    }
    if (data == 0) {
        return "";
    }
    switch (code) {
    case MSG_POSITION: return FormatField(*reinterpret_cast<const AudioFormat*>(data));
    case MSG_HTTP_STATUS:
    case MSG_STREAM_TITLE:
    case MSG_UNSUPPORTED_STREAM: return ",\"text\":" + JsonString(ToUtf8(reinterpret_cast<const char*>(data)));
    case MSG_WAVEFORM: return WaveformField(*reinterpret_cast<const WaveformBlock*>(data));
    case MSG_CHANNEL_LIST: return ChannelsField(*reinterpret_cast<const ChannelList*>(data));
    case MSG_HLS_NOTICE: return NoticeField(*reinterpret_cast<const HlsNotice*>(data));
    default: return "";
    }
}

}  // namespace

std::string EventLine(unsigned int code, VcLParam data)
{
    char head[64];
    std::snprintf(head, sizeof head, "{\"code\":\"0x%X\",\"name\":\"%s\",\"data\":", code, CodeName(code));
    std::string line = head;
    line += CarriesPointer(code) ? (data != 0 ? "\"pointer\"" : "null") : std::to_string(data);
    return line + DataField(code, data) + "}";
}

}  // namespace play
