// SIDs: the binary form, its text form and the well-known SIDs.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/security.h"

namespace torven::platform {
namespace {

constexpr std::uint8_t kRevision = 1;
constexpr std::size_t kHeaderSize = 8;

// An unsigned decimal (or, when `hex_allowed`, "0x" hex) number of at most
// `max`; nullopt for anything else, an empty field included.
std::optional<std::uint64_t> ParseNumber(std::u16string_view field, std::uint64_t max, bool hex_allowed) {
  int base = 10;
  // The prefix is removed by hand because from_chars does not accept "0x" in base 16. A bare "0x"
  // is too short to match here and then fails as decimal.
  if (hex_allowed && field.size() > 2 && field[0] == u'0' && (field[1] == u'x' || field[1] == u'X')) {
    field.remove_prefix(2);
    base = 16;
  }
  // Twenty digits are enough for the largest 64-bit value, 18446744073709551615.
  if (field.empty() || field.size() > 20) return std::nullopt;
  std::string narrow;
  for (char16_t c : field) {
    if (c > 0x7F) return std::nullopt;
    narrow.push_back(static_cast<char>(c));
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value, base);
  // Demanding that parsing reached the end refuses trailing characters, so "12a" is no number even
  // though from_chars reads 12 from it.
  if (error != std::errc{} || end != narrow.data() + narrow.size() || value > max) return std::nullopt;
  return value;
}

// The result of Make is dereferenced unchecked, so callers must pass an authority and a count
// within Make's limits.
Sid WellKnown(std::uint64_t authority, std::initializer_list<std::uint32_t> subs) {
  return *Sid::Make(authority, std::span(subs.begin(), subs.size()));
}

}  // namespace

Sid::Sid() {
  bytes_[0] = kRevision;
  bytes_[1] = 1;  // S-1-0-0: authority 0, one sub-authority 0
}

// The authority is stored high byte first, the sub-authorities low byte first. For S-1-5-32-544
// the authority bytes are 00 00 00 00 00 05, and 544 (0x220) becomes 20 02 00 00. An empty list is
// accepted and gives a count of 0.
std::optional<Sid> Sid::Make(std::uint64_t authority, std::span<const std::uint32_t> sub_authorities) {
  if (authority > kMaxAuthority || sub_authorities.size() > kMaxSubAuthorities) return std::nullopt;
  Sid sid;
  sid.bytes_[1] = static_cast<std::uint8_t>(sub_authorities.size());
  for (int i = 0; i < 6; ++i) sid.bytes_[2 + i] = static_cast<std::uint8_t>(authority >> (8 * (5 - i)));
  for (std::size_t i = 0; i < sub_authorities.size(); ++i) {
    for (int b = 0; b < 4; ++b) {
      sid.bytes_[kHeaderSize + 4 * i + b] = static_cast<std::uint8_t>(sub_authorities[i] >> (8 * b));
    }
  }
  return sid;
}

std::optional<Sid> Sid::FromBytes(std::span<const std::uint8_t> bytes) {
  // The size is tested first so that the revision and count bytes exist before they are read. The
  // length must then match the count exactly: two sub-authorities need 8 + 4 * 2 = 16 bytes, and
  // neither 15 nor 17 will do.
  if (bytes.size() < kHeaderSize || bytes[0] != kRevision || bytes[1] > kMaxSubAuthorities ||
      bytes.size() != kHeaderSize + 4 * std::size_t{bytes[1]}) {
    return std::nullopt;
  }
  Sid sid;
  sid.bytes_ = {};
  std::copy(bytes.begin(), bytes.end(), sid.bytes_.begin());
  return sid;
}

// Splits the text after "S-" at each dash, so "S-1-5-32-544" gives the fields 1, 5, 32 and 544:
// revision, authority, then sub-authorities. A doubled or trailing dash leaves an empty field,
// which ParseNumber refuses.
std::optional<Sid> Sid::FromText(std::u16string_view text) {
  if (text.size() < 2 || (text[0] != u'S' && text[0] != u's') || text[1] != u'-') return std::nullopt;
  std::vector<std::u16string_view> fields;
  for (std::size_t at = 2;;) {
    const std::size_t dash = text.find(u'-', at);
    fields.push_back(text.substr(at, dash == std::u16string_view::npos ? std::u16string_view::npos : dash - at));
    if (dash == std::u16string_view::npos) break;
    at = dash + 1;
    // Ends the split early, so an overlong text does not grow the list beyond what the check below
    // would refuse anyway.
    if (fields.size() > 2 + kMaxSubAuthorities) return std::nullopt;
  }
  if (fields.size() < 2 || fields.size() > 2 + kMaxSubAuthorities) return std::nullopt;
  const auto revision = ParseNumber(fields[0], kRevision, false);
  const auto authority = ParseNumber(fields[1], kMaxAuthority, true);
  // A revision that failed to parse is an empty optional, which also compares unequal to
  // kRevision.
  if (revision != kRevision || !authority) return std::nullopt;
  std::vector<std::uint32_t> subs;
  for (std::size_t i = 2; i < fields.size(); ++i) {
    const auto sub = ParseNumber(fields[i], 0xFFFFFFFFu, false);
    if (!sub) return std::nullopt;
    subs.push_back(static_cast<std::uint32_t>(*sub));
  }
  return Make(*authority, subs);
}

std::uint64_t Sid::authority() const {
  std::uint64_t value = 0;
  for (int i = 0; i < 6; ++i) value = (value << 8) | bytes_[2 + i];
  return value;
}

std::uint32_t Sid::sub_authority(std::size_t index) const {
  if (index >= sub_authority_count()) return 0;
  std::uint32_t value = 0;
  // Starts at the highest byte, undoing the low-byte-first order Make wrote: 20 02 00 00 reads
  // back as 0x220, which is 544.
  for (int b = 3; b >= 0; --b) value = (value << 8) | bytes_[kHeaderSize + 4 * index + b];
  return value;
}

// Appends one sub-authority to a copy: S-1-5-32 with 544 gives S-1-5-32-544. A SID already holding
// the maximum count yields nullopt, because Make refuses the longer list.
std::optional<Sid> Sid::WithRid(std::uint32_t rid) const {
  std::vector<std::uint32_t> subs;
  for (std::size_t i = 0; i < sub_authority_count(); ++i) subs.push_back(sub_authority(i));
  subs.push_back(rid);
  return Make(authority(), subs);
}

std::u16string Sid::Text() const {
  std::string text = "S-1-";
  const std::uint64_t value = authority();
  // Authorities above 32 bits are written as twelve hex digits, so 0x100000000 becomes
  // "0x000100000000". FromText reads both forms back.
  if (value <= 0xFFFFFFFFu) {
    text += std::to_string(value);
  } else {
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%012llX", static_cast<unsigned long long>(value));
    text += hex;
  }
  for (std::size_t i = 0; i < sub_authority_count(); ++i) text += '-' + std::to_string(sub_authority(i));
  return std::u16string(text.begin(), text.end());
}

// Built on the first call and kept for the life of the program, so the returned reference may be
// held. The other well-known SIDs below work the same way.
const Sid& EveryoneSid() {
  static const Sid sid = WellKnown(1, {0});
  return sid;
}

const Sid& BuiltinDomainSid() {
  static const Sid sid = WellKnown(5, {32});
  return sid;
}

const Sid& AdministratorsSid() {
  static const Sid sid = WellKnown(5, {32, 544});
  return sid;
}

const Sid& UsersSid() {
  static const Sid sid = WellKnown(5, {32, 545});
  return sid;
}

}  // namespace torven::platform
