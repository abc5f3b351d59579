// CredModalHub: the finger-vein tile of one logon mode (0 ID and finger,
// 1 finger, 2 ID and password). Its serialization runs the authentication
// screen: at unlock a verified person's logon is packed at once; at logon
// the account is handed to the wrapped Windows password tile, which logs
// on by itself; a failed run packs an empty logon that the LSA refuses, so
// that LogonUI shows the run's message.
#pragma once

#include <cstdint>
#include <string>

#include "logon/common/auth_run/auth_run.h"
#include "logon/tileprovider/cred_base.h"

namespace torven {

class CredModalHub : public CredBase {
 public:
  enum class SerializationState : std::int32_t { kNone = 0, kReturned = 1, kHandedToWrapped = 2 };

  // Mode 0, 1 or 2 (else E_INVALIDARG): its states, submit neighbour and bitmap.
  com::HRESULT Initialize(LogonTileProvider* provider, CPUS scenario, std::int32_t mode, const TileTexts& texts);

  com::HRESULT SetSelected(com::BOOL* auto_logon) override;
  com::HRESULT SetDeselected() override;
  com::HRESULT GetFieldState(com::DWORD field, com::CREDENTIAL_PROVIDER_FIELD_STATE* state,
                             com::CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE* interactive) override;
  com::HRESULT SetStringValue(com::DWORD field, com::LPCWSTR value) override;
  com::HRESULT GetSerialization(CPGSR* response, Serialization* serialization, com::LPWSTR* status_text,
                                CPSI* status_icon) override;
  com::HRESULT ReportResult(com::LONG status, com::LONG substatus, com::LPWSTR* status_text,
                            CPSI* status_icon) override;

  std::int32_t mode() const { return mode_; }
  SerializationState serialization_state() const { return state_; }

 private:
  com::HRESULT RunAuthentication(logon::AuthOutput& output);
  com::HRESULT SetDomainLineOf(std::u16string_view user_name);

  std::u16string status_text_;
  std::int32_t mode_ = -1;
  SerializationState state_ = SerializationState::kNone;
  bool auto_logon_issued_ = false;
};

}  // namespace torven
