#include "signon/data/url_match.h"

#include <optional>
#include <string>

#include "platform/text.h"

namespace torven::signon {
namespace {

struct UrlParts {
  std::u16string scheme;
  std::u16string host;
  std::uint32_t port = 0;
  std::u16string rest;  // path, query and fragment
};

// The port a URL of `scheme` means when it names none; 0 for other
// schemes, whose URLs then match only when both name the same port or none.
std::uint32_t DefaultPort(std::u16string_view scheme) {
  if (scheme == u"HTTP") return 80;
  if (scheme == u"HTTPS") return 443;
  return 0;
}

// "scheme://[userinfo@]host[:port][rest]" in capitals; nullopt for anything
// else, or a port that is no number up to 65535.
std::optional<UrlParts> SplitUrl(std::u16string_view url) {
  const std::u16string upper = platform::text::UpperCase(url);
  const std::size_t colon = upper.find(u"://");
  if (colon == 0 || colon == std::u16string::npos) return std::nullopt;
  UrlParts parts;
  parts.scheme = upper.substr(0, colon);
  const std::size_t authority_start = colon + 3;
  const std::size_t authority_end = std::min(upper.find_first_of(u"/?#", authority_start), upper.size());
  std::u16string_view authority = std::u16string_view(upper).substr(authority_start, authority_end - authority_start);
  // What stands before an "@" is a user name, not the host.
  if (const std::size_t at = authority.rfind(u'@'); at != std::u16string_view::npos) authority.remove_prefix(at + 1);
  std::u16string_view host = authority;
  std::uint32_t port = DefaultPort(parts.scheme);
  const std::size_t port_colon = authority.rfind(u':');
  // A bracketed IPv6 host holds colons of its own.
  if (port_colon != std::u16string_view::npos && authority.find(u']', port_colon) == std::u16string_view::npos) {
    host = authority.substr(0, port_colon);
    const std::u16string_view digits = authority.substr(port_colon + 1);
    if (!digits.empty()) {
      if (digits.size() > 5) return std::nullopt;
      std::uint32_t value = 0;
      for (const char16_t digit : digits) {
        if (digit < u'0' || digit > u'9') return std::nullopt;
        value = value * 10 + (digit - u'0');
      }
      if (value > 65535) return std::nullopt;
      port = value;
    }
  }
  if (host.empty()) return std::nullopt;
  parts.host = host;
  parts.port = port;
  parts.rest = upper.substr(authority_end);
  return parts;
}

}  // namespace

bool PartialWebMatch(std::u16string_view url, std::u16string_view pattern) {
  const std::optional<UrlParts> page = SplitUrl(url);
  const std::optional<UrlParts> stored = SplitUrl(pattern);
  if (!page || !stored) return false;
  if (page->scheme != stored->scheme || page->host != stored->host || page->port != stored->port) return false;
  return page->rest.starts_with(stored->rest) || stored->rest.starts_with(page->rest);
}

}  // namespace torven::signon
