/*
 * Looks up dialogs, menus, accelerators, texts and pictures by id in contents that stay constant
 * after construction. The template, table and text lookups take no lock and hand out pointers or
 * views into those contents, so a caller must keep the set alive while using them. Bitmaps and
 * animation clips share one path that paints under a mutex and caches the result; their shared
 * pointers may outlive the set.
 */
#include "platform/ui/resources.h"

#include <algorithm>
#include <new>

namespace torven::platform::ui {

template <class Picture, class Painting>
std::shared_ptr<const Picture> ResourceSet::DrawOnce(const std::map<std::uint32_t, Painting>& drawings,
                                                     std::map<std::uint32_t, std::shared_ptr<const Picture>>& drawn,
                                                     std::uint32_t id) const {
  const auto drawing = drawings.find(id);
  if (drawing == drawings.end()) return nullptr;
  try {
    // The lock is held while the drawing runs, so two threads asking for one id get the same
    // picture. A drawing must not load a picture or clip from this same set, since the mutex is
    // not recursive.
    std::lock_guard lock(mutex_);
    // A new id gets an empty entry here; if painting then throws, the entry stays empty and the
    // next load paints again.
    std::shared_ptr<const Picture>& picture = drawn[id];
    if (!picture) picture = std::make_shared<const Picture>(drawing->second());
    return picture;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

ResourceSet::ResourceSet(Contents contents) : contents_(std::move(contents)) {}

const DialogTemplate* ResourceSet::FindDialog(std::uint32_t id) const {
  // The search runs in stored order, so the first of two templates with the same id wins.
  const auto found = std::ranges::find(contents_.dialogs, id, &DialogTemplate::id);
  return found == contents_.dialogs.end() ? nullptr : &*found;
}

const MenuTemplate* ResourceSet::FindMenu(std::uint32_t id) const {
  const auto found = std::ranges::find(contents_.menus, id, &MenuTemplate::id);
  return found == contents_.menus.end() ? nullptr : &*found;
}

const AcceleratorTable* ResourceSet::LoadAccelerators(std::uint32_t id) const {
  const auto found = contents_.accelerators.find(id);
  return found == contents_.accelerators.end() ? nullptr : &found->second;
}

std::optional<std::u16string_view> ResourceSet::LoadString(std::uint32_t id) const {
  return FindText(TextKind::kString, id, ThreadLanguage(), LanguageMatch::kFallBack);
}

std::optional<std::u16string_view> ResourceSet::FindText(TextKind kind, std::uint32_t id, LanguageId language,
                                                         LanguageMatch match) const {
  const auto in = [&](const LanguageTexts& texts) -> std::optional<std::u16string_view> {
    const TextTable& table = kind == TextKind::kString ? texts.strings : texts.messages;
    const auto found = table.find(id);
    if (found == table.end()) return std::nullopt;
    // An empty stored text still counts as found and ends the search.
    return std::u16string_view(found->second);
  };
  const auto in_language = [&](LanguageId wanted) -> std::optional<std::u16string_view> {
    const auto texts = contents_.texts.find(wanted);
    return texts == contents_.texts.end() ? std::nullopt : in(texts->second);
  };
  if (auto text = in_language(language)) return text;
  if (match == LanguageMatch::kExact) return std::nullopt;
  for (const LanguageId preferred : {kLanguageJapanese, kLanguageEnglishUs}) {
    if (auto text = in_language(preferred)) return text;
  }
  // Goes by ascending language id. Tables already tried are searched again, but they only miss
  // again.
  for (const auto& [other, texts] : contents_.texts) {
    if (auto text = in(texts)) return text;
  }
  return std::nullopt;
}

std::shared_ptr<const Bitmap> ResourceSet::LoadBitmap(std::uint32_t id) const {
  return DrawOnce(contents_.bitmaps, drawn_, id);
}

std::shared_ptr<const Animation> ResourceSet::LoadAnimation(std::uint32_t id) const {
  return DrawOnce(contents_.animations, drawn_clips_, id);
}

std::vector<std::uint32_t> ResourceSet::BitmapIds() const {
  std::vector<std::uint32_t> ids;
  for (const auto& [id, drawing] : contents_.bitmaps) ids.push_back(id);
  return ids;
}

}  // namespace torven::platform::ui
