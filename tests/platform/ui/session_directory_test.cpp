/*
 * Checks the window directory that the processes of one session share through a file: first the
 * byte form of a published window, then the directory kept in that file. A directory test opens
 * the file in a private folder, joins as a process, takes handles, publishes windows under them,
 * and reads them back by handle, by predicate, in z-order or through the process list. Where a
 * second process is needed it is forked, opens the directory for itself and is stepped by
 * one-letter messages, so that both sides know what the other has done. The later tests damage the
 * file, end a member without notice or use up a limit, and check what the remaining users still
 * see.
 */
#include "platform/ui/session_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/published_window_codec.h"
#include "platform/ui/session_desktop.h"
#include "platform/ui/session_directory_layout.h"
#include "platform/ui/window_messages.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_root_fixture.h"
#include "tests/support/other_user.h"

namespace torven::platform::ui {
namespace {

namespace fs = std::filesystem;
using ::torven::testing::ChildProcess;
using ::torven::testing::Link;

// A non-zero parent is what makes the window a child, in its style as well as in its parent field.
// The process id stays unset, because the directory fills in the owner's when the window is
// published.
PublishedWindow WindowOf(WindowHandle handle, std::u16string text, WindowHandle parent = 0) {
  PublishedWindow window;
  window.info.handle = handle;
  window.info.class_name = u"TorvenTestWindow";
  window.info.text = std::move(text);
  window.info.style = parent == 0 ? kWsVisible : kWsVisible | kWsChild;
  window.info.parent = parent;
  window.info.rect = Rect{10, 20, 310, 220};
  return window;
}

// A window that uses every field, for the codec.
PublishedWindow FullWindow() {
  // 100000 units are more than a 16-bit length can hold (65535), so a length cut to 16 bits would
  // show in the round trip.
  PublishedWindow window = WindowOf(0x10042, std::u16string(100000, u'\u00e9'));
  window.info.ex_style = 0x80;
  // Negative coordinates check that signs survive the encoding.
  window.info.rect = Rect{-5, -7, 1920, 1080};
  window.info.owner = 0x10011;
  window.info.id = 1001;
  window.info.thread_id = 4242;
  // The first value needs 48 bits, so a cut to 32 would show. The second has an empty name and
  // value 0 and must still come back as an entry.
  window.info.properties = {{u"Torven.Tag", 0xDEADBEEFCAFEull}, {u"", 0}};
  window.process_id = 77;
  window.items = {{u"first", -1}, {std::u16string(3000, u'x'), 99}};
  window.selection = 1;
  window.text_limit = 256;
  window.has_picture = true;
  window.list_view.item_count = 40;
  window.list_view.focused = 3;
  window.list_view.columns = {{u"名前", 120}, {u"", 0}};
  window.list_view.selected = {1, 3};
  // The rows hold two, no and one cell against two columns, so each row's cell count has to travel
  // with the row and cannot be taken from the columns.
  window.list_view.shown = {{u"a", u""}, {}, {std::u16string(500, u'y')}};
  // The open menu further down names the same popup, 0xA00002, and carries its own copy of these
  // two items, so both copies have to survive.
  const MenuEntry beep{0, u"ビープ音(&B)", kMfPopup, 0xA00002,
                       {{32796, u"オン", kMfChecked | kMftRadioCheck, 0, {}}, {32798, u"オフ", kMfGrayed, 0, {}}}};
  window.menus.bar = 0xA00001;
  window.menus.bar_items = {beep, {0, u"", kMfSeparator, 0, {}}};
  window.menus.system = 0xA00009;
  window.menus.system_items = {{16, u"バージョン情報", 0, 0, {}}};
  window.menus.open = OpenMenu{0xA00002, OpenMenuKind::kTracked, 3, {-5, 700}, beep.items};
  window.toolbar.button_width = 40;
  window.toolbar.buttons = {{0, 32771, kTbStateEnabled, kTbStyleButton}, {8, 0, 0, kTbStyleSep},
                            {1, 32772, kTbStateEnabled | kTbStateIndeterminate, kTbStyleButton}};
  window.toolbar.tip_command = 32771;
  window.toolbar.tip = u"新規ユーザー登録";
  return window;
}

// Leaves the process id out, because publishing replaces it with the owner's; callers check it
// themselves. List sizes are asserted before the loops that index both lists. A failed ASSERT
// returns from this helper alone, and the calling test goes on.
void ExpectSameWindow(const PublishedWindow& got, const PublishedWindow& want) {
  EXPECT_EQ(got.info.handle, want.info.handle);
  EXPECT_EQ(got.info.class_name, want.info.class_name);
  EXPECT_EQ(got.info.text, want.info.text);
  EXPECT_EQ(got.info.style, want.info.style);
  EXPECT_EQ(got.info.ex_style, want.info.ex_style);
  EXPECT_EQ(got.info.rect, want.info.rect);
  EXPECT_EQ(got.info.parent, want.info.parent);
  EXPECT_EQ(got.info.owner, want.info.owner);
  EXPECT_EQ(got.info.id, want.info.id);
  EXPECT_EQ(got.info.thread_id, want.info.thread_id);
  EXPECT_EQ(got.info.properties, want.info.properties);
  ASSERT_EQ(got.items.size(), want.items.size());
  for (std::size_t i = 0; i < got.items.size(); ++i) {
    EXPECT_EQ(got.items[i].text, want.items[i].text);
    EXPECT_EQ(got.items[i].data, want.items[i].data);
  }
  EXPECT_EQ(got.selection, want.selection);
  EXPECT_EQ(got.text_limit, want.text_limit);
  EXPECT_EQ(got.has_picture, want.has_picture);
  EXPECT_EQ(got.list_view.item_count, want.list_view.item_count);
  EXPECT_EQ(got.list_view.focused, want.list_view.focused);
  ASSERT_EQ(got.list_view.columns.size(), want.list_view.columns.size());
  for (std::size_t i = 0; i < got.list_view.columns.size(); ++i) {
    EXPECT_EQ(got.list_view.columns[i].text, want.list_view.columns[i].text);
    EXPECT_EQ(got.list_view.columns[i].width, want.list_view.columns[i].width);
  }
  EXPECT_EQ(got.list_view.selected, want.list_view.selected);
  EXPECT_EQ(got.list_view.shown, want.list_view.shown);
  EXPECT_EQ(got.menus, want.menus);
  EXPECT_EQ(got.toolbar, want.toolbar);
}

TEST(PublishedWindowCodecTest, RoundTripsEveryField) {
  const PublishedWindow window = FullWindow();
  const auto decoded = DecodePublishedWindow(EncodePublishedWindow(window));
  ASSERT_TRUE(decoded);
  ExpectSameWindow(*decoded, window);
  // No directory is involved here to replace the id, so the codec itself has to carry the 77
  // through.
  EXPECT_EQ(decoded->process_id, 77u);
}

TEST(PublishedWindowCodecTest, RefusesBytesThatDoNotAddUp) {
  // The lists filled here hold one short entry each, so the cuts below land inside entries as well
  // as on counts, while the encoding stays short enough to try every length.
  PublishedWindow small = WindowOf(0x10042, u"ab");
  small.items = {{u"item", 1}};
  small.info.properties = {{u"p", 2}};
  small.list_view.columns = {{u"c", 10}};
  small.list_view.selected = {0};
  small.list_view.shown = {{u"cell"}};
  small.menus.bar_items = {{0, u"f", kMfPopup, 2, {{7, u"x", 0, 0, {}}}}};
  small.menus.open = OpenMenu{2, OpenMenuKind::kBar, 0, {1, 2}, {{7, u"x", 0, 0, {}}}};
  small.toolbar.buttons = {{0, 7, kTbStateEnabled, kTbStyleButton}};
  small.toolbar.tip = u"t";
  const std::vector<std::uint8_t> bytes = EncodePublishedWindow(small);
  // Tries each proper prefix, from no bytes at all up to one byte short. The full length is left
  // out because it decodes.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_FALSE(DecodePublishedWindow(std::span(bytes).first(length))) << "cut at " << length;
  }
  std::vector<std::uint8_t> longer = bytes;
  // One spare byte after a whole window is refused too: the decoder has to use up exactly what it
  // was given.
  longer.push_back(0);
  EXPECT_FALSE(DecodePublishedWindow(longer));
  // The class name's length (after the 8-byte handle) claiming far more than there is.
  std::vector<std::uint8_t> huge = bytes;
  // Four bytes of 0xFF claim a length of 4294967295 for a class name of 16 units.
  std::memset(huge.data() + 8, 0xFF, 4);
  EXPECT_FALSE(DecodePublishedWindow(huge));
  std::vector<std::uint8_t> bad_flag = bytes;
  // The encoding ends in a flag byte. The length is still right here, so it is the value 2 alone
  // that must be refused.
  bad_flag.back() = 2;
  EXPECT_FALSE(DecodePublishedWindow(bad_flag));
}

class SessionDirectoryTest : public ::torven::testing::MachineRootTest {
 protected:
  // Children are forked without a thread of this process's desktop running.
  void SetUp() override {
    LeaveSessionDesktop();
    MakeFolder();
  }

