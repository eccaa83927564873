// vexacast-play: the command-line host. Built only on the public header and the host kit.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VexaCast.h"
#include "tools/play/Failure.h"
#include "tools/play/Options.h"
#include "tools/play/Text.h"
#include "tools/play/Watch.h"

namespace {

using play::Clock;

constexpr double kBufferBytes = 262144.0;
// Limits for an open that neither plays nor fails (a failed open is told at once by its
// STATE_ENDED): a local medium opens at once, a station may take its time.
constexpr double kLocalOpenSeconds = 5.0;
constexpr double kNetworkOpenSeconds = 45.0;
constexpr int kKeyPollMs = 50;
constexpr int kSignalPollMs = 250;

volatile sig_atomic_t interrupted = 0;

void OnSignal(int)
{
    interrupted = 1;
}

// One line on stderr; the message may quote outside text.
void PrintError(const std::string& message)
{
    std::fprintf(stderr, "vexacast-play: %s\n", play::TerminalSafe(message).c_str());
}

const char* StateName(VcLParam state)
{
    switch (state) {
    case STATE_ENDED:
        return "STATE_ENDED";
    case STATE_PAUSE_TOGGLED:
        return "STATE_PAUSE_TOGGLED";
    case STATE_PLAYING:
        return "STATE_PLAYING";
    case STATE_STOPPED:
        return "STATE_STOPPED";
    default:
        return "unknown";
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
    case MSG_CHANNEL_LIST: return "MSG_CHANNEL_LIST";
    default: return "unknown";
    }
}

std::string Clock2(int seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

// Puts the terminal into single-key mode for the keys, and back at the end.
class Keyboard {
public:
    Keyboard()
    {
        if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios raw = saved_;
            raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
            raw.c_cc[VMIN] = 0;
            raw.c_cc[VTIME] = 0;
            active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
        }
    }
    bool Active() const { return active_; }
    ~Keyboard()
    {
        if (active_) {
            tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        }
    }

    // The next key, 0 when none; arrows as 'L', 'R', 'U', 'D'.
    int Next()
    {
        if (!active_) {
            return 0;
        }
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0) {
            return 0;
        }
        unsigned char c[3] = {};
        ssize_t n = read(STDIN_FILENO, c, sizeof c);
        if (n == 3 && c[0] == 27 && c[1] == '[') {
            return c[2] == 'D' ? 'L' : c[2] == 'C' ? 'R' : c[2] == 'A' ? 'U' : c[2] == 'B' ? 'D' : 0;
        }
        return n >= 1 ? c[0] : 0;
    }

private:
    termios saved_{};
    bool active_ = false;
};

class Player {
public:
    explicit Player(const play::Options& options) : options_(options) {}

    int Run();

private:
    static VcLParam Procedure(VcWindow, unsigned int message, VcWParam wParam, VcLParam lParam, void* user)
    {
        if (message == MSG_HOST_NOTIFY) {
            static_cast<Player*>(user)->Notify(static_cast<unsigned int>(wParam), lParam);
        }
        return 0;
    }

    void Start();
    void Notify(unsigned int code, VcLParam data);
    void PrintEvent(unsigned int code, VcLParam data);
    void PrintStatus();
    void PrintLine(const std::string& line);
    void PrintDirectory(const ChannelList& list);
    void HandleKey(int key);
    bool Reconnecting() const;
    void ScheduleReconnect(const std::string& why);
    void Fail(const std::string& message, int status);
    bool RecordingFailed();
    double Speed() const;
    bool IsNetwork() const;
    play::Watch Watched(double openLimit) const;

    play::Options options_;
    VcWindow window_ = nullptr;
    bool running_ = true;
    int exitStatus_ = 0;
    bool playing_ = false;
    bool everPlayed_ = false;
    bool paused_ = false;
    bool ended_ = false;
    bool heardToEnd_ = false;
    bool directoryShown_ = false;
    bool eqOn_ = false;
    bool seekDone_ = false;
    int httpStatus_ = play::kNoHttpError;  // the error status of the current open, if one came
    int volume_ = 100;
    int balance_ = 0;
    Clock::time_point started_;
    Clock::time_point playingSince_;
    Clock::time_point endedAt_;
    double playedSeconds_ = 0;  // sound time before the current stretch of playing
    int reconnects_ = 0;
    Clock::time_point reconnectAt_;
    bool reconnectPending_ = false;
    AudioFormat format_{};
    bool haveFormat_ = false;
    int buffering_ = -1;
    int level_ = -1;
    std::string station_;
    bool statusShown_ = false;
    bool recordFailureTold_ = false;
};

