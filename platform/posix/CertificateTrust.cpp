#include "platform/posix/CertificateTrust.h"

#include <fstream>
#include <iterator>
#include <string>

#include "platform/Settings.h"
#include "platform/posix/CaBundle.h"

namespace vexacast::platform {
namespace {

std::string ReadText(const char* path)
{
    if (path == nullptr) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

bool TrustCertificates(CURL* easy)
{
    bool ok = curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    std::string extra = GetSetting(kCaFileSetting);
    if (!ok || !IsCaBundle(extra)) {
        return ok;
    }
    // A bundle given to libcurl replaces the system's bundle file (its CA directory stays), so
    // the system's bundle goes along with the extra one: trusted as well, never instead.
    char* systemBundle = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CAINFO, &systemBundle);
    std::string pem = ReadText(systemBundle);
    pem += "\n";
    pem += ReadText(extra.c_str());
    curl_blob blob{pem.data(), pem.size(), CURL_BLOB_COPY};
    return curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK;
}

bool IsUntrustedCertificate(CURLcode result)
{
    return result == CURLE_PEER_FAILED_VERIFICATION;
}

}  // namespace vexacast::platform
