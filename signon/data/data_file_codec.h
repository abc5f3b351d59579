// The byte layout of the two sign-on data files, read from and written to
// memory (the file layer moves whole files). All numbers little-endian;
// every record starts with its own length, this field included; every
// text is an etext: u32 c and c bytes of ciphertext.
//
// The files are outside input: every length and count is checked against
// what is left of its record and of the file before anything is made for
// it, so any bytes give one of the codes below, never a crash or an
// allocation beyond the file.
#pragma once

#include <cstdint>
#include <span>

#include "platform/com/hresult.h"
#include "platform/secure_bytes.h"
#include "signon/data/etext_cipher.h"
#include "signon/data/vx_data.h"

namespace torven::signon {

// Results of reading (besides S_OK and S_FALSE).
inline constexpr com::HRESULT kEndOfFile = com::MakeHresult(0x80070026);  // a short read
inline constexpr com::HRESULT kBounds = com::MakeHresult(0x8000000B);     // E_BOUNDS: a text past its record

// Reads the registrations file's 6-byte header into the version words,
// derives the key they choose and reads registrant records until the end
// of the data (S_FALSE), adding each to `data` in place of one of the same
// name. An error ends the read; registrants read before it stay. `consumed`
// (may be null) becomes the bytes up to the end of the last registrant
// read whole.
com::HRESULT ReadRegistrations(std::span<const std::uint8_t> bytes, CVxData& data, const DataKeyTexts& texts,
                               std::size_t* consumed = nullptr);

// Reads process records under the key the container's version words
// choose, adding each in place of one of the same appID: S_OK when every
// byte was read, S_FALSE when a record did not read completely (it and all
// after it are dropped), the key derivation's error.
com::HRESULT ReadProcessRecords(std::span<const std::uint8_t> bytes, CVxData& data, const DataKeyTexts& texts);

// The files' bytes: the version words become 1, 1, 0 and choose the key.
// Changed flags are left to the caller, who clears them once the file is
// in place.
com::HRESULT WriteRegistrations(CVxData& data, const DataKeyTexts& texts, platform::SecureBytes& out);
com::HRESULT WriteProcessRecords(CVxData& data, const DataKeyTexts& texts, platform::SecureBytes& out);

}  // namespace torven::signon