// Through the network (a URL, a playlist or a station), not a local file.
bool Player::IsNetwork() const
{
    return !play::OpensAsLocalPath(options_.target);
}

double Player::Speed() const
{
    const char* speed = std::getenv("VEXACAST_VIRTUAL_SPEED");
    const char* output = std::getenv("VEXACAST_OUTPUT");
    if (output == nullptr || std::string(output) != "virtual" || speed == nullptr || *speed == '\0') {
        return 1.0;
    }
    return std::strtod(speed, nullptr);
}

void Player::PrintLine(const std::string& line)
{
    if (options_.events) {
        return;
    }
    std::printf("%s%s\n", statusShown_ ? "\r\033[K" : "", play::TerminalSafe(line).c_str());
    statusShown_ = false;
    PrintStatus();
}

void Player::PrintStatus()
{
    if (options_.events || !haveFormat_) {
        return;
    }
    std::string line = "  " + Clock2(format_.positionSeconds);
    // A stream's length is only ever what has played so far: not worth showing.
    if (format_.totalSeconds > 0 && !(IsNetwork() && format_.totalSeconds <= format_.positionSeconds)) {
        line += " / " + Clock2(format_.totalSeconds);
    }
    if (format_.bitrateKbps > 0) {
        line += "  " + std::to_string(format_.bitrateKbps) + " kbit/s";
    }
    line += "  " + std::to_string(format_.sampleRate) + " Hz  " + (format_.stereo ? "stereo" : "mono") +
            "  " + (format_.sixteenBit ? "16-bit" : "8-bit");
    if (paused_) {
        line += "  [paused]";
    }
    if (buffering_ >= 0) {
        int filled = buffering_ / 10;
        line += "  buffer [" + std::string(static_cast<size_t>(filled), '#') +
                std::string(static_cast<size_t>(10 - filled), ' ') + "] " + std::to_string(buffering_) + "%";
    }
    if (level_ >= 0) {
        line += "  level " + std::string(static_cast<size_t>(level_ / 8), '|');
    }
    std::printf("\r\033[K%s", line.c_str());
    std::fflush(stdout);
    statusShown_ = true;
}

void Player::Fail(const std::string& message, int status)
{
    if (statusShown_) {
        std::printf("\n");
        statusShown_ = false;
    }
    PrintError(message);
    exitStatus_ = status;
    running_ = false;
}

// A recording that fails ends the run once, with the first failure's reason.
bool Player::RecordingFailed()
{
    int error = options_.record.empty() ? 0 : VcRecordError();
    if (error != 0 && !recordFailureTold_) {
        recordFailureTold_ = true;
        Fail(play::RecordFailureText(options_.record, error), 1);
    }
    return error != 0;
}

void Player::PrintDirectory(const ChannelList& list)
{
    if (!options_.events) {
        std::printf("%sChannel directory: %d entr%s\n", statusShown_ ? "\r\033[K" : "", list.count,
                    list.count == 1 ? "y" : "ies");
        auto shown = [](const char* column) { return play::TerminalSafe(play::ToUtf8(column)); };
        for (int i = 0; i < list.count && i < 30; ++i) {
            const ChannelRecord& r = list.records[i];
            std::printf("  %2d  %-24s  %-24s  %-24s  %6d  %s\n", i + 1, shown(r.column1Text).c_str(),
                        shown(r.column2Text).c_str(), shown(r.column3Text).c_str(), r.column4Value,
                        shown(r.column5Text).c_str());
        }
        statusShown_ = false;
    }
}

