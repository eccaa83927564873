// A Windows host for the real DLL, run under Wine: it creates its own window, loads
// VexaCastModule.dll with LoadLibrary, finds the thirteen functions with GetProcAddress and
// checks the notifications that reach its window. One case per run:
//   vexacast-wine-host.exe DLL CASE [ARGUMENTS...]
// Unix paths among the arguments are reached through Wine's drive Z:.
#include <winsock2.h>
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "VexaCast.h"

namespace {

int failures = 0;

#define CHECK(condition)                                                                    \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            ++failures;                                                                     \
            std::printf("%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);       \
            std::fflush(stdout);                                                            \
        }                                                                                   \
    } while (0)

// A notification as the host saw it when it handled it: texts and the format record copied then.
struct Note {
    WPARAM code = 0;
    LPARAM data = 0;
    std::string text;
    AudioFormat format{};
    HlsNotice notice{};
};

std::vector<Note> notes;
bool quitSeen = false;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MSG_HOST_NOTIFY) {
        Note note;
        note.code = wParam;
        note.data = lParam;
        if ((wParam == MSG_HTTP_STATUS || wParam == MSG_STREAM_TITLE) && lParam != 0) {
            note.text = reinterpret_cast<const char*>(lParam);
        }
        if (wParam == MSG_POSITION && lParam != 0) {
            note.format = *reinterpret_cast<const AudioFormat*>(lParam);
        }
        if (wParam == MSG_HLS_NOTICE && lParam != 0) {
            note.notice = *reinterpret_cast<const HlsNotice*>(lParam);
        }
        notes.push_back(note);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

struct Module {
    HMODULE library = nullptr;
    decltype(&InitVexaCast) init = nullptr;
    decltype(&ExitVexaCast) exit = nullptr;
    decltype(&SetCastURL) setUrl = nullptr;
    decltype(&StartCast) start = nullptr;
    decltype(&StopCast) stop = nullptr;
    decltype(&Pause) pause = nullptr;
    decltype(&Seek) seek = nullptr;
    decltype(&SetVolume) setVolume = nullptr;
    decltype(&GetVolume) getVolume = nullptr;
    decltype(&SetBalance) setBalance = nullptr;
    decltype(&GetBalance) getBalance = nullptr;
    decltype(&SetEQ) setEq = nullptr;
    decltype(&IsPlay) isPlay = nullptr;

    template <class F>
    void Find(F& function, const char* name)
    {
        function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
        if (function == nullptr) {
            std::printf("export %s is missing\n", name);
            ++failures;
        }
    }

    bool Load(const std::string& path)
    {
        library = LoadLibraryA(path.c_str());
        if (library == nullptr) {
            std::printf("LoadLibrary(%s) failed: %lu\n", path.c_str(), GetLastError());
            return false;
        }
        Find(init, "InitVexaCast");
        Find(exit, "ExitVexaCast");
        Find(setUrl, "SetCastURL");
        Find(start, "StartCast");
        Find(stop, "StopCast");
        Find(pause, "Pause");
        Find(seek, "Seek");
        Find(setVolume, "SetVolume");
        Find(getVolume, "GetVolume");
        Find(setBalance, "SetBalance");
        Find(getBalance, "GetBalance");
        Find(setEq, "SetEQ");
        Find(isPlay, "IsPlay");
        return failures == 0;
    }
};

Module module;
HWND hostWindow = nullptr;

HWND CreateHostWindow()
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = HostProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "VexaCastWineHost";
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, "VexaCastWineHost", "VexaCast Wine host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// Dispatches the thread's messages until the condition holds or the time is up; the bound only
// keeps a broken module from hanging the run.
bool RunUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quitSeen = true;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done()) {
            return true;
        }
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 20)),
                                  QS_ALLINPUT);
    }
}

void RunFor(DWORD ms)
{
    RunUntil([] { return false; }, ms);
}

size_t Count(WPARAM code, LPARAM data)
{
    size_t n = 0;
    for (const Note& note : notes) {
        n += note.code == code && note.data == data ? 1 : 0;
    }
    return n;
}

size_t Count(WPARAM code)
{
    size_t n = 0;
    for (const Note& note : notes) {
        n += note.code == code ? 1 : 0;
    }
    return n;
}

bool WaitFor(WPARAM code, LPARAM data, DWORD timeoutMs, size_t count = 1)
{
    return RunUntil([&] { return Count(code, data) >= count; }, timeoutMs);
}

