#include "platform/ui/resources.h"

#include <algorithm>
#include <new>

namespace torven::platform::ui {

ResourceSet::ResourceSet(Contents contents) : contents_(std::move(contents)) {}

const DialogTemplate* ResourceSet::FindDialog(std::uint32_t id) const {
  const auto found = std::ranges::find(contents_.dialogs, id, &DialogTemplate::id);
  return found == contents_.dialogs.end() ? nullptr : &*found;
}

std::optional<std::u16string_view> ResourceSet::LoadString(std::uint32_t id) const {
  const auto found = contents_.strings.find(id);
  if (found == contents_.strings.end()) return std::nullopt;
  return std::u16string_view(found->second);
}

std::shared_ptr<const Bitmap> ResourceSet::LoadBitmap(std::uint32_t id) const {
  const auto drawing = contents_.bitmaps.find(id);
  if (drawing == contents_.bitmaps.end()) return nullptr;
  try {
    std::lock_guard lock(mutex_);
    std::shared_ptr<const Bitmap>& drawn = drawn_[id];
    if (!drawn) drawn = std::make_shared<const Bitmap>(drawing->second());
    return drawn;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::vector<std::uint32_t> ResourceSet::BitmapIds() const {
  std::vector<std::uint32_t> ids;
  for (const auto& [id, drawing] : contents_.bitmaps) ids.push_back(id);
  return ids;
}

}  // namespace torven::platform::ui