void Player::PrintEvent(unsigned int code, VcLParam data)
{
    char head[64];
    std::snprintf(head, sizeof head, "{\"code\":\"0x%X\",\"name\":\"%s\",\"data\":", code, CodeName(code));
    std::string line = head;
    bool pointer = code == MSG_POSITION || code == MSG_HTTP_STATUS || code == MSG_WAVEFORM ||
                   code == MSG_STREAM_TITLE || code == MSG_CHANNEL_LIST;
    line += pointer ? (data != 0 ? "\"pointer\"" : "null") : std::to_string(data);
    if (code == MSG_STATE) {
        line += ",\"state\":\"" + std::string(StateName(data)) + "\"";
    } else if (code == MSG_POSITION && data != 0) {
        const auto* f = reinterpret_cast<const AudioFormat*>(data);
        char record[200];
        std::snprintf(record, sizeof record,
                      ",\"format\":{\"totalSeconds\":%d,\"positionSeconds\":%d,\"bitrateKbps\":%d,"
                      "\"sampleRate\":%d,\"stereo\":%d,\"sixteenBit\":%d}",
                      f->totalSeconds, f->positionSeconds, f->bitrateKbps, f->sampleRate, f->stereo, f->sixteenBit);
        line += record;
    } else if ((code == MSG_HTTP_STATUS || code == MSG_STREAM_TITLE) && data != 0) {
        line += ",\"text\":" + play::JsonString(play::ToUtf8(reinterpret_cast<const char*>(data)));
    } else if (code == MSG_WAVEFORM && data != 0) {
        const auto* w = reinterpret_cast<const WaveformBlock*>(data);
        line += ",\"waveform\":{\"channels\":" + std::to_string(w->channels) + ",\"data\":[";
        for (int i = 0; i < 1024; ++i) {
            // Two appends: the one-expression form trips a false -Wrestrict in GCC 12 at -O3.
            line += i ? "," : "";
            line += std::to_string(w->data[i]);
        }
        line += "]}";
    } else if (code == MSG_CHANNEL_LIST && data != 0) {
        const auto* list = reinterpret_cast<const ChannelList*>(data);
        line += ",\"channels\":{\"count\":" + std::to_string(list->count) + ",\"records\":[";
        for (int i = 0; i < list->count && i < 30; ++i) {
            const ChannelRecord& r = list->records[i];
            line += std::string(i ? "," : "") + "{\"column1Text\":" + play::JsonString(play::ToUtf8(r.column1Text)) +
                    ",\"column2Text\":" + play::JsonString(play::ToUtf8(r.column2Text)) +
                    ",\"column3Text\":" + play::JsonString(play::ToUtf8(r.column3Text)) +
                    ",\"column4Value\":" + std::to_string(r.column4Value) +
                    ",\"column5Text\":" + play::JsonString(play::ToUtf8(r.column5Text)) + "}";
        }
        line += "]}";
    }
    std::printf("%s}\n", line.c_str());
    std::fflush(stdout);
}

void Player::Notify(unsigned int code, VcLParam data)
{
    if (options_.events) {
        PrintEvent(code, data);
    }
    switch (code) {
    case MSG_STATE:
        if (data == STATE_PLAYING) {
            if (!playing_) {
                playingSince_ = Clock::now();
            }
            playing_ = true;
            everPlayed_ = true;
            paused_ = false;
            ended_ = false;
            reconnects_ = 0;
            if (options_.haveSeek && !seekDone_) {
                seekDone_ = true;
                Seek(options_.seek);
            }
            PrintLine(std::string("Playing ") + options_.target);
        } else if (data == STATE_PAUSE_TOGGLED) {
            paused_ = !paused_;
            auto now = Clock::now();
            if (paused_) {
                playedSeconds_ += std::chrono::duration<double>(now - playingSince_).count() * Speed();
            } else {
                playingSince_ = now;
            }
            PrintStatus();
        } else if (data == STATE_ENDED || data == STATE_STOPPED) {
            if (playing_ && !paused_) {
                playedSeconds_ += std::chrono::duration<double>(Clock::now() - playingSince_).count() * Speed();
            }
            playing_ = false;
            if (Reconnecting()) {
                ScheduleReconnect(data == STATE_ENDED ? "The stream ended" : "The stream stopped");
            } else {
                ended_ = true;
                endedAt_ = Clock::now();
                // The module tells the end once its last sample has been heard; what a stop leaves
                // in the buffer may still be playing.
                heardToEnd_ = data == STATE_ENDED;
            }
        }
        break;
    case MSG_POSITION:
        if (data != 0) {
            format_ = *reinterpret_cast<const AudioFormat*>(data);
            haveFormat_ = true;
            PrintStatus();
        }
        break;
    case MSG_BUFFERING:
        buffering_ = static_cast<int>(data);
        PrintStatus();
        break;
    case MSG_HTTP_STATUS:
        if (data != 0) {
            station_ = play::ToUtf8(reinterpret_cast<const char*>(data));
            PrintLine("Station: " + station_);
        }
        break;
    case MSG_STREAM_TITLE:
        if (data != 0) {
            PrintLine("Now: " + play::ToUtf8(reinterpret_cast<const char*>(data)));
        }
        break;
    case MSG_WAVEFORM:
        if (data != 0) {
            const auto* w = reinterpret_cast<const WaveformBlock*>(data);
            int peak = 0;
            for (int i = 1; i < 514; i += 2) {  // the high bytes of the samples
                int v = w->data[i] < 0 ? -w->data[i] : w->data[i];
                peak = v > peak ? v : peak;
            }
            level_ = peak;
        }
        break;
    case MSG_BAD_URL:
        if (data == BAD_URL_UNTRUSTED_CERTIFICATE) {
            // Trying again changes nothing: only the user can decide to trust the server.
            Fail(play::UntrustedCertificateText(options_.target), 1);
        } else if (Reconnecting()) {
            ScheduleReconnect("The station cannot be reached");
        } else {
            Fail("refused: \"" + options_.target + "\" is not a playable URL, path or station, or it cannot be reached", 1);
        }
        break;
    case MSG_HTTP_ERROR:
    case MSG_HTTP_BAD_REQUEST:
        // A station's error carries no number (0); a media file's carries its status.
        httpStatus_ = code == MSG_HTTP_BAD_REQUEST ? 400 : static_cast<int>(data);
        if (Reconnecting()) {
            ScheduleReconnect("The server refused the stream");
        } else {
            Fail(play::DescribeFailedOpen(options_.target, httpStatus_), 1);
        }
        break;
    case MSG_CHANNEL_LIST:
        if (data != 0) {
            PrintDirectory(*reinterpret_cast<const ChannelList*>(data));
        }
        directoryShown_ = true;
        break;
    default:
        break;
    }
}