bool WaitForCode(WPARAM code, DWORD timeoutMs, size_t count = 1)
{
    return RunUntil([&] { return Count(code) >= count; }, timeoutMs);
}

std::vector<Note> Positions()
{
    std::vector<Note> out;
    for (const Note& note : notes) {
        if (note.code == MSG_POSITION) {
            out.push_back(note);
        }
    }
    return out;
}

std::string WindowsPath(const std::string& path)
{
    if (path.empty() || path[0] != '/') {
        return path;
    }
    std::string out = "Z:" + path;
    for (char& c : out) {
        c = c == '/' ? '\\' : c;
    }
    return out;
}

bool Start(int waveform = 0)
{
    hostWindow = CreateHostWindow();
    if (hostWindow == nullptr) {
        std::printf("the host window could not be created\n");
        return false;
    }
    return module.init(hostWindow, 0, waveform, "", "") == 1;
}

// ---- The cases ------------------------------------------------------------------------------

void Lifecycle(const std::vector<std::string>&)
{
    CHECK(module.getVolume() == -1);
    CHECK(module.getBalance() == -1);
    int bands[8] = {200, -300, 0, 0, 0, 0, 0, 0};
    CHECK(module.setEq(1, bands) == 0);
    CHECK(module.isPlay() == 0);

    hostWindow = CreateHostWindow();
    CHECK(hostWindow != nullptr);
    EnableWindow(hostWindow, FALSE);
    CHECK(module.init(hostWindow, 0, 0, "", "") == 0);  // a disabled host window is refused
    EnableWindow(hostWindow, TRUE);
    CHECK(module.init(hostWindow, 0, 0, "", "") == 1);

    HWND callback = FindWindowExA(hostWindow, nullptr, "PlayerCallBackWindow", "PlayerCallBackWindow");
    CHECK(callback != nullptr);
    if (callback != nullptr) {
        CHECK(GetParent(callback) == hostWindow);
        CHECK(!IsWindowVisible(callback));
        CHECK((GetWindowLongA(callback, GWL_STYLE) & WS_CHILD) != 0);
        CHECK(GetClassLongA(callback, GCL_STYLE) == (CS_HREDRAW | CS_VREDRAW));
        CHECK(GetClassLongPtrA(callback, GCLP_HBRBACKGROUND) == reinterpret_cast<ULONG_PTR>(GetStockObject(WHITE_BRUSH)));
    }
    // Without a sound buffer the getters answer the values kept for the next one.
    CHECK(module.getVolume() == 100);
    CHECK(module.getBalance() == 0);
    module.setVolume(40);
    module.setBalance(-60);
    CHECK(module.getVolume() == 40);
    CHECK(module.getBalance() == -60);
    CHECK(module.setEq(1, bands) == 1);
    RunFor(300);  // a pause in the same batch of commands would be undone by the equalizer's refill
    CHECK(module.isPlay() == 0);

    module.exit();
    CHECK(callback == nullptr || !IsWindow(callback));
    MSG quit;
    CHECK(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && quit.wParam == 0);
    module.exit();  // a second one does nothing
    CHECK(module.getVolume() == -1);

    // A second life in the same process.
    CHECK(module.init(hostWindow, 0, 0, "", "") == 1);
    CHECK(FindWindowExA(hostWindow, nullptr, "PlayerCallBackWindow", nullptr) != nullptr);
    module.exit();
    DestroyWindow(hostWindow);
    CHECK(FreeLibrary(module.library) != FALSE);
}

void BadUrl(const std::vector<std::string>& args)
{
    CHECK(Start());
    const std::string dotInFolder = WindowsPath(args.at(0)) + "\\folder.name\\file";
    const char* refused[] = {"no-extension-at-all", dotInFolder.c_str(), "http://127.0.0.1/clip.wav",
                             "HTTP://127.0.0.1/clip.ogg"};
    size_t expected = 0;
    for (const char* url : refused) {
        CHECK(module.setUrl(url) == static_cast<int>(std::strlen(url)));
        module.start();
        ++expected;
        if (!WaitFor(MSG_BAD_URL, 0, 5000, expected)) {
            std::printf("no MSG_BAD_URL for %s\n", url);
            ++failures;
        }
    }
    // Nothing stored: nothing is started and nothing is said.
    module.setUrl("");
    module.start();
    RunFor(300);
    CHECK(Count(MSG_BAD_URL) == expected);
    CHECK(Count(MSG_STATE, STATE_PLAYING) == 0);
    module.exit();
}

