// MHub::Error: one failure as a provider's Errors collection reports it
// (number, source, description), and the routine that turns a number into
// a text a person can read.
//
// Texts come from the system's messages for system-style numbers (with
// "netmsg.dll" or "wininet.dll" for the network and Internet client
// ranges), and for the suite's own numbers (low 16 bits 0xF000 to 0xFFFE)
// from the server's own string table, else from the data module
// "SharedText.dll". Every text that cannot be found is simply empty.
#pragma once

#include <string>
#include <string_view>

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/object.h"
#include "platform/result.h"

namespace torven::MHub {

// The suite's message numbers: those whose low 16 bits lie in 0xF000 to
// 0xFFFE are string ids of the showing module, any other is a system code.
bool IsStringMessageNumber(std::uint32_t number);

// The system's text of a number that is not one of the suite's: from
// "netmsg.dll" (low 16 bits 2100..2999) or "wininet.dll" (12000..12175) by
// the low 16 bits when that module loads, else the system table by the
// whole number; empty when none has it.
std::u16string SystemMessageText(std::uint32_t number);
// The same, with FormatMessage's error (0 on success, `text` empty on
// failure) for callers that report it.
platform::Win32Error FormatSystemMessage(std::uint32_t number, std::u16string& text);

class Error : public com::Dual<modalhub::IMHubError> {
 public:
  // A new error object with one reference in *error; a null text is stored
  // as "". E_POINTER for a null `error`, E_OUTOFMEMORY.
  static com::HRESULT Create(com::LONG number, const char16_t* source, const char16_t* description,
                             modalhub::IMHubError** error);
  // Source = the ProgID registered for `clsid` ("" when none).
  static com::HRESULT CreateForClass(com::LONG number, const com::CLSID& clsid, const char16_t* description,
                                     modalhub::IMHubError** error);
  // Description = GetMessageText(number), Source as CreateForClass.
  static com::HRESULT CreateFromNumber(const com::CLSID& clsid, com::LONG number, modalhub::IMHubError** error);

  // The text of `number` (possibly empty, never a failure).
  static std::u16string GetMessageText(com::LONG number);
  // String `number` of "SharedText.dll", found by its plain name or in the
  // folder of the settings root's PATH value; "" when it is not there.
  static std::u16string LoadSharedText(std::uint32_t number);
  // String `number` of the data module `name`, looked up the same way.
  static std::u16string LoadModuleText(std::u16string_view name, std::uint32_t number);

  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<modalhub::IMHubError, com::IDispatch>(this, iid);
  }

  com::HRESULT get_Description(com::BSTR* value) override;
  com::HRESULT get_Number(com::LONG* value) override;
  com::HRESULT get_Source(com::BSTR* value) override;

  virtual ~Error() = default;

 private:
  com::LONG number_ = 0;
  std::u16string source_;
  std::u16string description_;
};

}  // namespace torven::MHub
