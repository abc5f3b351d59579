// The credential-provider interfaces through which LogonUI asks providers
// for logon tiles: provider, filter, credential (tile), the tile's events
// and the provider's events, in their COM slot order with their IIDs, and
// the constants and records they pass.
//
// Ownership follows COM: strings and descriptor copies handed out are
// CoTaskMem blocks the receiver frees with CoTaskMemFree; a serialization's
// packed block likewise; a bitmap handed out by GetBitmapValue belongs to
// the receiver, who frees it with ui::DeleteObject.
#pragma once

#include <cstdint>

#include "platform/com/hresult.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/ui/picture.h"
#include "platform/ui/window_messages.h"

namespace torven::com {

using HWND = platform::ui::WindowHandle;
using HBITMAP = platform::ui::HBITMAP;
using UINT_PTR = std::uintptr_t;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;

enum CREDENTIAL_PROVIDER_USAGE_SCENARIO : std::uint32_t {
  CPUS_INVALID = 0,
  CPUS_LOGON = 1,
  CPUS_UNLOCK_WORKSTATION = 2,
  CPUS_CHANGE_PASSWORD = 3,
  CPUS_CREDUI = 4,
  CPUS_PLAP = 5,
};

enum CREDENTIAL_PROVIDER_FIELD_TYPE : std::uint32_t {
  CPFT_INVALID = 0,
  CPFT_LARGE_TEXT = 1,
  CPFT_SMALL_TEXT = 2,
  CPFT_COMMAND_LINK = 3,
  CPFT_EDIT_TEXT = 4,
  CPFT_PASSWORD_TEXT = 5,
  CPFT_TILE_IMAGE = 6,
  CPFT_CHECKBOX = 7,
  CPFT_COMBOBOX = 8,
  CPFT_SUBMIT_BUTTON = 9,
};

enum CREDENTIAL_PROVIDER_FIELD_STATE : std::uint32_t {
  CPFS_HIDDEN = 0,
  CPFS_DISPLAY_IN_SELECTED_TILE = 1,
  CPFS_DISPLAY_IN_DESELECTED_TILE = 2,
  CPFS_DISPLAY_IN_BOTH = 3,
};

enum CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE : std::uint32_t {
  CPFIS_NONE = 0,
  CPFIS_READONLY = 1,
  CPFIS_DISABLED = 2,
  CPFIS_FOCUSED = 3,
};

enum CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE : std::uint32_t {
  CPGSR_NO_CREDENTIAL_NOT_FINISHED = 0,
  CPGSR_NO_CREDENTIAL_FINISHED = 1,
  CPGSR_RETURN_CREDENTIAL_FINISHED = 2,
  CPGSR_RETURN_NO_CREDENTIAL_FINISHED = 3,
};

enum CREDENTIAL_PROVIDER_STATUS_ICON : std::uint32_t {
  CPSI_NONE = 0,
  CPSI_ERROR = 1,
  CPSI_WARNING = 2,
  CPSI_SUCCESS = 3,
};

// GetCredentialCount's default index when no tile is the default.
inline constexpr DWORD CREDENTIAL_PROVIDER_NO_DEFAULT = 0xFFFFFFFF;

struct CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR {
  DWORD dwFieldID;
  CREDENTIAL_PROVIDER_FIELD_TYPE cpft;
  LPWSTR pszLabel;
  GUID guidFieldType;
};

// What a finished tile hands LogonUI for the LSA: the package id, the
// provider's class id and the packed logon block (CoTaskMem, LogonUI frees).
struct CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION {
  ULONG ulAuthenticationPackage;
  CLSID clsidCredentialProvider;
  ULONG cbSerialization;
  BYTE* rgbSerialization;
};

struct ICredentialProviderCredentialEvents;
struct ICredentialProviderEvents;

// One tile.
struct ICredentialProviderCredential : IUnknown {
  static constexpr IID kIid{0x63913A93, 0x40C1, 0x481A, {0x81, 0x8D, 0x40, 0x72, 0xFF, 0x8C, 0x70, 0xCC}};

  virtual HRESULT Advise(ICredentialProviderCredentialEvents* events) = 0;
  virtual HRESULT UnAdvise() = 0;
  virtual HRESULT SetSelected(BOOL* auto_logon) = 0;
  virtual HRESULT SetDeselected() = 0;
  virtual HRESULT GetFieldState(DWORD field, CREDENTIAL_PROVIDER_FIELD_STATE* state,
                                CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE* interactive) = 0;
  // *value: a CoTaskMem copy the caller frees.
  virtual HRESULT GetStringValue(DWORD field, LPWSTR* value) = 0;
  // *bitmap: the caller's, freed with ui::DeleteObject.
  virtual HRESULT GetBitmapValue(DWORD field, HBITMAP* bitmap) = 0;
  virtual HRESULT GetCheckboxValue(DWORD field, BOOL* checked, LPWSTR* label) = 0;
  virtual HRESULT GetSubmitButtonValue(DWORD field, DWORD* adjacent_to) = 0;
  virtual HRESULT GetComboBoxValueCount(DWORD field, DWORD* items, DWORD* selected) = 0;
  virtual HRESULT GetComboBoxValueAt(DWORD field, DWORD item, LPWSTR* value) = 0;
  virtual HRESULT SetStringValue(DWORD field, LPCWSTR value) = 0;
  virtual HRESULT SetCheckboxValue(DWORD field, BOOL checked) = 0;
  virtual HRESULT SetComboBoxSelectedValue(DWORD field, DWORD selected) = 0;
  virtual HRESULT CommandLinkClicked(DWORD field) = 0;
  virtual HRESULT GetSerialization(CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE* response,
                                   CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* serialization,
                                   LPWSTR* status_text, CREDENTIAL_PROVIDER_STATUS_ICON* status_icon) = 0;
  virtual HRESULT ReportResult(LONG status, LONG substatus, LPWSTR* status_text,
                               CREDENTIAL_PROVIDER_STATUS_ICON* status_icon) = 0;