// Plays a file to its natural end; checks the positions against the expected format.
void PlayToEnd(const std::vector<std::string>& args)
{
    const std::string path = WindowsPath(args.at(0));
    const int seconds = std::stoi(args.at(1));
    const int bitrate = std::stoi(args.at(2));  // -1: any non-zero
    CHECK(Start());
    CHECK(module.setUrl(path.c_str()) == static_cast<int>(path.size()));
    module.start();
    CHECK(WaitFor(MSG_STATE, STATE_PLAYING, 10000));
    CHECK(RunUntil([] { return module.isPlay() == 1 || Count(MSG_STATE, STATE_ENDED) > 0; }, 1000));
    CHECK(WaitFor(MSG_STATE, STATE_ENDED, 30000));
    CHECK(module.isPlay() == 0);
    RunFor(300);
    std::vector<Note> positions = Positions();
    CHECK(!positions.empty());
    int last = -1;
    for (const Note& p : positions) {
        CHECK(p.format.positionSeconds >= last);
        CHECK(p.format.positionSeconds <= seconds);
        last = p.format.positionSeconds;
        CHECK(p.format.sampleRate == 44100);
        CHECK(p.format.stereo == 1);
        CHECK(p.format.sixteenBit == 1);
        CHECK(p.format.totalSeconds >= seconds - 1 && p.format.totalSeconds <= seconds);
        if (bitrate >= 0) {
            CHECK(p.format.bitrateKbps == bitrate);
        } else {
            CHECK(p.format.bitrateKbps > 0);
        }
    }
    // However late the engine looks, the second of the last sample is told before the end.
    CHECK(last >= seconds - 1);
    // The end passed the playing filter once; the drain's stops after it did not.
    CHECK(Count(MSG_STATE, STATE_ENDED) == 1);
    CHECK(Count(MSG_STATE, STATE_STOPPED) == 0);
    module.exit();
}

void PauseAndSeek(const std::vector<std::string>& args)
{
    const std::string path = WindowsPath(args.at(0));  // an 8-second WAV
    CHECK(Start(1));
    module.setUrl(path.c_str());
    module.start();
    CHECK(WaitFor(MSG_STATE, STATE_PLAYING, 10000));
    CHECK(WaitForCode(MSG_POSITION, 5000));
    // Display data with every refill, and the equalizer switched on while the sound plays.
    CHECK(WaitForCode(MSG_WAVEFORM, 5000));
    for (const Note& note : notes) {
        if (note.code == MSG_WAVEFORM) {
            CHECK(reinterpret_cast<const WaveformBlock*>(note.data)->channels == 2);
        }
    }
    int bands[8] = {6, 3, 0, -3, -6, 0, 3, 6};
    CHECK(module.setEq(1, bands) == 1);
    RunFor(300);  // a pause in the same batch of commands would be undone by the equalizer's refill

    // Volume and balance go to the DirectSound buffer and come back from it.
    module.setVolume(30);
    module.setBalance(50);
    CHECK(module.getVolume() == 30);
    CHECK(module.getBalance() == 50);

    module.pause();
    CHECK(WaitFor(MSG_STATE, STATE_PAUSE_TOGGLED, 5000));
    CHECK(module.isPlay() == 1);  // paused still counts as playing
    RunFor(100);
    size_t positionsWhenPaused = Count(MSG_POSITION);
    RunFor(1500);
    CHECK(Count(MSG_POSITION) == positionsWhenPaused);
    CHECK(Count(MSG_STATE, STATE_ENDED) == 0);

    module.pause();
    CHECK(WaitFor(MSG_STATE, STATE_PAUSE_TOGGLED, 5000, 2));
    module.seek(75);
    CHECK(RunUntil([] {
        std::vector<Note> p = Positions();
        return !p.empty() && p.back().format.positionSeconds >= 6;
    }, 10000));
    CHECK(WaitFor(MSG_STATE, STATE_ENDED, 15000));
    CHECK(module.isPlay() == 0);
    module.exit();
}

// A file's whole text, empty when it cannot be read.
std::string ReadText(const std::string& path)
{
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            text.append(chunk, n);
        }
        std::fclose(file);
    }
    return text;
}

