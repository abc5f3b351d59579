// Partial matching of a web-page registration: a page belongs to a
// registration stored as "*" + URL when it lies at or below that URL, or
// is a beginning of it. Comparing the texts alone would hand a password to
// any host whose name begins like the registered one
// ("https://bank.example.evil.net/" begins with "https://bank.example"), so
// the scheme, host and port must be the same first; only the rest of the
// URL is compared by its beginning, both ways.
#pragma once

#include <string_view>

namespace torven::signon {

// Whether `url` and `pattern` (the stored URL without its "*") name the same
// scheme, host (letter case ignored) and port (a missing port is the
// scheme's own: 80 for http, 443 for https, none for
// other schemes), and the rest of one begins
// with the rest of the other (letter case ignored, as the registrations are
// keyed). A text that is no absolute URL with a host matches nothing.
bool PartialWebMatch(std::u16string_view url, std::u16string_view pattern);

}  // namespace torven::signon
