// NvBioSPI_VerifyBSP: whether a service provider's file is the one an
// application expects. The file is found through the provider's entry in
// the BioAPI component registry (its "path" value; a path that does not open
// as given is tried after each folder of PATH, separated by ':'), and its
// SHA-1 digest, as 28 characters of base64 without the encoder's line feed,
// is compared with the expected text. Uses no application identity and no
// wrapper settings, and keeps nothing of the file.
#pragma once

#include "bioapi/bioapi_types.h"

namespace torven::cryptobridge {

// 0 when the digests agree; 0x810 when they do not or the expected text is
// unusable; 0x81E when the provider or its file cannot be found; 0x807 when
// the digest cannot be made (an empty file among them).
BioAPI_RETURN VerifyProviderFile(const BioAPI_UUID* provider, const char* expected_digest);

}  // namespace torven::cryptobridge
