// The head of a reply as the station sends it: whole, or cut in two with a pause between (a
// server whose head arrives in pieces), and the short page of an error status.
#pragma once

#include <string>

#include "tools/station/Connection.h"
#include "tools/station/StationOptions.h"

namespace station {

// The head's first splitPoint bytes, the --split-pause, then the rest; whole when splitPoint is
// not inside it.
bool SendHead(Connection& connection, const std::string& head, long splitPoint, const StationOptions& options);
// The status code of --status-line (0 when it has none).
int StatusCode(const StationOptions& options);
// A reply with a status other than 200: the status line, a short page, then the caller closes.
void SendErrorPage(Connection& connection, long splitPoint, const StationOptions& options);

}  // namespace station
