/*
 * Copies parts of a record between buffers the caller owns, testing pointers and capacity before
 * any buffer bytes move.
 */
#include "bioframework/cryptobridge/bir_ctrl.h"

#include <cstdint>
#include <cstring>

namespace torven::cryptobridge {

bool CBIRCtrl::HasSecurityBlock(const BioAPI_BIR& record) {
  // A length without a buffer counts as no block, so CopyHeaderAndSecurityBlock then succeeds with
  // the header alone.
  return record.SecurityBlock.Length != 0 && record.SecurityBlock.Data != nullptr;
}

bool CBIRCtrl::CopyHeaderAndSecurityBlock(BioAPI_BIR* target, const BioAPI_BIR* source) {
  if (target == nullptr || source == nullptr) return false;
  target->Header = source->Header;
  if (!HasSecurityBlock(*source)) return true;
  const std::uint32_t length = source->SecurityBlock.Length;
  if (target->SecurityBlock.Data == nullptr || target->SecurityBlock.Length < length) return false;
  std::memmove(target->SecurityBlock.Data, source->SecurityBlock.Data, length);
  // From here Length is the block's size and no longer the capacity, so a caller that reuses the
  // target must set it again.
  target->SecurityBlock.Length = length;
  return true;
}

bool CBIRCtrl::CopyHeaderAndData(BioAPI_BIR* target, const BioAPI_BIR* source) {
  if (target == nullptr || source == nullptr) return false;
  const std::uint32_t length = source->BiometricData.Length;
  // An empty source needs no buffers: null pointers pass and the target's Length becomes 0.
  if (length != 0 && (source->BiometricData.Data == nullptr || target->BiometricData.Data == nullptr ||
                      target->BiometricData.Length < length)) {
    return false;
  }
  target->Header = source->Header;
  if (length != 0) std::memmove(target->BiometricData.Data, source->BiometricData.Data, length);
  target->BiometricData.Length = length;
  return true;
}

}  // namespace torven::cryptobridge
