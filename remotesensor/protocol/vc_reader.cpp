/*
 * Walks a payload without passing its end and keeps the worst outcome met, so a caller can read
 * field after field and look at the result once; a malformed payload is never lowered to short.
 */
#include "remotesensor/protocol/vc_reader.h"

namespace torven::remotesensor {

std::span<const std::uint8_t> VCReader::Take(std::size_t width) {
  if (width > remaining()) {
    MarkShort();
    return {};
  }
  const std::span<const std::uint8_t> bytes = payload_.subspan(position_, width);
  position_ += width;
  return bytes;
}

void VCReader::SkipFiller(std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    if (remaining() == 0) {
      MarkShort();
      return;
    }
    ++position_;
  }
}

std::uint32_t VCReader::ReadCount(std::size_t smallest_element) {
  std::uint32_t count = 0;
  Read(&count);
  // Dividing avoids an overflowing product: with 10 bytes left and 4-byte elements, 2 passes and 3
  // is malformed.
  if (count != 0 && count > remaining() / smallest_element) {
    MarkMalformed();
    return 0;
  }
  return count;
}

void VCReader::MarkShort() {
  if (result_ == VCReadResult::kWhole) result_ = VCReadResult::kShort;
}

}  // namespace torven::remotesensor