 protected:
  ~ICredentialProviderCredential() = default;
};

// LogonUI's side of a tile: what the tile may change on screen.
struct ICredentialProviderCredentialEvents : IUnknown {
  static constexpr IID kIid{0xFA6FA76B, 0x66B7, 0x4B11, {0x95, 0xF1, 0x86, 0x17, 0x11, 0x18, 0xE8, 0x16}};

  virtual HRESULT SetFieldState(ICredentialProviderCredential* credential, DWORD field,
                                CREDENTIAL_PROVIDER_FIELD_STATE state) = 0;
  virtual HRESULT SetFieldInteractiveState(ICredentialProviderCredential* credential, DWORD field,
                                           CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE state) = 0;
  virtual HRESULT SetFieldString(ICredentialProviderCredential* credential, DWORD field, LPCWSTR text) = 0;
  virtual HRESULT SetFieldCheckbox(ICredentialProviderCredential* credential, DWORD field, BOOL checked,
                                   LPCWSTR label) = 0;
  virtual HRESULT SetFieldBitmap(ICredentialProviderCredential* credential, DWORD field, HBITMAP bitmap) = 0;
  virtual HRESULT SetFieldComboBoxSelectedItem(ICredentialProviderCredential* credential, DWORD field,
                                               DWORD item) = 0;
  virtual HRESULT DeleteFieldComboBoxItem(ICredentialProviderCredential* credential, DWORD field, DWORD item) = 0;
  virtual HRESULT AppendFieldComboBoxItem(ICredentialProviderCredential* credential, DWORD field,
                                          LPCWSTR item) = 0;
  virtual HRESULT SetFieldSubmitButton(ICredentialProviderCredential* credential, DWORD field,
                                       DWORD adjacent_to) = 0;
  // The window a tile may own its message boxes by.
  virtual HRESULT OnCreatingWindow(HWND* window) = 0;

 protected:
  ~ICredentialProviderCredentialEvents() = default;
};

// LogonUI's side of a provider: any thread may say its tiles changed.
struct ICredentialProviderEvents : IUnknown {
  static constexpr IID kIid{0x34201E5A, 0xA787, 0x41A3, {0xA5, 0xA4, 0xBD, 0x6D, 0xCF, 0x2A, 0x85, 0x4E}};

  virtual HRESULT CredentialsChanged(UINT_PTR advise_context) = 0;

 protected:
  ~ICredentialProviderEvents() = default;
};

struct ICredentialProvider : IUnknown {
  static constexpr IID kIid{0xD27C3481, 0x5A1C, 0x45B2, {0x8A, 0xAA, 0xC2, 0x0E, 0xBB, 0xE8, 0x22, 0x9E}};

  virtual HRESULT SetUsageScenario(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, DWORD flags) = 0;
  virtual HRESULT SetSerialization(const CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* serialization) = 0;
  virtual HRESULT Advise(ICredentialProviderEvents* events, UINT_PTR advise_context) = 0;
  virtual HRESULT UnAdvise() = 0;
  virtual HRESULT GetFieldDescriptorCount(DWORD* count) = 0;
  // *descriptor: a CoTaskMem block whose label is a CoTaskMem block too.
  virtual HRESULT GetFieldDescriptorAt(DWORD index, CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR** descriptor) = 0;
  virtual HRESULT GetCredentialCount(DWORD* count, DWORD* default_index, BOOL* auto_logon_with_default) = 0;
  virtual HRESULT GetCredentialAt(DWORD index, ICredentialProviderCredential** credential) = 0;

 protected:
  ~ICredentialProvider() = default;
};

struct ICredentialProviderFilter : IUnknown {
  static constexpr IID kIid{0xA5DA53F9, 0xD475, 0x4080, {0xA1, 0x20, 0x91, 0x0C, 0x4A, 0x73, 0x98, 0x80}};

  // Sets allow[i] for each of the `count` providers in `providers`.
  virtual HRESULT Filter(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, DWORD flags, GUID* providers, BOOL* allow,
                         DWORD count) = 0;
  virtual HRESULT UpdateRemoteCredential(const CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* in,
                                         CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* out) = 0;

 protected:
  ~ICredentialProviderFilter() = default;
};

// The Windows password provider, which other providers may wrap.
inline constexpr CLSID CLSID_PasswordCredentialProvider{
    0x6F45DC1E, 0x5384, 0x457A, {0xBC, 0x13, 0x2C, 0xD8, 0x1B, 0x0D, 0x28, 0xED}};

}  // namespace torven::com
