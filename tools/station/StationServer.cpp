#include "tools/station/StationServer.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/Thread.h"
#include "tools/station/ReplyHead.h"
#include "tools/station/StreamSender.h"

using namespace vexacast;

namespace station {
namespace {

struct ThreadStart {
    StationServer* server;
    platform::SocketHandle client;
};

}  // namespace

StationServer::StationServer(const StationOptions& options, const AudioLoop& audio, uint16_t port)
    : options_(options), audio_(audio), port_(port)
{
}

void StationServer::ServeOnThread(platform::SocketHandle client)
{
    auto* start = new ThreadStart{this, client};
    // The thread object goes at once: the thread runs on by itself.
    if (platform::Thread::Start(ServeConnectionThread, start) == nullptr) {
        delete start;
        platform::CloseSocket(client);
    }
}

uint32_t StationServer::ServeConnectionThread(void* argument)
{
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    start->server->Serve(start->client);
    return 0;
}

void StationServer::Serve(platform::SocketHandle client)
{
    Connection connection(client);
    std::string head;
    if (connection.ReadRequest(&head)) {
        Log(head);
        Answer(connection, ParseRequest(head));
    }
}

void StationServer::Answer(Connection& connection, const Request& request)
{
    if (Redirect(connection, request)) {
        return;
    }
    bool m3u = request.BareEndsWith(".m3u") || request.BareEndsWith(".m3u8");
    if (!options_.noPlaylist && (m3u || request.BareEndsWith(".pls"))) {
        if (options_.stallPlaylist) {
            connection.HoldUntilClientGone();
        } else {
            ServePlaylist(connection, m3u);
        }
    } else if (request.BareEndsWith(".mp3")) {
        ServeFile(connection);
    } else {
        StreamSender(connection, options_, audio_).Serve(request);
    }
}

bool StationServer::Redirect(Connection& connection, const Request& request)
{
    const std::string& path = request.path;
    if (request.bare.compare(0, 7, "/moved/") == 0) {
        std::string target = path.substr(7);
        connection.Send("HTTP/1.0 302 Found\r\nLocation: " +
                        (target.find("://") != std::string::npos ? target : "/" + target) + "\r\n\r\n");
        return true;
    }
    size_t slash = path.find('/', 4);
    if (request.bare.compare(0, 4, "/to/") == 0 && slash != std::string::npos) {
        connection.Send("HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:" + path.substr(4, slash - 4) +
                        path.substr(slash) + "\r\n\r\n");
        return true;
    }
    return false;
}

void StationServer::ServePlaylist(Connection& connection, bool m3u)
{
    const std::string self = "http://127.0.0.1:" + std::to_string(port_) + "/stream";
    std::vector<std::string> entries = options_.plsEntries;
    if (entries.empty()) {
        entries.push_back(self);
    }
    for (auto& entry : entries) {
        entry = entry == "self" ? self : entry;
    }
    const std::string end = options_.playlistCrlf ? "\r\n" : "\n";
    std::string body;
    if (m3u && options_.hls) {
        body = "#EXTM3U" + end + "#EXT-X-VERSION:3" + end + "#EXT-X-TARGETDURATION:10" + end +
               "#EXT-X-MEDIA-SEQUENCE:1" + end + "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"" + self + "/key\"" + end;
        for (int piece = 1; piece <= 3; ++piece) {
            body += "#EXTINF:10.0," + end + self + "/piece" + std::to_string(piece) + ".ts" + end;
        }
    } else if (m3u) {
        body = options_.extendedM3u ? "#EXTM3U" + end : "";
        for (const auto& entry : entries) {
            body += (options_.extendedM3u ? "#EXTINF:-1," + options_.name + end : "") + entry + end;
        }
    } else {
        body = "[playlist]" + end + "NumberOfEntries=" + std::to_string(entries.size()) + end;
        for (size_t i = 0; i < entries.size(); ++i) {
            std::string n = std::to_string(i + 1);
            body += "File" + n + "=" + entries[i] + end + "Title" + n + "=" + options_.name + end + "Length" + n +
                    "=-1" + end;
        }
        body += "Version=2" + end;
    }
    const char* type = !m3u ? "audio/x-scpls" : (options_.hls ? "application/vnd.apple.mpegurl" : "audio/x-mpegurl");
    connection.Send(std::string("HTTP/1.0 200 OK\r\nContent-Type: ") + type + "\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body);
}

void StationServer::ServeFile(Connection& connection)
{
    if (StatusCode(options_) != 200) {
        SendErrorPage(connection, 0, options_);
        return;
    }
    connection.Send("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                    std::to_string(audio_.bytes.size()) + "\r\n\r\n");
    connection.Send(audio_.bytes.data(), audio_.bytes.size());
}

void StationServer::Log(const std::string& request)
{
    if (options_.log.empty()) {
        return;
    }
    platform::LockGuard guard(logLock_);
    if (std::FILE* file = std::fopen(options_.log.c_str(), "ab")) {
        std::fwrite(request.data(), 1, request.size(), file);
        std::fclose(file);
    }
}

}  // namespace station
