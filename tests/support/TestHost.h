// A host built only on the public header and the host kit, as a third-party host would be:
// one window that records every notification the module posts to it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "VexaCast.h"

struct Notification {
    unsigned int code = 0;
    VcLParam data = 0;
    std::string text;    // copied when the notification carries a text
    AudioFormat format{};  // copied for MSG_POSITION
    HlsNotice notice{};    // copied for MSG_HLS_NOTICE
};

class TestHost {
public:
    TestHost();
    ~TestHost();

    VcWindow window() const { return window_; }

    // Dispatches messages until the predicate holds or the time-out passes; true when it held.
    bool RunUntil(const std::function<bool()>& done, unsigned int timeoutMs);
    // Dispatches what this thread has queued and what that posts in turn, without waiting: all a
    // test that posts from this thread needs before it looks.
    void RunQueued();
    // Dispatches for a while (to see that nothing more arrives).
    void RunFor(unsigned int ms);
    bool Has(unsigned int code, VcLParam data) const;
    int Count(unsigned int code, VcLParam data) const;
    int Count(unsigned int code) const;
    std::vector<VcLParam> States() const;
    // The texts of every notification of this code, in order.
    std::vector<std::string> Texts(unsigned int code) const;
    // The records of every MSG_HLS_NOTICE, in order.
    std::vector<HlsNotice> Notices() const;
    const std::vector<Notification>& Notifications() const { return notes_; }
    void Clear() { notes_.clear(); }
    bool quitSeen() const { return quitSeen_; }

private:
    static VcLParam Procedure(VcWindow, unsigned int, VcWParam, VcLParam, void*);

    VcWindow window_ = nullptr;
    std::vector<Notification> notes_;
    bool quitSeen_ = false;
};
