// CTRVDbMng over scripted adapters and a scripted modality provider, with
// ModalHub's own objects and a real user database: the enrolment's verdicts
// and question, its capture paths, the duplicate check and the new record,
// verification and identification, template evaluation, closing, and the
// error text.
#include "useradmin/manager/trv_db_mng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/evaluation/evaluation_code.h"
#include "common/settings/setting.h"
#include "common/userdb/trv_db_file.h"
#include "modalhub/LocalAuthStore/stored_credentials.h"
#include "platform/com/creation.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/host.h"
#include "platform/mutex.h"
#include "platform/registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/resource_chain.h"
#include "platform/ui/ui_driver.h"
#include "platform/ui/window_messages.h"
#include "tests/common/userdb/user_database_fixture.h"
#include "tests/modalhub/device_adapter_double.h"
#include "tests/modalhub/modality_provider_double.h"
#include "tests/useradmin/manager/manager_doubles.h"
#include "tests/support/modalhub_servers_fixture.h"

namespace torven::useradmin {
namespace {

using com::ComPtr;
using com::HRESULT;
using com::HRESULT_FROM_WIN32;
using com::S_OK;
using modalhub::IMHubDeviceAdapter;
using modalhub::IMHubModalityProvider;
using modalhub::IMHubModalityProviderFactory;
using torven::testing::DeviceAdapterDouble;
using torven::testing::ModalityProviderDouble;
namespace ui = platform::ui;
namespace registry = platform::registry;

using fixture::FactoryDouble;
using fixture::ManagerOverDoubles;

// A finger template that runs `on_serialize` before it serialises: it sees
// what others can do while the manager writes the new record's number
// into the template. Every member is ModalHub's template's.
class SerializeSpy : public com::Dual<modalhub::IMHubCredential>, public modalhub::IMHubFingerTemplate {
 public:
  using Base = com::Dual<modalhub::IMHubCredential>;
  // Each interface is answered with a cast to its own base, as each base has its own method table.
  // IDispatch gets the same pointer as the credential interface.
  void* FindInterface(const com::IID& iid) {
    if (iid == modalhub::IMHubFingerTemplate::kIid) return static_cast<modalhub::IMHubFingerTemplate*>(this);
    if (iid == modalhub::IMHubCredential::kIid || iid == com::IDispatch::kIid) {
      return static_cast<modalhub::IMHubCredential*>(this);
    }
    return nullptr;
  }
  // The four dispatch methods are overridden here so that one body, that of Base, answers
  // whichever of the two interfaces the caller holds.
  HRESULT GetTypeInfoCount(com::UINT* count) override { return Base::GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(com::UINT index, com::LCID locale, com::ITypeInfo** info) override {
    return Base::GetTypeInfo(index, locale, info);
  }
  HRESULT GetIDsOfNames(com::REFIID iid, com::LPOLESTR* names, com::UINT count, com::LCID locale,
                        com::DISPID* ids) override {
    return Base::GetIDsOfNames(iid, names, count, locale, ids);
  }
  HRESULT Invoke(com::DISPID member, com::REFIID iid, com::LCID locale, com::WORD flags, com::DISPPARAMS* params,
                 com::VARIANT* result, com::EXCEPINFO* exception, com::UINT* arg_error) override {
    return Base::Invoke(member, iid, locale, flags, params, result, exception, arg_error);
  }

  // From here on the calls go to the wrapped template, and those for the finger position to
  // `finger`. Neither pointer is checked, so both must be set before the spy is handed out.
  HRESULT get_ID(com::LONGLONG* value) override { return inner->get_ID(value); }
  HRESULT put_ID(com::LONGLONG value) override { return inner->put_ID(value); }
  HRESULT get_Type(com::BSTR* value) override { return inner->get_Type(value); }
  HRESULT put_Type(com::BSTR value) override { return inner->put_Type(value); }
  HRESULT get_Purpose(com::BYTE* value) override { return inner->get_Purpose(value); }
  HRESULT put_Purpose(com::BYTE value) override { return inner->put_Purpose(value); }
  HRESULT get_Body(com::VARIANT* value) override { return inner->get_Body(value); }
  HRESULT put_Body(com::VARIANT value) override { return inner->put_Body(value); }
  HRESULT Serialize(com::IStream* stream) override {
    // Runs before the real work, at the moment the manager asks for the bytes. It must be set:
    // calling an empty std::function throws.
    on_serialize();
    return inner->Serialize(stream);
  }
  HRESULT Deserialize(com::IStream* stream) override { return inner->Deserialize(stream); }
  HRESULT GetPackedData(com::VARIANT* value) override { return inner->GetPackedData(value); }
  HRESULT PutPackedData(com::VARIANT value) override { return inner->PutPackedData(value); }
  HRESULT get_fingerPosition(com::LONG* value) override { return finger->get_fingerPosition(value); }
  HRESULT put_fingerPosition(com::LONG value) override { return finger->put_fingerPosition(value); }

  ComPtr<modalhub::IMHubCredential> inner;
  // The same object as `inner`, seen through its second interface.
  ComPtr<modalhub::IMHubFingerTemplate> finger;
  std::function<void()> on_serialize;
};

// Whether a thread other than the caller's could take the user
// database's WriteLock at once (it gives it back).
bool WriteLockFreeForOthers() {
  // The probe needs another thread because a Windows mutex lets its owner take it again: asked on
  // the holder's thread, it would look free. launch::async makes sure of that, as a deferred task
  // would run on the caller's thread in get().
  return std::async(std::launch::async, [] {
           auto mutex = platform::Mutex::Create("TorvenUserDatabase");
           // A wait of 0 returns at once, so a held lock gives false instead of blocking the test.
           if (!mutex || (*mutex)->Wait(0) != platform::WaitResult::kSignalled) return false;
           // Given back on the thread that took it, as a mutex requires, so the probe does not
           // lock out the manager.
           return (*mutex)->Release().ok();
         })
      .get();
}

// Given to the doubles as their result; the tests expect the manager to pass it on unchanged.
constexpr HRESULT kScriptedFailure = com::MakeHresult(0x80040123);

// Builds a line as the manager's error text shows it: the description and the number in eight hex
// digits. "first" and 0x10 give "first(00000010)".
std::u16string ErrorLine(const char16_t* description, std::uint32_t number) {
  // The text needs 11 characters, two brackets, eight digits and the closing zero, so 16 are
  // enough.
  char code[16];
  std::snprintf(code, sizeof(code), "(%08x)", number);
  return std::u16string(description) + std::u16string(code, code + std::strlen(code));
}

// Puts a real user database under a manager whose adapters and provider are scripted. Tests set
// the doubles up through the plain pointers, call the manager, and then compare its result with
// what the doubles recorded and what the database file holds. Enrolment goes through Enrol() where
// a question may come up.
class TrvDbMngTest : public torven::testing::ModalHubServersTest {
 protected:
  void SetUp() override {
    torven::testing::ModalHubServersTest::SetUp();
    database_.emplace(root());
    // The host program is set before the satellite is loaded, and TearDown lets them go in the
    // opposite order.
    host_.emplace(std::filesystem::path(TORVEN_BIN_DIR) / "TrvUserAdmin");
    auto satellite = ui::LoadResourceSatellite();
    ASSERT_TRUE(satellite) << satellite.error();
    satellite_ = std::move(*satellite);

    automatic_ = DeviceAdapterDouble::Make(&automatic_double_);
    own_ = DeviceAdapterDouble::Make(&own_double_);
    for (DeviceAdapterDouble* adapter : {automatic_double_, own_double_}) {
      adapter->capture_prog_id = u"ModalHub.MHubFingerTemplate";
      // The captured template carries the ID 77, which no test uses as a record number. A stored
      // template with the right number therefore shows that the manager rewrote the ID.
      adapter->captured_bytes = torven::testing::FingerTemplateBlob(77, 16);
    }
    provider_ = ModalityProviderDouble::Make(&provider_double_);
    ComPtr<IMHubModalityProviderFactory> factory;
    ASSERT_EQ(com::ComObject<FactoryDouble>::Create(&factory), S_OK);
    factory_double_ = static_cast<FactoryDouble*>(factory.get());
    factory_double_->made = provider_;

    ComPtr<modalhub::IMHubDeviceAdapterEvent> events;
    ASSERT_EQ(com::ComObject<ManagerOverDoubles>::Create(&events), S_OK);
    // From the event interface down to the manager class and then to the double, to reach its
    // fields.
    manager_ = static_cast<ManagerOverDoubles*>(static_cast<CTRVDbMng*>(events.get()));
    // Keeps the manager alive after `events` goes out of scope; manager_ alone would not.
    held_ = ComPtr<CTRVDbMng>(manager_);
    // Set before any test calls the manager: a field still null would make CreateObject fall back
    // to the real object of that ProgID.
    manager_->automatic = automatic_;
    manager_->own = own_;
    manager_->factory = factory;
  }
  void TearDown() override {
    // The manager goes first, as it can still hold the adapters and the provider, and the database
    // goes after everything that may use it.
    held_.Reset();
    provider_.Reset();
    own_.Reset();
    automatic_.Reset();
    satellite_.reset();
    host_.reset();
    database_.reset();
    torven::testing::ModalHubServersTest::TearDown();
  }

