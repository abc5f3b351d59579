/*
 * Builds what a logon screen shows from module strings and settings values. A message id goes
 * through GetErrorText to become the text, and a non-empty detail is joined to it by a pattern
 * that is itself a module string. SetErrorMessage first formats the code as such a detail and then
 * takes the same path.
 */
#include "logon/common/screen/scrn_cred.h"

#include "logon/common/module_resources.h"
#include "logon/common/screen/error_text.h"
#include "logon/common/text/format_pattern.h"

namespace torven::GINACOMMON {
namespace {

constexpr std::uint32_t kIdsMessageWithDetail = 602;

std::u16string TileValueName(int kind) {
  switch (kind) {
    case 0: return u"TILE_0";
    case 1: return u"TILE_1";
    case 2: return u"TILE_2";
    case 3: return u"TILE_EM";
    case 5: return u"TILE_LOCK";
    default: return u"";
  }
}

}  // namespace

ScrnCred::ScrnCred(std::uint32_t name_id) : ScrnCred(logon::LoadModuleString(name_id)) {}

std::u16string ScrnCred::GetTileImagePath(int kind) const {
  std::u16string path;
  // A failed read clears the path, whatever the call left in it.
  if (GinaSetting().GetStringValue(TileValueName(kind), path) != platform::kSuccess) path.clear();
  return path;
}

const std::u16string& ScrnMessage::SetMessage(std::uint32_t id, std::u16string_view detail) {
  message_id_ = id;
  const std::u16string text = logon::GetErrorText(id);
  if (detail.empty()) {
    message_ = text;
  } else {
    const logon::PatternArgument arguments[] = {std::u16string_view(text), detail};
    message_ = logon::FormatPattern(logon::LoadModuleString(kIdsMessageWithDetail), arguments);
  }
  return message_;
}

const std::u16string& ScrnMessage::SetErrorMessage(std::uint32_t id, std::uint32_t code) {
  // The closing line feed keeps the detail non-empty, so string 602 is the pattern used here.
  return SetMessage(id, logon::FormatCodeText(logon::GetErrorText(code), code) + u"\n");
}

}  // namespace torven::GINACOMMON
