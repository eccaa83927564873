#include "input/HttpsFront.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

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

// TestCaRevocationList().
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

}  // namespace

bool MakeServerCertificate(const media::TempDir& folder, const std::string& name, const std::string& altNames,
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

namespace {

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

const std::string& TestCaRevocationList()
{
    static const std::string path = Made().dir.File("ca.crl");
    return path;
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
    auto config = [&](const std::vector<uint16_t>& ports, std::string* http, std::string* failure) {
        httpsPort_ = ports[0];
        wrongNamePort_ = ports[1];
        redirectPort_ = ports[2];
        std::string crlUrl = PlainUrl("/ca.crl");
        // The address as a DNS name too: WinINet under Wine matches the name asked for against the
        // certificate's DNS names only.
        if (!MakeServerCertificate(dir_, "server", "IP:127.0.0.1,DNS:localhost,DNS:127.0.0.1", crlUrl) ||
            !MakeServerCertificate(dir_, "wrong-name", "DNS:other.invalid", crlUrl)) {
            *failure = "openssl could not make the server certificates";
            return false;
        }
        *http = "  types { audio/mpeg mp3; audio/x-scpls pls; }\n" +
                ServerBlock(httpsPort_, "server", upstreamPort, dir_.File("web")) +
                ServerBlock(wrongNamePort_, "wrong-name", upstreamPort, dir_.File("web")) +
                "  server {\n"
                "    listen 127.0.0.1:" + std::to_string(redirectPort_) + ";\n"
                "    location / { return 302 https://127.0.0.1:" + std::to_string(httpsPort_) + "$request_uri; }\n"
                "    location /files/ { alias " + dir_.File("web") + "/; }\n"
                "    location = /ca.crl { alias " + TestCaRevocationList() + "; }\n"
                "  }\n";
        return true;
    };
    return nginx_.Start(3, config, &why);
}

}  // namespace radiotest
