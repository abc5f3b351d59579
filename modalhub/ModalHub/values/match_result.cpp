/*
 * Pairs one account with one person; Construct makes the account first and skips the person if
 * that fails, and the getters hand out these same two objects every time.
 */
#include "modalhub/ModalHub/values/match_result.h"

#include "modalhub/ModalHub/values/value_property.h"

namespace torven::MHub {

using com::HRESULT;

HRESULT MatchResult::Construct() {
  const HRESULT hr = CreateByClsid(modalhub::CLSID_MHubAccount, &account_);
  return com::FAILED(hr) ? hr : CreateByClsid(modalhub::CLSID_MHubPerson, &person_);
}

HRESULT MatchResult::get_Account(modalhub::IMHubAccount** pVal) { return account_.CopyTo(pVal); }
HRESULT MatchResult::get_Person(modalhub::IMHubPerson** pVal) { return person_.CopyTo(pVal); }

}  // namespace torven::MHub
