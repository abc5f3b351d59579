// Known answers for the emergency key's digest (SHA-1 over the GUID's
// memory bytes and the key's UTF-8 bytes, computed outside this code),
// shared by every test of a writer or checker of EMKEY.
#pragma once

#include <string_view>

namespace torven::testing {

inline constexpr std::u16string_view kEmergencyKeyGuid = u"{00112233-4455-6677-8899-AABBCCDDEEFF}";

struct EmergencyKeyVector {
  std::u16string_view key;
  std::u16string_view digest;
};

inline constexpr EmergencyKeyVector kEmergencyKeyVectors[] = {
    {u"", u"33b99127cc33b4ed9f26b11ab76e8e2d16bc097c"},
    {u"emergency", u"e834a048af44219b7667d8922746d2ac4cec68c7"},
    {u"緊急キー", u"c0b896f33e0853752ef201bd16c0d2aaf27c9b0a"},
};

}  // namespace torven::testing
