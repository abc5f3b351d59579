// What the file authentication provider needs to know of the machine's
// domains: its computer name, the name local accounts are stored under, and
// the other name form of a trusted domain.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/userdb/trv_db_record.h"
#include "platform/result.h"

namespace torven::localauth {

// The computer name, asked up to three times; the last error when all fail.
platform::Win32Error GetLocalComputerName(std::u16string* name);

// `domain` as records store it: "\localhost\" for the computer name (ASCII
// case ignored), else unchanged.
std::u16string StoredDomainName(std::u16string_view domain, std::u16string_view computer_name);

// The domain text a record reports: the computer name for "\localhost\".
std::u16string ReportedDomainName(std::u16string_view stored, std::u16string_view computer_name);

// The other name form of the trusted domain `domain` names: the DNS name of
// the trust whose NetBIOS name it is, or the NetBIOS name of the trust whose
// DNS name it is (a name with a dot). No such trust, or one without the
// other form: nothing (0). The trusts asked for are those the settings'
// DOMAIN_LIST_FLAG selects; failures of the enumeration are returned.
platform::Win32Error OtherDomainNameForm(std::u16string_view domain, std::optional<std::u16string>* other);

}  // namespace torven::localauth
