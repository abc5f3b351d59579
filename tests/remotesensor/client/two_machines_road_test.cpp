// The relay between two machines, each with its own machine root under one
// temporary folder: the client PC (trvsim rdpclient, a process of its own)
// has the simulated K-7, NvVeinSP64.dll named by its relay table,
// RemoteSensorClient.dll registered for the user and trvsim provisioned for
// the security wrapper; the server runs this test's application in a remote
// session, through NvBioAPI.dll and RemoteSensorServer.dll registered for
// the x64 finger-vein provider. The person watches the application's state
// callback and lays fingers on the client PC's sensor.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/remote_desktop/client_host.h"
#include "platform/remote_desktop/session_host.h"
#include "platform/session.h"
#include "remotesensor/settings/relay_registry.h"
#include "setup/trvinstall/installer.h"
#include "setup/trvinstall/provider_registration.h"
#include "sim/tools/person_at_sensor.h"
#include "tests/sim/support/simulated_sensor.h"
#include "tests/veinprovider/provider/framework_entries.h"
#include "tests/veinprovider/provider/provider_module_fixture.h"

extern char** environ;

namespace torven::testing {
namespace {

namespace fs = std::filesystem;
namespace registry = platform::registry;

constexpr char kX64ProviderKey[] = "{e41a9357-67df-44d5-80e3-64935d21b642}";
constexpr BioAPI_FMR kLevelThree = 2119;
constexpr std::uint32_t kSensor = 0x4B370001;

// Points TORVEN_ROOT at one machine while it lives (the test's own thread
// only sets machines up this way, before any other thread runs).
class AtMachine {
 public:
  explicit AtMachine(const fs::path& root) : environment_("TORVEN_ROOT", root.string()) {
    registry::SetMachineWriteAllowedForTesting(true);
  }
  ~AtMachine() { registry::SetMachineWriteAllowedForTesting(std::nullopt); }

