// Languages of resource texts, as the system numbers them (LANGIDs), and the
// calling thread's user-interface language, which picks the table a string
// or message is read from. Our users' language is Japanese, so a thread that
// never chose one reads Japanese texts.
#pragma once

#include <cstdint>

#include "platform/export.h"

namespace torven::platform::ui {

using LanguageId = std::uint16_t;

inline constexpr LanguageId kLanguageNeutral = 0x0000;
// "The user's default language" in a message request: the thread's language.
inline constexpr LanguageId kLanguageUserDefault = 0x0400;
inline constexpr LanguageId kLanguageEnglishUs = 0x0409;
inline constexpr LanguageId kLanguageJapanese = 0x0411;

// GetThreadUILanguage: the calling thread's language, Japanese until set.
TORVEN_PLATFORM_API LanguageId ThreadLanguage() noexcept;

// SetThreadUILanguage for the calling thread; kLanguageNeutral (or the user
// default) goes back to Japanese.
TORVEN_PLATFORM_API void SetThreadLanguage(LanguageId language) noexcept;

// GetThreadLocale: the thread's language as a locale id (LCID), whose sort
// order is always the default one.
inline std::uint32_t GetThreadLocale() noexcept { return ThreadLanguage(); }

}  // namespace torven::platform::ui
