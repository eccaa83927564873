/*
 * VexaCast module: the interface a host application includes.
 *
 * The host hands over one of its windows in InitVexaCast. From then on every event reaches that
 * window as a posted MSG_HOST_NOTIFY message: wParam carries a notification code (MSG_STATE,
 * MSG_POSITION, ...), lParam its data. No function here waits for playback; commands run on the
 * module's own engine thread and their outcome arrives later as notifications.
 *
 * Plain C, includable from C and C++.
 *
 * Rules for the host:
 * - Threads. Call every function here on the thread that called InitVexaCast (the host kit's as
 *   well on Linux); that thread must run a message loop. The module's host-side state is not
 *   locked: a call from another thread races with it.
 * - Calling convention. On 32-bit Windows every export is cdecl (VEXACAST_CALL below), with its
 *   undecorated name; a host that declares them otherwise (stdcall, WINAPI) breaks its stack.
 * - Texts. Every text, in both directions, is a zero-terminated string of bytes in no particular
 *   code page: URLs and paths are used as given (on Windows by the ANSI functions, so in the
 *   system's ANSI code page), and the station name, stream titles and directory columns are the
 *   bytes as the server sent them, not converted. A host that shows them decides their encoding.
 *
 * Settings, read from the environment (the module has no configuration file and writes no log;
 * a value it cannot use counts as unset):
 *   VEXACAST_OUTPUT        sound backend (Linux): "alsa" or "virtual" (no device: the play
 *                          cursor follows the clock)                      default "alsa"
 *   VEXACAST_ALSA_DEVICE   ALSA device name (Linux)                       default "default"
 *   VEXACAST_VIRTUAL_SPEED how many times faster than real time the virtual clock runs
 *                                                                         default 1
 *   VEXACAST_RECORD        path of a WAV file recording exactly what plays (Linux; see
 *                          VcRecordError)                                 default unset: none
 *   VEXACAST_DIRECTORY_URL the channel directory's URL (http://host[:port]/path)
 *                                                                         default unset: no
 *                                                                         fetch, count 0
 *   VEXACAST_DIRECTORY_TIMEOUT_MS  the directory fetch's time-out in ms, 1 to 90000
 *                                                                         default 90000
 *   VEXACAST_CALLER_TOKEN, VEXACAST_MODULE_NAME  the caller identification InitVexaCast checks
 *                                                                         default unset: any caller
 *   VEXACAST_HLS_MAX_BANDWIDTH  the highest BANDWIDTH (bit/s) of an HLS variant chosen while
 *                          one at or below it plays                       default unset: no cap
 *   VEXACAST_GAPLESS       "0" plays the encoder delay and padding that a local file records
 *                          (LAME's extension of an MP3), as decoded       default on
 *   VEXACAST_REPLAYGAIN    "track" or "album": a local file's ReplayGain tags scale its sound
 *                          before the volume, held by their peak to full scale (the other
 *                          gain where one is missing)                     default unset: off
 */
#ifndef VEXACAST_H
#define VEXACAST_H

#include <stdint.h>

#if defined(_WIN32)
#  include <windows.h>
#  define VEXACAST_CALL __cdecl
#  if defined(VEXACAST_BUILDING)
#    define VEXACAST_API __declspec(dllexport)
#  else
#    define VEXACAST_API __declspec(dllimport)
#  endif
typedef HWND VcWindow;
#else
#  define VEXACAST_CALL
#  if defined(VEXACAST_BUILDING)
#    define VEXACAST_API __attribute__((visibility("default")))
#  else
#    define VEXACAST_API
#  endif
/* A window of the host kit below; an opaque handle that is never dereferenced by the host. */
typedef struct VcWindowTag* VcWindow;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Message parameters are pointer-sized so that records and texts travel by address. */
typedef uintptr_t VcWParam;
typedef intptr_t VcLParam;

/* The one message the host window receives. */
#define MSG_HOST_NOTIFY 0x601

