// The client host alone, with the recording add-in registered for the user
// and this process in the remote session as the server's side.
#include "platform/remote_desktop/client_host.h"

#include <dlfcn.h>

#include <array>
#include <optional>
#include <set>

#include "platform/module_loader.h"
#include "platform/registry.h"
#include "platform/remote_desktop/session_host.h"
#include "platform/session.h"
#include "platform/virtual_channel.h"
#include "tests/platform/remote_desktop/recording_addin.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

using remote_desktop::ClientHost;
using remote_desktop::SessionHost;

constexpr std::uint32_t kWaitMs = 10000;  // real-time bound on a peer that should answer at once

// Reads one whole message of `size` bytes from the channel, piece by piece.
std::vector<std::uint8_t> ReadMessage(VirtualChannel& channel, std::size_t size) {
  std::vector<std::uint8_t> message;
  std::array<std::uint8_t, 1600> piece{};
  for (int round = 0; round < 1000 && message.size() < size; ++round) {
    auto read = channel.Read(piece);
    if (!read) break;
    message.insert(message.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(*read));
    if (*read == 0) channel.WaitForData(kWaitMs);
  }
  return message;
}

class ClientHostTest : public testing::MachineRootTest {
 protected:
  void SetUp() override {
    registry::SetMachineWriteAllowedForTesting(true);
    auto addin = registry::Key::Create(registry::Hive::kCurrentUser,
                                       std::string(remote_desktop::kAddInsKeyPath) + "\\Recorder",
                                       registry::Access::kAll);
    ASSERT_TRUE(addin);
    ASSERT_TRUE(addin->SetString("Name", RECORDING_ADDIN).ok());
    auto module = Module::Load(RECORDING_ADDIN);
    ASSERT_TRUE(module);
    module_ = std::move(*module);
    control_ = reinterpret_cast<RecordingAddIn_Control_t>(module_->Resolve("RecordingAddIn_Control"))();
    control_->Reset();
    auto session = SessionHost::Create();
    ASSERT_TRUE(session);
    session_ = std::move(*session);
  }
  void TearDown() override { registry::SetMachineWriteAllowedForTesting(std::nullopt); }

  std::unique_ptr<Module> module_;
  testing::RecordingAddInControl* control_ = nullptr;
  std::unique_ptr<SessionHost> session_;
};

// Connect, a message in pieces, two writes (the first completing on the
// writer thread, the second still pending when the session ends), the end
// of the session and of the program, in that order; then the add-in is
// unloaded.
TEST_F(ClientHostTest, EventsComeInOrderWritesCompleteLaterAndTheAddInIsUnloaded) {
  auto host = ClientHost::Create();
  ASSERT_TRUE(host);
  EXPECT_EQ((*host)->addin_count(), 1u);
  EXPECT_EQ(ClientHost::Create().error(), 183u);  // one host per process
  ASSERT_TRUE((*host)->Connect(session_->client_socket_path()).ok());
  ASSERT_TRUE(session_->WaitForClient(kWaitMs));

  std::vector<std::uint8_t> sent(4000);
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 13);
  {
    const ScopedSession in_session(session_->session_id());
    auto channel = VirtualChannel::Open("TVREC");
    ASSERT_TRUE(channel);
    ASSERT_TRUE((*channel)->Write(sent).ok());
    ASSERT_TRUE(control_->WaitUntilHeld());
    EXPECT_EQ(ReadMessage(**channel, sent.size()), sent);  // the first echo, read from the add-in's buffer
  }
  (*host)->Disconnect();
  EXPECT_FALSE((*host)->connected());
  control_->Release();
  host->reset();

  std::vector<std::string> in_order;
  std::set<std::string> writes;
  for (const std::string& event : control_->Events()) {
    if (event.starts_with("write ") || event.starts_with("complete 1")) {
      writes.insert(event);
    } else {
      in_order.push_back(event);
    }
  }
  EXPECT_EQ(in_order, (std::vector<std::string>{
                          "entry",
                          "init 1 on client thread",
                          "data 1600 of 4000 first on client thread",
                          "data 1600 of 4000 middle on client thread",
                          "data 800 of 4000 last on client thread",
                          "cancelled 2 on client thread",
                          "init 3 on client thread",
                          "init 4 on other thread",
                      }));
  // Write returns at once; the completion comes from the writer thread.
  EXPECT_EQ(writes, (std::set<std::string>{"write 1 returned 0", "write 2 returned 0", "complete 1 on other thread"}));

  module_.reset();
  EXPECT_EQ(::dlopen(RECORDING_ADDIN, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
}  // namespace torven::platform
