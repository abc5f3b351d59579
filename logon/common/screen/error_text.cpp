#include "logon/common/screen/error_text.h"

#include "common/version_error/mhub_error.h"
#include "logon/common/module_resources.h"
#include "logon/common/text/format_pattern.h"

namespace torven::logon {
namespace {

bool IsModuleStringCode(std::uint32_t code) {
  const std::uint32_t low = code & 0xFFFF;
  return low >= 0xF000 && low <= 0xFFFE;
}

}  // namespace

std::u16string GetErrorText(std::uint32_t code) {
  // The whole code is the id: one with high bits set names no string.
  return IsModuleStringCode(code) ? LoadModuleString(code) : MHub::SystemMessageText(code);
}

std::u16string FormatCodeText(std::u16string_view text, std::uint32_t code) {
  const PatternArgument arguments[] = {text, static_cast<std::int64_t>(code)};
  return FormatPattern(u"%s(%08x)", arguments);
}

}  // namespace torven::logon
