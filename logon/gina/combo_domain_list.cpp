/*
 * Keeps the domain entries in the combo box itself: each is a string with a number as its item
 * data. Every operation is a message to that control, and no copy is held here.
 */
#include "logon/gina/combo_domain_list.h"

#include "platform/ui/list_controls.h"

namespace torven::gina {
namespace {

namespace ui = platform::ui;

ui::LParam TextParameter(const std::u16string& text) { return reinterpret_cast<ui::LParam>(text.c_str()); }

}  // namespace

void ComboDomainList::Reset() { (void)ui::SendMessage(combo_, ui::kCbResetContent, 0, 0); }

bool ComboDomainList::Add(std::u16string_view text, std::uintptr_t data) {
  // The message reads up to a terminator, which a view need not have.
  const std::u16string terminated(text);
  const ui::LResult index = ui::SendMessage(combo_, ui::kCbAddString, 0, TextParameter(terminated));
  if (index < 0) return false;
  // An entry whose number cannot be stored is deleted again, so Add leaves a whole entry or none.
  if (ui::SendMessage(combo_, ui::kCbSetItemData, static_cast<ui::WParam>(index), static_cast<ui::LParam>(data)) ==
      ui::kCbErr) {
    (void)ui::SendMessage(combo_, ui::kCbDeleteString, static_cast<ui::WParam>(index), 0);
    return false;
  }
  return true;
}

std::optional<DomainListBox::Entry> ComboDomainList::Selected() const {
  const ui::LResult index = ui::SendMessage(combo_, ui::kCbGetCurSel, 0, 0);
  if (index < 0) return std::nullopt;
  const ui::LResult length = ui::SendMessage(combo_, ui::kCbGetLbTextLen, static_cast<ui::WParam>(index), 0);
  if (length < 0) return std::nullopt;
  // The reported length leaves out the terminator that the control also writes: for "CORP" it is
  // 4, the buffer takes 5, and the resize cuts it back to 4.
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  if (ui::SendMessage(combo_, ui::kCbGetLbText, static_cast<ui::WParam>(index),
                      reinterpret_cast<ui::LParam>(text.data())) < 0) {
    return std::nullopt;
  }
  text.resize(static_cast<std::size_t>(length));
  const ui::LResult data = ui::SendMessage(combo_, ui::kCbGetItemData, static_cast<ui::WParam>(index), 0);
  return Entry{std::move(text), static_cast<std::uintptr_t>(data)};
}

bool ComboDomainList::SelectExact(std::u16string_view text) {
  const std::u16string terminated(text);
  // Starting at -1 searches the whole list; the control matches the full string without regard to
  // case.
  const ui::LResult index =
      ui::SendMessage(combo_, ui::kCbFindStringExact, static_cast<ui::WParam>(-1), TextParameter(terminated));
  if (index < 0) return false;
  (void)ui::SendMessage(combo_, ui::kCbSetCurSel, static_cast<ui::WParam>(index), 0);
  return true;
}

void ComboDomainList::SelectFirst() { (void)ui::SendMessage(combo_, ui::kCbSetCurSel, 0, 0); }

}  // namespace torven::gina
