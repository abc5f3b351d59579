/*
 * Runs a session host, a client and the channel handles of a session together in one process and
 * passes messages both ways between them. The client sends to the host, which forwards the pieces
 * to each open handle of that channel; a handle's Write goes the other way and reaches the client
 * as one message. The host works on its own thread, so the tests wait for results instead of
 * expecting them at once. Further tests inject call failures and use up the process's descriptors.
 */
#include "platform/virtual_channel.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <future>
#include <thread>

#include "platform/clock.h"
#include "platform/remote_desktop/client_connection.h"
#include "platform/remote_desktop/session_host.h"
#include "platform/session.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

using remote_desktop::ClientConnection;
using remote_desktop::SessionHost;

constexpr std::uint32_t kWaitMs = 10000;  // real-time bound on a peer that should answer at once

// The values repeat only after 256 bytes and start at the seed, so lost or mixed pieces show:
// Bytes(3, 9) is 9, 16, 23.
std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

// Takes every free descriptor of this process while it lives: the soft
// limit is lowered to a little above the lowest free one and the room below
// it filled. GiveBack(n) frees n of them.
class DescriptorShortage {
 public:
  DescriptorShortage() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    // open returns the lowest free number, so this probe shows where the free range begins. If it
    // is 10, the limit becomes 42 and the loop can take at most 10 to 41.
    const int lowest_free = OpenNull();
    ::close(lowest_free);
    rlimit lowered = saved_;
    // Only the soft limit changes, so the destructor can raise it again without privileges.
    lowered.rlim_cur = static_cast<rlim_t>(lowest_free) + 32;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    // Ends at the first open that fails, which is the shortage the test wants. The host runs in
    // this process and therefore shares it.
    for (int fd = OpenNull(); fd >= 0; fd = OpenNull()) taken_.push_back(fd);
  }
  ~DescriptorShortage() {
    GiveBack(taken_.size());
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  // A copy would close the same descriptor numbers a second time.
  DescriptorShortage(const DescriptorShortage&) = delete;
  DescriptorShortage& operator=(const DescriptorShortage&) = delete;

  // A count above what is held just empties the list.
  void GiveBack(std::size_t count) {
    for (; count > 0 && !taken_.empty(); --count) {
      ::close(taken_.back());
      taken_.pop_back();
    }
  }
  std::size_t taken() const { return taken_.size(); }

 private:
  static int OpenNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

  rlimit saved_{};
  std::vector<int> taken_;
};

// A remote session with this process in it, and a client PC on "VCNRBSP"
// and "OTHER".
class VirtualChannelTest : public testing::MachineRootTest {
 protected:
  // The order matters: the session id comes from the host, and VirtualChannel::Open looks in the
  // session that is current when it is called.
  void SetUp() override {
    auto made = SessionHost::Create();
    ASSERT_TRUE(made);
    host_ = std::move(*made);
    session_.emplace(host_->session_id());
    client_ = Connect();
    ASSERT_NE(client_, nullptr);
  }

  std::unique_ptr<ClientConnection> Connect() {
    auto connected = ClientConnection::Connect(host_->client_socket_path(), {"VCNRBSP", "OTHER"});
    return connected ? std::move(*connected) : nullptr;
  }

  // A failure is recorded here as well as returned as null, so tests that expect an error call
  // VirtualChannel::Open themselves.
  std::unique_ptr<VirtualChannel> Open(std::string_view name = "VCNRBSP") {
    auto opened = VirtualChannel::Open(name);
    EXPECT_TRUE(opened) << opened.error();
    return opened ? std::move(*opened) : nullptr;
  }

  // Reads until a piece comes (the host forwards at once, but on its own thread).
  static std::vector<std::uint8_t> NextPiece(VirtualChannel& channel) {
    std::array<std::uint8_t, 1600> piece{};
    // A read of 0 bytes means that nothing has come yet, so it waits and reads again. An empty
    // result stands for a failed read or for giving up; no test sends an empty message.
    for (int round = 0; round < 1000; ++round) {
      auto read = channel.Read(piece);
      if (!read) return {};
      if (*read > 0) return {piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(*read)};
      channel.WaitForData(kWaitMs);
    }
    return {};
  }

