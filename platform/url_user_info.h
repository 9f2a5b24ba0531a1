#pragma once
// URLs as they may be shown: a user name and password written into a URL
// ("http://user:secret@host") must never reach a log line or a file.
#include <string>
#include <string_view>

namespace tw {

// The URL without its user information: everything between the scheme's "://" (or the
// start, when there is none) and the last "@" before the path, query or fragment.
std::string withoutUserInfo(std::string_view url);

}  // namespace tw