// With --reconnect, a station that played once is started again whatever ends it.
bool Player::Reconnecting() const
{
    return options_.reconnect && everPlayed_ && IsNetwork();
}

play::Watch Player::Watched(double openLimit) const
{
    play::Watch w;
    w.playing = playing_;
    w.paused = paused_;
    w.ended = ended_;
    w.openFailed = ended_ && !everPlayed_;  // a STATE_ENDED before any playing: the open failed
    w.reconnectPending = reconnectPending_;
    w.reconnectAt = reconnectAt_;
    w.started = started_;
    w.openLimit = openLimit;
    w.forSeconds = options_.forSeconds;
    w.playedBefore = playedSeconds_;
    w.playingSince = playingSince_;
    w.endedAt = endedAt_;
    // The buffer still holds up to 262,144 bytes not yet heard.
    double byteRate = haveFormat_ ? format_.sampleRate * (format_.stereo ? 2.0 : 1.0) *
                                        (format_.sixteenBit ? 2.0 : 1.0)
                                  : 176400.0;
    w.playOut = heardToEnd_ ? 0.0 : kBufferBytes / (byteRate > 0 ? byteRate : 176400.0);
    w.speed = Speed();
    return w;
}

void Player::ScheduleReconnect(const std::string& why)
{
    if (reconnectPending_) {
        return;
    }
    double pause = reconnects_ < 5 ? (1 << reconnects_) : 30;  // 1, 2, 4, 8, 16, then 30 s
    ++reconnects_;
    reconnectAt_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pause));
    reconnectPending_ = true;
    playing_ = false;
    PrintLine(why + "; starting it again in " + std::to_string(static_cast<int>(pause)) + " s");
}

void Player::HandleKey(int key)
{
    switch (key) {
    case ' ':
    case 'p':
        Pause();
        break;
    case 'L':
    case 'R': {
        int position = format_.totalSeconds > 0 ? format_.positionSeconds * 100 / format_.totalSeconds : 0;
        position += key == 'R' ? 10 : -10;
        Seek(position < 0 ? 0 : position > 100 ? 100 : position);
        break;
    }
    case 'U':
    case 'D':
        volume_ += key == 'U' ? 5 : -5;
        volume_ = volume_ < 0 ? 0 : volume_ > 100 ? 100 : volume_;
        SetVolume(volume_);
        PrintLine("Volume " + std::to_string(GetVolume()));
        break;
    case '[':
    case ']':
        balance_ += key == '[' ? 10 : -10;
        balance_ = balance_ < -100 ? -100 : balance_ > 100 ? 100 : balance_;
        SetBalance(balance_);
        PrintLine("Balance " + std::to_string(GetBalance()));
        break;
    case 'e':
        eqOn_ = !eqOn_;
        SetEQ(eqOn_ ? 1 : 0, options_.eq);
        PrintLine(std::string("Equalizer ") + (eqOn_ ? "on" : "off"));
        break;
    case 'q':
        running_ = false;
        break;
    default:
        break;
    }
}