// Plays the station at address until its name, a title and a position with its bit rate came,
// then stops and shuts the module down.
void PlayStation(const std::string& address, const std::string& name, const std::string& title)
{
    CHECK(Start());
    module.setUrl(address.c_str());
    module.start();
    CHECK(WaitForCode(MSG_HTTP_STATUS, 15000));
    CHECK(WaitFor(MSG_STATE, STATE_PLAYING, 15000));
    CHECK(WaitForCode(MSG_STREAM_TITLE, 15000));
    CHECK(RunUntil([] {
        for (const Note& p : Positions()) {
            if (p.format.bitrateKbps > 0) {
                return true;
            }
        }
        return false;
    }, 10000));
    for (const Note& note : notes) {
        if (note.code == MSG_HTTP_STATUS) {
            // WinINet hands back the header lines it parsed as "name: value", so the name may
            // come with the one blank that it put after the colon.
            bool named = note.text == name || note.text == " " + name;
            CHECK(named);
            if (!named) {
                std::printf("station name: \"%s\"\n", note.text.c_str());
            }
        }
        if (note.code == MSG_STREAM_TITLE) {
            CHECK(note.text.rfind("'" + title + "'", 0) == 0);
            if (note.text.rfind("'" + title + "'", 0) != 0) {
                std::printf("title: \"%s\"\n", note.text.c_str());
            }
        }
    }
    CHECK(Count(MSG_BUFFERING) > 0);
    CHECK(Count(MSG_BAD_URL) == 0);
    CHECK(Count(MSG_HTTP_ERROR) == 0);
    module.stop();
    CHECK(WaitFor(MSG_STATE, STATE_STOPPED, 10000));
    CHECK(module.isPlay() == 0);
    module.exit();
}

void Station(const std::vector<std::string>& args)
{
    // A bare server address, whose listen.pls is fetched; or with a playlist path, that URL.
    const std::string playlist = args.size() > 4 ? args[4] : "/listen.pls";
    const std::string address = args.size() > 4 ? "http://" + args.at(0) + playlist : args.at(0);
    const std::string log = args.size() > 3 ? WindowsPath(args[3]) : std::string();
    PlayStation(address, args.at(1), args.at(2));
    if (!log.empty()) {
        // What the server was asked: the playlist, then the stream with in-stream metadata.
        const std::string requests = ReadText(log);
        CHECK(requests.find("GET " + playlist) != std::string::npos);
        CHECK(requests.find("Icy-MetaData:1") != std::string::npos || requests.find("Icy-MetaData: 1") != std::string::npos);
        CHECK(requests.find("VexaCastPlayer Ver1.0") != std::string::npos ||
              requests.find("WinampMPEG/2.00") != std::string::npos);
        if (failures > 0) {
            std::printf("requests:\n%s\n", requests.c_str());
        }
    }
}

// A station by its bare address whose every position tells the format it plays in: ADDRESS NAME
// TITLE LOG RATE STEREO (the decoder's output, which for HE-AAC is not what the ADTS headers say).
void StationFormat(const std::vector<std::string>& args)
{
    PlayStation(args.at(0), args.at(1), args.at(2));
    const long rate = std::strtol(args.at(4).c_str(), nullptr, 10);
    const long stereo = std::strtol(args.at(5).c_str(), nullptr, 10);
    std::vector<Note> positions = Positions();
    CHECK(!positions.empty());
    for (const Note& p : positions) {
        CHECK(p.format.sampleRate == rate && p.format.stereo == stereo);
        if (p.format.sampleRate != rate || p.format.stereo != stereo) {
            std::printf("format: %d Hz, stereo %d\n", p.format.sampleRate, p.format.stereo);
            break;
        }
    }
}

// A chained Ogg station whose links change codec: ADDRESS NAME TITLE LOG, then each link's TITLE
// and RATE in order. Every link is told and heard at its rate in turn, the stream going on without
// a stop or an end between them; then it stops.
void StationLinks(const std::vector<std::string>& args)
{
    std::vector<std::pair<std::string, long>> links;
    for (size_t i = 4; i + 1 < args.size(); i += 2) {
        links.emplace_back("'" + args[i] + "';", std::strtol(args[i + 1].c_str(), nullptr, 10));
    }
    CHECK(!links.empty());
    CHECK(Start());
    module.setUrl(args.at(0).c_str());
    module.start();
    CHECK(WaitFor(MSG_STATE, STATE_PLAYING, 15000));
    // The links reached in order: each one's title, then a position at its rate.
    auto reached = [&links] {
        size_t link = 0;
        bool titled = false;
        for (const Note& note : notes) {
            if (link == links.size()) {
                break;
            }
            if (note.code == MSG_STREAM_TITLE && note.text == links[link].first) {
                titled = true;
            } else if (titled && note.code == MSG_POSITION && note.format.sampleRate == links[link].second) {
                ++link;
                titled = false;
            }
        }
        return link;
    };
    CHECK(RunUntil([&] { return reached() == links.size(); }, 60000));
    if (reached() != links.size()) {
        std::printf("links reached: %zu of %zu\n", reached(), links.size());
    }
    CHECK(Count(MSG_STATE, STATE_STOPPED) == 0 && Count(MSG_STATE, STATE_ENDED) == 0);
    module.stop();
    CHECK(WaitFor(MSG_STATE, STATE_STOPPED, 10000));
    module.exit();
}

