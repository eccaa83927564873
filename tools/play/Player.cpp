#include "tools/play/Player.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tools/play/EventLine.h"
#include "tools/play/Failure.h"
#include "tools/play/Keyboard.h"
#include "tools/play/Text.h"
#include "tools/play/Tracks.h"

using namespace vexacast;

namespace play {
namespace {

constexpr double kBufferBytes = 262144.0;
constexpr double kCdByteRate = 176400.0;
// Limits for an open that neither plays nor fails (a failed open is told at once by its
// STATE_ENDED): a local medium opens at once, a station may take its time.
constexpr double kLocalOpenSeconds = 5.0;
constexpr double kNetworkOpenSeconds = 45.0;
constexpr int kKeyPollMs = 50;
constexpr int kSignalPollMs = 250;

int Clamp(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

}  // namespace

Player::Player(const Options& options, const volatile sig_atomic_t& interrupted)
    : options_(options), interrupted_(interrupted), lines_(options.events), items_(ExpandTargets(options.targets))
{
    target_ = items_.empty() ? std::string() : items_.front();
}

VcLParam Player::Procedure(VcWindow, unsigned int message, VcWParam wParam, VcLParam lParam, void* user)
{
    if (message == MSG_HOST_NOTIFY) {
        static_cast<Player*>(user)->Notify(static_cast<unsigned int>(wParam), lParam);
    }
    return 0;
}

// Through the network (a URL, a playlist or a station), not a local file.
bool Player::IsNetwork() const
{
    return !OpensAsLocalPath(target_);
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

double Player::StretchSeconds() const
{
    return std::chrono::duration<double>(Clock::now() - playingSince_).count() * Speed();
}

void Player::PrintLine(const std::string& line)
{
    lines_.Line(line);
    ShowStatus();
}

void Player::ShowStatus()
{
    if (haveFormat_) {
        lines_.ShowStatus(StatusText({format_, IsNetwork(), paused_, buffering_, level_}));
    }
}

void Player::Fail(const std::string& message, int status)
{
    lines_.Error(message);
    exitStatus_ = status;
    running_ = false;
}

// A recording that fails ends the run once, with the first failure's reason.
bool Player::RecordingFailed()
{
    int error = options_.record.empty() ? 0 : VcRecordError();
    if (error != 0 && !recordFailureTold_) {
        recordFailureTold_ = true;
        Fail(RecordFailureText(options_.record, error), 1);
    }
    return error != 0;
}

void Player::Notify(unsigned int code, VcLParam data)
{
    if (options_.events) {
        std::printf("%s\n", EventLine(code, data).c_str());
        std::fflush(stdout);
    }
    switch (code) {
    case MSG_STATE:
        OnState(data);
        break;
    case MSG_POSITION:
        if (data != 0) {
            format_ = *reinterpret_cast<const AudioFormat*>(data);
            haveFormat_ = true;
            ShowStatus();
        }
        break;
    case MSG_BUFFERING:
        buffering_ = static_cast<int>(data);
        ShowStatus();
        break;
    case MSG_HTTP_STATUS:
        if (data != 0) {
            PrintLine("Station: " + ToUtf8(reinterpret_cast<const char*>(data)));
        }
        break;
    case MSG_STREAM_TITLE:
        if (data != 0) {
            PrintLine("Now: " + ToUtf8(reinterpret_cast<const char*>(data)));
        }
        break;
    case MSG_WAVEFORM:
        if (data != 0) {
            OnWaveform(*reinterpret_cast<const WaveformBlock*>(data));
        }
        break;
    case MSG_BAD_URL:
        OnBadUrl(data);
        break;
    case MSG_HTTP_ERROR:
    case MSG_HTTP_BAD_REQUEST:
        OnHttpError(code, data);
        break;
    case MSG_UNSUPPORTED_STREAM:
        // Asking again gives the same stream: told once, whether or not it reconnects.
        FailMedium(play::UnsupportedStreamText(data != 0 ? ToUtf8(reinterpret_cast<const char*>(data)) : ""));
        break;
    case MSG_HLS_NOTICE:
        if (data != 0) {
            bool ends = false;
            std::string text = HlsNoticeText(*reinterpret_cast<const HlsNotice*>(data), &ends);
            if (ends) {
                // What is buffered still plays out; the run then ends as failed.
                lines_.Error(text);
                exitStatus_ = 1;
                hlsEndTold_ = true;
            } else {
                PrintLine(text);
            }
        }
        break;
    case MSG_NEXT_MEDIUM:
        OnNextMedium(data);
        break;
    case MSG_CHANNEL_LIST:
        if (data != 0) {
            lines_.Directory(*reinterpret_cast<const ChannelList*>(data));
        }
        directoryShown_ = true;
        break;
    default:
        break;
    }
}

void Player::OnState(VcLParam state)
{
    if (state == STATE_PLAYING) {
        OnPlaying();
    } else if (state == STATE_PAUSE_TOGGLED) {
        OnPauseToggled();
    } else if (state == STATE_ENDED || state == STATE_STOPPED) {
        OnStoppedOrEnded(state);
    }
}

void Player::OnPlaying()
{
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
        ::Seek(options_.seek);
    }
    skipping_ = false;
    PrintLine(std::string("Playing ") + target_);
    QueueAfter(index_);
}

// The item after `index` that a queue can join to the sound: a local file, whose open takes no
// time worth noticing. A station or URL starts once the sound before it has ended.
void Player::QueueAfter(size_t index)
{
    queued_ = kNone;
    for (size_t next = index + 1; next < items_.size() && OpensAsLocalPath(items_[next]); ++next) {
        if (SetCastURL(items_[next].c_str()) != 0 && VcQueueCast() != 0) {
            queued_ = next;
            return;
        }
        lines_.Error(RefusedText(items_[next]));
        exitStatus_ = 1;
        lastOpened_ = next;  // passed over
    }
}

void Player::OnNextMedium(VcLParam event)
{
    if (event == NEXT_OPENED && queued_ != kNone) {
        lastOpened_ = queued_;
        opened_.push_back(queued_);
        QueueAfter(queued_);
    } else if (event == NEXT_HEARD && !opened_.empty()) {
        index_ = opened_.front();
        opened_.pop_front();
        target_ = items_[index_];
        PrintLine(std::string("Playing ") + target_);
    } else if (event == NEXT_FAILED && queued_ != kNone) {
        lines_.Error(DescribeFailedOpen(items_[queued_], kNoHttpError));
        exitStatus_ = 1;
        lastOpened_ = queued_;
        QueueAfter(queued_);
    }
}

// Starts item `index` with a stop of what plays: the first item, a skip, or the item after one
// that did not join the sound before it.
void Player::StartItem(size_t index)
{
    if (playing_ && !paused_) {
        playedSeconds_ += StretchSeconds();
    }
    skipping_ = playing_ || ended_;
    index_ = index;
    lastOpened_ = index;
    target_ = items_[index];
    queued_ = kNone;
    opened_.clear();
    playing_ = false;
    paused_ = false;
    ended_ = false;
    heardToEnd_ = false;
    everPlayed_ = false;
    httpStatus_ = kNoHttpError;
    hlsEndTold_ = false;
    haveFormat_ = false;
    buffering_ = -1;
    if (SetCastURL(target_.c_str()) == 0) {
        FailMedium("\"" + target_ + "\" is longer than 255 characters");
        return;
    }
    openLimit_ = IsNetwork() ? kNetworkOpenSeconds : kLocalOpenSeconds;
    Start();
}

// A medium that failed ends the run, unless items follow it: the failure is told and the next
// one plays.
void Player::FailMedium(const std::string& message)
{
    if (lastOpened_ + 1 >= items_.size()) {
        Fail(message, 1);
        return;
    }
    lines_.Error(message);
    exitStatus_ = 1;
    StartItem(lastOpened_ + 1);
}

std::string Player::RefusedText(const std::string& target)
{
    return "refused: \"" + target + "\" is not a playable URL, path or station, or it cannot be reached";
}

void Player::OnPauseToggled()
{
    paused_ = !paused_;
    if (paused_) {
        playedSeconds_ += StretchSeconds();
    } else {
        playingSince_ = Clock::now();
    }
    ShowStatus();
}

void Player::OnStoppedOrEnded(VcLParam state)
{
    if (skipping_ && state == STATE_STOPPED) {
        return;  // the stop of what played before the skip
    }
    bool wasPlaying = playing_;
    if (playing_ && !paused_) {
        playedSeconds_ += StretchSeconds();
    }
    playing_ = false;
    if (state == STATE_ENDED && wasPlaying && lastOpened_ + 1 < items_.size() && !Reconnecting()) {
        StartItem(lastOpened_ + 1);  // a station, a URL, or a file after one that failed to queue
        return;
    }
    if (Reconnecting()) {
        ScheduleReconnect(state == STATE_ENDED ? "The stream ended" : "The stream stopped");
        return;
    }
    ended_ = true;
    endedAt_ = Clock::now();
    // The module tells the end once its last sample has been heard; what a stop leaves in the
    // buffer may still be playing.
    heardToEnd_ = state == STATE_ENDED;
}

void Player::OnWaveform(const WaveformBlock& block)
{
    int peak = 0;
    for (int i = 1; i < 514; i += 2) {  // the high bytes of the samples
        int v = block.data[i] < 0 ? -block.data[i] : block.data[i];
        peak = v > peak ? v : peak;
    }
    level_ = peak;
}

void Player::OnBadUrl(VcLParam reason)
{
    if (reason == BAD_URL_HLS && hlsEndTold_) {
        running_ = false;  // the notice before it said why
    } else if (reason == BAD_URL_HLS) {
        // Asking again gives the same playlist.
        FailMedium("the HLS playlist \"" + target_ + "\" cannot be played: no variant of it could be loaded and decoded");
    } else if (reason == BAD_URL_UNTRUSTED_CERTIFICATE) {
        // Trying again changes nothing: only the user can decide to trust the server.
        FailMedium(play::UntrustedCertificateText(target_));
    } else if (Reconnecting()) {
        ScheduleReconnect("The station cannot be reached");
    } else if (play::OpensAsLocalPath(target_) &&
               play::LookAtLocalFile(target_) != play::LocalFile::Present) {
        // A playlist on disk that is not there, or cannot be read.
        FailMedium(play::DescribeFailedOpen(target_, play::kNoHttpError));
    } else {
        FailMedium(RefusedText(target_));
    }
}

void Player::OnHttpError(unsigned int code, VcLParam data)
{
    // A station's error carries no number (0); a media file's carries its status.
    httpStatus_ = code == MSG_HTTP_BAD_REQUEST ? 400 : static_cast<int>(data);
    if (Reconnecting()) {
        ScheduleReconnect("The server refused the stream");
    } else {
        FailMedium(DescribeFailedOpen(target_, httpStatus_));
    }
}

// With --reconnect, a station that played once is started again whatever ends it.
bool Player::Reconnecting() const
{
    return options_.reconnect && everPlayed_ && IsNetwork();
}

Watch Player::Watched() const
{
    Watch w;
    w.playing = playing_;
    w.paused = paused_;
    w.ended = ended_;
    w.openFailed = ended_ && !everPlayed_;  // a STATE_ENDED before any playing: the open failed
    w.reconnectPending = reconnectPending_;
    w.reconnectAt = reconnectAt_;
    w.started = started_;
    w.openLimit = openLimit_;
    w.forSeconds = options_.forSeconds;
    w.playedBefore = playedSeconds_;
    w.playingSince = playingSince_;
    w.endedAt = endedAt_;
    // The buffer still holds up to 262,144 bytes not yet heard.
    double byteRate = haveFormat_ ? format_.sampleRate * (format_.stereo ? 2.0 : 1.0) * (format_.sixteenBit ? 2.0 : 1.0)
                                  : kCdByteRate;
    w.playOut = heardToEnd_ ? 0.0 : kBufferBytes / (byteRate > 0 ? byteRate : kCdByteRate);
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
        ::Pause();
        break;
    case 'n':
        if (index_ + 1 < items_.size()) {
            StartItem(index_ + 1);
        }
        break;
    case 'p':
        if (items_.size() > 1) {
            StartItem(index_ > 0 ? index_ - 1 : 0);
        }
        break;
    case 'L':
    case 'R':
        Seek10(key == 'R' ? 1 : -1);
        break;
    case 'U':
    case 'D':
        StepVolume(key == 'U' ? 5 : -5);
        break;
    case '[':
    case ']':
        StepBalance(key == '[' ? 10 : -10);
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

void Player::Seek10(int direction)
{
    int position = format_.totalSeconds > 0 ? format_.positionSeconds * 100 / format_.totalSeconds : 0;
    ::Seek(Clamp(position + 10 * direction, 0, 100));
}

void Player::StepVolume(int step)
{
    volume_ = Clamp(volume_ + step, 0, 100);
    SetVolume(volume_);
    PrintLine("Volume " + std::to_string(GetVolume()));
}

void Player::StepBalance(int step)
{
    balance_ = Clamp(balance_ + step, -100, 100);
    SetBalance(balance_);
    PrintLine("Balance " + std::to_string(GetBalance()));
}

void Player::Start()
{
    started_ = Clock::now();
    playing_ = false;
    httpStatus_ = kNoHttpError;
    if (!target_.empty()) {
        StartCast();
    }
}

bool Player::StartModule()
{
    window_ = VcCreateHostWindow(Procedure, this);
    const char* token = std::getenv("VEXACAST_CALLER_TOKEN");
    const char* name = std::getenv("VEXACAST_MODULE_NAME");
    if (window_ == nullptr ||
        InitVexaCast(window_, options_.directory ? 1 : 0, options_.waveform ? 1 : 0, token, name) == 0) {
        PrintError("the module refused to start");
        exitStatus_ = 2;
        return false;
    }
    return true;
}

void Player::ApplyOptions()
{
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
}

bool Player::Act(const Look& look)
{
    switch (look.due) {
    case Due::Reconnect:
        reconnectPending_ = false;
        SetCastURL(target_.c_str());
        Start();
        return true;
    case Due::OpenFailed:
        FailMedium(DescribeFailedOpen(target_, httpStatus_));
        return running_;
    case Due::OpenOverdue:
        if (Reconnecting()) {
            ScheduleReconnect("The station did not start");
            return true;
        }
        FailMedium("cannot open \"" + target_ + "\": not a playable medium");
        return running_;
    case Due::ForReached:
    case Due::PlayedOut:
        return false;
    default:
        return true;
    }
}

void Player::Loop()
{
    Keyboard keyboard;
    // The loop sleeps until a message comes or the next thing it watches falls due; keys on a
    // terminal are polled, and a signal is noticed within the longest sleep.
    const auto longest = std::chrono::milliseconds(keyboard.Active() ? kKeyPollMs : kSignalPollMs);
    auto wait = Clock::duration::zero();
    while (running_ && !interrupted_) {
        int quit = 0;
        auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
        if (VcRunMessages(static_cast<unsigned int>(waitMs < 0 ? 0 : waitMs), &quit) != 0) {
            return;
        }
        HandleKey(keyboard.Next());
        // A failure told by a notification (an unsupported stream, an HLS playlist) ends the run
        // with its own line: the failed open's end, dispatched in the same batch, adds none.
        if (!running_ || RecordingFailed()) {
            return;
        }
        if (target_.empty()) {
            if (directoryShown_) {
                return;  // only the directory was asked for
            }
            wait = longest;
            continue;
        }
        auto now = Clock::now();
        Look look = LookAt(Watched(), now, longest);
        if (!Act(look)) {
            return;
        }
        // After acting on a due, look again at once.
        wait = look.due == Due::Nothing ? look.next - now : Clock::duration::zero();
    }
}

int Player::Run()
{
    if (!StartModule()) {
        return exitStatus_;
    }
    ApplyOptions();
    if (!items_.empty()) {
        StartItem(0);
    }
    if (running_) {
        Loop();
    }
    ExitVexaCast();
    RecordingFailed();  // the output's last sound is recorded as it closes
    VcDestroyHostWindow(window_);
    lines_.Finish();
    return interrupted_ ? 130 : exitStatus_;
}

}  // namespace play