  // BSP_UUID of the settings root: the x86 provider, or (by default) none.
  static void UseX86Provider() {
    // Create is used because the key may not exist yet. Nothing here takes the value back, so a
    // test that tries both kinds of provider must run the other kind first.
    auto key = registry::Key::Create(registry::Hive::kLocalMachine, MHub::Setting().GetKeyPath(),
                                     registry::Access::kAll);
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key->SetValue(u"BSP_UUID", registry::kRegBinary,
                              std::span<const std::uint8_t>(kVeinBspX86Uuid, sizeof(kVeinBspX86Uuid)))
                    .ok());
  }

  // Stores a record for `person` whose template carries its record number.
  static std::uint16_t Store(std::u16string_view account, std::u16string_view person, std::uint16_t verify = 1,
                             std::uint16_t level = 3) {
    // The lock is held from choosing the number to adding the record. The template is built with
    // that number before the record is added, so a record added in between would make the two
    // differ.
    auto lock = TrvDbFile::WriteLock::Acquire();
    EXPECT_TRUE(lock.ok());
    TrvDbFile file;
    std::uint16_t id = 0;
    EXPECT_EQ(file.NextRecordId(&id), 0u);
    TrvDbRecord record = torven::testing::MakeRecord(account, u"\\localhost\\", person);
    record.verifyEnabled = verify;
    record.securityLevel = level;
    const auto blob = torven::testing::FingerTemplateBlob(id, 16);
    record.templateBlob.assign(blob.begin(), blob.end());
    EXPECT_EQ(file.AddRecord(&record), 0u);
    // Taken from the record after AddRecord, so callers get the number it was stored under.
    return record.recordId;
  }

