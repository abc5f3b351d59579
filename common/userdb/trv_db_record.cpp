/*
 * Wipes a record's texts at its end, adds up its item length and writes a record number into its
 * template.
 */
#include "common/userdb/trv_db_record.h"

namespace torven {

TrvDbRecord::~TrvDbRecord() {
  accountName.Wipe();
  domainName.Wipe();
  personName.Wipe();
  password.Wipe();
  comment.Wipe();
  itemLength = recordId = verifyEnabled = securityLevel = authority = fingerPosition = 0;
}

std::size_t TrvDbRecord::ComputedItemLength() const {
  return 22 + accountName.length + domainName.length + personName.length + password.length + comment.length +
         templateBlob.size();
}

bool SetTemplateCredentialId(platform::SecureBytes& blob, std::uint16_t id) {
  constexpr std::size_t kIdSize = 8;
  if (blob.size() < kIdSize) return false;
  // Id 0x0102 gives the bytes 02 01 and six zeros; the shift is taken for the first two bytes
  // only.
  for (std::size_t i = 0; i < kIdSize; ++i) blob[i] = static_cast<std::uint8_t>(i < 2 ? id >> (8 * i) : 0);
  return true;
}

}  // namespace torven
