// CredBase: what every own tile shares: the 13 fields with their texts and
// states, the picture, LogonUI's events sink and the packing of a finished
// logon. The finger-vein, emergency and lock-out tiles derive from it.
//
// A tile holds a plain pointer to its provider, which the provider clears
// when it goes (DetachProvider): a tile LogonUI still holds then answers
// E_UNEXPECTED where it needs the provider.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/wiping/secure_string.h"
#include "logon/tileprovider/tile_tables.h"
#include "platform/com/com_ptr.h"
#include "platform/credential_provider.h"

namespace torven {

class LogonTileProvider;

// The tile provider's string: the logon target line, "... %1 ..." with the domain.
inline constexpr std::uint32_t kIdsTileLogonTarget = 1110;

struct TileTexts {
  std::u16string image_path;
  std::u16string caption;
  std::u16string message;
  std::u16string sub_message;
  std::u16string user_name;
  std::u16string group_name;
};

// A logon result that says the password has expired or must be changed.
bool IsPasswordExpiry(com::LONG status, com::LONG substatus);

class CredBase : public com::ICredentialProviderCredential {
 public:
  using CPUS = com::CREDENTIAL_PROVIDER_USAGE_SCENARIO;
  using CPGSR = com::CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE;
  using CPSI = com::CREDENTIAL_PROVIDER_STATUS_ICON;
  using Serialization = com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION;

  void* FindInterface(const com::IID& iid);

  // Keeps the provider, scenario, states and texts; the password field
  // starts empty and the submit button reads "Submit".
  com::HRESULT Initialize(LogonTileProvider* provider, CPUS scenario, const tiles::FieldStates& states,
                          const TileTexts& texts);
  // The provider is going: the tile no longer reaches it.
  void DetachProvider() { provider_ = nullptr; }

  com::HRESULT Advise(com::ICredentialProviderCredentialEvents* events) override;
  com::HRESULT UnAdvise() override;
  com::HRESULT SetSelected(com::BOOL* auto_logon) override;
  com::HRESULT SetDeselected() override;
  com::HRESULT GetFieldState(com::DWORD field, com::CREDENTIAL_PROVIDER_FIELD_STATE* state,
                             com::CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE* interactive) override;
  com::HRESULT GetStringValue(com::DWORD field, com::LPWSTR* value) override;
  com::HRESULT GetBitmapValue(com::DWORD field, com::HBITMAP* bitmap) override;
  com::HRESULT GetCheckboxValue(com::DWORD field, com::BOOL* checked, com::LPWSTR* label) override;
  com::HRESULT GetSubmitButtonValue(com::DWORD field, com::DWORD* adjacent_to) override;
  com::HRESULT GetComboBoxValueCount(com::DWORD field, com::DWORD* items, com::DWORD* selected) override;
  com::HRESULT GetComboBoxValueAt(com::DWORD field, com::DWORD item, com::LPWSTR* value) override;
  com::HRESULT SetStringValue(com::DWORD field, com::LPCWSTR value) override;
  com::HRESULT SetCheckboxValue(com::DWORD field, com::BOOL checked) override;
  com::HRESULT SetComboBoxSelectedValue(com::DWORD field, com::DWORD selected) override;
  com::HRESULT CommandLinkClicked(com::DWORD field) override;
  com::HRESULT GetSerialization(CPGSR* response, Serialization* serialization, com::LPWSTR* status_text,
                                CPSI* status_icon) override;
  com::HRESULT ReportResult(com::LONG status, com::LONG substatus, com::LPWSTR* status_text,
                            CPSI* status_icon) override;

 protected:
  CredBase() = default;
  virtual ~CredBase() = default;

  // Packs a logon of the three texts for the tile's scenario into
  // `serialization`; on success the response is RETURN_CREDENTIAL_FINISHED.
  com::HRESULT BuildSerialization(CPGSR* response, Serialization* serialization, std::u16string_view domain,
                                  std::u16string_view user, std::u16string_view password);
  void WipeFieldText(std::uint32_t field) { texts_[field].Wipe(); }
  void ClearFieldText(std::uint32_t field) { texts_[field] = SecureString(); }
  // Tells LogonUI the field now shows nothing, when it has a text.
  void NotifyFieldCleared(std::uint32_t field);
  // Sends `text` for the field to LogonUI; S_OK without a sink.
  com::HRESULT SendFieldString(std::uint32_t field, std::u16string_view text);
  // The status text and error icon for LogonUI, then field 5 shown empty.
  com::HRESULT ReportFailure(const std::u16string& text, com::LPWSTR* status_text, CPSI* status_icon);

  const SecureString& field_text(std::uint32_t field) const { return texts_[field]; }
  LogonTileProvider* provider() const { return provider_; }
  CPUS scenario() const { return scenario_; }
  bool has_primary_domain() const { return !primary_domain_.empty(); }
  const std::u16string& primary_domain() const { return primary_domain_; }
  tiles::FieldStates& states() { return states_; }
  void set_submit_neighbour(std::uint32_t field) { submit_neighbour_ = field; }
  void set_bitmap_id(std::uint32_t id) { bitmap_id_ = id; }

 private:
  void SetDomainFields();

  LogonTileProvider* provider_ = nullptr;
  CPUS scenario_ = com::CPUS_INVALID;
  tiles::FieldStates states_{};
  std::array<SecureString, tiles::kFieldCount> texts_;
  com::ComPtr<com::ICredentialProviderCredentialEvents> events_;
  std::u16string image_path_;
  std::uint32_t bitmap_id_ = 0;
  std::uint32_t submit_neighbour_ = tiles::kMessage;
  std::u16string primary_domain_;
};

}  // namespace torven