  // A record as the dialog would pass it in: Frank's data and finger position 6, but no template,
  // so a template found in the database later must come from the capture. Without 1:1 verification
  // the security level is 0, with it 2.
  static TrvDbRecord NewRecord(std::uint16_t verify) {
    TrvDbRecord record = torven::testing::MakeRecord(u"frank", u"\\localhost\\", u"Frank", 0);
    record.templateBlob.clear();
    record.verifyEnabled = verify;
    record.securityLevel = verify != 0 ? 2 : 0;
    record.fingerPosition = 6;
    return record;
  }

  // The credential ID and finger position of a record's template.
  static std::pair<com::LONGLONG, com::LONG> StoredTemplate(const TrvDbRecord& record) {
    // Unpacks the record's bytes into a new ModalHub template and reads the two values back
    // through its two interfaces.
    ComPtr<modalhub::IMHubCredential> credential;
    EXPECT_EQ(com::CreateInstanceByProgId(u"ModalHub.MHubFingerTemplate", com::CLSCTX_ALL,
                                          modalhub::IMHubCredential::kIid, credential.ReceiveVoid()),
              S_OK);
    EXPECT_EQ(localauth::LoadCredentialFromRecord(credential.get(), record), S_OK);
    ComPtr<modalhub::IMHubFingerTemplate> finger;
    EXPECT_EQ(credential->QueryInterface(modalhub::IMHubFingerTemplate::kIid, finger.ReceiveVoid()), S_OK);
    // Starts at -1, which no stored record number or position equals, so a failed read shows up in
    // the comparison.
    std::pair<com::LONGLONG, com::LONG> seen{-1, -1};
    credential->get_ID(&seen.first);
    finger->get_fingerPosition(&seen.second);
    return seen;
  }

  // The whole file, or nothing if it does not exist yet. Comparing the bytes before and after a
  // call shows whether it wrote anything.
  std::vector<std::uint8_t> DatabaseBytes() const {
    return std::filesystem::exists(database_->main_file()) ? torven::testing::ReadBytes(database_->main_file())
                                                           : std::vector<std::uint8_t>{};
  }

  // EnrolFinger on a thread of its own, so that a question can be
  // answered: `answer` presses that button of the question, if one comes.
  struct Enrolment {
    HRESULT hr;
    bool asked;
    std::u16string caption;
  };
  Enrolment Enrol(TrvDbRecord& record, TrvDbRecord& duplicate, std::optional<std::uint32_t> answer = std::nullopt) {
    // The question blocks EnrolFinger until it is answered, so the call runs on its own thread
    // while this one answers. The 0 means that there is no progress window.
    ui::DialogThread thread([&] { return static_cast<ui::LResult>(manager_->EnrolFinger(&record, &duplicate, 0)); });
    // Gives 0 when the enrolment ends without opening a window, which is how "not asked" is
    // recognised.
    const ui::WindowHandle box = thread.WaitForWindow();
    Enrolment enrolment{S_OK, box != 0, {}};
    if (box != 0) {
      // Read before the button is pressed, since the press closes the box.
      enrolment.caption = ui::TextOf(box);
      EXPECT_TRUE(answer.has_value()) << "an unexpected question";
      // A question the test did not expect is answered with No, so the thread can end and the test
      // fails instead of hanging.
      EXPECT_TRUE(ui::Press(ui::GetDlgItem(box, answer.value_or(ui::kIdNo))).ok());
    }
    enrolment.hr = static_cast<HRESULT>(thread.Result());
    return enrolment;
  }

