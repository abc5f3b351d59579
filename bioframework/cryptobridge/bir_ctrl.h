// CBIRCtrl: copies the parts of a BIR and sets its data-type flags. The
// records and their buffers belong to the caller; a target buffer's Length
// on entry is the capacity of that buffer.
#pragma once

#include "bioapi/bioapi_types.h"

namespace torven::cryptobridge {

class CBIRCtrl {
 public:
  virtual ~CBIRCtrl() = default;

  // Whether the record carries a security block (length and data).
  static bool HasSecurityBlock(const BioAPI_BIR& record);
  // Copies the header, then the security block when the source has one:
  // false when either record is missing, the target has no block buffer or
  // one smaller than the source's block (the header is copied even then).
  static bool CopyHeaderAndSecurityBlock(BioAPI_BIR* target, const BioAPI_BIR* source);
  // Copies the header and the biometric data (the target's data Length is
  // the capacity of its buffer): false, with the target untouched, when
  // either record is missing or the target cannot hold the data.
  static bool CopyHeaderAndData(BioAPI_BIR* target, const BioAPI_BIR* source);

  // Whether flag 0x20 is set; false for a missing record.
  static bool IsSigned(const BioAPI_BIR* record) {
    return record != nullptr && (record->Header.Type & BioAPI_BIR_DATA_TYPE_SIGNED) != 0;
  }
  static void SetSigned(BioAPI_BIR& record) { record.Header.Type |= BioAPI_BIR_DATA_TYPE_SIGNED; }

  static void SetEncrypted(BioAPI_BIR& record) { record.Header.Type |= BioAPI_BIR_DATA_TYPE_ENCRYPTED; }
  static void ClearEncrypted(BioAPI_BIR& record) {
    record.Header.Type &= static_cast<BioAPI_BIR_DATA_TYPE>(~BioAPI_BIR_DATA_TYPE_ENCRYPTED);
  }
  // Drops the signature: flag 0x20 and the security block's length.
  static void ClearSigned(BioAPI_BIR& record) {
    record.Header.Type &= static_cast<BioAPI_BIR_DATA_TYPE>(~BioAPI_BIR_DATA_TYPE_SIGNED);
    record.SecurityBlock.Length = 0;
  }
};

}  // namespace torven::cryptobridge
