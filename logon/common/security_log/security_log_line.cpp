/*
 * Writes the number, the local time and the message as UTF-8, then hashes those bytes and adds the
 * digest in hex and a line feed. FormatSecurityLogLine only supplies the current time.
 */
#include "logon/common/security_log/security_log_line.h"

#include <cstdio>

#include "platform/crypto.h"
#include "platform/text.h"

namespace torven::logon {

std::string FormatSecurityLogLineAt(std::uint32_t number, std::u16string_view message, const platform::LocalTime& time) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%u %04u/%02u/%02u %02u:%02u:%02u ", number, unsigned{time.year},
                unsigned{time.month}, unsigned{time.day}, unsigned{time.hour}, unsigned{time.minute},
                unsigned{time.second});
  std::string line = stamp + platform::text::Utf16ToUtf8Lossy(message);
  // Taken before the separating space is added, since the digest must cover the text alone.
  const auto digest = platform::crypto::Hash::Digest(platform::crypto::AlgId::kSha1,
                                                     {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
  line.push_back(' ');
  if (digest) {
    for (std::uint8_t byte : *digest) {
      // The high half comes first: a byte of 0xA7 is written as "a7".
      line.push_back("0123456789abcdef"[byte >> 4]);
      line.push_back("0123456789abcdef"[byte & 0xF]);
    }
  }
  line.push_back('\n');
  return line;
}

}  // namespace torven::logon

namespace torven {

std::string FormatSecurityLogLine(std::uint32_t number, std::u16string_view message) {
  return logon::FormatSecurityLogLineAt(number, message, platform::clock::LocalNow());
}

}  // namespace torven