/* Notification codes: wParam of MSG_HOST_NOTIFY. */
#define MSG_STATE            0x501 /* lParam: a STATE_ code */
#define MSG_POSITION         0x502 /* lParam: const AudioFormat*, read when handled */
#define MSG_BUFFERING        0x503 /* lParam: stream buffer fill in percent; 0 at start and end */
#define MSG_HTTP_STATUS      0x505 /* lParam: const char*, the station name */
#define MSG_BAD_URL          0x506 /* lParam: 0, or why, when the module can tell: BAD_URL_ */
#define MSG_WAVEFORM         0x507 /* lParam: const WaveformBlock* */
#define MSG_HTTP_ERROR       0x508 /* a station's server answered neither 200 nor 400: lParam 0;
                                      a media file's server (http://.../x.mp3) answered a status
                                      neither 2xx nor 400: lParam that status (e.g. 404) */
#define MSG_HTTP_BAD_REQUEST 0x509 /* lParam: 0; the server (of a station or a media file)
                                      answered 400 */
#define MSG_STREAM_TITLE     0x50A /* lParam: const char*, the stream metadata after "StreamTitle=" */
#define MSG_UNSUPPORTED_STREAM 0x50B /* lParam: const char*, what a station sends (the media type it
                                        names, such as "audio/x-ms-wma", or what its bytes are,
                                        such as "Ogg Speex") when no decoder of the module plays it; the
                                        STATE_ENDED of the failed open follows at once */
#define MSG_HLS_NOTICE       0x50C /* lParam: const HlsNotice*, what an HLS station did */
#define MSG_NEXT_MEDIUM      0x50D /* lParam: a NEXT_ code, what became of a queued medium
                                      (VcQueueCast) */
#define MSG_CHANNEL_LIST     0x510 /* lParam: const ChannelList* */

/* Why a URL is refused: lParam of MSG_BAD_URL; 0: the URL was refused, or it cannot be reached
   or used. */
#define BAD_URL_HLS 1 /* an HLS playlist (#EXT-X- tags) that the module cannot play: no variant of
                         a codec it decodes, every variant's playlist failed, an encryption it
                         does not support, or a playlist it cannot read (MSG_HLS_NOTICE tells
                         more where it can) */
#define BAD_URL_UNTRUSTED_CERTIFICATE 2 /* the TLS certificate of an https server (given, named by a
                                           playlist or redirected to) does not verify */

/* State codes carried by MSG_STATE. */
#define STATE_ENDED         1 /* the medium failed to open (told at once; no STATE_PLAYING came
                                 before it), or its data ended and its last sample has been
                                 heard */
#define STATE_PAUSE_TOGGLED 2 /* every Pause(), whatever it did */
#define STATE_PLAYING       3
#define STATE_STOPPED       4

/* What became of a queued medium: lParam of MSG_NEXT_MEDIUM. */
#define NEXT_OPENED 1 /* the playing medium's data ended and the queued one opened: its sound
                         follows in the same output, joined without a gap where its format is
                         the same (the output plays out and reopens where it differs); the one
                         before is told no STATE_ENDED, and the queue is free for the next one */
#define NEXT_HEARD  2 /* the first sound of the medium that followed plays now (the last of the
                         one before has been heard); MSG_POSITION records describe it */
#define NEXT_FAILED 3 /* the queued medium could not be opened; the playing one ends as it
                         would have without it, unless another is queued before its end */

/* Format and progress of the playing medium; six signed 32-bit little-endian fields. */
typedef struct AudioFormat {
    int32_t totalSeconds;    /* length in whole seconds */
    int32_t positionSeconds; /* position heard, in whole seconds */
    int32_t bitrateKbps;     /* 0 for WAV */
    int32_t sampleRate;      /* Hz */
    int32_t stereo;          /* 1 two channels, 0 one */
    int32_t sixteenBit;      /* 1 16-bit samples, 0 8-bit */
} AudioFormat;

/* What an HLS station did (MSG_HLS_NOTICE); kind says which fields it fills. */
#define HLS_NOTICE_VARIANT          1 /* the variant (or audio rendition) that plays: bandwidth,
                                         codecs, host; again after a failed one was replaced */
#define HLS_NOTICE_SEGMENT_FAILED   2 /* a segment was skipped because it (or its key or init
                                         section) could not be fetched, decrypted or read: sequence,
                                         status, host; its time passes as silence */
#define HLS_NOTICE_SEGMENTS_MISSED  3 /* segments left the live playlist before they were
                                         fetched: sequence (the first), count, host */
#define HLS_NOTICE_STOPPED_UPDATING 4 /* the live playlist stopped changing: host; the station
                                         ends (STATE_ENDED once its last sound is heard) */
