// What vexacast-play shows a person: lines of news, each followed by the status line drawn again
// below it, the channel directory and one-line errors on stderr. With --events none of it goes
// to stdout (the JSON lines do), and errors still go to stderr. Every print of outside text goes
// through TerminalSafe. Main thread only.
#pragma once

#include <string>

#include "VexaCast.h"

namespace play {

struct Status {
    AudioFormat format{};
    bool network = false;  // a stream's length is only what has played so far: not shown
    bool paused = false;
    int buffering = -1;    // percent; -1: none told
    int level = -1;        // peak of the last waveform; -1: none
};

// "  1:05 / 3:20  128 kbit/s  44100 Hz  stereo  16-bit" and what else the status holds.
std::string StatusText(const Status& status);

// "vexacast-play: MESSAGE" on stderr; the message may quote outside text.
void PrintError(const std::string& message);

class OutputLines {
public:
    explicit OutputLines(bool events) : events_(events) {}

    // A line of news; the caller draws the status line again below it.
    void Line(const std::string& text);
    // The status line, in place of the one shown.
    void ShowStatus(const std::string& text);
    void Directory(const ChannelList& list);
    // PrintError below a status line.
    void Error(const std::string& message);
    // Ends a status line so that the shell's prompt comes below it.
    void Finish();

private:
    // "\r\033[K" where a status line is to be overwritten.
    const char* ClearStatus() const;

    bool events_;
    bool statusShown_ = false;
};

}  // namespace play
