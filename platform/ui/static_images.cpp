// The static control's image handles.
#include "platform/ui/static_images.h"

#include "platform/ui/resources.h"
#include "platform/ui/window_table.h"

namespace torven::platform::ui {

HICON LoadIcon(const ResourceSet* resources, std::uint32_t id) {
  if (resources != nullptr) {
    if (auto icon = resources->LoadBitmap(id)) return icon.get();  // the set keeps what it drew
  }
  return LoadSystemIcon(id).get();  // drawn once and kept for the process
}

bool DestroyIcon(HICON) { return true; }

// Both handles stay null if the table does not run the callback for this control.
StaticImages StaticImagesOf(WindowHandle control) {
  StaticImages images;
  WindowTable::Get().Read(control, [&](const WindowRecord& record) {
    images = {reinterpret_cast<HBITMAP>(record.control.bitmap_handle), reinterpret_cast<HICON>(record.control.icon_handle)};
  });
  return images;
}

LResult StaticProcedure(WindowHandle control, std::uint32_t message, WParam wparam, LParam lparam) {
  if (message != kStmSetImage && message != kStmGetImage) return 0;
  if (wparam != kImageBitmap && wparam != kImageIcon) return 0;
  LResult before = 0;
  WindowTable::Get().Change(control, [&](WindowRecord& record) {
    // Picks the one field the kind refers to, so setting a bitmap leaves the icon alone and the
    // reverse.
    std::uintptr_t& handle = wparam == kImageBitmap ? record.control.bitmap_handle : record.control.icon_handle;
    // Read before the store below, since the sender needs the replaced handle back to free its
    // bitmap. For kStmGetImage nothing is stored and this is simply the current handle.
    before = static_cast<LResult>(handle);
    if (message == kStmSetImage) handle = static_cast<std::uintptr_t>(lparam);
  });
  return before;
}

}  // namespace torven::platform::ui