#define HLS_NOTICE_RELOAD_FAILED    5 /* the live playlist could not be loaded again for 10 s:
                                         status (the last, 0 when none came), host; it ends */
#define HLS_NOTICE_KEY_REFUSED      6 /* an encryption the module does not play (codecs holds the
                                         METHOD, such as "SAMPLE-AES"): host; the station ends (a
                                         key that cannot be fetched fails its segments instead) */
typedef struct HlsNotice {
    int64_t sequence;   /* a segment's media sequence number */
    int32_t kind;       /* HLS_NOTICE_ */
    int32_t bandwidth;  /* the variant's BANDWIDTH in bit/s, 0 when not given */
    int32_t status;     /* the HTTP status of the failed fetch, 0 when no reply came */
    int32_t count;      /* segments missed */
    char codecs[64];    /* the variant's CODECS as written (cut to fit), or the METHOD refused */
    char host[256];     /* the server of the playlist, segment or key, without port or path */
} HlsNotice;

/* Display data of the sound just written to the output (1028 bytes). */
typedef struct WaveformBlock {
    uint32_t channels;   /* 1 or 2 */
    int8_t data[1024];   /* mono: the first 257 samples as little-endian bytes, then zeros;
                            stereo: per byte the greater of left and right, 258 bytes, then zeros */
} WaveformBlock;

/* One entry of the channel directory (872 bytes): one line of the directory service's reply,
   whose columns are separated by tabs. The module gives the columns no meaning; it passes them
   on. Texts are zero-terminated byte strings as the service sent them, longer ones cut to fit. */
typedef struct ChannelRecord {
    int32_t column4Value;   /* column 4 as a decimal number (its leading digits; 0 when none) */
    char column1Text[100];  /* column 1, at most 99 bytes */
    char column5Text[256];  /* column 5: what follows the fourth tab up to the next tab or the
                               line's end, at most 255 bytes; empty when nothing follows */
    char column3Text[256];  /* column 3, at most 255 bytes */
    char column2Text[256];  /* column 2, at most 255 bytes */
} ChannelRecord;

/* The channel directory (26164 bytes); count is 0 after any failure. */
typedef struct ChannelList {
    int32_t count;
    ChannelRecord records[30];
} ChannelList;

/*
 * Lifetime of what notifications point to. Everything stays owned by the module.
 * - AudioFormat, WaveformBlock: rewritten by the engine while playing; read them when the
 *   notification is handled to get the newest values. Valid until ExitVexaCast.
 * - ChannelList: written once before its notification; valid until the module is unloaded.
 * - Texts of MSG_HTTP_STATUS and MSG_STREAM_TITLE, and HlsNotice records: copies kept by the
 *   module, unchanged and valid until 32 further ones of the same code have been forwarded, or
 *   until ExitVexaCast, whichever comes first. Copy one when you handle its notification if you
 *   keep it longer.
 */

/* ---- The thirteen functions ---------------------------------------------------------------- */

/* Starts the module on the calling thread, which must run a message loop: notifications are
   posted to hostWindow through a hidden child window created here. fetchDirectory non-zero
   fetches the channel directory once (MSG_CHANNEL_LIST); waveform non-zero asks for
   MSG_WAVEFORM with every refill of the sound buffer. Returns 1 started, 0 refused (the host
   window is disabled, or the caller identification does not match the module's settings). */
VEXACAST_API int VEXACAST_CALL InitVexaCast(VcWindow hostWindow, int fetchDirectory, int waveform,
                              const char* callerToken, const char* moduleFileName);
/* Stops playback and the module's threads; a second call does nothing. Returns within 5 s even
   when the engine is held in a read (a stalled device): that thread is then left to end on its
   own, with what it uses kept alive. Destroying the module's window leaves a quit message (exit
   code 0) in the calling thread's queue: a host whose loop ends on quit sees it there. */
VEXACAST_API void VEXACAST_CALL ExitVexaCast(void);
/* Stores the URL or path to play next (at most 255 characters). Returns the characters stored;
   a longer text stores nothing and returns 0. */
