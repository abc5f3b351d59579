// Encryption and decryption of a BIR's biometric data for the host program
// (provider context), with the key derived from the host's 64-byte secret
// key value and the fixed IV text: the same data always encrypts to the same
// bytes, which stored templates rely on. Only the biometric data, its length
// and flag 0x10 change; the header and security block are copied.
//
// Each answers 0 or a wrapper number without the origin bit.
#pragma once

#include "bioapi/bioapi_types.h"
#include "bioframework/cryptobridge/app_context.h"

namespace torven::cryptobridge {

// NvBioFPI_EncryptBIR: with a null output data pointer, only sets the
// output's data length to the size the ciphertext needs; otherwise encrypts
// into the output's buffer, whose length is its capacity (0x817, output
// untouched, when it is too small).
BioAPI_RETURN EncryptBir(CAppContext& host, const BioAPI_BIR* input, BioAPI_BIR* output);

// NvBioFPI_DecryptBIR: decrypts into the output's data buffer, whose length
// is its capacity (0x818 when it is missing or too small, or the data does
// not decrypt under the host's key). The output is marked signed only when
// it received a copy of the input's security block.
BioAPI_RETURN DecryptBir(CAppContext& host, const BioAPI_BIR* input, BioAPI_BIR* output);

}  // namespace torven::cryptobridge
