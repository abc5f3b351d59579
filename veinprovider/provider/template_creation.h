// CreateTemplateFromCapture: turns an intermediate capture record (the
// 69296-byte image pair) into a template record of the record's purpose,
// stored in the session under a new handle. The capture passes the
// placement gate first. Every buffer that held image or template bytes is
// wiped before it goes, on every path.
#pragma once

#include "bioapi/bioapi_types.h"
#include "veinprovider/provider/session_list.h"

namespace torven::veinprovider {

// The image pair: two 244 x 142 images, the vein image first.
inline constexpr std::uint32_t kCapturePairBytes = 69296;

// The caller has checked the record's format, its intermediate bit and that
// its purpose suits the operation. Returns 0 and the new handle, 0x0100010F
// for data that is not one image pair, 0x01000101 when the pattern cannot
// be made or memory runs out, 0x501 when the gate rejects the capture, or
// the error of the handle table.
BioAPI_RETURN CreateTemplateFromCapture(SessionList& sessions, BioAPI_HANDLE attach_handle, const BioAPI_BIR& capture,
                                        BioAPI_BIR_HANDLE& new_template);

}  // namespace torven::veinprovider
