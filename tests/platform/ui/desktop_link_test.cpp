// The desktop link's frames and sockets: the frame layout byte by byte,
// every kind round trip and a table of malformed frames refused; two
// processes exchanging frames and answers; a peer that dies; another
// user's connection; a frame stalled half-way; bad input; the connection
// cap; a peer that stops reading.
#include "platform/ui/desktop_link.h"
#include "platform/ui/session_desktop.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/ui/desktop_wire.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_root_fixture.h"
#include "tests/support/other_user.h"

namespace torven::platform::ui {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace support = torven::testing;
using support::ChildProcess;
using support::OtherUser;

// ---- The codec ----

Frame Answer() {
  Frame frame;
  frame.kind = FrameKind::kAnswer;
  // All 64 bits set, together with the negative result below, would expose an id or a result that
  // is narrowed or loses its sign on the way.
  frame.id = 0xFFFFFFFFFFFFFFFFull;
  frame.result = -42;
  frame.error = 1460;
  frame.has_text = true;  // an empty text is not no text
  return frame;
}

// Builds a text of 300,003 units. The multiplier is odd, so the low 16 bits run through every
// possible unit, lone surrogates and zeros among them; the text survives only if it travels as raw
// units and not through a character conversion or up to a terminator.
Frame LongSetText() {
  Frame frame;
  frame.kind = FrameKind::kSend;
  frame.id = 9;
  frame.sender_thread = 0xFEDCBA98;
  frame.flags = kSendNotify | kSendAbortIfHung;
  frame.window = 0xFFFFFFFF;
  frame.message = 0x000C;
  frame.has_text = true;
  for (std::size_t i = 0; i < 300000; ++i) frame.text.push_back(static_cast<char16_t>(i * 7919));
  frame.text += u"\xD83D\xDE00";  // a surrogate pair
  frame.text.push_back(u'\0');
  return frame;
}

// Each pixel holds its own index under a top byte of 0xFF, so lost or swapped pixels show up. A
// size of 0 by 0 gives a picture without pixels.
Frame PictureFrame(int width, int height) {
  Frame frame;
  frame.kind = FrameKind::kPicture;
  frame.id = 3;
  frame.width = width;
  frame.height = height;
  for (int i = 0; i < width * height; ++i) frame.pixels.push_back(0xFF000000u | static_cast<std::uint32_t>(i));
  return frame;
}

// The expected bytes are written by hand so that encoder and decoder cannot agree on a shared
// mistake. The prefix is 0x4E, 78: the 82 bytes of the frame less the 4 of the prefix itself. The
// text count is in bytes, so "Hi" counts 4.
TEST(DesktopWireTest, AFrameIsLaidOutLittleEndianFieldByField) {
  Frame frame;
  frame.kind = FrameKind::kSend;
  frame.id = 0x0102030405060708;
  frame.sender_thread = 0x11223344;
  frame.flags = kSendNotify;
  frame.window = 0x10011;
  frame.message = 0x000C;
  frame.wparam = 2;
  frame.lparam = -1;
  frame.has_text = true;
  frame.text = u"Hi";
  const Bytes expected = {
      0x4E, 0, 0, 0,                                   // body bytes
      2,                                               // kind
      8, 7, 6, 5, 4, 3, 2, 1,                          // id
      0x44, 0x33, 0x22, 0x11,                          // sender thread
      1, 0, 0, 0,                                      // flags
      0x11, 0, 1, 0, 0, 0, 0, 0,                       // window
      0x0C, 0, 0, 0,                                   // message
      2, 0, 0, 0, 0, 0, 0, 0,                          // wparam
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // lparam
      0, 0, 0, 0, 0, 0, 0, 0,                          // result
      0, 0, 0, 0,                                      // error
      1,                                               // has text
      4, 0, 0, 0, 'H', 0, 'i', 0,                      // text
      0, 0, 0, 0, 0, 0, 0, 0,                          // width, height
      0, 0, 0, 0,                                      // pixel count
  };
  EXPECT_EQ(EncodeFrame(frame), expected);
  const auto decoded = DecodeFrame(expected);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, frame);
}