// A live HLS station that ffmpeg's HLS muxer writes and nginx serves: URL RATE STEREO. It plays
// through WinINet and the DLL's own libavformat for five seconds of its sound, every position in
// the format given, its time going on, no segment failed or missed; then it stops.
void HlsStation(const std::vector<std::string>& args)
{
    const std::string& url = args.at(0);
    const long rate = std::strtol(args.at(1).c_str(), nullptr, 10);
    const long stereo = std::strtol(args.at(2).c_str(), nullptr, 10);
    CHECK(Start());
    module.setUrl(url.c_str());
    module.start();
    CHECK(WaitFor(MSG_STATE, STATE_PLAYING, 30000));
    CHECK(RunUntil([] {
        std::vector<Note> positions = Positions();
        return !positions.empty() && positions.back().format.positionSeconds >= 5;
    }, 30000));
    std::vector<Note> positions = Positions();
    CHECK(!positions.empty());
    int last = 0;
    for (const Note& p : positions) {
        CHECK(p.format.sampleRate == rate && p.format.stereo == stereo && p.format.bitrateKbps > 0);
        CHECK(p.format.positionSeconds >= last);
        last = p.format.positionSeconds;
        if (p.format.sampleRate != rate || p.format.stereo != stereo) {
            std::printf("format: %d Hz, stereo %d\n", p.format.sampleRate, p.format.stereo);
            break;
        }
    }
    for (const Note& note : notes) {
        if (note.code == MSG_HLS_NOTICE) {
            CHECK(note.notice.kind != HLS_NOTICE_SEGMENT_FAILED && note.notice.kind != HLS_NOTICE_SEGMENTS_MISSED);
            if (note.notice.kind == HLS_NOTICE_SEGMENT_FAILED) {
                std::printf("segment %lld of %s failed: status %d\n", static_cast<long long>(note.notice.sequence),
                            note.notice.host, note.notice.status);
            }
        }
    }
    CHECK(Count(MSG_BAD_URL) == 0);
    CHECK(Count(MSG_STATE, STATE_ENDED) == 0);
    module.stop();
    CHECK(WaitFor(MSG_STATE, STATE_STOPPED, 10000));
    CHECK(module.isPlay() == 0);
    module.exit();
}

// ---- A directory server on loopback, in this process ------------------------------------------

const char kDirectory[] =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n[list]\r\n"
    "Jazz FM\tJazz\thttp://jazz.example:8000\t128\tSmooth all day\r\n"
    "0\r\n"
    "Talk\tNews\thttp://talk.example\t64\t\r\n";

struct DirectoryServer {
    SOCKET listener = INVALID_SOCKET;
    unsigned short port = 0;
    bool answer = true;  // false: read the request, then say nothing until the client goes
    std::string request;
    HANDLE requested = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE clientGone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;

    static DWORD WINAPI Serve(void* self)
    {
        auto* server = static_cast<DirectoryServer*>(self);
        SOCKET client = accept(server->listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) {
            return 0;
        }
        char chunk[1024];
        while (server->request.find("\r\n\r\n") == std::string::npos) {
            int n = recv(client, chunk, sizeof chunk, 0);
            if (n <= 0) {
                break;
            }
            server->request.append(chunk, static_cast<size_t>(n));
        }
        SetEvent(server->requested);
        if (server->answer) {
            send(client, kDirectory, static_cast<int>(sizeof kDirectory - 1), 0);
            shutdown(client, SD_SEND);
        }
        while (recv(client, chunk, sizeof chunk, 0) > 0) {
        }
        SetEvent(server->clientGone);
        closesocket(client);
        return 0;
    }

    bool Start()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4) != 0) {
            return false;
        }
        int length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread = CreateThread(nullptr, 0, Serve, this, 0, nullptr);
        return thread != nullptr;
    }

    ~DirectoryServer()
    {
        closesocket(listener);
        if (thread != nullptr) {
            WaitForSingleObject(thread, 5000);
            CloseHandle(thread);
        }
        CloseHandle(requested);
        CloseHandle(clientGone);
        WSACleanup();
    }
};

