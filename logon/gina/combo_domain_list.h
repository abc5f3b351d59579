// The domain list's drop-down list (control 1002) through the control's
// messages, so the domain-list thread may use it too: the messages run on
// the dialog's thread.
#pragma once

#include "logon/gina/domain_list.h"
#include "platform/ui/window.h"

namespace torven::gina {

class ComboDomainList final : public DomainListBox {
 public:
  explicit ComboDomainList(platform::ui::WindowHandle combo) : combo_(combo) {}

  void Reset() override;
  bool Add(std::u16string_view text, std::uintptr_t data) override;
  std::optional<Entry> Selected() const override;
  bool SelectExact(std::u16string_view text) override;
  void SelectFirst() override;

 private:
  platform::ui::WindowHandle combo_;
};

}  // namespace torven::gina
