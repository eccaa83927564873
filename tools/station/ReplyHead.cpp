#include "tools/station/ReplyHead.h"

#include <cstdio>

#include "platform/Thread.h"

using namespace vexacast;

namespace station {

bool SendHead(Connection& connection, const std::string& head, long splitPoint, const StationOptions& options)
{
    if (splitPoint <= 0 || static_cast<size_t>(splitPoint) >= head.size()) {
        return connection.Send(head);
    }
    auto split = static_cast<size_t>(splitPoint);
    if (!connection.Send(head.data(), split)) {
        return false;
    }
    platform::SleepMs(options.splitPauseMs);
    return connection.Send(head.data() + split, head.size() - split);
}

int StatusCode(const StationOptions& options)
{
    int code = 0;
    std::sscanf(options.statusLine.c_str(), "%*s %d", &code);
    return code;
}

void SendErrorPage(Connection& connection, long splitPoint, const StationOptions& options)
{
    SendHead(connection, options.statusLine + "\r\nContent-Type: text/html\r\n\r\n", splitPoint, options);
    connection.Send("<html><body>" + options.statusLine + "</body></html>\n");
}

}  // namespace station