VEXACAST_API int VEXACAST_CALL SetCastURL(const char* url);
/* Plays what SetCastURL stored: a .pls, .m3u or .m3u8 playlist (fetched, or a local file whose
   http:// and https:// entries are used), an HLS playlist (live, or with an end, which plays and
   seeks like a file), a stream server address or mount URL, an MPEG file
   (local, http:// or https://), or a local AAC, MP4, Ogg (Vorbis, Opus, FLAC), FLAC or WAV file.
   A local file plays by what its first bytes hold, whatever its extension says; so does a path
   that begins with "/", "./" or "../" without an extension. Anything else gives MSG_BAD_URL.
   Called before InitVexaCast it still plays, but no notification reaches anyone. */
VEXACAST_API void VEXACAST_CALL StartCast(void);
VEXACAST_API void VEXACAST_CALL StopCast(void);
/* Toggles pause; MSG_STATE STATE_PAUSE_TOGGLED follows every call. */
VEXACAST_API void VEXACAST_CALL Pause(void);
/* Seeks to a percentage (0 to 100) of the medium. Seek, SetVolume and SetBalance use only the
   low 16 bits of their argument, as a signed 16-bit value (65536 + 50 is 50). */
VEXACAST_API void VEXACAST_CALL Seek(int percent);
/* Volume 0 (silent) to 100 (full). GetVolume reads back the value given, also one above 100
   (SetVolume(101) reads back as 101). */
VEXACAST_API void VEXACAST_CALL SetVolume(int volume);
/* -1 before InitVexaCast, else 0 to 100. */
VEXACAST_API short VEXACAST_CALL GetVolume(void);
/* Balance -100 (right only) to 100 (left only). */
VEXACAST_API void VEXACAST_CALL SetBalance(int balance);
/* -1 before InitVexaCast, else -100 to 100. */
VEXACAST_API short VEXACAST_CALL GetBalance(void);
/* Equalizer switch and eight band values (each clamped to -128..127; 0 is flat), lowest band
   first. Returns 1 posted, 0 when the module is not started. */
VEXACAST_API int VEXACAST_CALL SetEQ(int enable, const int* values);
/* 1 from STATE_PLAYING until the next STATE_ENDED or STATE_STOPPED (paused counts as playing). */
VEXACAST_API int VEXACAST_CALL IsPlay(void);

#if !defined(_WIN32)
/* ---- Host kit (POSIX build): the window and message loop a Linux host lacks ----------------- */

typedef VcLParam (*VcWindowProc)(VcWindow window, unsigned int message, VcWParam wParam,
                                 VcLParam lParam, void* user);

/* A top-level window owned by the calling thread; its procedure runs when that thread
   dispatches (VcRunMessages). Enabled and hidden on creation. NULL on failure. */
VEXACAST_API VcWindow VcCreateHostWindow(VcWindowProc proc, void* user);
VEXACAST_API void VcEnableHostWindow(VcWindow window, int enabled);
/* Destroys the window and its child windows; messages still queued for them are dropped. */
VEXACAST_API void VcDestroyHostWindow(VcWindow window);
/* Dispatches the calling thread's posted messages to their windows, waiting at most timeoutMs
   for the first one. Returns 1 when a quit message was taken (its code in *quitCode if not
   NULL), 0 otherwise. */
VEXACAST_API int VcRunMessages(unsigned int timeoutMs, int* quitCode);
/* Posts a quit message with exitCode to the calling thread's queue. */
VEXACAST_API void VcPostQuit(int exitCode);
/* Queues what SetCastURL stored (as StartCast would classify it) to follow the medium that
   plays, without a stop: when that medium's data end, the queued one opens and its sound follows
   in the same output (MSG_NEXT_MEDIUM tells how it went). Consecutive files of one format, such
   as the tracks of an album, thus join sample for sample. A later call replaces what is queued;
   StartCast and StopCast drop it. While nothing plays (before the first StartCast, after a stop,
   or once the last medium's STATE_ENDED was told) it starts the medium at once as StartCast does.
   A network medium opens in the engine as usual, so its sound follows only after its connection
   and pre-buffer. Returns 1 queued or started, 0 when the module is not started, no URL is stored
   or StartCast would refuse it (nothing is told then). */
VEXACAST_API int VcQueueCast(void);
/* The recording that the VEXACAST_RECORD setting asks for: 0 while every write to it has
   succeeded; else the system's error number (errno) of the first that failed. The recording
   ends at that failure; the module tells no one, so a host that records asks here. */
VEXACAST_API int VcRecordError(void);
#endif

#ifdef __cplusplus
}
#endif

#endif /* VEXACAST_H */
