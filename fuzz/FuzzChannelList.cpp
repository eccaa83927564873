// A directory reply of any content turned into the host's table: once through the status check,
// once straight into the record parse so that mutations need not keep a "200" status line.
#include <cstdlib>
#include <cstring>

#include "FuzzText.h"
#include "directory/ChannelList.h"

using namespace vexacast;

namespace {

template <size_t N>
bool Terminated(const char (&slot)[N])
{
    return std::memchr(slot, '\0', N) != nullptr;
}

void Check(const ChannelList& list)
{
    constexpr int32_t kRecords = sizeof list.records / sizeof list.records[0];
    if (list.count < 0 || list.count > kRecords) {
        std::abort();
    }
    for (const ChannelRecord& record : list.records) {
        if (!Terminated(record.column1Text) || !Terminated(record.column2Text) ||
            !Terminated(record.column3Text) || !Terminated(record.column5Text)) {
            std::abort();  // a text too long for its slot is cut, never left open
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ChannelList list;
    std::vector<char> response = fuzz::Terminated(data, size);
    FillChannelList(response.data(), &list);
    Check(list);

    response = fuzz::Terminated(data, size);
    std::memset(&list, 0, sizeof list);
    ParseChannelList(response.data(), &list);
    Check(list);
    return 0;
}