TEST(DesktopWireTest, EveryKindComesBackAsItWent) {
  // The kind is left at its default, and wparam and lparam take extreme values to check their full
  // width.
  Frame post;
  post.window = 0x10010;
  post.message = 0xC001;
  post.wparam = ~WParam{0};
  post.lparam = std::numeric_limits<LParam>::min();
  Frame request;
  request.kind = FrameKind::kPictureRequest;
  request.id = 77;
  request.window = 0x10012;
  for (const Frame& frame : {post, LongSetText(), Answer(), request, PictureFrame(3, 2), PictureFrame(0, 0)}) {
    SCOPED_TRACE(static_cast<int>(frame.kind));
    const Bytes bytes = EncodeFrame(frame);
    const auto decoded = DecodeFrame(bytes);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, frame);
  }
}

// Offsets in an encoded frame with a 2-unit text and a 2x1 picture.
constexpr std::size_t kKindAt = 4, kFlagsAt = 17, kHasTextAt = 61, kTextCountAt = 62, kWidthAt = 70,
                      kHeightAt = 74, kPixelCountAt = 78;

// Text and pixels both need to be present so that each count field has something to disagree with.
// The frame has 90 bytes: "ab" fills 66 to 69, which puts the width at 70, and two pixels follow
// the count at 78. A change of this text or size moves the offsets above.
Bytes Reference() {
  Frame frame = PictureFrame(2, 1);
  frame.has_text = true;
  frame.text = u"ab";
  return EncodeFrame(frame);
}

// Works on a copy, so one good frame can serve many cases. The low byte goes first: 0x1000 becomes
// 00 10 00 00. The four bytes from `at` must lie inside the frame.
Bytes Put32(Bytes bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

Bytes Put8(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

// The frame's prefix set to what follows it.
Bytes Reprefixed(Bytes bytes) { return Put32(bytes, 0, static_cast<std::uint32_t>(bytes.size() - 4)); }

TEST(DesktopWireTest, MalformedFramesAreRefused) {
  const Bytes good = Reference();
  // The cases below mean something only if the frame they are made from is accepted.
  ASSERT_TRUE(DecodeFrame(good).ok());
  Bytes longer = good;
  longer.push_back(0);
  Bytes cut = good;
  // The cut frame gets a matching prefix below, so the length check passes and the missing pixel
  // byte has to be noticed by itself.
  cut.pop_back();
  // Most cases spoil one field of the good frame. Its prefix is 86, so size - 3 claims 87, one
  // byte too many. kMaxFrameBytes - 3 plus the 4 prefix bytes is one over the bound. A width and
  // height of 0x10000 multiply to 2^32, which is 0 in 32 bits and would seem to agree with a pixel
  // count of 0.
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"nothing", {}},
      {"part of a prefix", Bytes(good.begin(), good.begin() + 3)},
      {"a prefix alone", Bytes(good.begin(), good.begin() + 4)},
      {"a length running past the frame", Put32(good, 0, static_cast<std::uint32_t>(good.size() - 3))},
      {"a byte after the frame", longer},
      {"a frame cut in its pixels", Reprefixed(cut)},
      {"a length over the bound", Put32(good, 0, static_cast<std::uint32_t>(kMaxFrameBytes - 3))},
      {"the largest length", Put32(good, 0, 0xFFFFFFFF)},
      {"kind 0", Put8(good, kKindAt, 0)},
      {"kind 6", Put8(good, kKindAt, 6)},
      {"an unknown flag", Put32(good, kFlagsAt, 0x4)},
      {"has-text 2", Put8(good, kHasTextAt, 2)},
      {"a text without has-text", Put8(good, kHasTextAt, 0)},
      {"an odd text count", Put32(good, kTextCountAt, 3)},
      {"a text count past the frame", Put32(good, kTextCountAt, 0x1000)},
      {"a negative width", Put32(good, kWidthAt, 0xFFFFFFFF)},
      {"a negative height", Put32(good, kHeightAt, 0x80000000)},
      {"a pixel count other than width * height", Put32(good, kPixelCountAt, 3)},
      {"width * height wrapping to 32 bits", Put32(Put32(Put32(good, kWidthAt, 0x10000), kHeightAt, 0x10000),
                                                   kPixelCountAt, 0)},
      {"a pixel count past the frame", Put32(Put32(Put32(good, kWidthAt, 1000), kHeightAt, 1000),
                                             kPixelCountAt, 1000000)},
  };
  for (const auto& c : cases) {
    const auto decoded = DecodeFrame(c.bytes);
    EXPECT_FALSE(decoded.ok()) << c.name;
    EXPECT_EQ(decoded.error(), kErrorInvalidData) << c.name;
  }
}

