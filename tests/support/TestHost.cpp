#include "support/TestHost.h"

#include "support/Dispatch.h"

TestHost::TestHost()
{
    window_ = VcCreateHostWindow(Procedure, this);
}

TestHost::~TestHost()
{
    VcDestroyHostWindow(window_);
    // Leave no quit message behind for the next host on this thread.
    int code = 0;
    while (VcRunMessages(0, &code) != 0) {
    }
}

VcLParam TestHost::Procedure(VcWindow, unsigned int message, VcWParam wParam, VcLParam lParam,
                             void* user)
{
    if (message != MSG_HOST_NOTIFY) {
        return 0;
    }
    auto* host = static_cast<TestHost*>(user);
    Notification note;
    note.code = static_cast<unsigned int>(wParam);
    note.data = lParam;
    if ((note.code == MSG_HTTP_STATUS || note.code == MSG_STREAM_TITLE || note.code == MSG_UNSUPPORTED_STREAM) &&
        lParam != 0) {
        note.text = reinterpret_cast<const char*>(lParam);
    }
    if (note.code == MSG_POSITION && lParam != 0) {
        note.format = *reinterpret_cast<const AudioFormat*>(lParam);
    }
    if (note.code == MSG_HLS_NOTICE && lParam != 0) {
        note.notice = *reinterpret_cast<const HlsNotice*>(lParam);
    }
    host->notes_.push_back(note);
    return 0;
}

bool TestHost::RunUntil(const std::function<bool()>& done, unsigned int timeoutMs)
{
    return testsupport::DispatchUntil(done, timeoutMs, &quitSeen_);
}

void TestHost::RunQueued()
{
    int code = 0;
    while (VcRunMessages(0, &code) != 0) {
        quitSeen_ = true;
    }
}

void TestHost::RunFor(unsigned int ms)
{
    RunUntil([] { return false; }, ms);
}

bool TestHost::Has(unsigned int code, VcLParam data) const
{
    return Count(code, data) > 0;
}

int TestHost::Count(unsigned int code, VcLParam data) const
{
    int n = 0;
    for (const auto& note : notes_) {
        n += note.code == code && note.data == data ? 1 : 0;
    }
    return n;
}

int TestHost::Count(unsigned int code) const
{
    int n = 0;
    for (const auto& note : notes_) {
        n += note.code == code ? 1 : 0;
    }
    return n;
}

std::vector<HlsNotice> TestHost::Notices() const
{
    std::vector<HlsNotice> notices;
    for (const Notification& note : notes_) {
        if (note.code == MSG_HLS_NOTICE) {
            notices.push_back(note.notice);
        }
    }
    return notices;
}

std::vector<std::string> TestHost::Texts(unsigned int code) const
{
    std::vector<std::string> texts;
    for (const auto& note : notes_) {
        if (note.code == code) {
            texts.push_back(note.text);
        }
    }
    return texts;
}

std::vector<VcLParam> TestHost::States() const
{
    std::vector<VcLParam> states;
    for (const auto& note : notes_) {
        if (note.code == MSG_STATE) {
            states.push_back(note.data);
        }
    }
    return states;
}
