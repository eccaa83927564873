#include "input/Icecast.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "input/ChildProcess.h"
#include "input/Station.h"

namespace radiotest {

namespace {

std::string MadeUpPassword()
{
    std::random_device device;
    std::string text;
    for (int i = 0; i < 16; ++i) {
        text.push_back("0123456789abcdef"[device() % 16]);
    }
    return text;
}

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    return out.good() && ::chmod(path.c_str(), 0644) == 0;
}

}  // namespace

Icecast::~Icecast()
{
    Stop(source_);
    Stop(fallbackSource_);
    Stop(server_);
}

std::string Icecast::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool Icecast::Admin(const std::string& query, std::string* reply)
{
    std::string command = "curl -s -m 5 -u admin:" + adminPassword_ + " '" + Url("/admin/" + query) + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return false;
    }
    char chunk[1024];
    size_t got;
    reply->clear();
    while ((got = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
        reply->append(chunk, got);
    }
    return ::pclose(pipe) == 0;
}

bool Icecast::SetTitle(const std::string& title)
{
    std::string song;
    for (char c : title) {
        song += c == ' ' ? std::string("+") : std::string(1, c);
    }
    std::string reply;
    return Admin("metadata?mount=/stream&mode=updinfo&song=" + song, &reply) &&
           reply.find("Metadata update successful") != std::string::npos;
}

bool Icecast::Mounted(const std::string& mount, bool wanted)
{
    std::string reply;
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (Admin("listmounts", &reply) && (reply.find("mount=\"" + mount + "\"") != std::string::npos) == wanted) {
            return true;
        }
    }
    return false;
}

pid_t Icecast::StartSource(const std::string& file, const std::string& mount)
{
    return Spawn({"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-stream_loop", "-1", "-i", file, "-c", "copy",
                  "-content_type", feed_.contentType, "-ice_name", stationName_, "-f", feed_.muxer,
                  "icecast://source:" + sourcePassword_ + "@127.0.0.1:" + std::to_string(port_) + mount},
                 nullptr);
}

bool Icecast::DropSource()
{
    Stop(source_);
    source_ = -1;
    return Mounted("/stream", false);
}

bool Icecast::RestartSource()
{
    source_ = StartSource(file_, "/stream");
    return Mounted("/stream", true);
}

bool Icecast::Start(const std::string& mp3, const std::string& stationName, Burst burst, const Feed& feed)
{
    file_ = mp3;
    stationName_ = stationName;
    feed_ = feed;
    port_ = ClosedPort();
    sourcePassword_ = MadeUpPassword();
    adminPassword_ = MadeUpPassword();
    const std::string& root = dir_.path();
    std::string web = dir_.File("web");
    std::string logs = dir_.File("log");
    if (::chmod(root.c_str(), 0755) != 0 || ::mkdir(web.c_str(), 0755) != 0 || ::mkdir(logs.c_str(), 0777) != 0 ||
        ::chmod(logs.c_str(), 0777) != 0) {
        return false;
    }
    std::string playlist = "[playlist]\nNumberOfEntries=1\nFile1=" + Url("/stream") + "\nLength1=-1\nVersion=2\n";
    // burst-on-connect is the older switch for the same size: 0 sets the size to 0. Both are
    // written so that either reading of the file turns the burst off.
    std::string burstConfig = burst == Burst::Off
                                  ? "<burst-on-connect>0</burst-on-connect><burst-size>0</burst-size>"
                                  : "<burst-size>65535</burst-size>";
    std::string config =
        "<icecast>\n"
        "  <limits><clients>20</clients><sources>2</sources>" + burstConfig +
        "<source-timeout>10</source-timeout></limits>\n"
        "  <authentication><source-password>" + sourcePassword_ + "</source-password>"
        "<admin-user>admin</admin-user><admin-password>" + adminPassword_ + "</admin-password>"
        "</authentication>\n"
        "  <hostname>127.0.0.1</hostname>\n"
        "  <listen-socket><port>" + std::to_string(port_) + "</port><bind-address>127.0.0.1</bind-address>"
        "</listen-socket>\n"
        "  <fileserve>1</fileserve>\n"
        "  <paths><basedir>" + root + "</basedir><logdir>" + logs + "</logdir><webroot>" + web +
        "</webroot><adminroot>/usr/share/icecast2/admin</adminroot></paths>\n"
        "  <logging><errorlog>error.log</errorlog><accesslog>access.log</accesslog><loglevel>2</loglevel>"
        "</logging>\n"
        "  <security><chroot>0</chroot></security>\n" +
        (feed.fallback.empty() ? std::string()
                               : "  <mount><mount-name>/stream</mount-name><fallback-mount>/fallback</fallback-mount>"
                                 "<fallback-override>1</fallback-override></mount>\n") +
        "</icecast>\n";
    std::string configPath = dir_.File("icecast.xml");
    if (!WriteText(web + "/listen.pls", playlist) || !WriteText(web + "/radio.pls", playlist) ||
        !WriteText(configPath, config)) {
        return false;
    }
    server_ = Spawn({"icecast2", "-c", configPath}, "icecast2");
    std::string reply;
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        up = Admin("listmounts", &reply);
    }
    if (!up) {
        return false;
    }
    if (!feed.fallback.empty()) {
        fallbackSource_ = StartSource(feed.fallback, "/fallback");
        if (!Mounted("/fallback", true)) {
            return false;
        }
    }
    source_ = StartSource(mp3, "/stream");
    return Mounted("/stream", true);
}

}  // namespace radiotest
