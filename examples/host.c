/*
 * A small VexaCast host in C: plays the URL or path given on the command line and prints every
 * notification the module sends. Ctrl-C stops. On Linux the window and message loop come from
 * the host kit in VexaCast.h; on Windows they are the system's own.
 *
 *   vexacast-example-host URL
 */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include "VexaCast.h"

static volatile sig_atomic_t interrupted = 0;
static int finished = 0;

static void OnSignal(int sig)
{
    (void)sig;
    interrupted = 1;
}

static void PrintNotification(VcWParam code, VcLParam data)
{
    const AudioFormat* format;
    switch (code) {
    case MSG_STATE:
        printf("state %ld\n", (long)data);
        /* The medium ended (or failed to open) or was stopped: the host is done. */
        if (data == STATE_ENDED || data == STATE_STOPPED) {
            finished = 1;
        }
        break;
    case MSG_POSITION:
        format = (const AudioFormat*)data;
        printf("position %d of %d s, %d kbit/s, %d Hz, %s, %s\n", (int)format->positionSeconds,
               (int)format->totalSeconds, (int)format->bitrateKbps, (int)format->sampleRate,
               format->stereo ? "stereo" : "mono", format->sixteenBit ? "16-bit" : "8-bit");
        break;
    case MSG_BUFFERING:
        printf("buffering %ld%%\n", (long)data);
        break;
    case MSG_HTTP_STATUS:
        printf("station %s\n", (const char*)data);
        break;
    case MSG_STREAM_TITLE:
        printf("title %s\n", (const char*)data);
        break;
    case MSG_BAD_URL:
        printf("bad url\n");
        finished = 1;
        break;
    case MSG_HTTP_ERROR:
        printf("http error %ld\n", (long)data);
        break;
    case MSG_HTTP_BAD_REQUEST:
        printf("http bad request\n");
        break;
    default:
        printf("notification 0x%lx %ld\n", (unsigned long)code, (long)data);
        break;
    }
    fflush(stdout);
}

#if defined(_WIN32)
static LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MSG_HOST_NOTIFY) {
        PrintNotification((VcWParam)wParam, (VcLParam)lParam);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static VcWindow CreateHostWindow(void)
{
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = HostProc;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "VexaCastExampleHost";
    RegisterClassA(&windowClass);
    return CreateWindowA("VexaCastExampleHost", "", 0, 0, 0, 0, 0, NULL, NULL, windowClass.hInstance, NULL);
}

/* Dispatches what is queued, waiting up to timeoutMs for the first message. */
static void RunMessages(unsigned int timeoutMs)
{
    MSG msg;
    MsgWaitForMultipleObjects(0, NULL, FALSE, timeoutMs, QS_ALLINPUT);
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&msg);
    }
}
#else
static VcLParam HostProc(VcWindow window, unsigned int message, VcWParam wParam, VcLParam lParam, void* user)
{
    (void)window;
    (void)user;
    if (message == MSG_HOST_NOTIFY) {
        PrintNotification(wParam, lParam);
    }
    return 0;
}

static VcWindow CreateHostWindow(void)
{
    return VcCreateHostWindow(HostProc, NULL);
}

static void RunMessages(unsigned int timeoutMs)
{
    VcRunMessages(timeoutMs, NULL);
}
#endif

int main(int argc, char** argv)
{
    VcWindow window;
    if (argc != 2) {
        fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    signal(SIGINT, OnSignal);
    window = CreateHostWindow();
    /* Every export is called from this thread, which runs the message loop below. */
    if (window == NULL || !InitVexaCast(window, 0, 0, "", "")) {
        fprintf(stderr, "the module did not start\n");
        return 1;
    }
    if (SetCastURL(argv[1]) == 0) {
        fprintf(stderr, "the URL is too long\n");
        ExitVexaCast();
        return 1;
    }
    StartCast();
    while (!finished) {
        if (interrupted) {
            interrupted = 0;
            StopCast(); /* STATE_STOPPED follows */
        }
        RunMessages(100);
    }
    ExitVexaCast();
    printf("done\n");
    return 0;
}