  std::optional<torven::testing::UserDatabaseSetup> database_;
  std::optional<platform::ScopedHostProgram> host_;
  std::unique_ptr<platform::Module> satellite_;
  ComPtr<IMHubDeviceAdapter> automatic_;
  ComPtr<IMHubDeviceAdapter> own_;
  // Plain pointers to the objects that automatic_ and own_ hold; not to be used after TearDown has
  // released those.
  DeviceAdapterDouble* automatic_double_ = nullptr;
  DeviceAdapterDouble* own_double_ = nullptr;
  ComPtr<IMHubModalityProvider> provider_;
  ModalityProviderDouble* provider_double_ = nullptr;
  FactoryDouble* factory_double_ = nullptr;
  // The same object as held_, typed so that tests can reach `created` and the double's other
  // fields.
  ManagerOverDoubles* manager_ = nullptr;
  ComPtr<CTRVDbMng> held_;
};

// The filter's verdict on levels 2 and 0 decides; a warning is the
// administrator's to accept only for a finger that keeps 1:1 verification.
TEST_F(TrvDbMngTest, EnrolmentVerdictsAskOnlyWhereTheAdministratorMayKeepTheFinger) {
  // The code has one hex digit for each level, level 0 on the right. In 0x1F3 level 2 is 1, a
  // warning; in 0x0F3 it is 0, a rejection. In 0x303 levels 2 and 0 are both 3 and pass, although
  // level 1 is 0. With 0xFFF no level was evaluated, which also passes.
  const struct {
    const char* name;
    com::ULONG code;
    std::uint16_t verify;
    std::optional<std::uint32_t> answer;  // the question is asked
    HRESULT hr;
    std::int32_t verdict;
    bool written;
  } cases[] = {
      {"warning, 1:1 off", 0x1F3, 0, std::nullopt, HRESULT_FROM_WIN32(kEnrolRejectedByFilter), kVerdictWarning, false},
      {"warning declined", 0x1F3, 1, ui::kIdNo, HRESULT_FROM_WIN32(kEnrolDeclined), kVerdictWarning, false},
      {"warning kept", 0x1F3, 1, ui::kIdYes, HRESULT_FROM_WIN32(kEnrolWarningAccepted), kVerdictWarning, true},
      {"not evaluated", 0xFFF, 0, std::nullopt, S_OK, kVerdictPassed, true},
      {"level 2 at 0", 0x0F3, 1, std::nullopt, HRESULT_FROM_WIN32(kEnrolRejectedByFilter), kVerdictRejected, false},
      {"level 1 ignored", 0x303, 0, std::nullopt, S_OK, kVerdictPassed, true},
  };
  // Makes the automatic adapter do the capture, so the codes are scripted there.
  UseX86Provider();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    automatic_double_->evaluation_codes = {c.code};
    // The list of codes is replaced in each round, so its read position has to go back to the
    // start as well.
    automatic_double_->evaluation_reads = 0;
    // Taken anew in each round, because the cases that succeed leave their record in the file.
    const std::vector<std::uint8_t> before = DatabaseBytes();
    TrvDbRecord record = NewRecord(c.verify);
    TrvDbRecord duplicate;
    const Enrolment enrolment = Enrol(record, duplicate, c.answer);
    EXPECT_EQ(enrolment.hr, c.hr);
    // A question must come exactly in the cases that hold an answer.
    EXPECT_EQ(enrolment.asked, c.answer.has_value());
    if (enrolment.asked) EXPECT_NE(enrolment.caption.find(u"[0000f222]"), std::u16string::npos);
    // The code and the verdict stay readable after a refusal too, so the caller can explain it.
    EXPECT_EQ(manager_->GetEvaluationCode(), c.code);
    EXPECT_EQ(manager_->GetFilterVerdict(), c.verdict);
    EXPECT_EQ(DatabaseBytes() != before, c.written);
    ASSERT_EQ(manager_->CloseAll(), S_OK);
  }
}

// The x86 provider captures once on the automatic adapter; any other
// takes both captures on an adapter of its own, closed afterwards. The
// manager is advised only while a capture runs.
TEST_F(TrvDbMngTest, EnrolmentCapturesByTheProvidersGeneration) {
  // The other provider comes first, since the x86 setting cannot be undone within the test.
  for (const bool x86 : {false, true}) {
    SCOPED_TRACE(x86 ? "x86" : "other");
    if (x86) UseX86Provider();
    // The doubles serve both rounds, so what the first one recorded is cleared.
    automatic_double_->capture_purposes.clear();
    manager_->created.clear();
    TrvDbRecord record = NewRecord(1);
    TrvDbRecord duplicate;
    EXPECT_EQ(Enrol(record, duplicate).hr, S_OK);
    DeviceAdapterDouble* capturing = x86 ? automatic_double_ : own_double_;
    // The x86 provider needs one capture with purpose 3; the other takes a second one with purpose
    // 2.
    const std::vector<com::LONG> purposes = x86 ? std::vector<com::LONG>{3} : std::vector<com::LONG>{3, 2};
    EXPECT_EQ(capturing->capture_purposes, purposes);
    // One sink was connected during the last capture and none is left after the call, so the
    // manager disconnects itself.
    EXPECT_EQ(capturing->sinks_at_capture.back(), 1u);
    EXPECT_TRUE(static_cast<com::ConnectionPoint*>(capturing->events())->Sinks().empty());
    // `created` lists only the objects the doubles supplied. Both captures of the other provider
    // must share one adapter, hence a count of 1 and not 2.
    EXPECT_EQ(std::count(manager_->created.begin(), manager_->created.end(), u"ModalHub.Q410DeviceAdapter"),
              x86 ? 0 : 1);
    if (!x86) {
      // Counted before CloseAll, so the close must have come from the enrolment itself.
      EXPECT_EQ(own_double_->opens, 1);
      EXPECT_EQ(own_double_->closes, 1);
      EXPECT_TRUE(automatic_double_->capture_purposes.empty());
    }
    ASSERT_EQ(manager_->CloseAll(), S_OK);
  }
}

// Progress steps of the capture reach the progress window as the
// registered message, wParam the step.
TEST_F(TrvDbMngTest, ProgressReachesTheProgressWindow) {
  UseX86Provider();
  automatic_double_->progress = {1, 2, 3};
  // Windows gives the same number for the same name, so the test and the manager need to agree on
  // the name only.
  const std::uint32_t progress_message = ui::RegisterWindowMessage("WM_CAPTURE_PROGRESS_CODE");
  std::vector<ui::WParam> steps;
  ui::WindowSpec spec;
  spec.class_name = u"ProgressProbe";
  auto window = ui::CreateWindow(spec, [&](ui::WindowHandle, std::uint32_t message, ui::WParam w, ui::LParam) {
    if (message == progress_message) steps.push_back(w);
    return ui::LResult{0};
  });
  ASSERT_TRUE(window.ok());
  // Declared after `steps`, so the window is destroyed first and its handler cannot write to a
  // vector that is gone.
  const ui::OwnedWindow owned(*window);
  TrvDbRecord record = NewRecord(1);
  TrvDbRecord duplicate;
  // Called directly and not through Enrol, so it runs on the thread that made the window. The
  // steps are checked right after it returns, without a message loop in the test, so they must
  // have arrived by then.
  EXPECT_EQ(manager_->EnrolFinger(&record, &duplicate, owned.Get()), S_OK);
  EXPECT_EQ(steps, (std::vector<ui::WParam>{1, 2, 3}));
}

// An empty database has nobody to compare with; the new record is number
// 0 and its template carries that number and the finger position.
TEST_F(TrvDbMngTest, FirstEnrolmentSkipsTheDuplicateCheckAndTakesNumberZero) {
  UseX86Provider();
  TrvDbRecord record = NewRecord(1);
  TrvDbRecord duplicate;
  EXPECT_EQ(Enrol(record, duplicate).hr, S_OK);
  EXPECT_EQ(record.recordId, 0);
  // No templates were handed over, and identity_type still has the value 0 instead of the 1 a
  // duplicate check sets, so no identification was run.
  EXPECT_TRUE(automatic_double_->population_ids.empty());
  EXPECT_EQ(automatic_double_->identity_type, 0);
  TrvDbRecord stored;
  ASSERT_EQ(TrvDbFile().ReadRecordById(0, &stored), 0u);
  EXPECT_EQ(stored.personName.Text(), u"Frank");
  // The capture had the ID 77. The 0 is the new record's number, written in by the manager, and
  // the 6 is the position from NewRecord.
  EXPECT_EQ(StoredTemplate(stored), (std::pair<com::LONGLONG, com::LONG>{0, 6}));
}

// A finger matching a stored template is refused, the buffer names whose
// it is and nothing is written; one that matches none gets the smallest
// free number, which its template carries.
TEST_F(TrvDbMngTest, DuplicateCheckIdentifiesAgainstEveryStoredTemplate) {
  UseX86Provider();
  Store(u"alice", u"Alice");
  Store(u"bob", u"Bob");
  Store(u"carol", u"Carol");
  // The three records got the numbers 0, 1 and 2. Deleting Bob's leaves a gap at 1, which tells
  // the smallest free number from the one after the last.
  ASSERT_EQ(TrvDbFile().DeleteRecordsById(std::vector<std::uint32_t>{1}), 0u);

  // The adapter answers with the template ID 2. As a template carries its record's number, that
  // leads the manager to Carol.
  automatic_double_->identify_id = 2;
  const std::vector<std::uint8_t> before = DatabaseBytes();
  TrvDbRecord record = NewRecord(1);
  TrvDbRecord duplicate;
  EXPECT_EQ(Enrol(record, duplicate).hr, HRESULT_FROM_WIN32(kEnrolDuplicateFinger));
  EXPECT_EQ(duplicate.personName.Text(), u"Carol");
  EXPECT_EQ(duplicate.recordId, 2);
  EXPECT_EQ(DatabaseBytes(), before);
  // Only the records still in the database are compared, and the ID of each template is its record
  // number.
  EXPECT_EQ(automatic_double_->population_ids, (std::vector<com::LONGLONG>{0, 2}));
  EXPECT_EQ(automatic_double_->identity_type, 1);
  EXPECT_EQ(automatic_double_->max_candidates, 1);
  EXPECT_EQ(automatic_double_->enable_evaluation.back(), 0);

  // -1 makes the adapter report that no template matched.
  automatic_double_->identify_id = -1;
  TrvDbRecord fresh = NewRecord(1);
  EXPECT_EQ(Enrol(fresh, duplicate).hr, S_OK);
  // The gap left by Bob is filled; the number is not 3.
  EXPECT_EQ(fresh.recordId, 1);
  TrvDbRecord stored;
  ASSERT_EQ(TrvDbFile().ReadRecordById(1, &stored), 0u);
  EXPECT_EQ(StoredTemplate(stored).first, 1);
}

// Nobody may add a record between the manager's choice of the number and
// its own record, so the template's credential ID is the record's number.
TEST_F(TrvDbMngTest, EnrolmentHoldsTheWriteLockFromChoosingTheNumberToAddingTheRecord) {
  UseX86Provider();
  // Alice takes number 0, so the new record must become number 1.
  Store(u"alice", u"Alice");
  ComPtr<modalhub::IMHubCredential> spy_made;
  ASSERT_EQ(com::ComObject<SerializeSpy>::Create(&spy_made), S_OK);
  auto* spy = static_cast<SerializeSpy*>(spy_made.get());
  ASSERT_EQ(com::CreateInstanceByProgId(u"ModalHub.MHubFingerTemplate", com::CLSCTX_ALL,
                                        modalhub::IMHubCredential::kIid, spy->inner.ReceiveVoid()),
            S_OK);
  ASSERT_EQ(spy->inner->QueryInterface(modalhub::IMHubFingerTemplate::kIid, spy->finger.ReceiveVoid()), S_OK);
  // Serves only to carry the bytes of the template into the wrapped object; this record is not
  // stored.
  TrvDbRecord captured;
  const auto blob = torven::testing::FingerTemplateBlob(77, 16);
  captured.templateBlob.assign(blob.begin(), blob.end());
  ASSERT_EQ(localauth::LoadCredentialFromRecord(spy->inner.get(), captured), S_OK);
  // Stays empty if the manager does not serialise the template at all, and the comparison with
  // false below then fails too.
  std::optional<bool> free_while_serialising;
  // Called while the manager is writing the template's bytes, after the number was chosen and
  // before the record is added.
  spy->on_serialize = [&] { free_while_serialising = WriteLockFreeForOthers(); };
  automatic_double_->captured_credential = spy_made;

  // Shows that the probe can answer true, so the false seen during serialising means something.
  EXPECT_TRUE(WriteLockFreeForOthers());
  TrvDbRecord record = NewRecord(1);
  TrvDbRecord duplicate;
  EXPECT_EQ(Enrol(record, duplicate).hr, S_OK);
  EXPECT_EQ(free_while_serialising, std::optional<bool>(false));
  // The lock must be given back by the time the enrolment returns.
  EXPECT_TRUE(WriteLockFreeForOthers());
  TrvDbRecord stored;
  ASSERT_EQ(TrvDbFile().ReadRecordById(1, &stored), 0u);
  EXPECT_EQ(StoredTemplate(stored), (std::pair<com::LONGLONG, com::LONG>{1, 6}));
}

// A failed capture ends the enrolment with the adapter's own code. It is tried with both kinds of
// provider on one manager, so the error text must hold a line from each failure.
TEST_F(TrvDbMngTest, FailedCaptureIsReturnedWithTheAdaptersErrors) {
  // Both adapters are made to fail, as the first round captures on the manager's own adapter and
  // the second on the automatic one.
  automatic_double_->capture_results = {kScriptedFailure};
  own_double_->capture_results = {kScriptedFailure};
  for (const bool x86 : {false, true}) {
    if (x86) UseX86Provider();
    TrvDbRecord record = NewRecord(1);
    TrvDbRecord duplicate;
    EXPECT_EQ(Enrol(record, duplicate).hr, kScriptedFailure);
  }
  const std::u16string adapter_line = ErrorLine(u"scripted", torven::testing::kAdapterErrorNumber);
  // The lines are joined by a line break, with none after the last.
  EXPECT_EQ(manager_->GetErrorText().view(), adapter_line + u"\n" + adapter_line);
  // Neither attempt got as far as writing a record.
  EXPECT_TRUE(DatabaseBytes().empty());
}

// The practice verification matches a fresh capture against the record's
// template at the record's own match level.
TEST_F(TrvDbMngTest, VerifyRecordMatchesAtTheRecordsLevel) {
  // Both records have level 5 and differ in the 1:1 flag: on for Alice, off for Bob.
  const std::uint16_t strict = Store(u"alice", u"Alice", 1, 5);
  const std::uint16_t off = Store(u"bob", u"Bob", 0, 5);
  // Only Alice's template is scripted to match, so the second call must report no match and still
  // succeed.
  automatic_double_->matching_ids = {strict};
  // One code for each call, in this order. They differ in the middle digit, level 1: 1 gives a
  // warning in this check and 3 passes.
  automatic_double_->evaluation_codes = {0x31F, 0x33F};
  bool matched = false;
  EXPECT_EQ(manager_->VerifyRecord(strict, &matched), S_OK);
  EXPECT_TRUE(matched);
  EXPECT_EQ(manager_->GetFilterVerdict(), kVerdictWarning);
  EXPECT_EQ(manager_->VerifyRecord(off, &matched), S_OK);
  EXPECT_FALSE(matched);
  EXPECT_EQ(manager_->GetFilterVerdict(), kVerdictPassed);
  ASSERT_EQ(automatic_double_->verify_calls.size(), 2u);
  // Alice's level 5 becomes 447. Bob has the same level but no 1:1 verification, and gets 2072
  // instead.
  EXPECT_EQ(automatic_double_->verify_calls[0].match_level, 447);
  EXPECT_EQ(automatic_double_->verify_calls[1].match_level, 2072);
  // One capture for each call: the second does not use the finger data of the first.
  EXPECT_EQ(automatic_double_->capture_purposes, (std::vector<com::LONG>{1, 1}));
  // There is no record 9. 1317 is the Windows code for an account that does not exist.
  EXPECT_EQ(manager_->VerifyRecord(9, &matched), HRESULT_FROM_WIN32(1317));
}

// A match fills the record from the match result; the security level
// gives the 1:1 flag and the person ID's low 16 bits the record number.
TEST_F(TrvDbMngTest, VerifyAccountFillsTheRecordFromTheMatch) {
  provider_double_->authority = 1;
  // Larger than 16 bits on purpose: the low half of 0x10007 is 7, the record number expected
  // below.
  provider_double_->person_id = 0x10007;
  provider_double_->comment = u"desk 4";
  provider_double_->evaluation_code = 0x22F;
  provider_double_->excluded = 2;
  const struct {
    com::LONG level;
    std::uint16_t verify;
  } levels[] = {{4, 1}, {0, 0}};
  for (const auto& c : levels) {
    provider_double_->security_level = c.level;
    bool matched = false;
    // New in each round, so the values checked cannot be left over from the round before.
    TrvDbRecord record;
    ASSERT_EQ(manager_->VerifyAccount(u"alice", u"CORP", &matched, &record), S_OK);
    EXPECT_TRUE(matched);
    EXPECT_EQ(record.accountName.Text(), u"alice");
    EXPECT_EQ(record.domainName.Text(), u"CORP");
    EXPECT_EQ(record.password.Text(), u"secret");
    EXPECT_EQ(record.personName.Text(), u"Alice");
    EXPECT_EQ(record.comment.Text(), u"desk 4");
    EXPECT_EQ(record.authority, 1);
    EXPECT_EQ(record.recordId, 7);
    EXPECT_EQ(record.verifyEnabled, c.verify);
    EXPECT_EQ(record.securityLevel, c.level);
  }
  // The name the manager passed to the factory, not to CreateObject.
  EXPECT_EQ(factory_double_->asked.back(), u"ModalHub.TorvenModalityProvider");
  EXPECT_EQ(provider_double_->calls.back().member, "VerifyAccount");
  // The domain of the call reaches the provider as the group.
  EXPECT_EQ(provider_double_->calls.back().group, u"CORP");
  EXPECT_EQ(provider_double_->calls.back().name, u"alice");
  EXPECT_EQ(provider_double_->calls.back().operation_type, 0);
  EXPECT_EQ(manager_->GetEvaluationCode(), 0x22Fu);
  // In 0x22F level 1 is 2, which passes; a 1 there would not.
  EXPECT_EQ(manager_->GetFilterVerdict(), kVerdictPassed);
  EXPECT_EQ(manager_->GetNumOfExclusion(), 2);
}

// Runs the ways a result can be put together. A match needs both the result value and a match
// item: with a true result and no items the call succeeds but reports no match. An item of another
// kind at the front fails with E_NOINTERFACE, even with a real match behind it, as the manager
// does not search further. The text "maybe" cannot be turned into a truth value and gives a type
// mismatch.
TEST_F(TrvDbMngTest, IdentifyAccountTakesTheFirstMatchOnly) {
  const struct {
    const char* name;
    bool result;
    int matches;
    bool non_match_first;
    std::u16string result_text;
    HRESULT hr;
    bool matched;
  } cases[] = {
      {"one match", true, 1, false, u"", S_OK, true},
      {"no match", false, 1, false, u"", S_OK, false},
      {"true but empty", true, 0, false, u"", S_OK, false},
      {"no match result first", true, 1, true, u"", com::E_NOINTERFACE, false},
      {"result not a bool", true, 1, false, u"maybe", com::DISP_E_TYPEMISMATCH, false},
  };
  provider_double_->evaluation_code = 0x210;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    provider_double_->matched = c.result;
    provider_double_->matches = c.matches;
    provider_double_->non_match_item = c.non_match_first;
    provider_double_->result_text = c.result_text;
    // Starts as the opposite of the expected value, so the manager must set it in each case, the
    // failing ones included.
    bool matched = !c.matched;
    TrvDbRecord record;
    EXPECT_EQ(manager_->IdentifyAccount(&matched, &record), c.hr);
    EXPECT_EQ(matched, c.matched);
    if (c.matched) EXPECT_EQ(record.accountName.Text(), u"alice");
    EXPECT_EQ(provider_double_->calls.back().identity_type, 2);
    // Checked in each case, so the verdict is there even when the call fails on the match result.
    EXPECT_EQ(manager_->GetFilterVerdict(), kVerdictRejected);  // level 1 at 1
  }
}

