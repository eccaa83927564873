// The channel directory's response turned into the table the host reads (ChannelList of the
// public header). Pure: no I/O, so tests and fuzzers reach it directly.
#pragma once

#include "VexaCast.h"

namespace vexacast {

// Clears the table, then fills it when the response (null: none) has status 200. The response is
// split in place.
void FillChannelList(char* response, ChannelList* list);
// Parses the records after the "[list]" line of a status-200 response into a cleared table.
// Lines are the first 30 line-feed-ended ones; a record line needs four tab-ended columns and
// gives the text after the fourth tab as its fifth. Texts too long for their slots are cut.
void ParseChannelList(char* response, ChannelList* list);

}  // namespace vexacast
