// CMenuStart (dialog 158): the gate of the administration program. Before
// the main window opens an administrator must be recognised by finger
// vein: by verification (1:1, a user name and a logon destination, page
// 159) or identification (1:N, page 160), as LOGON_MODE offers them; the
// hot key Ctrl+Alt+Q (accelerator table 164) leads to the emergency
// password instead.
//
// Each press of the start button uses a manager (CTRVDbMng) of its own.
// Only a recognised person whose record says authority 0 (administrator)
// is let in: a record holding anything else, 1 (general user) or a value a
// damaged record may carry, is refused with 63489.
#pragma once

#include <memory>
#include <optional>

#include "platform/com/com_ptr.h"
#include "platform/ui/dialog_logo.h"
#include "platform/ui/window.h"
#include "useradmin/gate/auth_pages.h"
#include "useradmin/gate/gate_events.h"
#include "useradmin/manager/trv_db_mng.h"
#include "useradmin/utilities/program_state.h"

namespace torven::useradmin {

// The result that asks for the emergency password.
inline constexpr platform::ui::LResult kEmergencyPasswordAsked = 61441;

class CMenuStart {
 public:
  // `make_manager` makes the manager of each press.
  CMenuStart(const ProgramState& state, platform::ui::WindowHandle parent, ManagerMaker make_manager = &CTRVDbMng::Create);
  CMenuStart(const CMenuStart&) = delete;
  CMenuStart& operator=(const CMenuStart&) = delete;

  // Modal: IDOK when an administrator was recognised, IDCANCEL from the
  // exit button or Escape, kEmergencyPasswordAsked from the hot key; -1
  // when the dialog could not be made.
  platform::ui::LResult DoModal();

 private:
  enum class Way { kVerification, kIdentification };

  platform::ui::LResult Procedure(platform::ui::WindowHandle dialog, std::uint32_t message,
                                  platform::ui::WParam wparam, platform::ui::LParam lparam);
  void OnInitDialog();
  std::uint32_t ReadLogonMode() const;
  std::uint32_t ReadLastManageMode() const;
  void MakeTabs(std::uint32_t last_manage_mode);
  void ShowPage(int tab);
  bool OnCommand(platform::ui::WParam wparam);
  void OnDestroy();

  // The start button (menu_start_auth.cpp).
  void Authenticate();
  Way ChosenWay() const;
  std::optional<com::HRESULT> VerifyTypedAccount(CTRVDbMng& manager, bool* matched, TrvDbRecord* record);
  std::uint32_t ManageModeOf(Way way) const;
  void ReportFailure(com::HRESULT status, CTRVDbMng& manager) const;
  void Admit(Way way, const TrvDbRecord& record, CTRVDbMng& manager);
  void ReportNotRecognised(CTRVDbMng& manager) const;
  void ShowBox(std::uint32_t id, std::optional<std::u16string_view> detail) const;
  void ShowErrorBox(std::uint32_t code) const;

  const ProgramState& state_;
  GateEvents events_;
  platform::ui::WindowHandle parent_;
  ManagerMaker make_manager_;
  platform::ui::WindowHandle window_ = 0;
  platform::ui::DialogLogo logo_;
  bool tabs_ = false;
  std::unique_ptr<CVerifyTabCtl> verify_page_;
  std::unique_ptr<CIdentifyTabCtl> identify_page_;
};

}  // namespace torven::useradmin
