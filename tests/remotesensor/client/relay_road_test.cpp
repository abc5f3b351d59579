// The whole relay road in one process: RemoteSensorServer in a remote
// session of the stand-in, the client host with RemoteSensorClient.dll
// registered for the user, and the fake provider as the client PC's.
#include <cstring>
#include <future>
#include <string>

#include "platform/channel_addin.h"
#include "platform/registry.h"
#include "platform/remote_desktop/client_host.h"
#include "tests/bioframework/fake_provider/fake_provider_control.h"
#include "tests/remotesensor/server/relay_server_fixture.h"

namespace torven::testing {
namespace {

namespace registry = platform::registry;
using platform::remote_desktop::ClientHost;

// Drives provider calls through the relay and checks them at the far end, where the fake provider
// records what arrived. The fixture registers the client module first, then enters the remote
// session, then creates and connects the client host, and each test begins with Load and an
// attach. The tests and the relay's client side share one loaded fake module, so fake_ can script
// its answers, hold a call open and read its counters from here.
constexpr BioAPI_HANDLE kHandle = 9;

class RelayRoadTest : public RelayServerTest {
 protected:
  void SetUp() override {
    RelayServerTest::SetUp();
    const std::string fake_path = std::string(FAKE_BSP_DIR) + "/FakeBSP.dll";
    SetProviderPath(kX64ProviderText, fake_path);
    auto module = platform::Module::Load(fake_path);
    ASSERT_TRUE(module);
    fake_module_ = std::move(*module);
    // The control object belongs to the loaded module, so fake_module_ has to stay loaded for as
    // long as fake_ is used.
    fake_ = reinterpret_cast<FakeBspControl* (*)()>(fake_module_->Resolve("FakeBsp_Control"))();
    fake_->Reset();
    auto addin = registry::Key::Create(registry::Hive::kCurrentUser,
                                       std::string(platform::remote_desktop::kAddInsKeyPath) + "\\VCNRBSP",
                                       registry::Access::kAll);
    ASSERT_TRUE(addin);
    ASSERT_TRUE(addin->SetString("Name", RELAY_CLIENT_MODULE).ok());
    EnterRemoteSession(false);
    auto client = ClientHost::Create();
    ASSERT_TRUE(client);
    client_host_ = std::move(*client);
    // Exactly one add-in proves that the registry entry written above was found; it has to exist
    // before Create.
    ASSERT_EQ(client_host_->addin_count(), 1u);
    ASSERT_TRUE(client_host_->Connect(host_->client_socket_path()).ok());
  }

  void TearDown() override {
    // The client goes first, while the session host whose socket it is connected to still exists.
    client_host_.reset();
    RelayServerTest::TearDown();
  }

  std::unique_ptr<platform::Module> fake_module_;
  FakeBspControl* fake_ = nullptr;
  std::unique_ptr<ClientHost> client_host_;
};

TEST_F(RelayRoadTest, CallsOfARemoteSessionReachTheClientPcsProviderAndTheirOutputsComeBack) {
  ASSERT_EQ(Load(), BioAPI_OK);
  ASSERT_EQ(BioSPI_BSPAttach(&kX64Provider, 0x20, nullptr, 0, kHandle), BioAPI_OK);
  EXPECT_EQ(fake_->LastHandle(FakeEntry::kBSPAttach), kHandle);  // handles are not translated

  // Five distinct bytes let the check below catch a payload that is cut short or reordered on its
  // way back.
  fake_->SetPayload({1, 2, 3, 4, 5});
  BioAPI_INPUT_BIR reference{};
  BioAPI_BIR_HANDLE adapted = 0;
  BioAPI_BOOL matched = 0;
  BioAPI_FMR fmr = 0;
  BioAPI_DATA payload{};
  ASSERT_EQ(BioSPI_Verify(kHandle, 10, &reference, 0, &adapted, &matched, &fmr, &payload, 1000, nullptr), BioAPI_OK);
  ASSERT_EQ(payload.Length, 5u);
  EXPECT_EQ(std::memcmp(payload.Data, "\1\2\3\4\5", 5), 0);
  EXPECT_EQ(BioSPI_Free(payload.Data), BioAPI_OK);
  EXPECT_EQ(fake_->Outstanding(), 0u);  // the client PC's block went back there

  EXPECT_EQ(BioSPI_BSPDetach(kHandle), BioAPI_OK);
  EXPECT_EQ(BioSPI_BSPUnload(&kX64Provider), BioAPI_OK);
  EXPECT_EQ(fake_->Calls(FakeEntry::kBSPUnload), 1);
}

TEST_F(RelayRoadTest, TheClientPcLeavingDuringACaptureCancelsItThere) {
  ASSERT_EQ(Load(), BioAPI_OK);
  ASSERT_EQ(BioSPI_BSPAttach(&kX64Provider, 0x20, nullptr, 0, kHandle), BioAPI_OK);
  fake_->BlockNext(FakeEntry::kCapture);
  auto capture = std::async(std::launch::async, [] {
    BioAPI_BIR_HANDLE captured = 0;
    return BioSPI_Capture(kHandle, 1, 0, nullptr, &captured, -1, nullptr);
  });
  ASSERT_TRUE(fake_->WaitUntilBlocked());
  // Disconnect runs on its own thread so that this one can watch for the cancel and release the
  // blocked capture.
  auto leave = std::async(std::launch::async, [&] { client_host_->Disconnect(); });
  // Waits up to 2000 x 5 ms, about ten seconds, for the cancel to reach the provider.
  for (int i = 0; i < 2000 && fake_->Calls(FakeEntry::kCancel) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(fake_->LastHandle(FakeEntry::kCancel), kHandle);
  // Release comes before both get calls, because the provider's capture is held until then.
  fake_->Release();
  leave.get();
  EXPECT_NE(capture.get(), BioAPI_OK);  // the server's call ends with the link gone
  EXPECT_FALSE(client_host_->connected());
}

}  // namespace
}  // namespace torven::testing
