// Fuzz target of the settings web service's answers as they come off the
// network: the first byte picks the answer read (even: GetSystemSettings3,
// odd: UploadLogFile), the rest is the answer. Any bytes must be read or
// refused; a refused answer leaves the caller's record as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "logon/common/server/soap_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torven;
  if (size == 0) return 0;
  const std::string_view answer(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    SystemInfo3 info;
    info.returnCode = 77;
    const logon::soap::AnswerStatus status = logon::soap::ReadGetSystemSettings3Answer(answer, info);
    if (status != logon::soap::AnswerStatus::kOk && (info.returnCode != 77 || !info.servers.empty())) std::abort();
  } else {
    std::int32_t result = 77;
    const logon::soap::AnswerStatus status = logon::soap::ReadUploadLogFileAnswer(answer, result);
    if (status != logon::soap::AnswerStatus::kOk && result != 77) std::abort();
  }
  return 0;
}