bool Signalled(HANDLE event, DWORD timeoutMs)
{
    return RunUntil([event] { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }, timeoutMs);
}

void Directory(const std::vector<std::string>&)
{
    DirectoryServer server;
    CHECK(server.Start());
    std::string url = "http://127.0.0.1:" + std::to_string(server.port);  // no path: the directory's own
    SetEnvironmentVariableA("VEXACAST_DIRECTORY_URL", url.c_str());
    hostWindow = CreateHostWindow();
    CHECK(module.init(hostWindow, 1, 0, "", "") == 1);
    CHECK(WaitForCode(MSG_CHANNEL_LIST, 15000));
    const ChannelList* list = nullptr;
    for (const Note& note : notes) {
        if (note.code == MSG_CHANNEL_LIST) {
            list = reinterpret_cast<const ChannelList*>(note.data);
        }
    }
    CHECK(list != nullptr);
    if (list != nullptr) {
        CHECK(list->count == 2);
        CHECK(std::strcmp(list->records[0].column1Text, "Jazz FM") == 0);
        CHECK(std::strcmp(list->records[0].column2Text, "Jazz") == 0);
        CHECK(std::strcmp(list->records[0].column3Text, "http://jazz.example:8000") == 0);
        CHECK(list->records[0].column4Value == 128);
        CHECK(std::strcmp(list->records[0].column5Text, "Smooth all day") == 0);
        CHECK(std::strcmp(list->records[1].column1Text, "Talk") == 0);
        CHECK(list->records[1].column4Value == 64);
    }
    module.exit();
    CHECK(server.request.rfind("GET /wavorra/proflist.asp HTTP/1.0\r\n", 0) == 0);
    CHECK(server.request.find("Host: 127.0.0.1\r\n") != std::string::npos);
    CHECK(Count(MSG_CHANNEL_LIST) == 1);
}

// ExitVexaCast while the directory server holds the request unanswered: the fetch is abandoned,
// its connection broken instead of waiting out the 90-second receive time-out, and the host is told
// nothing.
void DirectoryAbandoned(const std::vector<std::string>&)
{
    DirectoryServer server;
    server.answer = false;
    CHECK(server.Start());
    std::string url = "http://127.0.0.1:" + std::to_string(server.port);
    SetEnvironmentVariableA("VEXACAST_DIRECTORY_URL", url.c_str());
    hostWindow = CreateHostWindow();
    CHECK(module.init(hostWindow, 1, 0, "", "") == 1);
    CHECK(Signalled(server.requested, 15000));
    module.exit();
    CHECK(Signalled(server.clientGone, 10000));
    RunFor(200);
    CHECK(Count(MSG_CHANNEL_LIST) == 0);
}

// A stream server that answers with an error status: the host is told which kind.
void StationRefuses(const std::vector<std::string>& args)
{
    const WPARAM expected = std::stoul(args.at(4), nullptr, 0);
    CHECK(Start());
    module.setUrl(args.at(0).c_str());
    module.start();
    CHECK(WaitForCode(expected, 15000));
    CHECK(Count(MSG_HTTP_STATUS) == 0);
    // No sound came: the failed open is told too, without a STATE_PLAYING before it.
    CHECK(WaitFor(MSG_STATE, STATE_ENDED, 15000));
    CHECK(Count(MSG_STATE, STATE_PLAYING) == 0);
    module.exit();
}

// A station that stops sending but holds the connection: stopping and shutting down still return,
// the receiver blocked in its read being let go; it ends soon after, long before the station
// closes, and the unloaded DLL goes with it.
void StalledStation(const std::vector<std::string>& args)
{
    CHECK(Start());
    module.setUrl(args.at(0).c_str());
    module.start();
    CHECK(WaitFor(MSG_STATE, STATE_PLAYING, 15000));
    module.stop();
    CHECK(WaitFor(MSG_STATE, STATE_STOPPED, 10000));
    module.setUrl(args.at(0).c_str());
    module.start();
    CHECK(WaitFor(MSG_STATE, STATE_PLAYING, 15000, 2));
    module.exit();
    CHECK(!IsWindow(FindWindowExA(hostWindow, nullptr, "PlayerCallBackWindow", nullptr)));
    CHECK(FreeLibrary(module.library) != FALSE);
    bool unloaded = false;
    for (int i = 0; i < 400 && !unloaded; ++i) {  // the station holds the connection for minutes
        unloaded = GetModuleHandleA("VexaCastModule.dll") == nullptr;
        Sleep(50);
    }
    CHECK(unloaded);
}

