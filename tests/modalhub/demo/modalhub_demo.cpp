// The multi-modal framework's demo program: run by the demo stage after
// the three servers are registered. Later stages add commands.
//
//   modalhub_demo resolve      ModalHub.Credential and its .1 form to CLSIDs
//   modalhub_demo errors       error objects for a few numbers, with their texts
//   modalhub_demo late-bound   an error's Description, late-bound and through the vtable
#include <cstdio>
#include <string>
#include <string_view>

#include "common/version_error/mhub_error.h"
#include "include/modalhub/modalhub_ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid_text.h"
#include "platform/text.h"

namespace {

using namespace torven;
using com::HRESULT;

std::string Utf8(std::u16string_view text) { return platform::text::Utf16ToUtf8Lossy(text); }

// The text with its line end shown as such, so each error stays one line.
std::string OneLine(std::u16string_view text) {
  std::string line;
  for (char c : Utf8(text)) {
    if (c == '\r') {
      line += "\\r";
    } else if (c == '\n') {
      line += "\\n";
    } else {
      line += c;
    }
  }
  return line;
}

int Resolve() {
  for (const char16_t* prog_id : {u"ModalHub.Credential", u"ModalHub.Credential.1"}) {
    com::CLSID clsid{};
    const HRESULT hr = com::CLSIDFromString(prog_id, &clsid);
    char16_t text[39] = u"";
    com::StringFromGUID2(clsid, text, 39);
    std::printf("%-24s -> %s (0x%08X)\n", Utf8(prog_id).c_str(), Utf8(text).c_str(), static_cast<unsigned>(hr));
    if (com::FAILED(hr)) return 1;
  }
  return 0;
}

int Errors() {
  const struct {
    std::uint32_t number;
    const char* what;
  } numbers[] = {
      {0x80004005, "E_FAIL, from the system"},
      {0x80070837, "HRESULT_FROM_WIN32(2103), from netmsg.dll"},
      {0x80072EFD, "HRESULT_FROM_WIN32(12029), from wininet.dll"},
      {61441, "a suite number, from SharedText.dll"},
  };
  for (const auto& row : numbers) {
    com::ComPtr<modalhub::IMHubError> error;
    const HRESULT hr = MHub::Error::CreateFromNumber(modalhub::CLSID_TorvenModalityProvider,
                                                     static_cast<com::LONG>(row.number), error.Receive());
    if (com::FAILED(hr)) return 1;
    com::Bstr source, description;
    com::LONG number = 0;
    error->get_Number(&number);
    error->get_Source(source.Receive());
    error->get_Description(description.Receive());
    std::printf("0x%08X  %s\n  Source: %s\n  Description: \"%s\"\n", static_cast<unsigned>(number), row.what,
                Utf8(source.view()).c_str(), OneLine(description.view()).c_str());
  }
  return 0;
}

int LateBound() {
  com::ComPtr<modalhub::IMHubError> error;
  if (com::FAILED(MHub::Error::Create(61441, u"modalhub_demo", u"made outside ModalHub", error.Receive()))) return 1;
  com::ComPtr<com::IDispatch> dispatch;
  if (com::FAILED(error.As(&dispatch))) return 1;
  com::DISPPARAMS none{nullptr, nullptr, 0, 0};
  com::Variant result;
  const HRESULT late = dispatch->Invoke(1, com::GUID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, result.get(),
                                        nullptr, nullptr);
  std::printf("late-bound Description (DISPID 1): 0x%08X%s\n", static_cast<unsigned>(late),
              com::SUCCEEDED(late) ? (" \"" + Utf8(com::BstrView(result->bstrVal)) + "\"").c_str() : "");
  com::Bstr text;
  const HRESULT early = error->get_Description(text.Receive());
  std::printf("vtable get_Description:            0x%08X \"%s\"\n", static_cast<unsigned>(early),
              Utf8(text.view()).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc == 2 ? argv[1] : "";
  if (command == "resolve") return Resolve();
  if (command == "errors") return Errors();
  if (command == "late-bound") return LateBound();
  std::fprintf(stderr, "usage: modalhub_demo resolve | errors | late-bound\n");
  return 2;
}