  // The permissions are replaced after creation because the umask shapes what create_directories
  // gives. The test of spoiled files calls this again after removing the folder.
  void MakeFolder() {
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
  }

  // Gives null after a failed open. A failed expectation in a forked child is not counted in the
  // parent's test, so children check the pointer themselves and report through their exit code.
  std::unique_ptr<SessionDirectory> OpenDirectory(std::size_t arena_bytes = SessionDirectory::kDefaultArenaBytes) {
    auto opened = SessionDirectory::Open(folder_, arena_bytes);
    EXPECT_TRUE(opened.ok()) << opened.error();
    return opened.ok() ? std::move(opened).value() : nullptr;
  }

  // The ids are read at the call, so a forked child that calls this describes itself and not its
  // parent. The path has 316 characters (16 + 300), which lets a test check that a long path comes
  // back whole.
  static DesktopProcess Self() {
    return DesktopProcess{static_cast<std::uint32_t>(getpid()), static_cast<std::uint32_t>(getuid()), 64,
                          "/opt/torven/bin/" + std::string(300, 'p')};
  }

  // A window of this process under a new handle, published.
  static WindowHandle Publish(SessionDirectory& directory, std::u16string text, WindowHandle parent = 0) {
    // The directory must have been joined first, or the publishing is refused. The handle comes
    // from the directory's own counter, so windows published one after another through this helper
    // get rising handles.
    const auto handle = directory.NewHandle();
    EXPECT_TRUE(handle.ok());
    EXPECT_TRUE(directory.Publish(WindowOf(*handle, std::move(text), parent)).ok());
    return *handle;
  }