// A station that pauses for longer than a read waits before it looks again whether it was
// stopped: the read goes on waiting, and the stream plays on past the pause (a failed read would
// stop it). The pause comes after `pauseAt` seconds of the stream.
void PausedStation(const std::vector<std::string>& args)
{
    const int pauseAt = std::atoi(args.at(4).c_str());
    auto heard = [] {
        int32_t seconds = 0;
        for (const Note& p : Positions()) {
            seconds = std::max(seconds, p.format.positionSeconds);
        }
        return seconds;
    };
    CHECK(Start());
    module.setUrl(args.at(0).c_str());
    module.start();
    CHECK(WaitFor(MSG_STATE, STATE_PLAYING, 15000));
    CHECK(RunUntil([&] { return heard() >= pauseAt + 3 || Count(MSG_STATE, STATE_STOPPED) > 0; }, 60000));
    CHECK(Count(MSG_STATE, STATE_STOPPED) == 0);
    CHECK(heard() >= pauseAt + 3);
    module.exit();
}

// The host unloads the library while it plays, without ExitVexaCast. The system does not let the
// module's threads end while it unloads a library, so the module's own threads keep it loaded:
// the unload returns at once, the module plays on to the end of the medium, and the process ends
// normally.
void UnloadWhilePlaying(const std::vector<std::string>& args)
{
    const std::string path = WindowsPath(args.at(0));
    CHECK(Start());
    module.setUrl(path.c_str());
    module.start();
    CHECK(WaitFor(MSG_STATE, STATE_PLAYING, 10000));
    CHECK(FreeLibrary(module.library) != FALSE);
    CHECK(GetModuleHandleA("VexaCastModule.dll") != nullptr);
    CHECK(WaitFor(MSG_STATE, STATE_ENDED, 20000));
    CHECK(IsWindow(hostWindow));
}

// Sets up the prefix's sound device before any case plays: the first DirectSound use in a fresh
// prefix registers the device, and cases that start together on a busy machine could otherwise
// find none, which the module rightly reports as a medium that cannot play. Waits until a looping
// buffer plays.
void SoundDevice(const std::vector<std::string>&)
{
    bool ready = false;
    for (int attempt = 0; attempt < 60 && !ready; ++attempt) {
        IDirectSound* sound = nullptr;
        if (SUCCEEDED(DirectSoundCreate(nullptr, &sound, nullptr))) {
            WAVEFORMATEX format{};
            format.wFormatTag = WAVE_FORMAT_PCM;
            format.nChannels = 2;
            format.nSamplesPerSec = 44100;
            format.wBitsPerSample = 16;
            format.nBlockAlign = 4;
            format.nAvgBytesPerSec = 44100 * 4;
            DSBUFFERDESC description{};
            description.dwSize = sizeof description;
            description.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
            description.dwBufferBytes = 44100;
            description.lpwfxFormat = &format;
            IDirectSoundBuffer* buffer = nullptr;
            if (SUCCEEDED(sound->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY)) &&
                SUCCEEDED(sound->CreateSoundBuffer(&description, &buffer, nullptr))) {
                ready = SUCCEEDED(buffer->Play(0, 0, DSBPLAY_LOOPING));
                buffer->Stop();
                buffer->Release();
            }
            sound->Release();
        }
        if (!ready) {
            Sleep(500);
        }
    }
    CHECK(ready);
}

// https through WinINet: ADDRESS NAME TITLE LOG URL, a server whose certificate the system does
// not trust (its CA is in no store of the prefix). The host is told before the end of the
// open, and nothing plays.
void UntrustedHttps(const std::vector<std::string>& args)
{
    const std::string& url = args.at(4);
    CHECK(Start());
    module.setUrl(url.c_str());
    module.start();
    CHECK(WaitFor(MSG_STATE, STATE_ENDED, 20000));
    CHECK(Count(MSG_BAD_URL, BAD_URL_UNTRUSTED_CERTIFICATE) == 1);
    CHECK(Count(MSG_STATE, STATE_PLAYING) == 0);
    size_t told = notes.size(), ended = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
        told = notes[i].code == MSG_BAD_URL && told == notes.size() ? i : told;
        ended = notes[i].code == MSG_STATE && notes[i].data == STATE_ENDED ? i : ended;
    }
    CHECK(told < ended);
    module.exit();
}

