// A plain HTTPS server on loopback for one test: nginx from the system, in front of a plain HTTP
// upstream (the demo station) and a web root of the test's own, with certificates from a CA that
// the test program makes once with openssl. Killed on destruction.
//
//   https://127.0.0.1:httpsPort()/PATH      the upstream's PATH, unbuffered (an ICY stream plays),
//                                           asked with "X-Forwarded-Proto: https"; the file PATH
//                                           of the web root instead when there is one
//   https://127.0.0.1:httpsPort()/files/F   the file F of the web root
//   https://127.0.0.1:wrongNamePort()/...   the same, with a certificate from the same CA that
//                                           names another host
//   http://127.0.0.1:redirectPort()/PATH    answers 302 to https://127.0.0.1:httpsPort()/PATH
//   http://127.0.0.1:redirectPort()/files/F the file F of the web root, over plain http
//   http://127.0.0.1:redirectPort()/ca.crl  the CA's revocation list, which the certificates name
#pragma once

#include <cstdint>
#include <string>

#include "input/Nginx.h"
#include "support/Media.h"

namespace radiotest {

// The PEM file of the CA that signed the front's certificates, and of another CA that signed
// nothing the front shows. Made once per test program.
const std::string& TestCaFile();
const std::string& OtherCaFile();

// The test CA's revocation list (empty), in DER: WinINet checks revocation, and a certificate
// whose list it cannot fetch does not verify there.
const std::string& TestCaRevocationList();

// A server certificate NAME.pem with its key NAME.key in folder, signed by the test CA for the
// names of altNames (a subjectAltName value), whose revocation list is at crlUrl.
bool MakeServerCertificate(const media::TempDir& folder, const std::string& name, const std::string& altNames,
                           const std::string& crlUrl);

// Sets VEXACAST_CA_FILE for its lifetime (an empty path: unset), then unsets it.
class CaFileSetting {
public:
    explicit CaFileSetting(const std::string& path);
    ~CaFileSetting();
    CaFileSetting(const CaFileSetting&) = delete;
    CaFileSetting& operator=(const CaFileSetting&) = delete;
};

class HttpsFront {
public:
    HttpsFront() = default;
    HttpsFront(const HttpsFront&) = delete;
    HttpsFront& operator=(const HttpsFront&) = delete;

    // Starts nginx before the upstream port (which need not be listening yet); true once every
    // port accepts connections. The error text says why not.
    bool Start(uint16_t upstreamPort, std::string* error = nullptr);
    uint16_t httpsPort() const { return httpsPort_; }
    uint16_t wrongNamePort() const { return wrongNamePort_; }
    uint16_t redirectPort() const { return redirectPort_; }
    std::string Url(const std::string& path) const;  // on httpsPort()
    std::string PlainUrl(const std::string& path) const;  // on redirectPort()
    // Puts a file into the web root, served as /files/NAME and as /NAME.
    bool AddFile(const std::string& name, const std::string& content);

private:
    media::TempDir dir_;  // the certificates, and the web root "web"
    Nginx nginx_;
    uint16_t httpsPort_ = 0;
    uint16_t wrongNamePort_ = 0;
    uint16_t redirectPort_ = 0;
};

}  // namespace radiotest
