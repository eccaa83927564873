/*
 * Fills one table of libavformat, libavcodec and libavutil functions, through which the rest of
 * the module calls them. Depending on VEXACAST_AV_LINKED, Fill takes the addresses from the linker
 * or looks them up in a shared library. Av runs it on first use, silences logging and hands out
 * the table, or null.
 */
#include "input/AvLibrary.h"

#include <cstdarg>

#if !defined(VEXACAST_AV_LINKED)
#include "platform/SharedLibrary.h"
#endif

namespace vexacast {

namespace {

// Replaces the libraries' default log callback, which prints to stderr.
void Quiet(void*, int, const char*, va_list) {}

#if defined(VEXACAST_AV_LINKED)
// The initialisers are matched to AvLibrary's fields by position, so both orders must change
// together. The compiler catches many slips but not all: av_free and av_freep have the same type.
bool Fill(AvLibrary* av)
{
    *av = AvLibrary{av_log_set_callback, av_find_input_format, av_malloc, av_free, av_freep,
                    avio_alloc_context, avio_context_free, avformat_alloc_context, avformat_open_input,
                    avformat_close_input, av_packet_alloc, av_packet_free, av_read_frame, av_packet_unref,
                    avcodec_get_name, av_seek_frame, av_dict_get, avformat_index_get_entries_count};
    return true;
}
#else
// Function is deduced from the field, so the symbol is cast to the type declared in the FFmpeg
// headers. Nothing ties the name to the field; each pair has to be kept right by hand.
template <typename Function>
bool Find(void* library, const char* name, Function* function)
{
    *function = reinterpret_cast<Function>(platform::SharedLibrarySymbol(library, name));
    return *function != nullptr;
}

bool Fill(AvLibrary* av)
{
    // The soname of the major version the module was built against; libavcodec and libavutil
    // come with it, and their symbols are found through its handle.
    void* library = platform::LoadSharedLibrary("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR));
    // The chain stops at the first symbol that is not found, leaving the table partly filled; Av
    // then returns null, so callers do not see it. A field added to AvLibrary needs a line here
    // and in the linked variant.
    return library != nullptr && Find(library, "av_log_set_callback", &av->logSetCallback) &&
           Find(library, "av_find_input_format", &av->findInputFormat) && Find(library, "av_malloc", &av->malloc) &&
           Find(library, "av_free", &av->free) && Find(library, "av_freep", &av->freep) &&
           Find(library, "avio_alloc_context", &av->ioAllocContext) &&
           Find(library, "avio_context_free", &av->ioContextFree) &&
           Find(library, "avformat_alloc_context", &av->formatAllocContext) &&
           Find(library, "avformat_open_input", &av->openInput) &&
           Find(library, "avformat_close_input", &av->closeInput) &&
           Find(library, "av_packet_alloc", &av->packetAlloc) && Find(library, "av_packet_free", &av->packetFree) &&
           Find(library, "av_read_frame", &av->readFrame) && Find(library, "av_packet_unref", &av->packetUnref) &&
           Find(library, "avcodec_get_name", &av->codecName) && Find(library, "av_seek_frame", &av->seekFrame) &&
           Find(library, "av_dict_get", &av->dictGet) &&
           Find(library, "avformat_index_get_entries_count", &av->indexEntries);
}
#endif

}  // namespace

const AvLibrary* Av()
{
    static AvLibrary av{};
    // The initialisation of a local static runs once even when threads arrive together, and the
    // others wait for it. A failure is remembered too: later calls return null without another
    // attempt.
    static const bool loaded = [] {
        if (!Fill(&av)) {
            return false;
        }
        av.logSetCallback(Quiet);
        return true;
    }();
    return loaded ? &av : nullptr;
}

}  // namespace vexacast
