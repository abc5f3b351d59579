// A deliverable's resources, described in code: dialog templates, string
// tables and bitmaps under the deliverable's own ids. Bitmaps are drawings
// (functions that paint them) made on first load and shared after that.
// A resource set is read-only once made and may be used from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {

struct ControlTemplate {
  std::u16string class_name;
  std::u16string text;
  std::uint32_t id = 0;
  std::uint32_t style = 0;  // kWsChild is added by the dialog
  Rect rect;                // in the dialog's client area, in pixels
  std::uint32_t image = 0;  // a picture's or icon's bitmap id (the set's own, else a system icon); 0 none
};

struct DialogTemplate {
  std::uint32_t id = 0;
  std::u16string caption;
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  Rect rect;  // the window, relative to its owner's top-left corner, in pixels
  std::vector<ControlTemplate> controls;
};

class TORVEN_PLATFORM_API ResourceSet {
 public:
  using Drawing = std::function<Bitmap()>;

  struct Contents {
    std::vector<DialogTemplate> dialogs;
    std::map<std::uint32_t, std::u16string> strings;
    std::map<std::uint32_t, Drawing> bitmaps;
  };

  explicit ResourceSet(Contents contents);
  ResourceSet(const ResourceSet&) = delete;
  ResourceSet& operator=(const ResourceSet&) = delete;

  // The template with that id, or null; it lives as long as the set.
  const DialogTemplate* FindDialog(std::uint32_t id) const;
  // LoadString: the text, or nothing for an id the table lacks.
  std::optional<std::u16string_view> LoadString(std::uint32_t id) const;
  // LoadBitmap: the picture, or null for an id the set lacks.
  std::shared_ptr<const Bitmap> LoadBitmap(std::uint32_t id) const;
  // The ids of all bitmaps, in order.
  std::vector<std::uint32_t> BitmapIds() const;

 private:
  const Contents contents_;
  mutable std::mutex mutex_;
  mutable std::map<std::uint32_t, std::shared_ptr<const Bitmap>> drawn_;
};

}  // namespace torven::platform::ui
