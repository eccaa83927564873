// Which certificates an https transfer of the URL service trusts, and how it tells a certificate
// that does not verify from other failures.
#pragma once

#include <curl/curl.h>

namespace vexacast::platform {

// Verification of the server's certificate and name, against the system's CA store and, when
// the setting VEXACAST_CA_FILE names a usable bundle, against that bundle as well.
bool TrustCertificates(CURL* easy);

// The transfer failed because the server's certificate (or its name) did not verify.
bool IsUntrustedCertificate(CURLcode result);

}  // namespace vexacast::platform