// The CA of a PEM file in the current user's root store for the object's lifetime, as a user who
// trusts it puts it there: the system then verifies what it signed as it does for any root, the
// name and the revocation list included.
class TrustedRoot {
public:
    explicit TrustedRoot(const std::string& pemPath)
    {
        const std::string pem = ReadText(WindowsPath(pemPath));
        DWORD size = 0;
        std::vector<BYTE> der;
        if (CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                                 &size, nullptr, nullptr)) {
            der.resize(size);
            CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                                 &size, nullptr, nullptr);
        }
        store_ = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
        if (store_ != nullptr && !der.empty()) {
            CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, der.data(), size, CERT_STORE_ADD_NEW, &added_);
            // A system store writes its changes back only when told or closed; until then the
            // system's chain engine, which opens the store itself, would not see the root.
            CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
        }
    }
    ~TrustedRoot()
    {
        if (added_ != nullptr) {
            CertDeleteCertificateFromStore(added_);
        }
        if (store_ != nullptr) {
            CertCloseStore(store_, 0);
        }
    }
    TrustedRoot(const TrustedRoot&) = delete;
    TrustedRoot& operator=(const TrustedRoot&) = delete;
    bool trusted() const { return added_ != nullptr; }

private:
    HCERTSTORE store_ = nullptr;
    PCCERT_CONTEXT added_ = nullptr;
};

// https through WinINet from a server whose CA the system trusts: ADDRESS NAME TITLE LOG CA URL.
// A media file (.mp3) plays; a station plays with its name and titles. Everything the station
// was asked came through the https front.
void TrustedHttps(const std::vector<std::string>& args)
{
    TrustedRoot root(args.at(4));
    CHECK(root.trusted());
    const std::string& url = args.at(5);
    if (url.size() > 4 && url.compare(url.size() - 4, 4, ".mp3") == 0) {
        CHECK(Start());
        module.setUrl(url.c_str());
        module.start();
        CHECK(WaitFor(MSG_STATE, STATE_PLAYING, 15000));
        CHECK(RunUntil([] { return Positions().size() >= 2; }, 15000));
        CHECK(Count(MSG_BAD_URL) == 0);
        module.stop();
        CHECK(WaitFor(MSG_STATE, STATE_STOPPED, 10000));
        module.exit();
    } else {
        PlayStation(url, args.at(1), args.at(2));
    }
    const std::string requests = ReadText(WindowsPath(args.at(3)));
    size_t asked = 0, forwarded = 0;
    for (size_t at = requests.find("GET "); at != std::string::npos; at = requests.find("GET ", at + 1)) {
        ++asked;
    }
    for (size_t at = requests.find("X-Forwarded-Proto: https"); at != std::string::npos;
         at = requests.find("X-Forwarded-Proto: https", at + 1)) {
        ++forwarded;
    }
    CHECK(asked > 0 && forwarded == asked);
    if (failures > 0) {
        std::printf("requests:\n%s\n", requests.c_str());
    }
}

struct Case {
    const char* name;
    void (*run)(const std::vector<std::string>& args);
};

const Case kCases[] = {
    {"lifecycle", Lifecycle},       {"bad-url", BadUrl},         {"play", PlayToEnd},
    {"pause-seek", PauseAndSeek},   {"station", Station},        {"station-format", StationFormat}, {"station-links", StationLinks},
    {"directory", Directory},
    {"directory-abandoned", DirectoryAbandoned}, {"station-stalled", StalledStation},
    {"station-paused", PausedStation},
    {"station-refuses", StationRefuses}, {"https-untrusted", UntrustedHttps},
    {"https-trusted", TrustedHttps},
    {"unload", UnloadWhilePlaying}, {"sound-device", SoundDevice},
    {"hls", HlsStation},
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::printf("usage: vexacast-wine-host DLL CASE [ARGUMENTS...]\n");
        return 2;
    }
    std::vector<std::string> args(argv + 3, argv + argc);
    for (const Case& c : kCases) {
        if (std::strcmp(c.name, argv[2]) == 0) {
            if (!module.Load(WindowsPath(argv[1]))) {
                return 1;
            }
            c.run(args);
            std::printf("%s: %s\n", c.name, failures == 0 ? "passed" : "FAILED");
            std::fflush(stdout);
            return failures == 0 ? 0 : 1;
        }
    }
    std::printf("unknown case %s\n", argv[2]);
    return 2;
}
