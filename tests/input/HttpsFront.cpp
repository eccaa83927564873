#include "input/HttpsFront.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "input/ChildProcess.h"
#include "input/Station.h"

namespace radiotest {

namespace {

// RSA: Wine's system verifier fails an ECDSA signature whose r or s is shorter than the curve's
// size (one signature in some hundreds), which failed a Wine https case now and then.
constexpr char kKey[] = "-newkey rsa:2048 -nodes";

struct Certificates {
    Certificates();
    media::TempDir dir;
    bool made = false;
};

bool MakeCa(const media::TempDir& dir, const std::string& name, const std::string& subject)
{
    return media::Run("openssl req -x509 " + std::string(kKey) + " -days 2 -subj '/CN=" + subject + "' -keyout " +
                      dir.File(name + ".key") + " -out " + dir.File(name + ".pem"));
}

// The CA's list of revoked certificates, empty, in DER: WinINet checks revocation, and a
// certificate whose list it cannot fetch does not verify there.
bool MakeRevocationList(const media::TempDir& dir)
{
    std::ofstream(dir.File("ca.cnf")) << "[ca]\ndefault_ca=test\n[test]\ndatabase=" << dir.File("index.txt")
                                      << "\ncrlnumber=" << dir.File("crlnumber")
                                      << "\ndefault_md=sha256\ndefault_crl_days=2\n";
    std::ofstream(dir.File("index.txt")).flush();
    std::ofstream(dir.File("crlnumber")) << "01\n";
    return media::Run("openssl ca -gencrl -config " + dir.File("ca.cnf") + " -keyfile " + dir.File("ca.key") +
                      " -cert " + dir.File("ca.pem") + " -out " + dir.File("ca.crl.pem")) &&
           media::Run("openssl crl -in " + dir.File("ca.crl.pem") + " -outform DER -out " + dir.File("ca.crl"));
}

Certificates::Certificates()
{
    // Names of their own: under Wine the CAs of fronts that run at once share one store.
    const std::string run = " " + std::to_string(::getpid());
    made = MakeCa(dir, "ca", "VexaCast Test CA" + run) && MakeCa(dir, "other-ca", "VexaCast Other CA" + run) &&
           MakeRevocationList(dir);
}

const Certificates& Made()
{
    static const Certificates certificates;
    return certificates;
}

// A server certificate in folder, signed by the test CA for the names in subjectAltName, whose
// revocation list is at crlUrl.
bool MakeServer(const media::TempDir& folder, const std::string& name, const std::string& altNames,
                const std::string& crlUrl)
{
    const media::TempDir& ca = Made().dir;
    std::ofstream(folder.File(name + ".ext")) << "subjectAltName=" << altNames << "\ncrlDistributionPoints=URI:"
                                              << crlUrl
                                              << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    return media::Run("openssl req -new " + std::string(kKey) + " -subj /CN=VexaCast-test-server -keyout " +
                      folder.File(name + ".key") + " -out " + folder.File(name + ".csr")) &&
           media::Run("openssl x509 -req -days 2 -in " + folder.File(name + ".csr") + " -CA " + ca.File("ca.pem") +
                      " -CAkey " + ca.File("ca.key") + " -set_serial " + std::to_string(std::random_device()() % 1000000000 + 1) +
                      " -extfile " + folder.File(name + ".ext") + " -out " + folder.File(name + ".pem"));
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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

std::string Nginx()
{
    return ::access("/usr/sbin/nginx", X_OK) == 0 ? "/usr/sbin/nginx" : "nginx";
}

std::string ServerBlock(uint16_t port, const std::string& certificate, uint16_t upstreamPort, const std::string& web)
{
    std::string certs = web + "/..";
    return "  server {\n"
           "    listen 127.0.0.1:" + std::to_string(port) + " ssl;\n"
           "    ssl_certificate " + certs + "/" + certificate + ".pem;\n"
           "    ssl_certificate_key " + certs + "/" + certificate + ".key;\n"
           // A file of the web root takes the place of the upstream's path of that name (a
           // listen.pls naming the front's own stream); the upstream learns what it came through.
           "    location / { root " + web + "; try_files $uri @upstream; }\n"
           "    location @upstream { proxy_pass http://127.0.0.1:" + std::to_string(upstreamPort) +
           "; proxy_set_header X-Forwarded-Proto https; proxy_buffering off; proxy_read_timeout 300s; }\n"
           "    location /files/ { alias " + web + "/; }\n"
           "  }\n";
}

}  // namespace

const std::string& TestCaFile()
{
    static const std::string path = Made().dir.File("ca.pem");
    return path;
}

const std::string& OtherCaFile()
{
    static const std::string path = Made().dir.File("other-ca.pem");
    return path;
}

CaFileSetting::CaFileSetting(const std::string& path)
{
    if (path.empty()) {
        ::unsetenv("VEXACAST_CA_FILE");
    } else {
        ::setenv("VEXACAST_CA_FILE", path.c_str(), 1);
    }
}

CaFileSetting::~CaFileSetting()
{
    ::unsetenv("VEXACAST_CA_FILE");
}

HttpsFront::~HttpsFront()
{
    Stop(pid_);
}

std::string HttpsFront::Url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(httpsPort_) + path;
}

std::string HttpsFront::PlainUrl(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(redirectPort_) + path;
}

bool HttpsFront::AddFile(const std::string& name, const std::string& content)
{
    std::ofstream out(dir_.File("web/" + name), std::ios::binary);
    out << content;
    out.close();
    return out.good();
}

bool HttpsFront::Start(uint16_t upstreamPort, std::string* error)
{
    std::string ignored;
    std::string& why = error != nullptr ? *error : ignored;
    if (!Made().made) {
        why = "openssl could not make the test certificates";
        return false;
    }
    ::mkdir(dir_.File("web").c_str(), 0755);
    // The free ports are picked before nginx binds them: another test may take one in between,
    // and then nginx is started again on others.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (StartOnce(upstreamPort, &why)) {
            return true;
        }
    }
    return false;
}