// The collection is never cleared: each failure adds its lines.
TEST_F(TrvDbMngTest, TwoFailuresGiveTheLinesOfBoth) {
  bool matched = false;
  TrvDbRecord record;
  provider_double_->call_result = kScriptedFailure;
  provider_double_->errors = {{u"first", 0x10}};
  EXPECT_EQ(manager_->VerifyAccount(u"alice", u"CORP", &matched, &record), kScriptedFailure);
  EXPECT_EQ(manager_->GetErrorText().view(), ErrorLine(u"first", 0x10));
  // The provider's list now holds just the second error, so the first line in the text below can
  // only come from what the manager kept.
  provider_double_->errors = {{u"second", 0x20}};
  EXPECT_EQ(manager_->IdentifyAccount(&matched, &record), kScriptedFailure);
  EXPECT_EQ(manager_->GetErrorText().view(), ErrorLine(u"first", 0x10) + u"\n" + ErrorLine(u"second", 0x20));
}

// An item that is no error ends the text there; the lines before it stay,
// and later errors, collected behind it, are not shown.
TEST_F(TrvDbMngTest, AnItemThatIsNoErrorEndsTheText) {
  bool matched = false;
  TrvDbRecord record;
  provider_double_->call_result = kScriptedFailure;
  provider_double_->errors = {{u"first", 0x10}};
  // Puts an item behind "first" that is not an error object.
  provider_double_->non_error_item = true;
  EXPECT_EQ(manager_->VerifyAccount(u"alice", u"CORP", &matched, &record), kScriptedFailure);
  EXPECT_EQ(manager_->GetErrorText().view(), ErrorLine(u"first", 0x10));
  provider_double_->errors = {{u"second", 0x20}};
  // Stops the provider from adding another such item; the one the manager has already collected
  // stays in its place.
  provider_double_->non_error_item = false;
  EXPECT_EQ(manager_->VerifyAccount(u"alice", u"CORP", &matched, &record), kScriptedFailure);
  EXPECT_EQ(manager_->GetErrorText().view(), ErrorLine(u"first", 0x10));
}

