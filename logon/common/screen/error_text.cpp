#include "logon/common/screen/error_text.h"

#include "common/version_error/mhub_error.h"
#include "logon/common/module_resources.h"
#include "logon/common/text/format_pattern.h"

namespace torven::logon {

std::u16string GetErrorText(std::uint32_t code) {
  // The whole code is the id: one with high bits set names no string.
  return MHub::IsStringMessageNumber(code) ? LoadModuleString(code) : MHub::SystemMessageText(code);
}

std::u16string FormatCodeText(std::u16string_view text, std::uint32_t code) {
  const PatternArgument arguments[] = {text, static_cast<std::int64_t>(code)};
  return FormatPattern(u"%s(%08x)", arguments);
}

}  // namespace torven::logon
