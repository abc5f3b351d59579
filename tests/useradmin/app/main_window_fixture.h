// The main window over a real user database and a manager whose adapters
// are scripted doubles, on a thread of its own as the program shows it;
// helpers to fill the database, read the list's cells and answer boxes.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/userdb/trv_db_file.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_view.h"
#include "platform/ui/resource_chain.h"
#include "tests/common/userdb/user_database_fixture.h"
#include "tests/modalhub/device_adapter_double.h"
#include "tests/support/modalhub_servers_fixture.h"
#include "tests/useradmin/gate/gate_fixture.h"
#include "tests/useradmin/manager/manager_doubles.h"
#include "useradmin/TrvUserAdmin/main_window.h"
#include "useradmin/resources/main_window_template.h"
#include "useradmin/resources/useradmin_string_ids.h"

namespace torven::useradmin::fixture {

namespace ui = platform::ui;
using torven::testing::DeviceAdapterDouble;

inline constexpr std::u16string_view kFilterKey = u"Software\\NORTAVI SOFT\\TORVEN\\Filter";
inline constexpr char16_t kProperty[] = u"TRVCFG_EXE_PROPERTY_LIST";

// A main window on a thread of its own, as the program shows it.
struct OpenWindow {
  explicit OpenWindow(CTrvUserAdminDlg& dialog) : thread([&dialog] { return dialog.DoModal(); }) {}
  ui::DialogThread thread;
  ui::WindowHandle window = 0;
  ui::WindowHandle list = 0;

  void Find() {
    window = thread.WaitForWindow();
    list = ui::FindControl(window, kUserListControl);
  }
};

class MainWindowTest : public fixture::GateTest {
 protected:
  void SetUp() override {
    GateTest::SetUp();
    torven::testing::InstallModalHubServers();
    database_.emplace(root());
    own_ = DeviceAdapterDouble::Make(&own_double_);
    automatic_ = DeviceAdapterDouble::Make(&automatic_double_);
    state_.log_etc_setting = 0;
  }
  void TearDown() override {
    own_.Reset();
    automatic_.Reset();
    database_.reset();
    ui::SetProgramResources(nullptr);
    GateTest::TearDown();
  }

  // Managers whose adapters are the doubles: the sensor's (the evaluation
  // adapter) and the automatic one (captures for practice).
  ManagerMaker Maker() {
    return [this](com::ComPtr<CTRVDbMng>* manager) {
      ++managers_made_;
      com::ComPtr<modalhub::IMHubDeviceAdapterEvent> events;
      const com::HRESULT hr = com::ComObject<fixture::ManagerOverDoubles>::Create(&events);
      if (com::FAILED(hr)) return hr;
      auto* made = static_cast<fixture::ManagerOverDoubles*>(static_cast<CTRVDbMng*>(events.get()));
      made->own = own_;
      made->automatic = automatic_;
      *manager = com::ComPtr<CTRVDbMng>(made);
      return com::S_OK;
    };
  }

  struct Person {
    std::u16string person, account, domain = u"\\localhost\\";
    std::uint16_t authority = 1;
    std::uint16_t verify = 1;
  };
  // Adds a record (with the password "secret") whose template carries its ID.
  static void Store(const Person& who) {
    auto lock = TrvDbFile::WriteLock::Acquire();
    ASSERT_TRUE(lock.ok());
    TrvDbFile file;
    std::uint16_t id = 0;
    ASSERT_EQ(file.NextRecordId(&id), 0u);
    TrvDbRecord record = torven::testing::MakeRecord(who.account, who.domain, who.person);
    record.authority = who.authority;
    record.verifyEnabled = who.verify;
    const auto blob = torven::testing::FingerTemplateBlob(id, 16);
    record.templateBlob.assign(blob.begin(), blob.end());
    ASSERT_EQ(file.AddRecord(&record), 0u);
  }

  // The record ids the database holds, in file order.
  static std::vector<std::uint16_t> StoredIds() {
    std::vector<TrvDbRecord> records;
    EXPECT_EQ(TrvDbFile().ReadRecords(records), 0u);
    std::vector<std::uint16_t> ids;
    for (const TrvDbRecord& record : records) ids.push_back(record.recordId);
    FreePersonRecords(records);
    return ids;
  }

  static void ClearDatabase() {
    std::vector<TrvDbRecord> records;
    ASSERT_EQ(TrvDbFile().ReadRecords(records), 0u);
    std::vector<std::uint32_t> ids;
    for (const TrvDbRecord& record : records) ids.push_back(record.recordId);
    if (!ids.empty()) ASSERT_EQ(TrvDbFile().DeleteRecordsById(ids), 0u);
  }

  static std::u16string Cell(ui::WindowHandle list, int row, int column) {
    std::u16string buffer(260, u'\0');
    ui::ListViewItem item;
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(buffer.size());
    const ui::LResult length =
        ui::SendMessage(list, ui::kLvmGetItemTextW, static_cast<ui::WParam>(row), reinterpret_cast<ui::LParam>(&item));
    return buffer.substr(0, static_cast<std::size_t>(length));
  }
  // Column `column` of every row, top to bottom.
  static std::vector<std::u16string> Column(ui::WindowHandle list, int column) {
    std::vector<std::u16string> cells;
    const auto count = ui::SendMessage(list, ui::kLvmGetItemCount, 0, 0);
    for (int row = 0; row < count; ++row) cells.push_back(Cell(list, row, column));
    return cells;
  }

  // Presses `button` in the box of message `id`.
  static void Answer(std::uint32_t id, std::uint32_t button) {
    const fixture::Box box = fixture::WaitForBox(id);
    ASSERT_NE(box.window, 0u) << "no box " << id;
    ASSERT_TRUE(ui::Press(ui::FindControl(box.window, button)).ok());
  }
  // Yes to 61961; then the window closes, or (when `warned`) asks 61989
  // first, answered with Yes. A box that was not expected fails the test
  // and is answered, so the thread can end.
  static void ExitAnswering(OpenWindow& open, bool warned) {
    Answer(kIdsConfirmExit, ui::kIdYes);
    if (warned) Answer(kIdsNoUsableAdministrator, ui::kIdYes);
    if (open.thread.Settle()) {
      ADD_FAILURE() << "the window stayed";
      Answer(kIdsNoUsableAdministrator, ui::kIdYes);
    }
    EXPECT_EQ(open.thread.Result(), ui::kIdCancel);
  }

  std::optional<torven::testing::UserDatabaseSetup> database_;
  com::ComPtr<modalhub::IMHubDeviceAdapter> own_;
  DeviceAdapterDouble* own_double_ = nullptr;
  com::ComPtr<modalhub::IMHubDeviceAdapter> automatic_;
  DeviceAdapterDouble* automatic_double_ = nullptr;
  int managers_made_ = 0;
};

}  // namespace torven::useradmin::fixture