 private:
  ScopedEnvironment environment_;
};

void SetString(registry::Hive hive, const std::string& key, const char* name, const std::string& value) {
  auto created = registry::Key::Create(hive, key, registry::Access::kAll);
  ASSERT_TRUE(created);
  ASSERT_TRUE(created->SetString(name, value).ok());
}

// The firmware's keys as trvsim reads them: 16 lines of 32 hex digits.
void WriteFirmwareKeys(const fs::path& file) {
  std::ofstream out(file);
  for (const auto& key : InstalledSensorKeys()) {
    for (const std::uint8_t byte : key) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02x", byte);
      out << digits;
    }
    out << '\n';
  }
}

// The client PC's program, started with its machine root; ended by the
// session's end, and waited for.
class ClientPcProcess {
 public:
  ClientPcProcess(const fs::path& root, const fs::path& socket, const fs::path& keys) {
    std::vector<std::string> args{TRVSIM_PROGRAM, "rdpclient",   "--connect", socket.string(),
                                  "--firmware-keys", keys.string(), "--driver", NTV_CAP64_MODULE};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::string root_variable = "TORVEN_ROOT=" + root.string();
    std::vector<char*> environment{root_variable.data()};
    for (char** variable = environ; *variable != nullptr; ++variable) {
      if (!std::string_view(*variable).starts_with("TORVEN_")) environment.push_back(*variable);
    }
    environment.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environment.data()), 0);
  }
  ~ClientPcProcess() { (void)Join(); }
  ClientPcProcess(const ClientPcProcess&) = delete;
  ClientPcProcess& operator=(const ClientPcProcess&) = delete;

  // Its exit status once it has ended; -1 when it did not end normally.
  int Join() {
    if (pid_ <= 0) return -1;
    int status = 0;
    const pid_t ended = ::waitpid(std::exchange(pid_, -1), &status, 0);
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

class TwoMachinesRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(PrepareClientPc());
    ASSERT_NO_FATAL_FAILURE(PrepareServer());
    server_root_ = std::make_unique<ScopedEnvironment>("TORVEN_ROOT", server().string());
    auto session = platform::remote_desktop::SessionHost::Create();
    ASSERT_TRUE(session);
    session_ = std::move(*session);
    client_ = std::make_unique<ClientPcProcess>(client(), session_->client_socket_path(), folder_.path() / "keys.hex");
    ASSERT_TRUE(session_->WaitForClient(20000)) << "the client PC did not connect";
    in_session_ = std::make_unique<ScopedEnvironment>(platform::kSessionIdVariable,
                                                      std::to_string(session_->session_id()));
    framework_ = std::make_unique<Framework>();
    ASSERT_EQ(framework_->Init(BioAPI_VERSION_2_0), BioAPI_OK);
    ASSERT_EQ(framework_->BSPLoad(&uuid_, nullptr, nullptr), BioAPI_OK);
    ASSERT_EQ(framework_->BSPAttach(&uuid_, BioAPI_VERSION_2_0, nullptr, 0, &handle_), BioAPI_OK);
    ASSERT_EQ(framework_->SetGUICallbacks(handle_, &sim::tools::PersonAtRemoteScreen::Stream, nullptr,
                                          &sim::tools::PersonAtRemoteScreen::State, &person_),
              BioAPI_OK);
  }

  void TearDown() override {
    if (framework_ != nullptr) {
      for (BioAPI_BIR& bir : held_) {
        EXPECT_EQ(framework_->Free(bir.BiometricData.Data), BioAPI_OK);
        if (bir.SecurityBlock.Data != nullptr) {
          EXPECT_EQ(framework_->Free(bir.SecurityBlock.Data), BioAPI_OK);
        }
      }
      EXPECT_EQ(framework_->BSPDetach(handle_), BioAPI_OK);
      EXPECT_EQ(framework_->BSPUnload(&uuid_, nullptr, nullptr), BioAPI_OK);
      EXPECT_EQ(framework_->Terminate(), BioAPI_OK);
    }
    framework_.reset();
    session_.reset();  // the session ends: the client PC leaves and its program ends
    if (client_ != nullptr) {
      EXPECT_EQ(client_->Join(), 0);
    }
  }

  fs::path client() const { return folder_.path() / "client-pc"; }
  fs::path server() const { return folder_.path() / "server"; }

  void PrepareClientPc() {
    fs::create_directories(client());
    const AtMachine at(client());
    ASSERT_TRUE(platform::tools::InstallProtectedSettings().ok());
    ASSERT_NO_FATAL_FAILURE(ProvisionHost("trvsim", 0x6610, "Client5Secret"));
    ASSERT_NO_FATAL_FAILURE(SetString(registry::Hive::kLocalMachine,
                                      std::string(remotesensor::kRBSPRootKeyPath) + "\\" + kX64ProviderKey, "Path",
                                      NV_VEIN_SP64_MODULE));
    ASSERT_NO_FATAL_FAILURE(SetString(registry::Hive::kCurrentUser,
                                      std::string(platform::remote_desktop::kAddInsKeyPath) + "\\VCNRBSP", "Name",
                                      RELAY_CLIENT_MODULE));
    WriteFirmwareKeys(folder_.path() / "keys.hex");
  }

  void PrepareServer() {
    fs::create_directories(server());
    const AtMachine at(server());
    const platform::tools::RegisteredProvider registered =
        platform::tools::RegisterProvider({NV_VEIN_SP64_MODULE, NV_BIOAPI_MODULE});
    ASSERT_TRUE(registered.ok) << registered.failed_step;
    ASSERT_NO_FATAL_FAILURE(SetString(registry::Hive::kLocalMachine,
                                      std::string("SOFTWARE\\Nortavi\\BioAPI\\BSP\\") + kX64ProviderKey, "Path",
                                      RELAY_SERVER_MODULE));
    auto relay = registry::Key::Create(registry::Hive::kLocalMachine, remotesensor::kRBSPRootKeyPath,
                                       registry::Access::kAll);
    ASSERT_TRUE(relay);
  }

  BioAPI_BIR Enrol(std::uint64_t finger) {
    person_.Offer(finger, "");
    BioAPI_BIR_HANDLE made = 0;
    EXPECT_EQ(framework_->Enroll(handle_, BioAPI_PURPOSE_ENROLL, 0, nullptr, nullptr, &made, nullptr, -1, nullptr,
                                 nullptr),
              BioAPI_OK);
    BioAPI_BIR bir{};
    EXPECT_EQ(framework_->GetBIRFromHandle(handle_, made, &bir), BioAPI_OK);
    held_.push_back(bir);
    return bir;
  }

  struct Decision {
    BioAPI_RETURN result = 0;
    BioAPI_BOOL matched = 2;
    BioAPI_FMR fmr = -5;
  };
  Decision Verify(std::uint64_t finger, const BioAPI_BIR& reference) {
    person_.Offer(finger, "");
    const BioAPI_INPUT_BIR input{BioAPI_FULLBIR_INPUT, {.BIR = const_cast<BioAPI_BIR*>(&reference)}};
    Decision decision;
    decision.result = framework_->Verify(handle_, kLevelThree, &input, 0, nullptr, &decision.matched, &decision.fmr,
                                         nullptr, -1, nullptr);
    return decision;
  }

  ScopedMachineRoot folder_;
  std::unique_ptr<ScopedEnvironment> server_root_;
  std::unique_ptr<platform::remote_desktop::SessionHost> session_;
  std::unique_ptr<ClientPcProcess> client_;
  std::unique_ptr<ScopedEnvironment> in_session_;
  std::unique_ptr<Framework> framework_;
  BioAPI_UUID uuid_ = {0xe4, 0x1a, 0x93, 0x57, 0x67, 0xdf, 0x44, 0xd5,
                       0x80, 0xe3, 0x64, 0x93, 0x5d, 0x21, 0xb6, 0x42};
  BioAPI_HANDLE handle_ = 0;
  std::ostringstream seen_;
  sim::tools::ClientPcHand hand_{TRVSIM_PROGRAM, client(), kSensor};
  sim::tools::PersonAtRemoteScreen person_{hand_, seen_};
  std::vector<BioAPI_BIR> held_;
};