  // The desktop's own window is not among the results, though it can be read by its handle.
  static std::vector<WindowHandle> All(const SessionDirectory& directory) {
    return directory.Select([](const PublishedWindow&) { return true; });
  }

  fs::path File() const { return folder_ / "windows"; }

  // Overwrites bytes of the directory file in place, as a stray writer would.
  void Poke(std::size_t offset, const void* bytes, std::size_t length) const {
    // Opened without truncation, so the file keeps its length and all other bytes. The offset
    // counts from the start of the file; a place in the arena needs the arena's offset added.
    const int fd = open(File().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, bytes, length, static_cast<off_t>(offset)), static_cast<ssize_t>(length));
    close(fd);
  }

  // Set while the fixture is constructed, before SetUp runs, so root() must already give its path
  // by then.
  fs::path folder_ = root() / "desktop";
};

// The limit counts popups and not the leaf: with depth 8 the leaf sits inside eight popups and the
// window decodes, with depth 9 the whole window is refused. Encoding has to get through even at
// depth 200, since the refusal is expected from the decoder.
TEST(PublishedWindowCodecTest, MenusNestedPastEightPopupsAreNoWindow) {
  for (const auto& [depth, decodes] : {std::pair{8, true}, std::pair{9, false}, std::pair{200, false}}) {
    MenuEntry nested{1, u"leaf", 0, 0, {}};
    // The right side is complete before the assignment, so the chain built so far ends up inside
    // the new popup before the variable is overwritten.
    for (int level = 0; level < depth; ++level) nested = MenuEntry{0, u"p", kMfPopup, 1, {std::move(nested)}};
    PublishedWindow window = WindowOf(0x10042, u"menu");
    window.menus.bar_items = {std::move(nested)};
    EXPECT_EQ(DecodePublishedWindow(EncodePublishedWindow(window)).has_value(), decodes) << "depth " << depth;
  }
}

