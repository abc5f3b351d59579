// On the console the relay passes every supported call to the local
// provider that its table names, here the framework tests' fake provider.
#include <functional>

#include "platform/module_loader.h"
#include "remotesensor/server/entry_frame.h"
#include "tests/bioframework/fake_provider/fake_provider_control.h"
#include "tests/remotesensor/server/relay_server_fixture.h"

namespace torven::testing {
namespace {

using remotesensor::kLoadFailed;
using remotesensor::kMissingEntry;
using remotesensor::kNotLoaded;
using remotesensor::kNotSupported;

std::string FakeModule(const char* name) { return std::string(FAKE_BSP_DIR) + "/" + name + ".dll"; }

// Each test starts with the table's x64 entry already pointing at the fake module, so a plain
// Load() reaches the fake.
class RelayLocalModeTest : public RelayServerTest {
 protected:
  void SetUp() override {
    RelayServerTest::SetUp();
    UseFake("FakeBSP");
  }

  // Writes the module's path into the table and also loads that module itself, because the control
  // object comes from the module's own export. The counters describe the relay's calls only if
  // both loads share one module instance. Call it before Load(). A second call replaces both the
  // module and fake_.
  void UseFake(const char* name) {
    SetProviderPath(kX64ProviderText, FakeModule(name));
    auto module = platform::Module::Load(FakeModule(name));
    ASSERT_TRUE(module);
    fake_module_ = std::move(*module);
    fake_ = reinterpret_cast<FakeBsp_Control_t>(fake_module_->Resolve("FakeBsp_Control"))();
    fake_->Reset();
  }

  // Keeps the module loaded while fake_ is in use, since fake_ was obtained from it.
  std::unique_ptr<platform::Module> fake_module_;
  FakeBspControl* fake_ = nullptr;
};

TEST_F(RelayLocalModeTest, CallsReachTheProviderOfTheTableUnchangedUntilItIsUnloaded) {
  BioAPI_BIR_HANDLE captured = 0;
  EXPECT_EQ(BioSPI_Capture(7, 1, 2, nullptr, &captured, 100, nullptr), kNotLoaded);
  ASSERT_EQ(Load(), BioAPI_OK);
  EXPECT_EQ(fake_->Calls(FakeEntry::kBSPLoad), 1);

  // An arbitrary result shows that the relay hands the provider's code back as it is and does not
  // translate it.
  fake_->SetResult(FakeEntry::kCapture, 0x1234);
  EXPECT_EQ(BioSPI_Capture(7, 1, 2, nullptr, &captured, 100, nullptr), 0x1234u);
  EXPECT_EQ(fake_->LastHandle(FakeEntry::kCapture), 7u);
  // LastArguments leaves out the handle: index 0 is the 1, index 1 the 2, then the null, the
  // output pointer and, at index 4, the 100.
  EXPECT_EQ(fake_->LastArguments(FakeEntry::kCapture)[4], 100u);

  // A block of the provider goes back to the provider.
  const std::uint8_t bytes[] = {1, 2, 3};
  void* block = fake_->Hand(bytes, sizeof bytes);
  EXPECT_EQ(BioSPI_Free(block), BioAPI_OK);
  EXPECT_EQ(fake_->Outstanding(), 0u);

  EXPECT_EQ(BioSPI_BSPUnload(&kX64Provider), BioAPI_OK);
  // Only the load and the unload are listed, each as a plus entry followed by a minus entry,
  // although a capture and a free ran between them.
  EXPECT_EQ(fake_->Lifecycle(), (std::vector<std::string>{"+BSPLoad", "-BSPLoad", "+BSPUnload", "-BSPUnload"}));
  EXPECT_EQ(BioSPI_Capture(7, 1, 2, nullptr, &captured, 100, nullptr), kNotLoaded);
  EXPECT_EQ(BioSPI_BSPUnload(&kX64Provider), kNotLoaded);
}

TEST_F(RelayLocalModeTest, TheTwentyUnsupportedEntryPointsAnswer106InBothModesAndForwardNothing) {
  ASSERT_EQ(Load(), BioAPI_OK);
  // The lambdas capture nothing and pass mostly null arguments, so one list can run unchanged in
  // both modes.
  const std::vector<std::function<BioAPI_RETURN()>> calls = {
      [] { return BioSPI_CalibrateSensor(1, 0); },
      [] { return BioSPI_DbClose(1, 0); },
      [] { return BioSPI_DbCreate(1, nullptr, 0, 0, nullptr); },
      [] { return BioSPI_DbDelete(1, nullptr); },
      [] { return BioSPI_DbDeleteBIR(1, 0, nullptr); },
      [] { return BioSPI_DbFreeMarker(1, 0); },
      [] { return BioSPI_DbGetBIR(1, 0, nullptr, nullptr, nullptr); },
      [] { return BioSPI_DbGetNextBIR(1, 0, 0, nullptr, nullptr); },
      [] { return BioSPI_DbOpen(1, nullptr, 0, nullptr, nullptr); },
      [] { return BioSPI_DbSetMarker(1, 0, nullptr, 0); },
      [] { return BioSPI_DbStoreBIR(1, nullptr, 0, nullptr); },
      [] { return BioSPI_EnableEvents(1, 0); },
      [] { return BioSPI_GetIndicatorStatus(1, 0, nullptr); },
      [] { return BioSPI_Import(1, nullptr, nullptr, nullptr, 0, nullptr); },
      [] { return BioSPI_PresetIdentifyPopulation(1, nullptr); },
      [] { return BioSPI_ProcessWithAuxBIR(1, nullptr, nullptr, nullptr, nullptr); },
      [] { return BioSPI_QueryBFPs(nullptr, nullptr, nullptr); },
      [] { return BioSPI_SetIndicatorStatus(1, 0, 0); },
      [] { return BioSPI_SetPowerMode(1, 0, 0); },
      [] { return BioSPI_Util_GetBSPSchema(nullptr); },
  };
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i](), kNotSupported) << i;
  // From here to the end of the test the process counts as being in session 5. No session host is
  // created, as these calls are refused without needing a link.
  platform::ScopedSession remote(5);
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i](), kNotSupported) << i;
  // BSPLoad is left out because the Load() above did reach the provider.
  for (int entry = 0; entry < static_cast<int>(FakeEntry::kCount); ++entry) {
    if (entry != static_cast<int>(FakeEntry::kBSPLoad)) {
      EXPECT_EQ(fake_->Calls(static_cast<FakeEntry>(entry)), 0);
    }
  }
}

