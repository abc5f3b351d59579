// The COM device adapter's enrolments under the capture dialog, over the
// real framework and the fake provider: a person answers the prompts while
// the fake reports each finished capture through the dialog's callback.
#include <gtest/gtest.h>

#include <future>

#include "modalhub/VeinModality/dialogs/dialog_ids.h"
#include "modalhub/VeinModality/dialogs/dialog_resources.h"
#include "platform/clock.h"
#include "platform/ui/ui_driver.h"
#include "tests/modalhub/adapter/enrolment_person.h"
#include "tests/modalhub/adapter/q410_device_adapter_fixture.h"

namespace torven::vein::testing {
namespace {

using com::S_FALSE;
using com::S_OK;

// The prompts are compared with the resource strings themselves, so rewording a resource needs no
// change here. The id must exist, because the lookup result is dereferenced unchecked.
std::u16string Text(std::uint32_t id) { return std::u16string(*VeinModalityResources().LoadString(id)); }

// Runs the adapter with its dialog and lets a second thread play the person. Enrol joins both
// sides, so each test gets the call's result checked and the prompts returned in the order they
// were seen.
class Q410EnrolmentDialogTest : public Q410DeviceAdapterTest {
 protected:
  void SetUp() override {
    Q410DeviceAdapterTest::SetUp();
    MakeAdapter(true);
    ASSERT_EQ(adapter_->Open(), S_OK);
    // Each of the three captures reports that it finished.
    fake().SetGuiMessages({{0, 1}, {0, 1}, {0, 1}});
  }

  // Runs `enrol` under the dialog while `person` answers; the prompts seen.
  std::vector<std::u16string> Enrol(const EnrolmentPerson& person, const std::function<com::HRESULT()>& enrol,
                                    com::HRESULT expected) {
    // The person has to run on another thread, because the enrolling call does not return until
    // its prompts have been answered.
    auto answered = std::async(std::launch::async, [&person] { return PlayEnrolment(person); });
    // The HRESULT travels through the dialog thread as an LResult and is cast back below, which
    // keeps its 32 bits intact.
    platform::ui::DialogThread caller([&] { return static_cast<platform::ui::LResult>(enrol()); });
    EXPECT_EQ(static_cast<com::HRESULT>(caller.Result()), expected);
    // Waits for the person to finish, so the reference to `person` held by the task does not
    // outlive this call.
    return answered.get();
  }

  platform::FakeClock clock_;  // the prompts never time out
};

TEST_F(Q410EnrolmentDialogTest, ThreePromptsAndProgressToEverySink) {
  ProgressSink* heard = nullptr;
  const auto sink = MakeSink(&heard);
  com::ComPtr<com::IConnectionPointContainer> container;
  ASSERT_EQ(adapter_.As(&container), S_OK);
  com::ComPtr<com::IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(modalhub::IMHubDeviceAdapterEvent::kIid, point.Receive()), S_OK);
  com::DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);

  com::ComPtr<IMHubCredential> credential;
  // The empty braces give a person with default answers, who declines nothing.
  const auto prompts = Enrol({}, [&] { return adapter_->GetCredential(3, credential.Receive()); }, S_OK);
  // Only the first placement has its own text; both later ones ask with the replacement text.
  EXPECT_EQ(prompts, (std::vector<std::u16string>{Text(kFirstPlacementText), Text(kReplacementText),
                                                  Text(kReplacementText)}));
  EXPECT_EQ(heard->told, (std::vector<LONG>{33, 66, 100}));
  EXPECT_NE(credential.get(), nullptr);
  // All three captures happen inside a single framework enrolment, so the count is 1 and not 3.
  EXPECT_EQ(fake().Calls(FakeEntry::kEnroll), 1);
  EXPECT_TRUE(ErrorNumbers().empty());
}

TEST_F(Q410EnrolmentDialogTest, ADeclinedPromptEndsTheEnrolmentCancelled) {
  // Declining prompt 0 shows one prompt and sends no enrolment; declining prompt 1 shows two
  // prompts after one enrolment was sent. Both rows use the same fake, so the expected calls form
  // a running total.
  const struct {
    int declined;
    int enrol_calls;
  } cases[] = {{0, 0}, {1, 1}};
  for (const auto& c : cases) {
    EnrolmentPerson person;
    person.decline_prompt = c.declined;
    com::ComPtr<IMHubCredential> credential;
    const auto prompts = Enrol(person, [&] { return adapter_->GetCredential(4, credential.Receive()); }, S_FALSE);
    EXPECT_EQ(prompts.size(), static_cast<size_t>(c.declined + 1));
    EXPECT_EQ(credential.get(), nullptr);
    EXPECT_EQ(fake().Calls(FakeEntry::kEnroll), c.enrol_calls) << "a declined first prompt sends nothing";
    // A cancelled enrolment must leave no record behind in the framework, besides handing none to
    // the caller.
    EXPECT_EQ(fake().LiveBirs(), 0u);
  }
  // Cancelling is an answer and not a failure: the calls return S_FALSE and nothing is listed.
  EXPECT_TRUE(ErrorNumbers().empty());
}

TEST_F(Q410EnrolmentDialogTest, APairedEnrolmentRunsUnderOneDialog) {
  fake().SetControlAnswer(0x101, {0, {}, true});
  com::ComPtr<IMHubCredential> enrolled, authenticating;
  const auto prompts =
      Enrol({}, [&] { return adapter_->GetCredentialEx(3, 2, enrolled.Receive(), authenticating.Receive()); }, S_OK);
  // The pair takes three prompts, just as a single enrolment does, although two credentials come
  // back.
  EXPECT_EQ(prompts.size(), 3u);
  EXPECT_NE(enrolled.get(), nullptr);
  EXPECT_NE(authenticating.get(), nullptr);
  // Picks the third control call since the fake was set up, so another control call added before
  // the enrolment would shift this index.
  const auto pair = fake().ControlCalls()[2];
  EXPECT_EQ(pair.code, 0x101u);
  // The expected bytes are built with the product's own encoder, from the unit handle the fake
  // last saw and the counts 3 and 2 passed above.
  const auto sent = EncodeEnrollPairInput(fake().LastHandle(FakeEntry::kControlUnit), 3, 2, 10000);
  EXPECT_EQ(pair.input, std::vector<uint8_t>(sent.begin(), sent.end()));
}

}  // namespace
}  // namespace torven::vein::testing