TEST_F(SessionDirectoryTest, DesktopWindowIsFixedAndHandlesStartAfterIt) {
  auto directory = OpenDirectory();
  const auto desktop = directory->Read(kDesktopWindowHandle);
  ASSERT_TRUE(desktop);
  EXPECT_EQ(desktop->info.class_name, u"#32769");
  EXPECT_TRUE(desktop->info.Visible());
  EXPECT_EQ(desktop->info.rect, (Rect{0, 0, 1920, 1080}));
  // Handles are given without joining; it is publishing that needs membership, as the next test
  // shows.
  EXPECT_EQ(*directory->NewHandle(), 0x10011u);
  EXPECT_EQ(*directory->NewHandle(), 0x10012u);
  EXPECT_TRUE(All(*directory).empty());
  // Exactly read and write for the owner. The directory refuses to open a file with wider access,
  // so it has to create its own this way.
  EXPECT_EQ(fs::status(File()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SessionDirectoryTest, PublishesReplacesAndWithdrawsOwnWindows) {
  auto directory = OpenDirectory();
  const WindowHandle unjoined = *directory->NewHandle();
  EXPECT_EQ(directory->Publish(WindowOf(unjoined, u"x")).error(), kErrorAccessDenied);
  ASSERT_TRUE(directory->Join(Self()).ok());
  // An object holds one membership at a time; a second Join is an error and leaves the first in
  // force, as the publishing below shows.
  EXPECT_EQ(directory->Join(Self()).error(), kErrorInvalidParameter);

  PublishedWindow window = FullWindow();
  // Swaps the fixed sample handle for the one this directory gave. The sample's process id, 77, is
  // left in on purpose to show that it is replaced.
  window.info.handle = unjoined;
  ASSERT_TRUE(directory->Publish(window).ok());
  const auto read = directory->Read(unjoined);
  ASSERT_TRUE(read);
  ExpectSameWindow(*read, window);
  EXPECT_EQ(read->process_id, static_cast<std::uint32_t>(getpid()));  // the owner's, whatever was given

  window.info.text = u"replaced";
  ASSERT_TRUE(directory->Publish(window).ok());
  EXPECT_EQ(directory->Read(unjoined)->info.text, u"replaced");
  EXPECT_EQ(All(*directory), std::vector<WindowHandle>{unjoined});

  directory->Withdraw(unjoined);
  EXPECT_FALSE(directory->Read(unjoined));
  EXPECT_TRUE(All(*directory).empty());

  // The desktop's handle is fixed, and no handle is below it or past 32 bits.
  for (const WindowHandle handle : {kDesktopWindowHandle, WindowHandle{0}, WindowHandle{1}, WindowHandle{1} << 32}) {
    EXPECT_EQ(directory->Publish(WindowOf(handle, u"x")).error(), kErrorInvalidParameter) << handle;
  }
  // A handle the process brings from a desktop it was on before is taken,
  // and the counter moves past it.
  const WindowHandle brought = *directory->NewHandle() + 5;
  ASSERT_TRUE(directory->Publish(WindowOf(brought, u"brought")).ok());
  EXPECT_EQ(*directory->NewHandle(), brought + 1);
}

TEST_F(SessionDirectoryTest, SelectsLiveWindowsOldestFirst) {
  auto directory = OpenDirectory();
  ASSERT_TRUE(directory->Join(Self()).ok());
  const WindowHandle first = Publish(*directory, u"first");
  const WindowHandle second = Publish(*directory, u"second");
  const WindowHandle third = Publish(*directory, u"third");
  directory->Withdraw(second);
  // Replaced last, still listed by age.
  ASSERT_TRUE(directory->Publish(WindowOf(first, u"first again")).ok());
  EXPECT_EQ(All(*directory), (std::vector<WindowHandle>{first, third}));
  EXPECT_EQ(directory->Select([](const PublishedWindow& w) { return w.info.text == u"third"; }),
            std::vector<WindowHandle>{third});
}

TEST_F(SessionDirectoryTest, KeepsOnlyLiveTopLevelWindowsInZOrderAndForeground) {
  auto directory = OpenDirectory();
  ASSERT_TRUE(directory->Join(Self()).ok());
  const WindowHandle top = Publish(*directory, u"top");
  const WindowHandle other = Publish(*directory, u"other");
  const WindowHandle child = Publish(*directory, u"child", top);
  directory->ChangeZOrder([&](std::vector<ZEntry>& order) {
    // Of these five entries two survive. The child has a parent, 0x7FFFFFFF was not published, and
    // the second entry for the same window is a duplicate, so the first one stays with its flag
    // true.
    order = {{other, true}, {child, false}, {0x7FFFFFFF, false}, {top, false}, {other, false}};
  });
  EXPECT_EQ(directory->ZOrder(), (std::vector<ZEntry>{{other, true}, {top, false}}));

  directory->SetForeground(child);  // a child is still a live window
  EXPECT_EQ(directory->Foreground(), child);
  // A handle with no live window is ignored and the earlier foreground window stays.
  directory->SetForeground(0x7FFFFFFF);
  EXPECT_EQ(directory->Foreground(), child);
  directory->SetForeground(other);
  EXPECT_EQ(directory->Foreground(), other);

  // Withdrawing also clears the window from the z-order and the foreground, so neither keeps a
  // dead handle. No other window is promoted: the foreground becomes 0.
  directory->Withdraw(other);
  EXPECT_EQ(directory->ZOrder(), (std::vector<ZEntry>{{top, false}}));
  EXPECT_EQ(directory->Foreground(), 0u);
  // A window that becomes a child leaves the z-order.
  ASSERT_TRUE(directory->Publish(WindowOf(top, u"now a child", other)).ok());
  EXPECT_TRUE(directory->ZOrder().empty());
}

TEST_F(SessionDirectoryTest, TwoProcessesShareWindowsAndOneHandleSequence) {
  constexpr int kEach = 200;
  // The letter at the front of the text tells the two sides' windows apart, so each process can
  // select the other's by text.
  auto windows_of = [](SessionDirectory& directory, char16_t tag) {
    std::vector<WindowHandle> handles;
    for (int i = 0; i < kEach; ++i) handles.push_back(Publish(directory, std::u16string(1, tag) + u"-window"));
    return handles;
  };
  // The child says 'j' once joined and waits for 'g', so both sides take handles during the same
  // stretch. Its 'p' means all its windows are published, which makes the parent's counts final.
  // It leaves only after 'r', when the parent has finished looking at its windows.
  ChildProcess child([&](Link& parent) {
    auto directory = OpenDirectory();
    if (!directory || !directory->Join(Self()).ok()) return 1;
    parent.Send('j');
    if (parent.Receive() != 'g') return 2;
    windows_of(*directory, u'c');  // while the parent takes handles too
    parent.Send('p');
    if (parent.Receive() != 'r') return 3;
    const auto parents = directory->Select([](const PublishedWindow& w) { return w.info.text == u"p-window"; });
    // The child must see all 200 windows of the parent, owned by a process other than itself.
    if (parents.size() != static_cast<std::size_t>(kEach) ||
        directory->Read(parents[0])->process_id == static_cast<std::uint32_t>(getpid())) {
      return 4;
    }
    directory->Leave();
    return 0;
  });
  auto directory = OpenDirectory();
  ASSERT_TRUE(directory->Join(Self()).ok());
  ASSERT_EQ(child.link().Receive(), 'j');
  child.link().Send('g');
  const auto mine = windows_of(*directory, u'p');
  ASSERT_EQ(child.link().Receive(), 'p');

  const auto all = All(*directory);
  EXPECT_EQ(all.size(), 2u * kEach);
  // 400 windows under 400 different handles show that none was given to both sides.
  EXPECT_EQ(std::set<WindowHandle>(all.begin(), all.end()).size(), all.size());
  // The listing goes by handle number, even where the two processes' windows were published in
  // between one another.
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  const auto theirs = directory->Select([](const PublishedWindow& w) { return w.info.text == u"c-window"; });
  ASSERT_EQ(theirs.size(), static_cast<std::size_t>(kEach));
  // With this filter the caller's own 200 windows drop out without any look at their text.
  EXPECT_EQ(directory->Select([](const PublishedWindow&) { return true; }, SessionDirectory::Whose::kOtherProcesses),
            theirs);
  const std::uint32_t child_pid = directory->Read(theirs.front())->process_id;
  EXPECT_NE(child_pid, static_cast<std::uint32_t>(getpid()));
  ASSERT_TRUE(directory->Process(child_pid));
  EXPECT_EQ(directory->Process(child_pid)->executable, Self().executable);
  EXPECT_EQ(directory->Processes().size(), 2u);

  child.link().Send('r');
  EXPECT_EQ(child.Join(), 0);
  // Left normally: its windows and entry went with it.
  EXPECT_EQ(All(*directory), mine);
  EXPECT_FALSE(directory->Process(child_pid));
}

TEST_F(SessionDirectoryTest, ProcessEndedWithoutLeaveIsSwept) {
  auto directory = OpenDirectory();
  ASSERT_TRUE(directory->Join(Self()).ok());
  const WindowHandle mine = Publish(*directory, u"parent");
  ChildProcess child([&](Link& parent) {
    auto own = OpenDirectory();
    if (!own || !own->Join(Self()).ok()) return 1;
    const WindowHandle top = Publish(*own, u"child top");
    Publish(*own, u"child's child", top);
    // Publishing does not enter a window in the z-order, so the child has to insert its top window
    // itself.
    own->ChangeZOrder([&](std::vector<ZEntry>& order) { order.insert(order.begin(), ZEntry{top, true}); });
    own->SetForeground(top);
    parent.Send('w');
    _exit(parent.Receive() == 'e' ? 0 : 2);  // no Leave, no destructor: as if killed
  });
  ASSERT_EQ(child.link().Receive(), 'w');
  const auto theirs = directory->Select([](const PublishedWindow& w) { return w.info.text != u"parent"; });
  ASSERT_EQ(theirs.size(), 2u);
  const std::uint32_t child_pid = directory->Read(theirs[0])->process_id;
  EXPECT_EQ(directory->Foreground(), theirs[0]);
  // Two of the child's windows and one of the parent's are live, but just the one inserted above
  // is in the order.
  EXPECT_EQ(directory->ZOrder().size(), 1u);

  child.link().Send('e');
  // The child must have ended before the checks. Nothing tells the directory of its end, so the
  // reads that follow have to find out for themselves.
  ASSERT_EQ(child.Join(), 0);
  EXPECT_FALSE(directory->Read(theirs[0]));
  EXPECT_FALSE(directory->Read(theirs[1]));
  EXPECT_FALSE(directory->Process(child_pid));
  EXPECT_EQ(directory->Processes().size(), 1u);
  EXPECT_EQ(directory->Foreground(), 0u);
  EXPECT_TRUE(directory->ZOrder().empty());
  EXPECT_EQ(All(*directory), std::vector<WindowHandle>{mine});
}

// The membership lives on the thread that joined, as the link's thread does;
// the process's other threads publish and read meanwhile.
TEST_F(SessionDirectoryTest, ThreadsOfAMemberPublishAndReadWhileTheJoiningThreadHoldsOn) {
  auto directory = OpenDirectory();
  std::vector<WindowHandle> handles(4);
  // Taken in rising order before any window exists, so this list can be compared directly with the
  // sorted listing at the end.
  for (WindowHandle& handle : handles) handle = *directory->NewHandle();
  std::thread member([&] {
    ASSERT_TRUE(directory->Join(Self()).ok());
    std::vector<std::thread> writers;
    for (std::size_t t = 0; t < handles.size(); ++t) {
      writers.emplace_back([&, t] {
        for (int round = 0; round < 200; ++round) {
          // Length and letter come from the same number, so a reader can tell a whole text from a
          // mixed one. In round 9 the text is 120 times 'c' (9 % 7 = 2, 3 * 40), and the check
          // below finds 40 * ('c' - 'a' + 1) = 120.
          const std::u16string text(static_cast<std::size_t>(1 + round % 7) * 40,
                                    static_cast<char16_t>(u'a' + round % 7));
          EXPECT_TRUE(directory->Publish(WindowOf(handles[t], text)).ok());
          const auto other = directory->Read(handles[(t + 1) % handles.size()]);
          // The neighbour may not have published yet, so an empty result is allowed; a text that
          // mixes two rounds is not.
          if (other) EXPECT_EQ(other->info.text.size(), std::size_t{40} * (other->info.text[0] - u'a' + 1));
        }
      });
    }
    // All writers finish before Leave, because a publish after it would be refused and fail the
    // test.
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(All(*directory), handles);
    directory->Leave();
  });
  member.join();
  // Read from a thread that did not join: the object stays usable for reading after the membership
  // has ended.
  EXPECT_TRUE(All(*directory).empty());
  EXPECT_TRUE(directory->Processes().empty());
}

// A joining thread that ends without Leave ends the membership, as the
// process's end would.
TEST_F(SessionDirectoryTest, MembershipEndsWithTheThreadThatJoined) {
  auto directory = OpenDirectory();
  WindowHandle window = 0;
  std::thread member([&] {
    ASSERT_TRUE(directory->Join(Self()).ok());
    window = Publish(*directory, u"short-lived");
  });
  member.join();
  EXPECT_FALSE(directory->Read(window));
  EXPECT_TRUE(directory->Processes().empty());
  // The object is back where it was before Join: publishing through it is refused, even for a
  // handle it once owned.
  EXPECT_EQ(directory->Publish(WindowOf(window, u"too late")).error(), kErrorAccessDenied);

  // The ended membership's entry may go to a new member; the old object's
  // leaving never touches it.
  auto again = OpenDirectory();
  // The new member has the same process id as the ended one, so the id alone cannot tell the two
  // memberships apart.
  ASSERT_TRUE(again->Join(Self()).ok());
  const WindowHandle kept = Publish(*again, u"kept");
  directory->Leave();
  directory.reset();
  EXPECT_TRUE(again->Read(kept));
  EXPECT_EQ(again->Processes().size(), 1u);
}

TEST_F(SessionDirectoryTest, ForkedCopyOfTheParentsObjectDoesNotActForTheParent) {
  auto directory = OpenDirectory();
  ASSERT_TRUE(directory->Join(Self()).ok());
  const WindowHandle mine = Publish(*directory, u"parent");
  // Here the fork comes after joining, so the child holds a copy of an object that believes it is
  // a member. Withdraw and Leave report nothing, and the destructor cannot, so the parent checks
  // afterwards that its window and entry are untouched.
  ChildProcess child([&](Link&) {
    if (directory->Publish(WindowOf(mine, u"stolen")).error() != kErrorAccessDenied) return 1;
    directory->Withdraw(mine);
    directory->Leave();
    directory.reset();
    return 0;
  });
  ASSERT_EQ(child.Join(), 0);
  ASSERT_TRUE(directory->Read(mine));
  EXPECT_EQ(directory->Read(mine)->info.text, u"parent");
  EXPECT_EQ(directory->Processes().size(), 1u);
}

TEST_F(SessionDirectoryTest, WriterDyingMidWriteLeavesTheRestReadable) {
  auto directory = OpenDirectory();
  ASSERT_TRUE(directory->Join(Self()).ok());
  const WindowHandle first = Publish(*directory, u"kept one");
  const WindowHandle second = Publish(*directory, u"kept two");
  ChildProcess child([&](Link&) {
    auto own = OpenDirectory();
    if (!own || !own->Join(Self()).ok()) return 1;
    Publish(*own, u"child whole");
    const WindowHandle torn = *own->NewHandle();
    // Set after the first window is complete, so the next publish is the one cut off. The hook
    // belongs to the child's memory and does not affect the parent.
    SetDirectoryWriteHookForTesting([] { _exit(0); });  // dies holding the directory's lock
    (void)own->Publish(WindowOf(torn, u"child torn"));
    return 2;
  });
  // Exit code 0 can come only from the hook. Had the publish returned, the child would have ended
  // with 2.
  ASSERT_EQ(child.Join(), 0);

  // The parent gets past the lock of the dead process. The child's complete window is gone as
  // well, because its owner has ended.
  EXPECT_EQ(All(*directory), (std::vector<WindowHandle>{first, second}));
  EXPECT_EQ(directory->Read(second)->info.text, u"kept two");
  EXPECT_EQ(directory->Processes().size(), 1u);
  const WindowHandle next = Publish(*directory, u"after");
  EXPECT_EQ(next, second + 3);  // the child's two handles stay given
  EXPECT_EQ(directory->Read(next)->info.text, u"after");
}

TEST_F(SessionDirectoryTest, CorruptWindowDataIsNeverReadAsAWindow) {
  auto directory = OpenDirectory();
  ASSERT_TRUE(directory->Join(Self()).ok());
  const WindowHandle hit = Publish(*directory, u"alpha window");
  const WindowHandle kept = Publish(*directory, u"bravo window");

  // The windows' bytes lie at the arena's start.
  std::string contents(4096, '\0');
  const int fd = open(File().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pread(fd, contents.data(), contents.size(), directory_layout::kArenaOffset), 4096);
  close(fd);
  const std::u16string text = u"alpha";
  // Looks for the text as it lies in memory, two bytes a character, so ten bytes for the word.
  const auto found = contents.find(std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
  ASSERT_NE(found, std::string::npos);
  // Flipping 0x20 turns 'a' into 'A'. The window would still decode with a believable text, so a
  // check of its structure alone would not catch this; the directory has to notice that the bytes
  // changed.
  const char flipped = static_cast<char>(contents[found] ^ 0x20);
  Poke(directory_layout::kArenaOffset + found, &flipped, 1);

  EXPECT_FALSE(directory->Read(hit));
  EXPECT_EQ(directory->Read(kept)->info.text, u"bravo window");
  EXPECT_EQ(All(*directory), std::vector<WindowHandle>{kept});
}

TEST_F(SessionDirectoryTest, CompactsItsArenaAndRefusesWhatCannotFit) {
  constexpr std::size_t kArena = 16 * 1024;
  auto directory = OpenDirectory(kArena);
  ASSERT_TRUE(directory->Join(Self()).ok());
  const WindowHandle still = Publish(*directory, u"still here");
  const WindowHandle changing = Publish(*directory, u"");
  // Each replacement leaves its old bytes behind: many times the arena.
  for (int round = 0; round < 200; ++round) {
    // Each text takes 1000 bytes, so 200 rounds write about 200000 bytes into an arena of 16384.
    // It works only if the space of replaced windows is won back.
    const std::u16string text(500, static_cast<char16_t>(u'a' + round % 26));
    ASSERT_TRUE(directory->Publish(WindowOf(changing, text)).ok()) << round;
    ASSERT_EQ(directory->Read(changing)->info.text, text);
  }
  // A window that was not rewritten must come through the compactions unchanged.
  EXPECT_EQ(directory->Read(still)->info.text, u"still here");
  // 16384 characters need 32768 bytes, twice the arena, so no compaction can make room. The
  // refusal must come before the old content is given up: the window still shows the last round's
  // letter, 'r' (199 % 26 = 17).
  EXPECT_EQ(directory->Publish(WindowOf(changing, std::u16string(kArena, u'z'))).error(), kErrorNotEnoughMemory);
  EXPECT_EQ(directory->Read(changing)->info.text, std::u16string(500, u'a' + 199 % 26));
}

TEST_F(SessionDirectoryTest, HandlesEndAtTheTopOfThe32BitSpace) {
  auto directory = OpenDirectory();
  const std::uint64_t last = 0xFFFFFFFF;
  // The counter is a 64-bit field, so it can step past the last 32-bit handle without wrapping to
  // 0. The last handle is given once, and every later call here fails the same way.
  Poke(offsetof(directory_layout::Layout, next_handle), &last, sizeof last);
  EXPECT_EQ(*directory->NewHandle(), 0xFFFFFFFFu);
  EXPECT_EQ(directory->NewHandle().error(), kErrorNotEnoughMemory);
  EXPECT_EQ(directory->NewHandle().error(), kErrorNotEnoughMemory);
}

TEST_F(SessionDirectoryTest, RegisteredNamesGiveOneNumberAcrossProcesses) {
  ChildProcess child([&](Link& parent) {
    auto directory = OpenDirectory();
    if (!directory) return 1;
    const std::uint32_t number = directory->RegisterMessage("Torven.Ping");
    // The distance from the first number is sent because it fits in one character, which the
    // number itself does not.
    parent.Send(static_cast<char>(number - kFirstRegisteredMessage));
    return 0;
  });
  const char child_number = child.link().Receive();
  ASSERT_EQ(child.Join(), 0);
  auto directory = OpenDirectory();
  // The child has ended by now, so a registered name outlives the process that brought it. Upper
  // and lower case count as the same name.
  EXPECT_EQ(directory->RegisterMessage("TORVEN.ping"), kFirstRegisteredMessage + child_number);
  EXPECT_EQ(directory->RegisterMessage("Torven.Ping"), 0xC000u);
  EXPECT_EQ(directory->RegisterMessage("Torven.Pong"), 0xC001u);
  EXPECT_EQ(directory->RegisterMessage(""), 0u);

  const std::string long_name(5000, 'n');
  EXPECT_EQ(directory->RegisterMessage(long_name), 0xC002u);
  // Numbers up to 0xFFFE taken (as if registered), then the last one.
  const std::uint32_t taken = 0x3FFF;
  // Numbers run from 0xC000, so with 0x3FFF names counted the next is 0xC000 + 0x3FFF = 0xFFFF.
  // Only the count is changed; the three real names stay in place and are looked up again below.
  Poke(offsetof(directory_layout::Layout, name_count), &taken, sizeof taken);
  EXPECT_EQ(directory->RegisterMessage("the last"), 0xFFFFu);
  // When the numbers have run out a new name gets 0, while names already known still give their
  // numbers.
  EXPECT_EQ(directory->RegisterMessage("one too many"), 0u);
  EXPECT_EQ(directory->RegisterMessage("THE LAST"), 0xFFFFu);
  EXPECT_EQ(directory->RegisterMessage("torven.pong"), 0xC001u);
  EXPECT_EQ(directory->RegisterMessage(long_name), 0xC002u);
}

// Damaged contents are reported as invalid data; wrong ownership, wide permissions and a link as
// access denied.
TEST_F(SessionDirectoryTest, RefusesFilesItCannotBelieve) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    Win32Error error;
  };
  const std::vector<Case> cases = {
      {"other magic",
       [](const fs::path& file) { std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << "NOTDESK"; },
       kErrorInvalidData},
      {"cut short", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) - 4096); }, kErrorInvalidData},
      {"others may write",
       [](const fs::path& file) { fs::permissions(file, fs::perms::others_write, fs::perm_options::add); },
       kErrorAccessDenied},
      {"group may read",
       [](const fs::path& file) { fs::permissions(file, fs::perms::group_read, fs::perm_options::add); },
       kErrorAccessDenied},
      {"another user's",
       [](const fs::path& file) {
         // Giving a file to another user needs root, so this case depends on the test running with
         // that right.
         ASSERT_EQ(chown(file.c_str(), ::torven::testing::kNobody, ::torven::testing::kNobody), 0);
       },
       kErrorAccessDenied},
      {"a link",
       [](const fs::path& file) {
         // The link leads to the very file that was valid a moment ago, so the refusal is due to
         // the link and not to what it points at.
         fs::rename(file, file.string() + ".real");
         fs::create_symlink(file.string() + ".real", file);
       },
       kErrorAccessDenied},
  };
  for (const Case& test : cases) {
    // Starts each case from a fresh file, because the one before leaves behind a foreign owner, a
    // link or damaged contents.
    fs::remove_all(folder_);
    MakeFolder();
    // Creates a valid file. The directory object is gone at the end of this statement, so the file
    // is closed before it is spoiled.
    ASSERT_TRUE(OpenDirectory());
    test.spoil(File());
    // Calls Open directly, because the fixture's helper would count the expected failure as a
    // failed test.
    EXPECT_EQ(SessionDirectory::Open(folder_).error(), test.error) << test.name;
  }
}

}  // namespace
}  // namespace torven::platform::ui