TEST_F(RelayLocalModeTest, LoadsThatCannotFindTheirProviderFail202) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    const BioAPI_UUID* uuid;
  };
  // The rows run in order and their table changes persist: the null UUID is tried while the path
  // is still empty.
  const Case cases[] = {
      {"no entry for the UUID", [] {}, &kX86Provider},
      {"a path to no file", [] { SetProviderPath(kX64ProviderText, "/nonexistent/NvVeinSP64.dll"); }, &kX64Provider},
      {"an empty path", [] { SetProviderPath(kX64ProviderText, ""); }, &kX64Provider},
      {"a null UUID", [] {}, nullptr},
  };
  for (const Case& c : cases) {
    c.prepare();
    // The null handlers don't matter in local mode: the code is kLoadFailed, where a remote
    // session answers kBadInput.
    EXPECT_EQ(BioSPI_BSPLoad(c.uuid, nullptr, nullptr, nullptr), kLoadFailed) << c.what;
  }
  EXPECT_EQ(fake_->Calls(FakeEntry::kBSPLoad), 0);
}

TEST_F(RelayLocalModeTest, ALoadUnderASecondUuidIsRefusedSoTheFirstProviderKeepsItsCalls) {
  ASSERT_EQ(Load(kX64Provider), BioAPI_OK);
  // This text has to be that of kX86Provider. Without a matching entry the load below would fail
  // with the same code, and the test would not show a refusal.
  SetProviderPath("{85b448bf-36a6-4843-b34b-bcdfef45d1d7}", FakeModule("FakeBSPNoAttach"));
  EXPECT_EQ(Load(kX86Provider), kLoadFailed);
  EXPECT_EQ(BioSPI_BSPAttach(&kX64Provider, 0x20, nullptr, 0, 9), BioAPI_OK);
  EXPECT_EQ(fake_->Calls(FakeEntry::kBSPAttach), 1);
  // The same UUID again is the same provider.
  EXPECT_EQ(Load(kX64Provider), BioAPI_OK);
  // Two calls are the first load and its repeat; the refused load never reached this provider.
  EXPECT_EQ(fake_->Calls(FakeEntry::kBSPLoad), 2);
}

TEST_F(RelayLocalModeTest, AnEntryPointTheProviderLacksAnswers101) {
  // The table has to change before Load(), which picks the provider's module.
  UseFake("FakeBSPLifecycleOnly");
  ASSERT_EQ(Load(), BioAPI_OK);
  EXPECT_EQ(BioSPI_Cancel(1), kMissingEntry);
  BioAPI_BIR_HANDLE captured = 0;
  EXPECT_EQ(BioSPI_Capture(1, 1, 2, nullptr, &captured, 0, nullptr), kMissingEntry);
  EXPECT_EQ(BioSPI_Free(reinterpret_cast<void*>(&captured)), kMissingEntry);
}

}  // namespace
}  // namespace torven::testing