bool HttpsFront::StartOnce(uint16_t upstreamPort, std::string* error)
{
    httpsPort_ = ClosedPort();
    wrongNamePort_ = ClosedPort();
    redirectPort_ = ClosedPort();
    const std::string& d = dir_.path();
    std::string crlUrl = PlainUrl("/ca.crl");
    // The address as a DNS name too: WinINet under Wine matches the name asked for against the
    // certificate's DNS names only.
    if (!MakeServer(dir_, "server", "IP:127.0.0.1,DNS:localhost,DNS:127.0.0.1", crlUrl) ||
        !MakeServer(dir_, "wrong-name", "DNS:other.invalid", crlUrl)) {
        *error = "openssl could not make the server certificates";
        return false;
    }
    std::string config =
        "daemon off;\nmaster_process off;\npid " + d + "/nginx.pid;\nerror_log " + d + "/error.log;\n"
        "events { worker_connections 64; }\n"
        "http {\n"
        "  access_log off;\n"
        "  client_body_temp_path " + d + "/body; proxy_temp_path " + d + "/proxy;\n"
        "  fastcgi_temp_path " + d + "/fastcgi; uwsgi_temp_path " + d + "/uwsgi; scgi_temp_path " + d + "/scgi;\n"
        "  types { audio/mpeg mp3; audio/x-scpls pls; }\n"
        "  default_type application/octet-stream;\n" +
        ServerBlock(httpsPort_, "server", upstreamPort, dir_.File("web")) +
        ServerBlock(wrongNamePort_, "wrong-name", upstreamPort, dir_.File("web")) +
        "  server {\n"
        "    listen 127.0.0.1:" + std::to_string(redirectPort_) + ";\n"
        "    location / { return 302 https://127.0.0.1:" + std::to_string(httpsPort_) + "$request_uri; }\n"
        "    location /files/ { alias " + dir_.File("web") + "/; }\n"
        "    location = /ca.crl { alias " + Made().dir.File("ca.crl") + "; }\n"
        "  }\n"
        "}\n";
    std::ofstream(dir_.File("nginx.conf")) << config;
    ::unlink(dir_.File("error.log").c_str());

    pid_ = Spawn({Nginx(), "-p", d, "-c", dir_.File("nginx.conf"), "-e", dir_.File("error.log")});
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            *error = "nginx ended: " + ReadText(dir_.File("error.log"));
            return false;
        }
        if (Accepts(httpsPort_) && Accepts(wrongNamePort_) && Accepts(redirectPort_)) {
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