// ---- The link ----

// What a link's handlers saw; the waits end on what the handlers record
// (their real-time bound only stops a broken test from hanging).
struct Recorder {
  // Guards frames, peers and gone, which the link thread fills while the test reads. The answer
  // function is not covered, so it has to be set before the link starts.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Frame> frames;
  std::vector<std::shared_ptr<Peer>> peers;  // each frame's
  std::vector<std::uint32_t> gone;
  // Runs on the link thread for each frame, after it is recorded.
  std::function<void(const Frame&, const std::shared_ptr<Peer>&)> answer;

  // The handlers keep a pointer to this recorder, so it must outlive the link. The tests declare
  // the recorder first, which destroys the link before it.
  DesktopLink::Handlers Handlers() {
    return {[this](Frame&& frame, std::shared_ptr<Peer> peer) {
              {
                std::lock_guard lock(mutex);
                // Frame and peer are added under one lock, so the same index in both lists belongs
                // to the same arrival.
                frames.push_back(frame);
                peers.push_back(peer);
              }
              changed.notify_all();
              // Runs after the lock is released, so an answer that blocks or replies does not hold
              // up a waiting test.
              if (answer) answer(frame, peer);
            },
            [this](std::uint32_t process_id) {
              {
                std::lock_guard lock(mutex);
                gone.push_back(process_id);
              }
              changed.notify_all();
            }};
  }

  // The condition is evaluated with the mutex held. It must read the fields directly, since
  // calling FrameCount() or Gone() in it would lock the same mutex twice. Returns false if the
  // bound passes first.
  bool WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, bound, ready);
  }
  // Copies read under the lock, outside WaitFor's predicates.
  std::size_t FrameCount() {
    std::lock_guard lock(mutex);
    return frames.size();
  }
  Frame FrameAt(std::size_t i) {
    std::lock_guard lock(mutex);
    // An index that has not arrived yet throws, so wait for the count before asking.
    return frames.at(i);
  }
  std::uint32_t PeerAt(std::size_t i) {
    std::lock_guard lock(mutex);
    return peers.at(i)->process_id();
  }
  // The returned pointer keeps the peer object alive after its connection ended, which lets a test
  // try to reply to a dead peer.
  std::shared_ptr<Peer> PeerObjectAt(std::size_t i) {
    std::lock_guard lock(mutex);
    return peers.at(i);
  }
  std::vector<std::uint32_t> Gone() {
    std::lock_guard lock(mutex);
    return gone;
  }
};

// Kind and id stay at their defaults; tests recognise such a frame by its message number.
Frame Post(std::uint32_t message) {
  Frame frame;
  frame.window = 0x10011;
  frame.message = message;
  return frame;
}

std::uint32_t OwnPid() { return static_cast<std::uint32_t>(::getpid()); }

// A plain client; its reads give up after a real-time bound that only stops
// a broken test from hanging.
platform::UniqueFd ConnectRaw(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and the last byte is never written, so the path stays terminated. A
  // longer path would be cut silently, hence the short names under the test root.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const timeval bound{30, 0};
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound) != 0 ||
      ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // A failed setup or connect leaves an invalid descriptor for the caller to test with valid().
    fd.Reset();
  }
  return fd;
}