void Player::Start()
{
    started_ = Clock::now();
    playing_ = false;
    httpStatus_ = play::kNoHttpError;
    if (!options_.target.empty()) {
        StartCast();
    }
}

int Player::Run()
{
    window_ = VcCreateHostWindow(Procedure, this);
    const char* token = std::getenv("VEXACAST_CALLER_TOKEN");
    const char* name = std::getenv("VEXACAST_MODULE_NAME");
    if (window_ == nullptr ||
        InitVexaCast(window_, options_.directory ? 1 : 0, options_.waveform ? 1 : 0, token, name) == 0) {
        PrintError("the module refused to start");
        return 2;
    }
    if (!options_.target.empty() && SetCastURL(options_.target.c_str()) == 0) {
        ExitVexaCast();
        PrintError("\"" + options_.target + "\" is longer than 255 characters");
        return 1;
    }
    if (options_.haveVolume) {
        volume_ = options_.volume;
        SetVolume(volume_);
    }
    if (options_.haveBalance) {
        balance_ = options_.balance;
        SetBalance(balance_);
    }
    if (options_.haveEq) {
        eqOn_ = true;
        SetEQ(1, options_.eq);
    }
    Start();

    Keyboard keyboard;
    double openLimit = IsNetwork() ? kNetworkOpenSeconds : kLocalOpenSeconds;
    // The loop sleeps until a message comes or the next thing it watches falls due; keys on a
    // terminal are polled, and a signal is noticed within the longest sleep.
    const auto longest = std::chrono::milliseconds(keyboard.Active() ? kKeyPollMs : kSignalPollMs);
    auto wait = Clock::duration::zero();
    while (running_ && !interrupted) {
        int quit = 0;
        auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
        if (VcRunMessages(static_cast<unsigned int>(waitMs < 0 ? 0 : waitMs), &quit) != 0) {
            break;
        }
        HandleKey(keyboard.Next());
        if (RecordingFailed()) {
            break;
        }
        if (options_.target.empty()) {
            if (directoryShown_) {
                break;  // only the directory was asked for
            }
            wait = longest;
            continue;
        }
        auto now = Clock::now();
        play::Look look = play::LookAt(Watched(openLimit), now, longest);
        wait = Clock::duration::zero();  // after acting on a due, look again at once
        if (look.due == play::Due::Reconnect) {
            reconnectPending_ = false;
            SetCastURL(options_.target.c_str());
            Start();
        } else if (look.due == play::Due::OpenFailed) {
            Fail(play::DescribeFailedOpen(options_.target, httpStatus_), 1);
            break;
        } else if (look.due == play::Due::OpenOverdue && Reconnecting()) {
            ScheduleReconnect("The station did not start");
        } else if (look.due == play::Due::OpenOverdue) {
            Fail("cannot open \"" + options_.target + "\": not a playable medium", 1);
            break;
        } else if (look.due == play::Due::ForReached || look.due == play::Due::PlayedOut) {
            break;
        } else {
            wait = look.next - now;
        }
    }
    ExitVexaCast();
    RecordingFailed();  // the output's last sound is recorded as it closes
    VcDestroyHostWindow(window_);
    if (statusShown_) {
        std::printf("\n");
    }
    if (interrupted) {
        return 130;
    }
    return exitStatus_;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    play::Options options;
    std::string error;
    if (!play::ParseOptions(args, &options, &error)) {
        PrintError(error);
        return 2;
    }
    if (options.help) {
        std::fputs(play::kUsage, stdout);
        return 0;
    }
    if (!options.output.empty()) {
        setenv("VEXACAST_OUTPUT", options.output.c_str(), 1);
    }
    if (!options.alsaDevice.empty()) {
        setenv("VEXACAST_ALSA_DEVICE", options.alsaDevice.c_str(), 1);
    }
    if (options.speed > 0) {
        setenv("VEXACAST_VIRTUAL_SPEED", std::to_string(options.speed).c_str(), 1);
    }
    if (!options.record.empty()) {
        if (!play::CheckRecordFile(options.record, &error)) {
            PrintError(error);
            return 2;
        }
        setenv("VEXACAST_RECORD", options.record.c_str(), 1);
    }
    if (!play::CheckSettings(&error)) {
        PrintError(error);
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    Player player(options);
    return player.Run();
}
