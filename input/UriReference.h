// Resolution of a relative reference (a playlist's entry) against the URL it came from, as
// RFC 3986 section 5.2 gives it. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace vexacast {

// The target of reference (blanks at either end passed over) seen from base, the playlist's
// final URL after redirects, without any fragment ("#..."). True only when the target is one the
// URL service fetches: an "http" or "https" URL (any case) with a host. A reference with another
// scheme ("data:", "skd://", "file:") gives false and leaves target empty, and so does a relative
// one when base is no such URL (a playlist read from disk: only its absolute entries are usable).
bool ResolveUriReference(std::string_view base, std::string_view reference, std::string* target);

}  // namespace vexacast
