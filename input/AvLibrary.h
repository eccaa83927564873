// The functions of libavformat, libavcodec and libavutil that the segment demuxer and the MP4
// decoder call. The DLL links the three (built for it with nothing but the demuxers those need);
// elsewhere the system's copies, which bring some hundred libraries of codecs with them, are
// loaded the first time a segment is taken apart or an MP4 file is opened, so that a host that
// plays neither maps none of them, and their symbols never meet a host's own copy of the
// libraries. Any thread.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace vexacast {

struct AvLibrary {
    decltype(&av_log_set_callback) logSetCallback;
    decltype(&av_find_input_format) findInputFormat;
    decltype(&av_malloc) malloc;
    decltype(&av_free) free;
    decltype(&av_freep) freep;
    decltype(&avio_alloc_context) ioAllocContext;
    decltype(&avio_context_free) ioContextFree;
    decltype(&avformat_alloc_context) formatAllocContext;
    decltype(&avformat_open_input) openInput;
    decltype(&avformat_close_input) closeInput;
    decltype(&av_packet_alloc) packetAlloc;
    decltype(&av_packet_free) packetFree;
    decltype(&av_read_frame) readFrame;
    decltype(&av_packet_unref) packetUnref;
    decltype(&avcodec_get_name) codecName;
    decltype(&av_seek_frame) seekFrame;
    decltype(&av_dict_get) dictGet;
    decltype(&avformat_index_get_entries_count) indexEntries;
};

// The functions, with the libraries' messages silenced (the module writes no log); null when the
// libraries cannot be loaded. Loaded once.
const AvLibrary* Av();

}  // namespace vexacast
