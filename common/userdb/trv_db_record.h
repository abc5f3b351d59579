// TrvDbRecord: one item of the user database in memory, the unit the store
// parses items into and writes items from. Texts sit in fixed buffers of
// their largest size next to their length (UTF-16LE with the terminator);
// the template is the stored finger template blob. A record wipes all of
// it when destroyed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/secure_bytes.h"

namespace torven {

template <std::size_t N>
struct TrvDbText {
  static constexpr std::size_t kMaxBytes = N;

  std::uint16_t length = 0;
  std::array<std::uint8_t, N> bytes{};

  // Stores `text` and its terminator; false (nothing changed) when it does
  // not fit.
  bool Assign(std::u16string_view text) {
    if ((text.size() + 1) * 2 > N) return false;
    bytes.fill(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      bytes[2 * i] = static_cast<std::uint8_t>(text[i]);
      bytes[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    length = static_cast<std::uint16_t>((text.size() + 1) * 2);
    return true;
  }
  // The text without its terminator.
  std::u16string Text() const {
    std::u16string text;
    for (std::size_t at = 0; at + 1 < length; at += 2) {
      text.push_back(static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8));
    }
    if (!text.empty() && text.back() == u'\0') text.pop_back();
    return text;
  }
  void Wipe() noexcept {
    platform::SecureWipe(bytes.data(), bytes.size());
    length = 0;
  }
};

// The domain a record of a local account carries.
inline constexpr char16_t kLocalDomain[] = u"\\localhost\\";

struct TrvDbRecord {
  TrvDbRecord() = default;
  TrvDbRecord(TrvDbRecord&&) noexcept = default;
  TrvDbRecord& operator=(TrvDbRecord&&) noexcept = default;
  TrvDbRecord(const TrvDbRecord&) = delete;
  TrvDbRecord& operator=(const TrvDbRecord&) = delete;
  ~TrvDbRecord();

  // 22 plus the six variable lengths: what itemLength must say.
  std::size_t ComputedItemLength() const;

  std::uint16_t itemLength = 0;
  std::uint16_t recordId = 0;
  std::uint16_t verifyEnabled = 0;
  std::uint16_t securityLevel = 0;
  TrvDbText<512> accountName;
  TrvDbText<1024> domainName;
  TrvDbText<164> personName;
  TrvDbText<512> password;
  std::uint16_t authority = 0;
  std::uint16_t fingerPosition = 0;
  TrvDbText<256> comment;
  platform::SecureBytes templateBlob;  // its size is the template length
};

// Writes `id` into the credential ID at the start of a stored finger
// template (8 bytes, little-endian); false when the blob is too short to
// hold one.
bool SetTemplateCredentialId(platform::SecureBytes& blob, std::uint16_t id);

}  // namespace torven