bool SendRaw(int fd, const Bytes& bytes) {
  // MSG_NOSIGNAL turns writing to a closed connection into a false result; otherwise SIGPIPE would
  // end the test process. A partial send counts as failure too.
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// True once the link has closed the connection (read blocks until then).
bool ClosedByLink(int fd) {
  // Both an orderly end and a reset count as closed, since closing a socket with unread input can
  // show up as a reset. A received byte or the 30-second timeout gives false, and an interrupted
  // read is tried again.
  std::uint8_t byte = 0;
  for (;;) {
    const ssize_t got = ::recv(fd, &byte, 1, 0);
    if (got == 0 || (got < 0 && errno == ECONNRESET)) return true;
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

using Started = std::unique_ptr<DesktopLink>;

class DesktopLinkTest : public support::MachineRootTest {
 protected:
  // Children start link threads: the test process forks them without a
  // thread of its own desktop running.
  void SetUp() override { LeaveSessionDesktop(); }

  // Can be called again within a test, as an existing folder is no error. Permissions are set
  // separately so that the result does not depend on the umask.
  std::filesystem::path Folder() {
    const auto folder = root() / "desktop";
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    return folder;
  }

  // Reports a failed start and returns null. ASSERT_TRUE cannot be used in a function that returns
  // a value, so each caller asserts on the pointer.
  static Started Start(const std::filesystem::path& path, Recorder& recorder) {
    auto link = DesktopLink::Start(path, recorder.Handlers(), {}, {});
    EXPECT_TRUE(link.ok()) << link.error();
    return link ? std::move(*link) : nullptr;
  }
};

TEST_F(DesktopLinkTest, TheSocketIsOwnerOnlyAndReplacesOnlyADeadProcesssSocket) {
  const auto folder = Folder();
  const auto path = LinkSocketPath(folder, OwnPid());
  {  // a socket whose process died: bound, never unlinked
    // Closing a bound socket does not remove its path, so leaving this block gives the same
    // leftover as a killed process.
    const platform::UniqueFd dead(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(dead.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  // With an empty mask the system would create the socket open to all, so the 0600 found below has
  // to come from the link. The mask belongs to the whole process and is put back right after the
  // start.
  const mode_t old_mask = ::umask(0);  // the mode must not rest on the umask
  Recorder recorder;
  auto link = DesktopLink::Start(path, recorder.Handlers(), {}, {});
  ::umask(old_mask);
  ASSERT_TRUE(link.ok()) << link.error();
  struct stat status {};
  ASSERT_EQ(::lstat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);

  Recorder other;
  // This time the path belongs to a running link, so it is refused where the dead socket was
  // replaced.
  EXPECT_EQ(DesktopLink::Start(path, other.Handlers(), {}, {}).error(), kErrorAlreadyExists);
  // Something that is not a socket is neither replaced nor deleted, even though nobody listens on
  // it.
  const auto plain_file = folder / "plain";
  std::ofstream(plain_file) << "x";
  EXPECT_EQ(DesktopLink::Start(plain_file, other.Handlers(), {}, {}).error(), kErrorAlreadyExists);
  EXPECT_TRUE(std::filesystem::exists(plain_file));

  // Destroying the link also removes its socket from the folder.
  link->reset();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DesktopLinkTest, StartAndStopRunOnTheLinkThreadFirstAndLast) {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::uint32_t>> calls;
  // Stores the calling thread with each event, so order and thread can both be checked at the end.
  auto note = [&](const char* what) {
    std::lock_guard lock(mutex);
    calls.emplace_back(what, CurrentThreadId());
  };
  std::promise<void> frame_seen;
  DesktopLink::Handlers handlers{[&](Frame&&, std::shared_ptr<Peer>) {
                                   note("frame");
                                   // A promise can be fulfilled only once, so this handler suits a
                                   // test that sends exactly one frame.
                                   frame_seen.set_value();
                                 },
                                 {}};
  auto link = DesktopLink::Start(LinkSocketPath(Folder(), OwnPid()), handlers, [&] { note("start"); },
                                 [&] { note("stop"); });
  ASSERT_TRUE(link.ok());
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(calls.size(), 1u);  // Start returned after on_start
  }
  ASSERT_TRUE((*link)->SendTo(OwnPid(), Post(kWmUser)));  // to itself
  // Waiting here makes sure that the frame is recorded before the link is torn down.
  frame_seen.get_future().wait();
  link->reset();
  // The list is read without the lock from here on, which relies on reset() returning only after
  // the link thread has finished.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].first, "start");
  EXPECT_EQ(calls[1].first, "frame");
  EXPECT_EQ(calls[2].first, "stop");
  // The first call must come from a thread other than the test's; the next two lines then tie the
  // frame and the stop to that same thread.
  EXPECT_NE(calls[0].second, CurrentThreadId());
  EXPECT_EQ(calls[1].second, calls[0].second);
  EXPECT_EQ(calls[2].second, calls[0].second);
}

// The child's side of the two-process tests: its link, up once the parent's
// is ('p' on the line); it tells the parent its pid by a post.
constexpr char kParentUp = 'p';
constexpr char kEnd = 'e';
constexpr std::uint32_t kHello = kWmUser + 1;
constexpr std::uint32_t kPing = kWmUser + 2;

// The child greets the parent, which learns the child's pid from the peer, answers the greeting on
// the child's connection and sends a request on its own. The child replies to the request, and the
// parent checks that id, result and text belong together.
TEST_F(DesktopLinkTest, TwoProcessesExchangeFramesAndTheirAnswers) {
  const auto folder = Folder();
  const std::uint32_t parent = OwnPid();
  ChildProcess child([&](support::Link& line) {
    // The child is made before the parent starts its link and waits here until that link listens.
    // Each early return has its own code, so a failed Join tells which step went wrong.
    if (line.Receive() != kParentUp) return 10;
    Recorder recorder;
    // The answer function needs the link, but it must be set before the link exists and may run
    // before Start returns. The promise bridges that gap, and the future is shared because
    // std::function needs a copyable callable.
    std::promise<DesktopLink*> link_ready;
    auto link_known = link_ready.get_future().share();
    // A send is answered at once: its wparam + 1 and its text back.
    recorder.answer = [link_known](const Frame& frame, const std::shared_ptr<Peer>& peer) {
      if (frame.kind != FrameKind::kSend) return;
      Frame answer;
      answer.kind = FrameKind::kAnswer;
      answer.id = frame.id;
      answer.result = static_cast<LResult>(frame.wparam + 1);
      answer.has_text = true;
      answer.text = frame.text;
      // Blocks until the link pointer is known, then answers on the connection on which the
      // request came.
      link_known.get()->Reply(peer, answer);
    };
    auto link = DesktopLink::Start(LinkSocketPath(folder, OwnPid()), recorder.Handlers(), {}, {});
    if (!link) return 11;
    link_ready.set_value(link->get());
    if (!(*link)->SendTo(parent, Post(kHello))) return 12;
    // Both the parent's send (incoming) and the answer to the hello (on the
    // connection the child made) arrive.
    if (!recorder.WaitFor([&] { return recorder.frames.size() == 2; })) return 13;
    // The two frames travel on different connections and may arrive in either order, so the child
    // checks the sender of both and looks for the answer at either index.
    for (std::size_t i = 0; i < 2; ++i) {
      if (recorder.PeerAt(i) != parent) return 14;
    }
    const bool answered = recorder.FrameAt(0).kind == FrameKind::kAnswer || recorder.FrameAt(1).kind == FrameKind::kAnswer;
    if (!answered) return 15;
    // Staying alive until told to end keeps the child's link open while its reply is on the way.
    return line.Receive() == kEnd ? 0 : 16;
  });

  Recorder recorder;
  const Started link = Start(LinkSocketPath(folder, parent), recorder);
  ASSERT_TRUE(link);
  child.link().Send(kParentUp);
  ASSERT_TRUE(recorder.WaitFor([&] { return recorder.frames.size() == 1; }));
  // The peer object, not just the pid, is kept because Reply needs the connection the greeting
  // came on.
  const auto hello_peer = recorder.PeerObjectAt(0);
  const std::uint32_t child_pid = hello_peer->process_id();
  EXPECT_NE(child_pid, parent);
  EXPECT_EQ(recorder.FrameAt(0).message, kHello);

  Frame answer;
  answer.kind = FrameKind::kAnswer;
  ASSERT_TRUE(link->Reply(hello_peer, answer));
  Frame ping;
  ping.kind = FrameKind::kSend;
  // The child copies this id into its answer, which is how a reply is matched to its request.
  ping.id = 7;
  ping.sender_thread = CurrentThreadId();
  ping.window = 0x10012;
  ping.message = kPing;
  ping.wparam = 41;
  ping.has_text = true;
  // 100,000 units are 200,000 bytes of text, so a large frame crosses in both directions.
  ping.text = std::u16string(100000, u'x');
  ASSERT_TRUE(link->SendTo(child_pid, ping));

  ASSERT_TRUE(recorder.WaitFor([&] { return recorder.frames.size() == 2; }));
  const Frame back = recorder.FrameAt(1);
  EXPECT_EQ(back.kind, FrameKind::kAnswer);
  EXPECT_EQ(back.id, 7u);
  // The child returns wparam + 1, so 41 comes back as 42.
  EXPECT_EQ(back.result, 42);
  EXPECT_EQ(back.text, ping.text);
  EXPECT_EQ(recorder.PeerAt(1), child_pid);
  child.link().Send(kEnd);
  EXPECT_EQ(child.Join(), 0);
}

// The child connects to the parent with its greeting, and the parent connects to the child with
// its send. The child then exits without cleaning up, so the system closes both connections and
// the parent must notice each of them.
TEST_F(DesktopLinkTest, APeerThatDiesMidConversationIsGoneAtOnce) {
  const auto folder = Folder();
  const std::uint32_t parent = OwnPid();
  ChildProcess child([&](support::Link& line) {
    if (line.Receive() != kParentUp) return 10;
    Recorder recorder;
    auto link = DesktopLink::Start(LinkSocketPath(folder, OwnPid()), recorder.Handlers(), {}, {});
    if (!link || !(*link)->SendTo(parent, Post(kHello))) return 11;
    // It takes the send and ends without answering, releasing nothing.
    _exit(recorder.WaitFor([&] { return recorder.frames.size() == 1; }) ? 0 : 12);
  });

  const FakeClock clock;  // standing still: only the close itself may end the wait
  Recorder recorder;
  const Started link = Start(LinkSocketPath(folder, parent), recorder);
  ASSERT_TRUE(link);
  child.link().Send(kParentUp);
  ASSERT_TRUE(recorder.WaitFor([&] { return recorder.frames.size() == 1; }));
  const std::uint32_t child_pid = recorder.PeerAt(0);
  Frame send;
  send.kind = FrameKind::kSend;
  send.id = 1;
  ASSERT_TRUE(link->SendTo(child_pid, send));

  // Both connections, the child's to us and ours to it, end.
  ASSERT_TRUE(recorder.WaitFor([&] { return recorder.gone.size() == 2; }));
  // The pid appears twice because the handler is called per connection, not per process.
  EXPECT_EQ(recorder.Gone(), (std::vector<std::uint32_t>{child_pid, child_pid}));
  EXPECT_EQ(recorder.FrameCount(), 1u);
  // Afterwards neither way leads to the child: a new send finds no listener, and a reply fails
  // although the recorder still holds the peer object.
  EXPECT_FALSE(link->SendTo(child_pid, send));
  EXPECT_FALSE(link->Reply(recorder.PeerObjectAt(0), Answer()));
  EXPECT_EQ(child.Join(), 0);
}

TEST_F(DesktopLinkTest, AnotherUsersConnectionIsClosedBeforeAnyFrameOfIt) {
  const auto folder = Folder();
  const auto path = LinkSocketPath(folder, OwnPid());
  const Bytes frame = EncodeFrame(Post(kHello));
  // Returns 0 when it connected, sent a whole frame and saw the link close
  // (the send itself fails when the link closed first).
  OtherUser intruder(root(), [&](support::Link&) {
    // The exit codes separate failing to connect (3) from a connection the link did not close (6);
    // 0 means the link hung up.
    const platform::UniqueFd fd = ConnectRaw(path);
    if (!fd.valid()) return 3;
    (void)SendRaw(fd.get(), frame);
    return ClosedByLink(fd.get()) ? 0 : 6;
  });

  Recorder recorder;
  const Started link = Start(path, recorder);
  ASSERT_TRUE(link);
  // Let the other user reach the socket, so only the peer check stands.
  std::filesystem::permissions(folder, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
  // Connecting to a Unix socket needs write permission on its path, so the other user can reach it
  // only after this. ServerUp comes later for that reason.
  std::filesystem::permissions(path, std::filesystem::perms::all);
  intruder.ServerUp();
  EXPECT_EQ(intruder.Join(), 0);
  // The intruder has finished by now, and its frame must not have reached the handler.
  EXPECT_EQ(recorder.FrameCount(), 0u);

  // The same frame from our own uid is taken.
  const platform::UniqueFd own = ConnectRaw(path);
  ASSERT_TRUE(SendRaw(own.get(), frame));
  ASSERT_TRUE(recorder.WaitFor([&] { return recorder.frames.size() == 1; }));
  EXPECT_EQ(recorder.PeerAt(0), OwnPid());
  // Nor was the end of the refused connection reported as a peer that went.
  EXPECT_TRUE(recorder.Gone().empty());
}

// The other direction of the check above: here another user's process listens at a proper link
// path, and our link must refuse to hand it a frame.
TEST_F(DesktopLinkTest, ALinkOfAnotherUserIsNotSentTo) {
  // A folder anyone may write, so the other user can listen beside us.
  const auto open = root() / "open";
  std::filesystem::create_directory(open);
  std::filesystem::permissions(open, std::filesystem::perms::all);
  constexpr char kListening = 'l';
  OtherUser other(root(), [&](support::Link& line) {
    const platform::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, LinkSocketPath(open, OwnPid()).c_str(), sizeof address.sun_path - 1);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 4) != 0) {
      return 3;
    }
    // Tells the parent that the socket exists and listens, so the folder can be searched without a
    // race.
    line.Send(kListening);
    return line.Receive() == kEnd ? 0 : 4;
  });

  Recorder recorder;
  // This name does not start with "p", so the search below cannot take our own socket for the
  // other one.
  const Started link = Start(open / "sender.sock", recorder);
  ASSERT_TRUE(link);
  other.ServerUp();
  ASSERT_EQ(other.link().Receive(), kListening);
  std::uint32_t other_pid = 0;
  for (const auto& entry : std::filesystem::directory_iterator(open)) {
    const std::string name = entry.path().filename().string();
    // The other user's pid is read from the name of its socket; stoul stops at the first character
    // that is not a digit.
    if (name.starts_with("p")) other_pid = static_cast<std::uint32_t>(std::stoul(name.substr(1)));
  }
  ASSERT_NE(other_pid, 0u);
  // The listener is known to be up, so a missing socket cannot be the reason for the failure.
  EXPECT_FALSE(link->SendTo(other_pid, Post(kHello)));
  other.link().Send(kEnd);
  EXPECT_EQ(other.Join(), 0);
}

// Advances the clock by `step` until `done` holds: the link notices a
// passed limit on its own, in short real slices.
bool AdvanceUntil(FakeClock& clock, std::uint32_t step, Recorder& recorder, const std::function<bool()>& done) {
  // Up to 1000 rounds of 20 ms bound the real time to about 20 seconds. The condition is passed to
  // WaitFor and so runs with the recorder's mutex held.
  for (int round = 0; round < 1000; ++round) {
    clock.Advance(step);
    if (recorder.WaitFor(done, std::chrono::milliseconds(20))) return true;
  }
  return false;
}

TEST_F(DesktopLinkTest, AFrameStalledHalfWayEndsItsConnectionAtTheTimeLimit) {
  FakeClock clock;
  Recorder recorder;
  const auto path = LinkSocketPath(Folder(), OwnPid());
  const Started link = Start(path, recorder);
  ASSERT_TRUE(link);
  const platform::UniqueFd client = ConnectRaw(path);
  const Bytes frame = EncodeFrame(Post(kHello));
  // Byte 30 lies past the 4-byte prefix and one byte into the message field, so the link knows the
  // frame's length but cannot complete it.
  const Bytes first(frame.begin(), frame.begin() + 30), rest(frame.begin() + 30, frame.end());

  // Finished just inside the limit: taken.
  ASSERT_TRUE(SendRaw(client.get(), first));
  // One millisecond short of the limit, the rest of the frame must still be accepted.
  clock.Advance(kFrameTimeLimitMs - 1);
  ASSERT_TRUE(SendRaw(client.get(), rest));
  ASSERT_TRUE(recorder.WaitFor([&] { return recorder.frames.size() == 1; }));
  EXPECT_TRUE(recorder.Gone().empty());

  // Left half-way: the connection ends.
  ASSERT_TRUE(SendRaw(client.get(), first));
  // Each step is a whole limit, so one advance after the link began timing the frame is enough;
  // the repeats cover the case where it had not yet read the first part.
  ASSERT_TRUE(AdvanceUntil(clock, kFrameTimeLimitMs, recorder, [&] { return !recorder.gone.empty(); }));
  EXPECT_EQ(recorder.Gone(), std::vector<std::uint32_t>{OwnPid()});
  EXPECT_TRUE(ClosedByLink(client.get()));
  // Still only the completed frame: the half one was dropped with its connection.
  EXPECT_EQ(recorder.FrameCount(), 1u);
}

TEST_F(DesktopLinkTest, BadInputEndsItsConnectionAfterTheGoodFramesBeforeIt) {
  const Bytes good = EncodeFrame(Post(kHello));
  // The first case is a bare prefix that claims the whole bound for the body, which its own 4
  // bytes push over, so it must be refused without waiting for a body. The other two have a
  // correct length and fail only when decoded.
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"a prefix over the bound", Put32(Bytes(4), 0, static_cast<std::uint32_t>(kMaxFrameBytes))},
      {"an unknown kind", Put8(good, kKindAt, 9)},
      {"an odd text count", Put32(Reference(), kTextCountAt, 3)},
  };
  const auto path = LinkSocketPath(Folder(), OwnPid());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    const Started link = Start(path, recorder);
    ASSERT_TRUE(link);
    const platform::UniqueFd client = ConnectRaw(path);
    // The stream is a good frame, the bad one and another good one. A count of 1 at the end shows
    // that the first was delivered and that nothing after the bad input was.
    Bytes stream = good;
    stream.insert(stream.end(), c.bytes.begin(), c.bytes.end());
    stream.insert(stream.end(), good.begin(), good.end());  // never read
    ASSERT_TRUE(SendRaw(client.get(), stream));
    EXPECT_TRUE(ClosedByLink(client.get()));
    ASSERT_TRUE(recorder.WaitFor([&] { return !recorder.gone.empty(); }));
    EXPECT_EQ(recorder.FrameCount(), 1u);
  }
}

