#include "tools/play/OutputLines.h"

#include <cstdio>

#include "tools/play/Text.h"

namespace play {
namespace {

std::string MinutesAndSeconds(int seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

std::string Bar(int percent)
{
    int filled = percent / 10;
    return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(10 - filled), ' ') +
           "]";
}

}  // namespace

std::string StatusText(const Status& status)
{
    const AudioFormat& f = status.format;
    std::string line = "  " + MinutesAndSeconds(f.positionSeconds);
    if (f.totalSeconds > 0 && !(status.network && f.totalSeconds <= f.positionSeconds)) {
        line += " / " + MinutesAndSeconds(f.totalSeconds);
    }
    if (f.bitrateKbps > 0) {
        line += "  " + std::to_string(f.bitrateKbps) + " kbit/s";
    }
    line += "  " + std::to_string(f.sampleRate) + " Hz  " + (f.stereo ? "stereo" : "mono") + "  " +
            (f.sixteenBit ? "16-bit" : "8-bit");
    if (status.paused) {
        line += "  [paused]";
    }
    if (status.buffering >= 0) {
        line += "  buffer " + Bar(status.buffering) + " " + std::to_string(status.buffering) + "%";
    }
    if (status.level >= 0) {
        line += "  level " + std::string(static_cast<size_t>(status.level / 8), '|');
    }
    return line;
}

void PrintError(const std::string& message)
{
    std::fprintf(stderr, "vexacast-play: %s\n", TerminalSafe(message).c_str());
}

const char* OutputLines::ClearStatus() const
{
    return statusShown_ ? "\r\033[K" : "";
}

void OutputLines::Line(const std::string& text)
{
    if (events_) {
        return;
    }
    std::printf("%s%s\n", ClearStatus(), TerminalSafe(text).c_str());
    statusShown_ = false;
}

void OutputLines::ShowStatus(const std::string& text)
{
    if (events_) {
        return;
    }
    std::printf("\r\033[K%s", text.c_str());
    std::fflush(stdout);
    statusShown_ = true;
}

void OutputLines::Directory(const ChannelList& list)
{
    if (events_) {
        return;
    }
    std::printf("%sChannel directory: %d entr%s\n", ClearStatus(), list.count, list.count == 1 ? "y" : "ies");
    auto shown = [](const char* column) { return TerminalSafe(ToUtf8(column)); };
    for (int i = 0; i < list.count && i < 30; ++i) {
        const ChannelRecord& r = list.records[i];
        std::printf("  %2d  %-24s  %-24s  %-24s  %6d  %s\n", i + 1, shown(r.column1Text).c_str(),
                    shown(r.column2Text).c_str(), shown(r.column3Text).c_str(), r.column4Value,
                    shown(r.column5Text).c_str());
    }
    statusShown_ = false;
}

void OutputLines::Error(const std::string& message)
{
    Finish();
    PrintError(message);
}

void OutputLines::Finish()
{
    if (statusShown_) {
        std::printf("\n");
        statusShown_ = false;
    }
}

}  // namespace play
