#pragma once
// URLs as they may be shown: a user name and password written into a URL
// ("http://user:secret@host") must never reach a log line or a file.
#include <string>
#include <string_view>

namespace tw {

// The URL without its user information: everything between the scheme's "://" (or the
// start, when there is none) and the last "@" of the authority. Where that "@" cannot be
// told with certainty (one follows a "/", "?" or "#", which a raw password may hold too, or
// a fullwidth or small "@" that a URL reader may take for one stands in the URL), only the
// scheme is shown and the rest is withheld.
std::string withoutUserInfo(std::string_view url);

}  // namespace tw
