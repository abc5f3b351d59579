// The texts of a provider's error collection, as the logon modules show and
// log them: "%s(%08x)" of each error's description and number, one a line.
#pragma once

#include <string>

#include "include/modalhub/modalhub_interfaces.h"

namespace torven::logon {

// The longest joined text kept; an outside provider's errors are cut there.
inline constexpr std::size_t kMaxErrorTextLength = 4096;

// "%s(%08x)" of one error; E_POINTER for none, a failing property's error.
com::HRESULT GetErrorItemText(modalhub::IMHubError* error, std::u16string& text);

// Joins the texts of the items that hold an IMHubError (by reference too);
// other items and failing ones are skipped. S_FALSE when nothing was
// gathered, a failing Count or Item call's error.
com::HRESULT CollectErrorTexts(modalhub::IMHubDispatchCollection* errors, std::u16string& text);

// The object an item VARIANT holds (VT_DISPATCH / VT_UNKNOWN, by reference
// too) queried for `iid`; E_NOINTERFACE when it holds none.
com::HRESULT QueryItemObject(const com::VARIANT& item, const com::IID& iid, void** object);

}  // namespace torven::logon
