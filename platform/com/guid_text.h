// GUIDs as COM writes and reads them: braced upper-case text, and ProgIDs
// registered under HKEY_CLASSES_ROOT (see classes_root.h).
#pragma once

#include "platform/com/hresult.h"
#include "platform/com/types.h"
#include "platform/export.h"

namespace torven::com {

// Braced GUID text ("{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", either letter
// case) or a registered ProgID. CO_E_CLASSSTRING (and *clsid unchanged) for
// anything else; E_INVALIDARG for null arguments.
TORVEN_PLATFORM_API HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
// Braced GUID text only.
TORVEN_PLATFORM_API HRESULT IIDFromString(LPCOLESTR text, IID* iid);
// Writes the 38 characters of braced upper-case text and a NUL into `text`;
// returns the characters written with the NUL (39), or 0 when `capacity`
// is too small.
TORVEN_PLATFORM_API int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacity);

// The CLSID that HKCR\<ProgID>\CLSID names: CO_E_CLASSSTRING when the
// ProgID or its CLSID text is missing or malformed.
TORVEN_PLATFORM_API HRESULT CLSIDFromProgID(LPCOLESTR prog_id, CLSID* clsid);
// The ProgID of HKCR\CLSID\{clsid}\ProgID in a new task-memory string
// (CoTaskMemFree); REGDB_E_CLASSNOTREG when the class is not registered or
// has no ProgID.
TORVEN_PLATFORM_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* prog_id);

}  // namespace torven::com
