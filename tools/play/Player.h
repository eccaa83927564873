// vexacast-play's host: starts the module on a host window, turns its notifications into lines
// and decisions, and runs the message loop until the medium is over, the time is up, a key or a
// signal ends it. Main thread only.
#pragma once

#include <csignal>
#include <deque>
#include <string>
#include <vector>

#include "VexaCast.h"
#include "tools/play/Failure.h"
#include "tools/play/Options.h"
#include "tools/play/OutputLines.h"
#include "tools/play/Watch.h"

namespace play {

class Player {
public:
    // interrupted: set by a signal handler; the loop ends soon after it is.
    Player(const Options& options, const volatile sig_atomic_t& interrupted);

    // The exit status: 0, 1 for a medium or recording that failed, 2 for a module that would
    // not start, 130 after a signal.
    int Run();

private:
    static VcLParam Procedure(VcWindow, unsigned int message, VcWParam wParam, VcLParam lParam, void* user);

    bool StartModule();
    void ApplyOptions();
    void Loop();
    // Acts on what fell due; false when the run is over.
    bool Act(const Look& look);
    void Start();

    void Notify(unsigned int code, VcLParam data);
    void OnState(VcLParam state);
    void OnPlaying();
    void QueueAfter(size_t index);
    void OnNextMedium(VcLParam event);
    void StartItem(size_t index);
    void FailMedium(const std::string& message);
    static std::string RefusedText(const std::string& target);
    void OnPauseToggled();
    void OnStoppedOrEnded(VcLParam state);
    void OnWaveform(const WaveformBlock& block);
    void OnBadUrl(VcLParam reason);
    void OnHttpError(unsigned int code, VcLParam data);
    void HandleKey(int key);
    void Seek10(int direction);
    void StepVolume(int step);
    void StepBalance(int step);

    void PrintLine(const std::string& line);
    void ShowStatus();
    void Fail(const std::string& message, int status);
    bool RecordingFailed();
    bool Reconnecting() const;
    void ScheduleReconnect(const std::string& why);
    // Sound seconds played in the stretch that ends now.
    double StretchSeconds() const;
    double Speed() const;
    bool IsNetwork() const;
    Watch Watched() const;

    static constexpr size_t kNone = static_cast<size_t>(-1);

    Options options_;
    const volatile sig_atomic_t& interrupted_;
    OutputLines lines_;
    std::vector<std::string> items_;  // what plays, in order
    std::string target_;              // the item heard now (or starting)
    size_t index_ = 0;                // its place in items_
    size_t lastOpened_ = 0;           // the last item opened or passed over
    size_t queued_ = kNone;           // the item queued to follow, until it opens or fails
    std::deque<size_t> opened_;       // items that opened to follow, not heard yet
    bool skipping_ = false;           // a StartCast of a skip is under way
    VcWindow window_ = nullptr;
    double openLimit_ = 0;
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
    bool hlsEndTold_ = false;  // an HLS notice said why the station ends
    int httpStatus_ = kNoHttpError;  // the error status of the current open, if one came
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
    bool recordFailureTold_ = false;
};

}  // namespace play
