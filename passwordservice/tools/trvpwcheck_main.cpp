// trvpwcheck: checks a Windows password through TRVSVC, as the user
// administration does. Reads the user name, the domain and the password,
// one a line, on standard input; prints TRUE, or FALSE with the result's
// HRESULT and its text. Exit status 0 for TRUE, 1 for FALSE.
#include <cstdio>
#include <iostream>
#include <string>

#include "passwordservice/interface/torven_svc.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/creation.h"
#include "platform/last_error.h"
#include "platform/secure_bytes.h"
#include "platform/text.h"
#include "platform/tools/tool_messages.h"

namespace {

using namespace torven;

com::Bstr ReadLine() {
  platform::SecureString line;
  for (char c; std::cin.get(c) && c != '\n';) line.push_back(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::u16string wide = platform::text::Utf8ToUtf16Lossy(std::string_view(line.data(), line.size()));
  com::Bstr text(wide);
  platform::SecureWipe(wide.data(), wide.size() * sizeof(char16_t));
  return text;
}

// The text of a Win32-based HRESULT (facility 7, or 0x80070005-like), else empty.
std::string_view HresultText(com::HRESULT hr) {
  const auto value = static_cast<std::uint32_t>(hr);
  return (value >> 16) == 0x8007 ? platform::Win32ErrorText(value & 0xFFFF) : std::string_view();
}

constexpr std::string_view kUsage =
    "usage: trvpwcheck\n"
    "  reads the user name, the domain and the password, one a line, on standard input\n";

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered =
          platform::tools::AnswerHelpOrUnknownOption("trvpwcheck", argc, argv, kUsage, {}, std::cout, std::cerr)) {
    return *answered;
  }
  if (argc > 1) {
    std::cerr << "trvpwcheck: takes no arguments\n" << kUsage;
    return platform::tools::kExitUsage;
  }
  if (!platform::tools::PrepareMachineRoot("trvpwcheck", platform::tools::RootUse::kRead, std::cerr)) {
    return platform::tools::kExitFailed;
  }
  trvsvc::RegisterTorvenSvcMarshaller();
  com::Bstr user = ReadLine();
  com::Bstr domain = ReadLine();
  com::Bstr password = ReadLine();
  com::ComPtr<trvsvc::ITorvenSvc> service;
  com::HRESULT hr = com::CreateInstanceByProgId(trvsvc::kTorvenSvcProgId, com::CLSCTX_LOCAL_SERVER,
                                                trvsvc::ITorvenSvc::kIid, service.ReceiveVoid());
  com::VARIANT_BOOL verified = com::VARIANT_FALSE;
  if (com::SUCCEEDED(hr)) {
    com::BSTR texts[3] = {user.get(), domain.get(), password.get()};
    hr = service->VerifyTorvenPassword(&texts[0], &texts[1], &texts[2], &verified);
  }
  if (com::SUCCEEDED(hr) && verified == com::VARIANT_TRUE) {
    std::cout << "TRUE\n";
    return 0;
  }
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  std::cout << "FALSE " << code << ' ' << HresultText(hr) << '\n';
  return 1;
}
