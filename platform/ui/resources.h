// A deliverable's resources, described in code: dialog templates, menus,
// string and message tables per language, accelerator tables, and bitmaps and
// animation clips under the deliverable's own ids. Bitmaps and clips are
// drawings (functions that paint them) made on first load and shared after
// that. A resource-only module read from a file (see
// platform/data_module.h) is a resource set with texts alone.
// A resource set is read-only once made and may be used from any thread.
//
// A text asked for in a language the set lacks comes, as the system's
// resource lookup does, from the set's other languages: Japanese first (the
// language our resources are written in), then US English, then any other.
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
#include "platform/ui/accelerators.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/language.h"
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
  std::uint32_t menu = 0;  // the menu bar's menu id of the same set; 0 for none
};

// A menu template's item: a command (id, text, initial kMfGrayed /
// kMfChecked flags of menus.h), a separator (kMfSeparator) or a popup
// (kMfPopup, with items of its own).
struct MenuTemplateItem {
  std::uint32_t id = 0;
  std::u16string text;
  std::uint32_t flags = 0;
  std::vector<MenuTemplateItem> items;
};

struct MenuTemplate {
  std::uint32_t id = 0;
  std::vector<MenuTemplateItem> items;  // a bar's popups, or a menu whose first popup a program tracks
};

// Texts by id: a string table (LoadString) or a message table (FormatMessage).
using TextTable = std::map<std::uint32_t, std::u16string>;

struct LanguageTexts {
  TextTable strings;
  TextTable messages;  // each text as the message compiler leaves it, line end included
};

using TextsByLanguage = std::map<LanguageId, LanguageTexts>;

enum class TextKind { kString, kMessage };

// Whether a lookup may take the text from another language of the set.
enum class LanguageMatch { kExact, kFallBack };

class TORVEN_PLATFORM_API ResourceSet {
 public:
  using Drawing = std::function<Bitmap()>;
  using ClipDrawing = std::function<Animation()>;

  struct Contents {
    std::vector<DialogTemplate> dialogs;
    TextsByLanguage texts;
    std::map<std::uint32_t, Drawing> bitmaps;
    std::map<std::uint32_t, ClipDrawing> animations{};
    std::map<std::uint32_t, AcceleratorTable> accelerators{};
    std::vector<MenuTemplate> menus{};
  };

  explicit ResourceSet(Contents contents);
  ResourceSet(const ResourceSet&) = delete;
  ResourceSet& operator=(const ResourceSet&) = delete;

  // The template with that id, or null; it lives as long as the set.
  const DialogTemplate* FindDialog(std::uint32_t id) const;
  // Menu template `id`, or null; it lives as long as the set (LoadMenu, menus.h, makes a menu of it).
  const MenuTemplate* FindMenu(std::uint32_t id) const;
  // LoadAccelerators: table `id`, or null; it lives as long as the set.
  const AcceleratorTable* LoadAccelerators(std::uint32_t id) const;
  // LoadString: string `id` in the thread's language (ThreadLanguage()),
  // else in another of the set's languages; nothing when no table has it.
  std::optional<std::u16string_view> LoadString(std::uint32_t id) const;
  // Text `id` of the `kind` tables in `language`, or (kFallBack) in the
  // set's other languages; the text lives as long as the set.
  std::optional<std::u16string_view> FindText(TextKind kind, std::uint32_t id, LanguageId language,
                                              LanguageMatch match) const;
  // LoadBitmap: the picture, or null for an id the set lacks.
  std::shared_ptr<const Bitmap> LoadBitmap(std::uint32_t id) const;
  // The ids of all bitmaps, in order.
  std::vector<std::uint32_t> BitmapIds() const;
  // The animation clip (an AVI resource), or null for an id the set lacks.
  std::shared_ptr<const Animation> LoadAnimation(std::uint32_t id) const;

 private:
  // The picture `id` of `drawings`, drawn at its first load and kept in `drawn`.
  template <class Picture, class Painting>
  std::shared_ptr<const Picture> DrawOnce(const std::map<std::uint32_t, Painting>& drawings,
                                          std::map<std::uint32_t, std::shared_ptr<const Picture>>& drawn,
                                          std::uint32_t id) const;

  const Contents contents_;
  mutable std::mutex mutex_;
  mutable std::map<std::uint32_t, std::shared_ptr<const Bitmap>> drawn_;
  mutable std::map<std::uint32_t, std::shared_ptr<const Animation>> drawn_clips_;
};

}  // namespace torven::platform::ui
