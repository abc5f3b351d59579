// CTRVDbMng on the real stack (the framework's servers, the finger-vein
// provider, a simulated K-7 and the user database): a person enrols at the
// capture dialog while the manager runs on the dialog's thread, whose
// window receives the progress; a finger already stored is refused naming
// its owner, a new one is stored; then the gate's identification.
#include "useradmin/manager/trv_db_mng.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "common/userdb/trv_db_file.h"
#include "platform/ui/ui_driver.h"
#include "platform/ui/window_messages.h"
#include "sim/finger/finger_placement.h"
#include "tests/common/userdb/user_database_fixture.h"
#include "tests/modalhub/adapter/enrolment_person.h"
#include "tests/modalhub/adapter/finger_logon_stack.h"

namespace torven::useradmin {
namespace {

using com::ComPtr;
using com::HRESULT;
using com::S_OK;
namespace ui = platform::ui;

constexpr std::uint64_t kBob = 0xB0B, kFrank = 0xF4A2C;

class TrvDbMngStackTest : public vein::testing::FingerLogonStackTest {
 protected:
  struct Enrolment {
    HRESULT hr;
    std::vector<ui::WParam> progress;  // as the calling thread's window saw it
  };

  // The manager's enrolment on a dialog thread that owns the progress
  // window, while a person lays `finger` at the capture dialog.
  Enrolment EnrolThroughManager(CTRVDbMng& manager, std::uint64_t finger, TrvDbRecord& record,
                                TrvDbRecord& duplicate) {
    (void)sim::LiftFinger(sensor());
    vein::testing::EnrolmentPerson person;
    person.sensor = sensor();
    person.finger = finger;
    auto answered = std::async(std::launch::async, [&person] { return vein::testing::PlayEnrolment(person); });
    Enrolment enrolment{S_OK, {}};
    ui::DialogThread caller([&] {
      const std::uint32_t message = ui::RegisterWindowMessage("WM_CAPTURE_PROGRESS_CODE");
      ui::WindowSpec spec;
      spec.class_name = u"EnrolmentProgress";
      auto window = ui::CreateWindow(spec, [&](ui::WindowHandle, std::uint32_t got, ui::WParam w, ui::LParam) {
        if (got == message) enrolment.progress.push_back(w);
        return ui::LResult{0};
      });
      if (!window.ok()) return static_cast<ui::LResult>(com::E_FAIL);
      const ui::OwnedWindow owned(*window);
      return static_cast<ui::LResult>(manager.EnrolFinger(&record, &duplicate, owned.Get()));
    });
    enrolment.hr = static_cast<HRESULT>(caller.Result());
    answered.get();
    return enrolment;
  }

  static TrvDbRecord FranksRecord() {
    TrvDbRecord record = torven::testing::MakeRecord(u"frank", vein::testing::kStackComputer, u"Frank", 0);
    record.templateBlob.clear();
    record.verifyEnabled = 1;
    record.securityLevel = 3;
    record.fingerPosition = 2;
    return record;
  }
};

TEST_F(TrvDbMngStackTest, AStoredFingerIsRefusedNamingItsOwnerAndANewOneIsStoredWithProgressOnTheCallersWindow) {
  Enrol("bob", "Hinoki-77", kBob, 1);
  const auto before = torven::testing::ReadBytes(TrvDbFile().MainFile());
  ComPtr<CTRVDbMng> manager;
  ASSERT_EQ(CTRVDbMng::Create(&manager), S_OK);

  TrvDbRecord record = FranksRecord();
  TrvDbRecord duplicate;
  const Enrolment refused = EnrolThroughManager(*manager.get(), kBob, record, duplicate);
  EXPECT_EQ(refused.hr, com::MakeHresult(0x8007F804));
  EXPECT_EQ(duplicate.accountName.Text(), u"bob");
  EXPECT_EQ(duplicate.personName.Text(), u"bob");
  EXPECT_EQ(torven::testing::ReadBytes(TrvDbFile().MainFile()), before);
  EXPECT_FALSE(refused.progress.empty());
  ASSERT_EQ(manager->CloseAll(), S_OK);

  TrvDbRecord fresh = FranksRecord();
  const Enrolment stored = EnrolThroughManager(*manager.get(), kFrank, fresh, duplicate);
  ASSERT_EQ(stored.hr, S_OK);
  EXPECT_EQ(fresh.recordId, 1);
  TrvDbRecord read;
  ASSERT_EQ(TrvDbFile().ReadRecordById(1, &read), 0u);
  EXPECT_EQ(read.personName.Text(), u"Frank");
  EXPECT_EQ(read.fingerPosition, 2);
  ASSERT_EQ(manager->CloseAll(), S_OK);

  bool matched = false;
  TrvDbRecord identified;
  EXPECT_EQ(WithPerson(kFrank, 1, [&] { EXPECT_EQ(manager->IdentifyAccount(&matched, &identified), S_OK); }), 1);
  EXPECT_TRUE(matched);
  EXPECT_EQ(identified.accountName.Text(), u"frank");
  EXPECT_EQ(identified.recordId, 1);
  EXPECT_EQ(manager->CloseAll(), S_OK);
}

}  // namespace
}  // namespace torven::useradmin