// The evaluation needs its adapter opened beforehand; without it the call fails with E_FAIL. After
// that, clearness 1 gives verdict 1, 2 and 3 give 0, and values outside 1 to 3 give -1 while the
// call still succeeds.
TEST_F(TrvDbMngTest, StoredTemplatesAreJudgedByTheirClearness) {
  const std::uint16_t id = Store(u"alice", u"Alice");
  TrvDbRecord record;
  ASSERT_EQ(TrvDbFile().ReadRecordById(id, &record), 0u);
  // 5 is not one of the verdicts, so a value that was not set cannot pass for a result.
  com::LONG verdict = 5;
  EXPECT_EQ(manager_->EvaluateStoredTemplate(record, &verdict), com::E_FAIL);
  ASSERT_EQ(manager_->OpenEvaluationAdapter(), S_OK);
  const struct {
    com::LONG clearness;
    com::LONG verdict;
  } cases[] = {{1, 1}, {2, 0}, {3, 0}, {0, -1}, {4, -1}, {-1, -1}};
  for (const auto& c : cases) {
    // The adapter for evaluation is the manager's own one, so the clearness is scripted on that
    // double.
    own_double_->clearness = c.clearness;
    EXPECT_EQ(manager_->EvaluateStoredTemplate(record, &verdict), S_OK);
    EXPECT_EQ(verdict, c.verdict) << c.clearness;
  }
  own_double_->clearness = 1;
  // The other form takes a record number and reads the record itself; a number that is not stored
  // gives the same 1317 as VerifyRecord.
  EXPECT_EQ(manager_->EvaluateStoredTemplate(id, &verdict), S_OK);
  EXPECT_EQ(verdict, 1);
  EXPECT_EQ(manager_->EvaluateStoredTemplate(std::uint16_t{40}, &verdict), HRESULT_FROM_WIN32(1317));
}