// Ten fingers enrolled on the client PC's sensor from the remote session:
// each is accepted by its own record and refused by its neighbour's, and a
// finger is found among all ten, as on the console.
TEST_F(TwoMachinesRoadTest, TenFingersOnTheClientPcsSensorMatchThemselvesAndNoOther) {
  constexpr std::uint64_t kFirst = 0xF1000;
  constexpr int kFingers = 10;
  std::vector<BioAPI_BIR> references;
  for (int i = 0; i < kFingers; ++i) references.push_back(Enrol(kFirst + i));
  EXPECT_GT(person_.states(), 0);  // the provider's guide states reached the application
  for (int i = 0; i < kFingers; ++i) {
    const Decision genuine = Verify(kFirst + i, references[i]);
    EXPECT_EQ(genuine.result, BioAPI_OK);
    EXPECT_EQ(genuine.matched, BioAPI_TRUE) << "finger " << i << " refused, FMR " << genuine.fmr;
    EXPECT_LE(genuine.fmr, kLevelThree);
    const Decision impostor = Verify(kFirst + (i + 1) % kFingers, references[i]);
    EXPECT_EQ(impostor.result, BioAPI_OK);
    EXPECT_EQ(impostor.matched, BioAPI_FALSE) << "finger " << (i + 1) % kFingers << " accepted as " << i;
    EXPECT_GT(impostor.fmr, kLevelThree);
  }

  person_.Offer(kFirst + 3, "");
  BioAPI_BIR_ARRAY_POPULATION array{kFingers, references.data()};
  const BioAPI_IDENTIFY_POPULATION population{BioAPI_ARRAY_TYPE, {.BIRArray = &array}};
  std::uint32_t count = 0;
  BioAPI_CANDIDATE* candidates = nullptr;
  ASSERT_EQ(framework_->Identify(handle_, kLevelThree, 0, &population, kFingers, BioAPI_FALSE, 0, &count, &candidates,
                                 -1, nullptr),
            BioAPI_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(*candidates[0].BIR.BIRInArray, 3u);
  EXPECT_EQ(framework_->Free(candidates[0].BIR.BIRInArray), BioAPI_OK);
  EXPECT_EQ(framework_->Free(candidates), BioAPI_OK);
}

}  // namespace
}  // namespace torven::testing