  // Throws away pieces that are still queued until Read fails. The short waits bound the 1000
  // rounds to about ten seconds, and kSuccess means that no read failed.
  static Win32Error ReadErrorAfterDisconnect(VirtualChannel& channel) {
    std::array<std::uint8_t, 1600> piece{};
    for (int round = 0; round < 1000; ++round) {
      auto read = channel.Read(piece);
      if (!read) return read.error();
      channel.WaitForData(10);
    }
    return kSuccess;
  }

  // Members go in reverse order: first the client, then the injected session, then the host they
  // depend on.
  std::unique_ptr<SessionHost> host_;
  std::optional<ScopedSession> session_;
  std::unique_ptr<ClientConnection> client_;
};

TEST_F(VirtualChannelTest, OpenNeedsAClientThatNamedTheChannelInARemoteSession) {
  EXPECT_EQ(VirtualChannel::Open("NOTHERE").error(), kErrorFileNotFound);
  EXPECT_EQ(VirtualChannel::Open("TOOLONG8").error(), kErrorInvalidParameter);
  EXPECT_NE(Open(), nullptr);
  {
    // Host and client are still there; only the current session differs, and that alone makes the
    // open fail.
    ScopedSession console(kConsoleSessionId);
    EXPECT_EQ(VirtualChannel::Open("VCNRBSP").error(), kErrorFileNotFound);
  }
  client_->Disconnect();
  // The host notices the disconnect on its own thread, so without this wait the next open could
  // still find the client.
  ASSERT_TRUE(host_->WaitForClient(kWaitMs, false));
  EXPECT_EQ(VirtualChannel::Open("VCNRBSP").error(), kErrorFileNotFound);
}

TEST_F(VirtualChannelTest, OneClientAtATimeWithAGoodChannelList) {
  EXPECT_EQ(ClientConnection::Connect(host_->client_socket_path(), {"VCNRBSP"}).error(), kErrorAlreadyExists);
  // The host's one place is taken here too, yet the bad name is what gets reported.
  EXPECT_EQ(ClientConnection::Connect(host_->client_socket_path(), {"TOOLONG8"}).error(), kErrorInvalidParameter);
  EXPECT_EQ(ClientConnection::Connect(root() / "none.sock", {"A"}).error(), kErrorFileNotFound);
}

TEST_F(VirtualChannelTest, AWriteReachesTheClientWholeAndWritesNeverInterleave) {
  auto channel = Open();
  // 4817 bytes, more than three pieces of 1600, so a second writer has the chance to get in
  // between.
  const auto big = Bytes(3 * 1600 + 17, 1);
  const auto small = Bytes(5, 9);
  std::thread other([&] { EXPECT_TRUE(Open()->Write(small)); });
  ASSERT_TRUE(channel->Write(big));
  other.join();
  std::vector<std::vector<std::uint8_t>> received;
  for (int i = 0; i < 2; ++i) {
    auto message = client_->Receive(kWaitMs);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->channel, "VCNRBSP");
    received.push_back(message->bytes);
  }
  // The two threads race, so either order is right; a mixture of both messages is not.
  EXPECT_TRUE((received[0] == big && received[1] == small) || (received[0] == small && received[1] == big));
}

TEST_F(VirtualChannelTest, EveryHandleOfTheChannelGetsEachPieceAsTheClientSentIt) {
  auto first = Open();
  auto second = Open();
  auto other = Open("OTHER");
  const auto message = Bytes(1600 + 3, 5);
  ASSERT_TRUE(client_->Send("VCNRBSP", message));
  // Reading from the first handle takes nothing away from the second: each gets the 1600-byte
  // piece and then the 3 bytes left over.
  for (VirtualChannel* channel : {first.get(), second.get()}) {
    EXPECT_EQ(NextPiece(*channel), std::vector<std::uint8_t>(message.begin(), message.begin() + 1600));
    EXPECT_EQ(NextPiece(*channel), std::vector<std::uint8_t>(message.begin() + 1600, message.end()));
  }
  // By now both other handles have their pieces, so a 0 here shows that this channel was left out
  // and that Read does not wait.
  std::array<std::uint8_t, 1600> piece{};
  EXPECT_EQ(other->Read(piece).value(), 0u);
}

