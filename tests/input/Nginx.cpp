#include "input/Nginx.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "input/ChildProcess.h"
#include "input/Station.h"

namespace radiotest {

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Program()
{
    return ::access("/usr/sbin/nginx", X_OK) == 0 ? "/usr/sbin/nginx" : "nginx";
}

}  // namespace

bool Accepts(uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

Nginx::~Nginx()
{
    Stop(pid_);
}

bool Nginx::Start(size_t portCount, const Config& config, std::string* error)
{
    std::string ignored;
    std::string& why = error != nullptr ? *error : ignored;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (StartOnce(portCount, config, &why)) {
            return true;
        }
    }
    return false;
}

bool Nginx::StartOnce(size_t portCount, const Config& config, std::string* error)
{
    ports_.clear();
    for (size_t i = 0; i < portCount; ++i) {
        ports_.push_back(ClosedPort());
    }
    std::string http;
    if (!config(ports_, &http, error)) {
        return false;
    }
    const std::string& d = dir_.path();
    std::ofstream(dir_.File("nginx.conf"))
        << "daemon off;\nmaster_process off;\npid " << d << "/nginx.pid;\nerror_log " << d << "/error.log;\n"
        << "events { worker_connections 64; }\n"
        << "http {\n"
        << "  access_log off;\n"
        << "  client_body_temp_path " << d << "/body; proxy_temp_path " << d << "/proxy;\n"
        << "  fastcgi_temp_path " << d << "/fastcgi; uwsgi_temp_path " << d << "/uwsgi; scgi_temp_path " << d
        << "/scgi;\n"
        << "  default_type application/octet-stream;\n"
        << http << "}\n";
    ::unlink(dir_.File("error.log").c_str());

    pid_ = Spawn({Program(), "-p", d, "-c", dir_.File("nginx.conf"), "-e", dir_.File("error.log")});
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            *error = "nginx ended: " + ReadText(dir_.File("error.log"));
            return false;
        }
        bool all = true;
        for (uint16_t port : ports_) {
            all = all && Accepts(port);
        }
        if (all) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop(pid_);
    pid_ = -1;
    *error = "nginx did not listen within 10 s: " + ReadText(dir_.File("error.log"));
    return false;
}

}  // namespace radiotest