// The held adapter, the evaluation adapter, the provider: the first
// failing Close ends the sequence, and is reported with its errors.
TEST_F(TrvDbMngTest, CloseAllStopsAtTheFirstFailingClose) {
  // The first record in an empty database has number 0, which the next call uses.
  Store(u"alice", u"Alice");
  bool matched = false;
  // Called for what it leaves behind: the automatic adapter stays held after the verification. The
  // evaluation adapter is opened next, so CloseAll has two adapters to close.
  ASSERT_EQ(manager_->VerifyRecord(0, &matched), S_OK);
  ASSERT_EQ(manager_->OpenEvaluationAdapter(), S_OK);
  automatic_double_->close_result = kScriptedFailure;
  EXPECT_EQ(manager_->CloseAll(), kScriptedFailure);
  // The sequence stopped at the automatic adapter, so the second one is still open.
  EXPECT_EQ(own_double_->closes, 0);
  EXPECT_FALSE(manager_->GetErrorText().IsEmpty());
  automatic_double_->close_result = S_OK;
  // After a failure CloseAll can be called again: it retries the adapter that failed and then goes
  // on to the ones not yet closed.
  EXPECT_EQ(manager_->CloseAll(), S_OK);
  EXPECT_EQ(own_double_->closes, 1);
  EXPECT_EQ(manager_->CompleteVerification(1, S_OK), com::E_FAIL);  // nothing held any more
}

}  // namespace
}  // namespace torven::useradmin