TEST_F(VirtualChannelTest, ReadsFailOnceTheClientHasGoneAndWritesAreLost) {
  auto channel = Open();
  client_->Disconnect();
  EXPECT_EQ(ReadErrorAfterDisconnect(*channel), kErrorPipeNotConnected);
  // The second call shows that the failure stays and is not used up by the first read.
  EXPECT_EQ(ReadErrorAfterDisconnect(*channel), kErrorPipeNotConnected);
}

TEST_F(VirtualChannelTest, InjectedFailuresHitTheNamedCallOnly) {
  auto channel = Open();
  InjectChannelFailure(ChannelCall::kOpen, 5);
  EXPECT_EQ(VirtualChannel::Open("VCNRBSP").error(), kErrorAccessDenied);
  // Without a count an injected failure is used up by one call; the writes below ask for two, and
  // the third succeeds.
  EXPECT_TRUE(VirtualChannel::Open("VCNRBSP"));
  InjectChannelFailure(ChannelCall::kWrite, 233, 2);
  EXPECT_EQ(channel->Write(Bytes(4, 0)).error(), 233u);
  EXPECT_EQ(channel->Write(Bytes(4, 0)).error(), 233u);
  EXPECT_TRUE(channel->Write(Bytes(4, 0)));
  InjectChannelFailure(ChannelCall::kRead, 31);
  std::array<std::uint8_t, 1600> piece{};
  EXPECT_EQ(channel->Read(piece).error(), 31u);
  InjectChannelFailure(ChannelCall::kClose, 6);
  EXPECT_EQ(channel->Close().error(), kErrorInvalidHandle);
  // The failed close left the handle open, so it can be closed again.
  EXPECT_TRUE(channel->Close());
}

// Out of descriptors, the host cannot take a new process's connection: it
// tries once, leaves the connection queued for a pause on the clock (no
// retry however often it serves the connections it has), and takes it once
// descriptors are free and the pause is over.
TEST_F(VirtualChannelTest, AHostOutOfDescriptorsPausesNewConnectionsAndGoesOnServingItsOwn) {
  // The host's pause is measured on this clock, which moves only when the test advances it.
  platform::FakeClock clock;
  auto channel = Open();
  ASSERT_NE(channel, nullptr);
  std::optional<DescriptorShortage> shortage(std::in_place);
  ASSERT_GT(shortage->taken(), 0u);
  shortage->GiveBack(1);  // the new process's own socket, and nothing for the host
  // Open waits for the host to take the connection, so it needs a thread of its own.
  auto opening = std::async(std::launch::async, [] { return VirtualChannel::Open("VCNRBSP"); });
  // Waits up to ten seconds of real time for the host's first failed attempt.
  for (int i = 0; i < 2000 && host_->accepts_short_of_descriptors() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(host_->accepts_short_of_descriptors(), 1u);

  // Each round makes the host serve its existing connections while the new one is still queued;
  // the count must stay at 1.
  for (std::uint8_t round = 0; round < 3; ++round) {
    ASSERT_TRUE(client_->Send("VCNRBSP", Bytes(10, round)));
    EXPECT_EQ(NextPiece(*channel), Bytes(10, round));
    ASSERT_TRUE(channel->Write(Bytes(5, round)));
    const auto message = client_->Receive(kWaitMs);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->bytes, Bytes(5, round));
  }
  EXPECT_EQ(host_->accepts_short_of_descriptors(), 1u);

  // Descriptors come back before the clock moves. The other way round, the pause could end during
  // the shortage and a second failed attempt would be counted.
  shortage.reset();
  clock.Advance(remote_desktop::kAcceptPauseMs);
  auto opened = opening.get();
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(host_->accepts_short_of_descriptors(), 1u);
}

}  // namespace
}  // namespace torven::platform
