/*
 * Keeps a person's id, name, security level and comment behind COM property calls. Numbers go
 * through the value helpers and texts through the BSTR helpers, which supply the HRESULTs. Each
 * setter touches one field, so a failed one leaves the other three as they were.
 */
#include "modalhub/ModalHub/values/person.h"

#include "common/bstr_property/bstr_property.h"
#include "modalhub/ModalHub/values/value_property.h"

namespace torven::MHub {

using com::HRESULT;

HRESULT Person::get_PersonID(com::LONGLONG* pVal) { return GetValue(person_id_, pVal); }
HRESULT Person::put_PersonID(com::LONGLONG newVal) { return PutValue(person_id_, newVal); }
HRESULT Person::get_Name(com::BSTR* pVal) { return GetBstrProperty(name_, pVal); }
HRESULT Person::put_Name(com::BSTR newVal) { return PutBstrProperty(newVal, name_); }
HRESULT Person::get_SecurityLevel(com::LONG* pVal) { return GetValue(security_level_, pVal); }
HRESULT Person::put_SecurityLevel(com::LONG newVal) { return PutValue(security_level_, newVal); }
HRESULT Person::get_Comment(com::BSTR* pVal) { return GetBstrProperty(comment_, pVal); }
HRESULT Person::put_Comment(com::BSTR newVal) { return PutBstrProperty(newVal, comment_); }

}  // namespace torven::MHub
