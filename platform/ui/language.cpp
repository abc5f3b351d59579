/*
 * Holds the language in a thread_local, so no lock is needed and a change never reaches another
 * thread.
 */
#include "platform/ui/language.h"

namespace torven::platform::ui {
namespace {

thread_local LanguageId t_language = kLanguageJapanese;

}  // namespace

LanguageId ThreadLanguage() noexcept { return t_language; }

void SetThreadLanguage(LanguageId language) noexcept {
  t_language = language == kLanguageNeutral || language == kLanguageUserDefault ? kLanguageJapanese : language;
}

}  // namespace torven::platform::ui
