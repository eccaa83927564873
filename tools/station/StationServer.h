// The station's answers by path: redirects (/moved/PATH, /to/PORT/PATH), the playlist (*.pls),
// the plain file (*.mp3) and the stream (anything else). One object serves every connection,
// each on its own thread; it only reads its state, except for the request log.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Lock.h"
#include "platform/Socket.h"
#include "tools/station/Connection.h"
#include "tools/station/AudioLoop.h"
#include "tools/station/Request.h"
#include "tools/station/StationOptions.h"

namespace station {

class StationServer {
public:
    StationServer(const StationOptions& options, const AudioLoop& audio, uint16_t port);

    // Serves the connection on a thread of its own, which closes it at the end. Any thread.
    void ServeOnThread(vexacast::platform::SocketHandle client);

private:
    static uint32_t ServeConnectionThread(void* argument);
    void Serve(vexacast::platform::SocketHandle client);
    void Answer(Connection& connection, const Request& request);
    // True when the path asks for a redirect and it was sent.
    bool Redirect(Connection& connection, const Request& request);
    // A .pls, or an M3U (plain, extended or HLS as the options say).
    void ServePlaylist(Connection& connection, bool m3u);
    void ServeFile(Connection& connection);
    void Log(const std::string& request);

    const StationOptions& options_;
    const AudioLoop& audio_;
    uint16_t port_;
    vexacast::platform::Lock logLock_;  // one request's lines stay together in the log
};

}  // namespace station
