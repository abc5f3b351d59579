// Attaching to a loaded provider and detaching the attachments.
//
// Attach holds the provider's attach group for writing across
// BioSPI_BSPAttach, so the new handle is unique and no call can reach the
// attachment before its entry table is bound. Detach unlinks the attachment
// under the group lock, lets the group go, and only then waits for the calls
// still running on the attachment: a provider may raise events during those
// calls, and the event path must not need anything detach holds.
#pragma once

#include "bioapi/bioapi_types.h"
#include "bioframework/nvbioapi/framework_records.h"

namespace torven::bioframework {

BioAPI_RETURN AttachBsp(const BioAPI_UUID* bsp_uuid, BioAPI_VERSION version, const BioAPI_UNIT_LIST_ELEMENT* units,
                        std::uint32_t unit_count, BioAPI_HANDLE* new_handle);

BioAPI_RETURN DetachBsp(BioAPI_HANDLE handle);

// Ends an attachment that is unlinked from its group and held for writing:
// tells the provider (when it had accepted it) and drops the entry table.
// The provider's code, 0x106 when it lacks BioSPI_BSPDetach, else 0.
BioAPI_RETURN DetachAtProvider(const CLoadedBsp& record, CAttachment& attachment);

}  // namespace torven::bioframework
