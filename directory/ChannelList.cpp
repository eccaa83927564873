#include "directory/ChannelList.h"

#include <strings.h>

#include <cstring>

#include "common/LeadingDecimal.h"
#include "common/SplitLines.h"
#include "common/StatusLine.h"

namespace vexacast {

namespace {

constexpr int16_t kMaxLines = 30;
constexpr int16_t kMaxColumns = 8;
constexpr int kMaxRecords = static_cast<int>(sizeof(ChannelList::records) / sizeof(ChannelRecord));

// Cuts a text that does not fit, keeping the terminating zero; the slot is already zeroed.
template <size_t N>
void CopyCut(char (&slot)[N], const char* text)
{
    size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length > N - 1) {
        length = N - 1;
    }
    if (length > 0) {
        std::memcpy(slot, text, length);
    }
    slot[length] = '\0';
}

}  // namespace

void FillChannelList(char* response, ChannelList* list)
{
    std::memset(list, 0, sizeof(*list));
    int status = 0;
    if (response == nullptr || response[0] == '\0' || !ParseStatusLine(response, &status) ||
        status != 200) {
        return;
    }
    ParseChannelList(response, list);
}

void ParseChannelList(char* response, ChannelList* list)
{
    char* lines[kMaxLines] = {};
    int16_t count = SplitLines(kMaxLines, response, lines, '\n');
    int16_t marker = 0;
    while (marker < count && strncasecmp(lines[marker], "[list]", 6) != 0) {
        ++marker;
    }
    int32_t filled = 0;
    for (int16_t i = marker + 1; i < count && filled < kMaxRecords; ++i) {
        char* line = lines[i];
        if (line[0] == '\0' || std::strcmp(line, "0") == 0) {
            continue;
        }
        char* columns[kMaxColumns] = {};
        if (SplitLines(kMaxColumns, line, columns, '\t') < 4) {
            continue;
        }
        ChannelRecord& record = list->records[filled++];
        CopyCut(record.column1Text, columns[0]);
        CopyCut(record.column2Text, columns[1]);
        CopyCut(record.column3Text, columns[2]);
        record.column4Value = LeadingDecimal(columns[3]);
        CopyCut(record.column5Text, columns[4]);  // null when nothing follows the fourth tab
    }
    list->count = filled;
}

}  // namespace vexacast