TEST_F(DesktopLinkTest, ConnectionsOverTheCapAreClosedAtOnce) {
  Recorder recorder;
  const auto path = LinkSocketPath(Folder(), OwnPid());
  const Started link = Start(path, recorder);
  ASSERT_TRUE(link);
  std::vector<platform::UniqueFd> held;
  for (std::size_t i = 0; i < kMaxLinkConnections; ++i) held.push_back(ConnectRaw(path));
  const platform::UniqueFd over = ConnectRaw(path);
  // The connect itself succeeds because the system queues it for the listener; the link can turn
  // the connection away only after that.
  ASSERT_TRUE(over.valid());
  EXPECT_TRUE(ClosedByLink(over.get()));
  // The last one within the cap is served.
  ASSERT_TRUE(SendRaw(held.back().get(), EncodeFrame(Post(kHello))));
  EXPECT_TRUE(recorder.WaitFor([&] { return recorder.frames.size() == 1; }));
}

// Our own pid's path is taken by a silent listener of this process, so the user check passes and
// only the write can fail. The link itself therefore has to listen under another name.
TEST_F(DesktopLinkTest, AWriteToAPeerThatStopsReadingGivesUpAtTheTimeLimit) {
  FakeClock clock;
  const auto folder = Folder();
  // A "process" that listens at our pid's socket and never reads.
  const platform::UniqueFd deaf(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const auto deaf_path = LinkSocketPath(folder, OwnPid());
  std::strncpy(address.sun_path, deaf_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(deaf.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Connections complete in the listen queue without ever being accepted, so the sender can
  // connect and then fill the buffers.
  ASSERT_EQ(::listen(deaf.get(), 4), 0);
  Recorder recorder;
  const Started link = Start(folder / "sender.sock", recorder);
  ASSERT_TRUE(link);

  // 1500 * 1000 pixels of 4 bytes are 6,000,000 bytes, more than the socket is expected to buffer.
  // The send blocks, so it runs on another thread while this one moves the clock.
  auto sent = std::async(std::launch::async, [&] { return link->SendTo(OwnPid(), PictureFrame(1500, 1000)); });
  // Each round gives the send 20 ms to finish before the clock jumps a full limit. The jumps are
  // repeated because the send may not have begun waiting at the first one.
  for (int round = 0; round < 1000 && sent.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready;
       ++round) {
    clock.Advance(kWriteTimeLimitMs);
  }
  ASSERT_EQ(sent.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_FALSE(sent.get());
  // Giving up also ends the connection, since a frame written in part would leave the stream out
  // of step; the handler hears of it once.
  ASSERT_TRUE(recorder.WaitFor([&] { return recorder.gone.size() == 1; }));
}

}  // namespace
}  // namespace torven::platform::ui
