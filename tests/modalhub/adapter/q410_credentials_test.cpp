// The COM device adapter's samples and matches over the real framework and
// the fake provider: captures and enrolments as credentials, verification
// and identification of credentials, and what each leaves in the error list.
#include <gtest/gtest.h>

#include "bioapi/bioapi.h"
#include "common/evaluation/evaluation_code.h"
#include "modalhub/ModalHub/credential/byte_array.h"
#include "modalhub/ModalHub/values/value_property.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/registry.h"
#include "tests/modalhub/adapter/q410_device_adapter_fixture.h"

namespace torven::vein::testing {
namespace {

using com::E_FAIL;
using com::E_NOINTERFACE;
using com::E_POINTER;
using com::S_FALSE;
using com::S_OK;
using torven::testing::FakeCandidate;
using torven::testing::FakeControlAnswer;
using torven::testing::FakeGuiMessage;
using Bytes = std::vector<uint8_t>;

// The Type of a credential made through the x64 BSP. The registry path in the enrolment test holds
// the same identifier in lower case.
constexpr char16_t kX64Type[] = u"{E41A9357-67DF-44D5-80E3-64935D21B642}";
// The one provider code in these tests that ends a call with S_FALSE and leaves no entry in the
// error list; the other failing codes give E_FAIL and one entry carrying the code.
constexpr BioAPI_RETURN kUserCancelled = 0x01000118;

std::u16string TypeOf(IMHubCredential* credential) {
  com::Bstr type;
  EXPECT_EQ(credential->get_Type(type.Receive()), S_OK);
  return std::u16string(type.view());
}

// The record a credential's Body holds.
std::unique_ptr<MHub::BirHolder> RecordOf(IMHubCredential* credential) {
  // Goes the way a client would: the Body variant is read as a stream of bytes and parsed back
  // into a record, so a test that compares the result also covers the serialised form. The caller
  // owns the record.
  com::Variant body;
  EXPECT_EQ(credential->get_Body(body.Receive()), S_OK);
  std::unique_ptr<MHub::BirHolder> record;
  EXPECT_EQ(MHub::ReadByteArray(*body.get(),
                                [&](com::IStream* stream) { return MHub::BirHolder::ReadSerializedBir(stream, &record); }),
            S_OK);
  return record;
}

// A null Data pointer becomes an empty vector, whatever Length says, so that no range is built
// from null.
Bytes DataOf(const BioAPI_DATA& data) {
  const auto* bytes = static_cast<const uint8_t*>(data.Data);
  return bytes == nullptr ? Bytes{} : Bytes(bytes, bytes + data.Length);
}

std::vector<uint32_t> CodesOf(const std::vector<torven::testing::FakeControlCall>& calls) {
  std::vector<uint32_t> codes;
  for (const auto& call : calls) codes.push_back(call.code);
  return codes;
}

// Stores a DWORD, creating the key when it is absent. The ASSERTs leave only this helper: after a
// failure here the calling test still runs on.
void SetMachineValue(const std::u16string& path, const char16_t* name, uint32_t value) {
  auto key = platform::registry::Key::Create(platform::registry::Hive::kLocalMachine, path,
                                             platform::registry::Access::kAll);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->SetValue(std::u16string_view(name), platform::registry::kRegDword, U32Bytes({value})).ok());
}

using Q410CaptureTest = Q410DeviceAdapterTest;

// Follows one capture from purpose 1 through to the credential. The expected data and security
// block are the bytes StartAfresh gave the fake, so they show that the provider's record arrives
// unchanged in the Body.
TEST_F(Q410CaptureTest, ACaptureBecomesAFingerTemplateCredential) {
  com::ComPtr<IMHubCredential> credential;
  ASSERT_EQ(adapter_->GetCredential(1, credential.Receive()), S_OK);
  com::ComPtr<modalhub::IMHubFingerTemplate> finger;
  EXPECT_EQ(credential.As(&finger), S_OK);
  EXPECT_EQ(TypeOf(credential.get()), kX64Type);
  const auto record = RecordOf(credential.get());
  EXPECT_EQ(DataOf(record->bir().BiometricData), (Bytes{0xB1, 0xB2, 0xB3}));
  EXPECT_EQ(DataOf(record->bir().SecurityBlock), Bytes{0x5E});
  const auto capture = fake().LastArguments(FakeEntry::kCapture);
  EXPECT_EQ(capture[0], 1u) << "purpose";
  EXPECT_EQ(capture[4], 10000u) << "capture time-out";
  const auto controls = fake().ControlCalls();
  // The controls are compared in the order they were sent. A successful capture ends with the
  // indicator and then the buzzer, while the cancelled and failed captures tested below end with
  // the buzzer and then the indicator.
  ASSERT_EQ(controls.size(), 3u);
  EXPECT_EQ(controls[0].input, Indicator(3, 0));
  EXPECT_EQ(controls[1].input, Indicator(2, 2));
  EXPECT_EQ(controls[2].input, Buzzer(1));
  EXPECT_TRUE(ErrorNumbers().empty());
}

// Breaks the chain of capture, process and record read-out at one step per row. A cancelled
// capture is an answer rather than an error, hence S_FALSE and an empty list; a failure at any of
// the three steps gives E_FAIL and one entry holding the provider's own code.
TEST_F(Q410CaptureTest, AFailedCaptureSignalsAndGivesEverythingBack) {
  const struct {
    FakeEntry failing;
    BioAPI_RETURN code;
    com::HRESULT expected;
    std::vector<com::LONG> entries;
  } cases[] = {
      {FakeEntry::kCapture, kUserCancelled, S_FALSE, {}},
      {FakeEntry::kCapture, 0x0100010E, E_FAIL, {0x0100010E}},
      {FakeEntry::kProcess, 0x0100010F, E_FAIL, {0x0100010F}},
      {FakeEntry::kGetBIRFromHandle, 0x0100011C, E_FAIL, {0x0100011C}},
  };
  for (const auto& c : cases) {
    // Sets all three results on each pass, because a result stays set in the fake: without the
    // zeros, row three would still fail in the capture that row two broke and never reach
    // kProcess.
    for (FakeEntry entry : {FakeEntry::kCapture, FakeEntry::kProcess, FakeEntry::kGetBIRFromHandle}) {
      fake().SetResult(entry, entry == c.failing ? c.code : 0);
    }
    com::ComPtr<modalhub::IMHubVersion> version;
    ASSERT_EQ(adapter_->GetVersion(version.Receive()), S_OK);  // clears the list
    com::ComPtr<IMHubCredential> credential;
    EXPECT_EQ(adapter_->GetCredential(2, credential.Receive()), c.expected) << std::hex << c.code;
    EXPECT_EQ(credential.get(), nullptr);
    EXPECT_EQ(ErrorNumbers(), c.entries) << std::hex << c.code;
    // The later the step that fails, the more BIR handles the earlier steps have already made.
    // Zero live handles shows that the adapter frees them on the failing paths too.
    EXPECT_EQ(fake().LiveBirs(), 0u) << std::hex << c.code;
  }
}

TEST_F(Q410CaptureTest, OutcomeSignalsOfACancelledAndAFailedCapture) {
  const struct {
    BioAPI_RETURN code;
    uint32_t pattern;
    uint32_t led;
  } cases[] = {{kUserCancelled, 0xFF01, 2}, {0x0100010E, 0x7F02, 1}};
  for (const auto& c : cases) {
    fake().SetResult(FakeEntry::kCapture, c.code);
    com::ComPtr<IMHubCredential> credential;
    (void)adapter_->GetCredential(1, credential.Receive());
    // The fake's list of control calls keeps growing over both cases, so the outcome signals are
    // read from its end: the last but one is the buzzer, the last the indicator.
    const auto controls = fake().ControlCalls();
    ASSERT_GE(controls.size(), 3u);
    EXPECT_EQ(controls[controls.size() - 2].input, Buzzer(c.pattern));
    EXPECT_EQ(controls.back().input, Indicator(c.led, 1));
  }
}

// The wait's state callback stays registered: a later capture on the same
// session is cancelled as soon as the BSP finds the finger.
TEST_F(Q410CaptureTest, AfterAWaitTheNextCaptureEndsAtTheFinger) {
  // The same three messages are played to the wait and to the capture. Each of the two calls gives
  // two answers, 3 and then 2, and the 2 ends it before the third message is answered; that makes
  // 3, 2, 3, 2 in all. The capture that was cut short counts as cancelled, so it returns S_FALSE
  // without an error entry.
  fake().SetGuiMessages({{0, 0}, {0, 5}, {0, 1}});
  EXPECT_EQ(adapter_->WaitForDetectFinger(3000), S_OK);
  com::ComPtr<IMHubCredential> credential;
  EXPECT_EQ(adapter_->GetCredential(1, credential.Receive()), S_FALSE);
  EXPECT_EQ(fake().GuiResponses(), (std::vector<BioAPI_GUI_RESPONSE>{3, 2, 3, 2}));
  EXPECT_TRUE(ErrorNumbers().empty());
}

using Q410EnrolmentTest = Q410DeviceAdapterTest;

TEST_F(Q410EnrolmentTest, AnEnrolmentSwitchesTheBuzzerAndReadsTheEvaluation) {
  const std::u16string custom = u"Software\\NORTAVI\\BioAPI\\BSP\\{e41a9357-67df-44d5-80e3-64935d21b642}\\Custom";
  // The provider's answer to the evaluation read. The first three bytes become the hexadecimal
  // digits of the evaluation code, so 2, 3, 1 give 0x231 below.
  fake().SetControlAnswer(0x202, {0, {2, 3, 1, 0}, false});
  com::ComPtr<IMHubCredential> credential;
  ASSERT_EQ(adapter_->GetCredential(3, credential.Receive()), S_OK);
  EXPECT_EQ(TypeOf(credential.get()), kX64Type);
  ASSERT_EQ(dialog_.runs.size(), 1u);
  const EnrolmentRequest& request = dialog_.runs[0].request;
  EXPECT_EQ(request.bsp, fake().LastHandle(FakeEntry::kEnroll));
  EXPECT_EQ(request.purpose, 3);
  EXPECT_FALSE(request.second_purpose);
  EXPECT_EQ(request.timeout_ms, 10000);
  EXPECT_FALSE(dialog_.runs[0].capture_image);
  const auto controls = fake().ControlCalls();
  // The order matters: control 5 switches the buzzer and 0x201 the evaluation before the dialog
  // runs, and 0x202 reads the evaluation once the enrolment is done.
  EXPECT_EQ(CodesOf(controls), (std::vector<uint32_t>{5, 0x201, 0x202}));
  EXPECT_EQ(controls[0].input, Bytes{1}) << "the buzzer signals of the captures on";
  EXPECT_EQ(controls[0].unit, 1u);
  EXPECT_TRUE(controls[2].input.empty());
  com::ULONG code = 0;
  // Starts at -1 so that the 0 expected below can only come from the adapter.
  com::LONG exclusions = -1;
  adapter_->get_EvaluationCode(&code);
  adapter_->get_NumOfExclusion(&exclusions);
  EXPECT_EQ(code, 0x231u);
  EXPECT_EQ(exclusions, 0);

  // Both settings are stored before Open is called again, and the next enrolment must show them: a
  // buzzer byte of 0 and a dialog asked to capture the image.
  SetMachineValue(u"Software\\NORTAVI SOFT\\TORVEN", u"BEEP", 0);
  SetMachineValue(custom, u"CaptureImage", 1);
  ASSERT_EQ(adapter_->Open(), S_OK);
  ASSERT_EQ(adapter_->GetCredential(5, credential.Receive()), S_OK);
  // The first enrolment made control calls 0 to 2, so index 3 is the buzzer switch of the second.
  EXPECT_EQ(fake().ControlCalls()[3].input, Bytes{0});
  EXPECT_TRUE(dialog_.runs.back().capture_image);
  EXPECT_EQ(dialog_.runs.back().request.purpose, 5);
}

// Each row ends an enrolment in another way. FakeEntry::kCount stands for no failing framework
// entry and control code 0 for no failing control. A dialog result other than S_OK is returned as
// it is with no error entry, whereas a failed framework or control call gives E_FAIL and is listed
// by its code, except for the person's cancel.
TEST_F(Q410EnrolmentTest, EveryWayAnEnrolmentEndsGivesItsTemplatesBack) {
  const struct {
    const char* what;
    com::HRESULT dialog;
    FakeEntry failing;
    BioAPI_RETURN code;
    uint32_t control_code;
    com::HRESULT expected;
    std::vector<com::LONG> entries;
  } cases[] = {
      {"declined", S_FALSE, FakeEntry::kCount, 0, 0, S_FALSE, {}},
      {"no dialog", com::HRESULT_FROM_WIN32(8), FakeEntry::kCount, 0, 0, com::HRESULT_FROM_WIN32(8), {}},
      {"cancelled call", S_OK, FakeEntry::kEnroll, kUserCancelled, 0, S_FALSE, {}},
      {"captures disagree", S_OK, FakeEntry::kEnroll, 0x501, 0, E_FAIL, {0x501}},
      {"buzzer switch fails", S_OK, FakeEntry::kCount, 0x01000205, 5, E_FAIL, {0x01000205}},
      {"evaluation switch fails", S_OK, FakeEntry::kCount, 0x0100010B, 0x201, E_FAIL, {0x0100010B}},
      {"evaluation unread", S_OK, FakeEntry::kCount, 0x0100010B, 0x202, E_FAIL, {0x0100010B}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the results and control answers set by the previous row and empties the error list by
    // making a new adapter. It also resets dialog_, so the row's dialog answer has to be set after
    // it.
    StartAfresh();
    dialog_.answer = c.dialog;
    if (c.failing != FakeEntry::kCount) fake().SetResult(c.failing, c.code);
    if (c.control_code != 0) fake().SetControlAnswer(c.control_code, {c.code, {}, false});
    com::ComPtr<IMHubCredential> credential;
    EXPECT_EQ(adapter_->GetCredential(4, credential.Receive()), c.expected);
    EXPECT_EQ(credential.get(), nullptr);
    EXPECT_EQ(ErrorNumbers(), c.entries);
    EXPECT_EQ(fake().LiveBirs(), 0u);
    // The buzzer and evaluation switches come before the dialog, so when one of them fails no
    // dialog is shown. A failed evaluation read comes after it, and the dialog has then already
    // run once.
    EXPECT_EQ(dialog_.runs.size(), c.control_code == 5 || c.control_code == 0x201 ? 0u : 1u);
  }
}

TEST_F(Q410EnrolmentTest, APairedEnrolmentRunsOneDialogForTwoTemplates) {
  fake().SetControlAnswer(0x101, {0, {}, true});
  com::ComPtr<IMHubCredential> enrolled, authenticating;
  ASSERT_EQ(adapter_->GetCredentialEx(3, 1, enrolled.Receive(), authenticating.Receive()), S_OK);
  ASSERT_EQ(dialog_.runs.size(), 1u);
  EXPECT_EQ(dialog_.runs[0].request.purpose, 3);
  EXPECT_EQ(dialog_.runs[0].request.second_purpose, std::optional<BioAPI_BIR_PURPOSE>(1));
  const auto controls = fake().ControlCalls();
  // A paired enrolment sends the controls of a single one with 0x101 added before the enrolment,
  // and then reads two records from handles, one for each template.
  EXPECT_EQ(CodesOf(controls), (std::vector<uint32_t>{5, 0x201, 0x101, 0x202}));
  EXPECT_EQ(controls[2].input.size(), 35u);
  EXPECT_EQ(controls[2].unit, 0u);
  EXPECT_EQ(fake().Calls(FakeEntry::kGetBIRFromHandle), 2);
  ASSERT_NE(enrolled.get(), nullptr);
  ASSERT_NE(authenticating.get(), nullptr);
  EXPECT_NE(enrolled.get(), authenticating.get());
  EXPECT_EQ(TypeOf(authenticating.get()), kX64Type);

  // Only enrolment purposes pair with verification or identification.
  for (const auto& [enroll, auth] : {std::pair{2, 1}, {3, 3}, {6, 1}, {5, 0}}) {
    // Two pairs fail on the first purpose (2 and 6) and two on the second (3 and 0).
    // GetCredentialEx does not clear the error list, so the four refusals add up to four entries,
    // and the dialog count below stays at one because they are turned away before any dialog.
    EXPECT_EQ(adapter_->GetCredentialEx(enroll, auth, enrolled.Receive(), authenticating.Receive()), E_FAIL);
  }
  EXPECT_EQ(ErrorNumbers(), (std::vector<com::LONG>{E_FAIL, E_FAIL, E_FAIL, E_FAIL}));
  EXPECT_EQ(adapter_->GetCredentialEx(3, 1, nullptr, authenticating.Receive()), E_POINTER);
  EXPECT_EQ(dialog_.runs.size(), 1u);
}

TEST_F(Q410EnrolmentTest, AFailedPairedRecordGivesBothTemplatesBack) {
  fake().SetControlAnswer(0x101, {0, {}, true});
  // The result applies to every read of a record, yet one entry is expected: the call gives up at
  // the first failure. The handles of both templates must still be freed, which TearDown checks.
  fake().SetResult(FakeEntry::kGetBIRFromHandle, 0x0100011C);
  com::ComPtr<IMHubCredential> enrolled, authenticating;
  EXPECT_EQ(adapter_->GetCredentialEx(4, 2, enrolled.Receive(), authenticating.Receive()), E_FAIL);
  EXPECT_EQ(enrolled.get(), nullptr);
  EXPECT_EQ(authenticating.get(), nullptr);
  EXPECT_EQ(ErrorNumbers(), std::vector<com::LONG>{0x0100011C});
}

// With the x86 BSP no second purpose reaches the dialog: one enrolment supplies both credentials,
// which is why their biometric data must be equal. The authentication purpose 0x101 is accepted
// here and stored as 0x101 & 0xFF = 1.
TEST_F(Q410EnrolmentTest, TheX86BspsPairIsOneEnrolmentTwice) {
  OpenOn(kVeinBspX86Uuid);
  com::ComPtr<IMHubCredential> enrolled, authenticating;
  ASSERT_EQ(adapter_->GetCredentialEx(3, 0x101, enrolled.Receive(), authenticating.Receive()), S_OK);
  ASSERT_EQ(dialog_.runs.size(), 1u);
  EXPECT_FALSE(dialog_.runs[0].request.second_purpose) << "a single enrolment";
  EXPECT_EQ(DataOf(RecordOf(authenticating.get())->bir().BiometricData),
            DataOf(RecordOf(enrolled.get())->bir().BiometricData));
  com::BYTE purpose = 0;
  authenticating->get_Purpose(&purpose);
  EXPECT_EQ(purpose, 1) << "the low byte of the authentication purpose";
  EXPECT_EQ(TypeOf(authenticating.get()), u"{85B448BF-36A6-4843-B34B-BCDFEF45D1D7}");
}

using Q410MatchTest = Q410DeviceAdapterTest;

TEST_F(Q410MatchTest, VerificationAsksTheBspsThresholdAndGivesBackWhatComesBack) {
  const auto sample = CredentialWith({1});
  const auto stored = CredentialWith({2});
  // Gives the provider something to hand back besides the result. The adapter has to free it after
  // each match, and TearDown fails the test if a block is still outstanding.
  fake().SetPayload({7, 7});
  fake().SetControlAnswer(0x202, {0, {3, 2, 0xFF, 1}, false});
  const struct {
    com::LONG level;
    BioAPI_FMR threshold;
    BioAPI_BOOL result;
    com::VARIANT_BOOL matched;
  } cases[] = {{447, 427, BioAPI_TRUE, com::VARIANT_TRUE},
               {208597, 214139, BioAPI_FALSE, com::VARIANT_FALSE},
               {12345, 2119, BioAPI_TRUE, com::VARIANT_TRUE}};
  for (const auto& c : cases) {
    fake().SetVerifyResult(c.result, true);
    // Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a result the adapter failed to write
    // would show up.
    com::VARIANT_BOOL matched = 1;
    EXPECT_EQ(adapter_->VerifyMatch(sample.get(), stored.get(), c.level, &matched), S_OK);
    EXPECT_EQ(matched, c.matched);
    EXPECT_EQ(fake().LastArguments(FakeEntry::kVerifyMatch)[0], c.threshold) << c.level;
  }
  com::ULONG code = 0;
  adapter_->get_EvaluationCode(&code);
  // Each evaluation byte gives one digit, and 0xFF is cut down to F: 3, 2, 0xFF become 0x32F.
  EXPECT_EQ(code, 0x32Fu);

  OpenOn(kVeinBspX86Uuid);
  com::VARIANT_BOOL matched = 0;
  EXPECT_EQ(adapter_->VerifyMatch(sample.get(), stored.get(), 447, &matched), S_OK);
  EXPECT_EQ(fake().LastArguments(FakeEntry::kVerifyMatch)[0], 447u) << "the x86 BSP's own table";
  EXPECT_EQ(ErrorNumbers(), std::vector<com::LONG>{});
}

TEST_F(Q410MatchTest, AFailedVerificationMatchesNothing) {
  const auto sample = CredentialWith({1});
  fake().SetResult(FakeEntry::kVerifyMatch, 0x0100010F);
  // Starts as a match on purpose: the adapter must overwrite it when the provider fails, or a
  // caller that looks only at the result would take the error for a match.
  com::VARIANT_BOOL matched = com::VARIANT_TRUE;
  EXPECT_EQ(adapter_->VerifyMatch(sample.get(), sample.get(), 447, &matched), E_FAIL);
  EXPECT_EQ(matched, com::VARIANT_FALSE);
  EXPECT_EQ(adapter_->VerifyMatch(sample.get(), nullptr, 447, &matched), E_POINTER);
  EXPECT_EQ(ErrorNumbers(), (std::vector<com::LONG>{0x0100010F, E_POINTER}));
}

// Adds a population of three credentials, with data 0, 1 and 2, and a sample to look for in it.
// The base SetUp must run first, since the collection and the credentials are created from the
// servers it registers. members_ keeps its own references so that tests can compare object
// identity.
class Q410IdentifyTest : public Q410DeviceAdapterTest {
 protected:
  void SetUp() override {
    Q410DeviceAdapterTest::SetUp();
    sample_ = CredentialWith({9});
    ASSERT_EQ(MHub::CreateByClsid(modalhub::CLSID_MHubDispatchCollection, &population_), S_OK);
    for (uint8_t n = 0; n < 3; ++n) {
      members_.push_back(CredentialWith({n}));
      ASSERT_EQ(population_->AddItem(members_.back().get()), S_OK);
    }
  }

  com::HRESULT Identify(com::LONG max, com::ComPtr<IMHubDispatchCollection>* found) {
    // Match level 1 is not in the threshold table, so these calls ask the provider for the middle
    // threshold.
    return adapter_->IdentifyMatch(sample_.get(), population_.get(), 1, max, found->Receive());
  }

  com::ComPtr<IMHubCredential> sample_;
  com::ComPtr<IMHubDispatchCollection> population_;
  std::vector<com::ComPtr<IMHubCredential>> members_;
};

TEST_F(Q410IdentifyTest, TheCandidateIsThePopulationsOwnObject) {
  fake().SetCandidates({FakeCandidate{BioAPI_ARRAY_TYPE, 1}});
  com::ComPtr<IMHubDispatchCollection> found;
  ASSERT_EQ(Identify(1, &found), S_OK);
  com::LONG count = 0;
  found->get_Count(&count);
  ASSERT_EQ(count, 1);
  com::Variant item;
  found->get_Item(1, item.Receive());
  // The provider's candidate index counts from 0 and the collection's from 1, so candidate 1 is
  // members_[1] and item 1 of the result. Comparing pointers proves that the population's own
  // object is returned and not a copy.
  EXPECT_EQ(item->pdispVal, static_cast<com::IDispatch*>(members_[1].get()));
  const auto arguments = fake().LastArguments(FakeEntry::kIdentifyMatch);
  EXPECT_EQ(arguments[0], 2119u) << "the middle threshold";
  EXPECT_EQ(arguments[3], 3u) << "templates";
  EXPECT_EQ(arguments[5], 1u) << "results asked for";
  EXPECT_EQ(arguments[8], 10000u) << "identify time-out";

  // Finding nobody is a success with an empty collection, not a failure.
  fake().SetCandidates({});
  ASSERT_EQ(Identify(1, &found), S_OK);
  found->get_Count(&count);
  EXPECT_EQ(count, 0);
  population_->Clear();
  ASSERT_EQ(Identify(1, &found), S_OK);
  EXPECT_EQ(fake().LastArguments(FakeEntry::kIdentifyMatch)[3], 0u) << "an empty population is sent as one";
  EXPECT_TRUE(ErrorNumbers().empty());
}

TEST_F(Q410IdentifyTest, CandidatesOutsideThePopulationOrTheRequestAreRefused) {
  // With three members and one result asked for, index 3 lies just past the last valid index 2,
  // two candidates are more than the maximum of 1, and a database reference does not point into
  // the array that was sent.
  const std::vector<FakeCandidate> refused[] = {
      {FakeCandidate{BioAPI_ARRAY_TYPE, 3}},
      {FakeCandidate{BioAPI_ARRAY_TYPE, 0}, FakeCandidate{BioAPI_ARRAY_TYPE, 2}},
      {FakeCandidate{BioAPI_DB_TYPE}},
  };
  for (const auto& candidates : refused) {
    fake().SetCandidates(candidates);
    com::ComPtr<IMHubDispatchCollection> found;
    EXPECT_EQ(Identify(1, &found), E_FAIL);
    EXPECT_EQ(found.get(), nullptr);
    EXPECT_EQ(fake().Outstanding(), 0u) << "the candidates are given back";
  }
  EXPECT_EQ(ErrorNumbers(), (std::vector<com::LONG>{E_FAIL, E_FAIL, E_FAIL}));
}

TEST_F(Q410IdentifyTest, APopulationMemberThatIsNoCredentialIsRefused) {
  com::ComPtr<modalhub::IMHubAccount> account;
  ASSERT_EQ(MHub::CreateByClsid(modalhub::CLSID_MHubAccount, &account), S_OK);
  // The collection takes any dispatch object, so the account is only noticed when IdentifyMatch
  // asks its members for the credential interface. The provider is not called at all, even though
  // the first three members are valid.
  ASSERT_EQ(population_->AddItem(account.get()), S_OK);
  com::ComPtr<IMHubDispatchCollection> found;
  EXPECT_EQ(Identify(1, &found), E_NOINTERFACE);
  EXPECT_EQ(adapter_->IdentifyMatch(sample_.get(), nullptr, 1, 1, found.Receive()), E_POINTER);
  EXPECT_EQ(ErrorNumbers(), (std::vector<com::LONG>{E_NOINTERFACE, E_POINTER}));
  EXPECT_EQ(fake().Calls(FakeEntry::kIdentifyMatch), 0);
}

using Q410EvaluateTest = Q410DeviceAdapterTest;

TEST_F(Q410EvaluateTest, ClearnessIsTheFirstEvaluationFieldAndTheSwitchIsRestored) {
  const auto credential = CredentialWith({4});
  ASSERT_EQ(adapter_->put_EnableEvaluation(-1), S_OK);
  const struct {
    uint8_t first;
    com::LONG clearness;
  } cases[] = {{2, 2}, {7, 0}, {0xFF, -1}};
  // Clearness is 2 for a first byte of 2, 0 for 7 and -1 for 0xFF. The starting value 9 is none of
  // these, so each result must have been written by the call.
  for (const auto& c : cases) {
    fake().SetControlAnswer(0x202, {0, {c.first, 0, 0, 0}, false});
    com::LONG clearness = 9;
    EXPECT_EQ(adapter_->EvaluateTemplate(credential.get(), &clearness), S_OK);
    EXPECT_EQ(clearness, c.clearness);
  }
  EXPECT_EQ(fake().LastArguments(FakeEntry::kVerifyMatch)[0], 2119u) << "match level 0: the middle threshold";
  const auto switched = fake().ControlCalls()[0];
  EXPECT_EQ(switched.input, (Bytes{1, 2})) << "evaluation on for the call";

  fake().SetResult(FakeEntry::kVerifyMatch, 0x0100010F);
  com::LONG clearness = 0;
  EXPECT_EQ(adapter_->EvaluateTemplate(credential.get(), &clearness), E_FAIL);
  // One failed evaluation leaves two entries: the provider's code from the inner match, then the
  // E_FAIL of EvaluateTemplate itself.
  EXPECT_EQ(ErrorNumbers(), (std::vector<com::LONG>{0x0100010F, E_FAIL}));
  com::VARIANT_BOOL matched = 0;
  (void)adapter_->VerifyMatch(credential.get(), credential.get(), 447, &matched);
  const auto controls = fake().ControlCalls();
  // VerifyMatch sends the evaluation switch itself, which reveals the state EvaluateTemplate left
  // behind. The provider is still set to fail, so no 0x202 read follows and the switch is the last
  // control.
  EXPECT_EQ(controls.back().code, 0x201u);
  EXPECT_EQ(controls.back().input, (Bytes{0, 2})) << "the switch as it was, also after a failed match";
  EXPECT_EQ(adapter_->EvaluateTemplate(nullptr, &clearness), E_POINTER);
}

}  // namespace
}  // namespace torven::vein::testing
