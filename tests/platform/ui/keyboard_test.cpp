// A person's keys on one thread: where they go, the messages a chord makes,
// the characters they type and the accelerators they give.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/ui/accelerators.h"
#include "platform/ui/desktop.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/resource_chain.h"
#include "platform/ui/resources.h"
#include "platform/ui/ui_driver.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform::ui {
namespace {

constexpr std::uint32_t kCtrlAlt = kModControl | kModAlt;

// A top-level window of this thread, in front, that keeps the messages its
// procedure gets; on a desktop of the test's own (the foreground is the
// session's).
class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only keys, commands and hot keys are kept, so the messages of showing and activating the
    // window do not get into a test's list.
    auto made = CreateWindow(WindowSpec{u"KeyboardTest", u"", kWsPopup | kWsVisible, 0, {0, 0, 200, 100}, 0, 0, 0},
                             [this](WindowHandle, std::uint32_t message, WParam wparam, LParam lparam) -> LResult {
                               if (IsKeyboardMessage(message) || message == kWmCommand || message == kWmHotKey) {
                                 got_.push_back(Message{0, message, wparam, lparam});
                               }
                               return 0;
                             });
    ASSERT_TRUE(made.ok());
    window_ = OwnedWindow(*made);
    // PressKey aims at the window in front, so without this the keys would not reach the test's
    // window.
    ASSERT_TRUE(SetForegroundWindow(window_.Get()));
  }
  // What a thread's loop does with each message queued, until none is left;
  // keys the table takes go no further.
  void Pump(const AcceleratorTable& accelerators = {}) {
    while (const std::optional<Message> message = PeekMessage()) {
      // The table is asked first, and a message it takes is neither translated nor dispatched.
      // TranslateMessage queues the character of a key, which comes round in this same loop and is
      // offered to the table in turn; an accelerator given as a character depends on that.
      if (TranslateAccelerator(window_.Get(), accelerators, *message)) continue;
      (void)TranslateMessage(*message);
      DispatchMessage(*message);
    }
  }

  // Declared before `window_`, so the window is created after it and destroyed before it.
  const ::torven::testing::ScopedMachineRoot root_;
  OwnedWindow window_;
  std::vector<Message> got_;
};

struct Stroke {
  std::uint32_t message;
  WParam key;
  LParam lparam;
};

TEST_F(KeyboardTest, AChordPutsItsModifiersDownAroundTheKeyAndAltAloneMakesMenuKeys) {
  constexpr LParam kDown = 1;
  // The 1 is the repeat count. An up also says that the key was down before and is now being
  // released.
  constexpr LParam kUp = 1 | kKeyWasDown | kKeyGoingUp;
  constexpr LParam kAlt = kKeyAltHeld;
  struct Case {
    std::uint32_t modifiers;
    std::uint32_t key;
    std::vector<Stroke> strokes;
  };
  const Case cases[] = {
      {0, 'B', {{kWmKeyDown, 'B', kDown}, {kWmKeyUp, 'B', kUp}}},
      {kModAlt, 'F',
       {{kWmSysKeyDown, kVkMenu, kDown | kAlt},
        {kWmSysKeyDown, 'F', kDown | kAlt},
        {kWmSysKeyUp, 'F', kUp | kAlt},
        {kWmSysKeyUp, kVkMenu, kUp | kAlt}}},
      // With Ctrl held, Alt's keys are ordinary keys that still say Alt is held.
      {kCtrlAlt, 'Q',
       {{kWmKeyDown, kVkControl, kDown},
        {kWmKeyDown, kVkMenu, kDown | kAlt},
        {kWmKeyDown, 'Q', kDown | kAlt},
        {kWmKeyUp, 'Q', kUp | kAlt},
        {kWmKeyUp, kVkMenu, kUp | kAlt},
        {kWmKeyUp, kVkControl, kUp}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Puts the whole chord in the queue, downs and ups, and gives the window it was aimed at.
    const Result<WindowHandle> reached = PressKey(c.modifiers, c.key);
    ASSERT_TRUE(reached.ok());
    EXPECT_EQ(*reached, window_.Get());
    std::vector<Stroke> queued;
    // The messages are read without TranslateMessage, so no characters come between the strokes.
    while (const std::optional<Message> message = PeekMessage()) {
      EXPECT_EQ(message->window, window_.Get());
      queued.push_back(Stroke{message->message, message->wparam, message->lparam});
    }
    // The lengths must agree before the strokes are compared by index.
    ASSERT_EQ(queued.size(), c.strokes.size());
    for (std::size_t at = 0; at < queued.size(); ++at) {
      EXPECT_EQ(queued[at].message, c.strokes[at].message) << at;
      EXPECT_EQ(queued[at].key, c.strokes[at].key) << at;
      EXPECT_EQ(queued[at].lparam, c.strokes[at].lparam) << at;
    }
  }
}

TEST_F(KeyboardTest, AHotKeyTakesTheChordBeforeAnyWindowSeesIt) {
  // The holder is neither visible nor in front, which shows that a hot key does not depend on
  // where ordinary keys go.
  auto holder = CreateWindow(WindowSpec{u"HotKeyHolder", u"", 0, 0, {}, 0, 0, 0});
  ASSERT_TRUE(holder.ok());
  OwnedWindow held(*holder);
  ASSERT_TRUE(RegisterHotKey(held.Get(), 7, kCtrlAlt, 'Q').ok());

  const Result<WindowHandle> reached = PressKey(kCtrlAlt, 'Q');
  ASSERT_TRUE(reached.ok());
  EXPECT_EQ(*reached, held.Get());
  const std::optional<Message> message = PeekMessage();
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->message, kWmHotKey);
  EXPECT_EQ(message->wparam, 7u);
  EXPECT_FALSE(PeekMessage().has_value()) << "no key message follows the hot key";

  ASSERT_TRUE(UnregisterHotKey(held.Get(), 7).ok());
  // The same chord now reaches the foreground window as six key messages, which Pump clears from
  // the queue.
  EXPECT_EQ(*PressKey(kCtrlAlt, 'Q'), window_.Get()) << "freed, the chord is a key again";
  Pump();
}

TEST_F(KeyboardTest, KeysGoToTheFocusOnlyWhileItLiesInTheForegroundWindow) {
  auto child = CreateWindow(WindowSpec{std::u16string(kEditClass), u"", kWsChild | kWsVisible, 0, {}, window_.Get(), 0, 5});
  auto other = CreateWindow(WindowSpec{u"Elsewhere", u"", kWsPopup | kWsVisible, 0, {}, 0, 0, 0});
  ASSERT_TRUE(child.ok() && other.ok());
  OwnedWindow elsewhere(*other);

  (void)SetFocus(*child);
  // The focus is a child of the foreground window, so the key goes to the child and not to the
  // window around it.
  EXPECT_EQ(*PressKey(0, 'A'), *child);
  Pump();
  EXPECT_EQ(TextOf(*child), u"a");

  (void)SetFocus(elsewhere.Get());
  // The key falls back to the foreground window itself, not to the child that had the focus
  // before.
  EXPECT_EQ(*PressKey(0, 'A'), window_.Get()) << "the focus is in a window behind";
  Pump();

  ASSERT_TRUE(SetForegroundWindow(elsewhere.Get()));
  // Destroying the window in front leaves none there, and the keys have nowhere to go.
  elsewhere = OwnedWindow();
  EXPECT_EQ(PressKey(0, 'A').error(), kErrorInvalidWindowHandle) << "nothing in front";
  // Keys run from 1 to 0xFF, so 0 and 0x100 are refused, and so is a modifier bit outside the
  // known ones. None of the refused presses leaves a message behind.
  EXPECT_EQ(PressKey(0, 0).error(), kErrorInvalidParameter);
  EXPECT_EQ(PressKey(0, 0x100).error(), kErrorInvalidParameter);
  EXPECT_EQ(PressKey(0x10, 'A').error(), kErrorInvalidParameter);
  EXPECT_FALSE(PeekMessage().has_value());
}

TEST_F(KeyboardTest, KeysTypeTheirCharactersAndTheLoopKnowsWhichKeysAreDown) {
  auto made = CreateWindow(WindowSpec{std::u16string(kEditClass), u"", kWsChild | kWsVisible, 0, {}, window_.Get(), 0, 5});
  ASSERT_TRUE(made.ok());
  const WindowHandle edit = *made;
  (void)SetFocus(edit);
  struct Press {
    std::uint32_t modifiers;
    std::uint32_t key;
  };
  // Enter, Escape, Tab and Ctrl with a letter reach the edit as characters
  // that it does not take into its line.
  for (const Press press : std::initializer_list<Press>{{kModShift, 'H'},
                                                         {0, 'I'},
                                                         {kModShift, '1'},
                                                         {0, '7'},
                                                         {0, kVkSpace},
                                                         {0, 'X'},
                                                         {0, kVkBack},
                                                         {0, kVkReturn},
                                                         {0, kVkEscape},
                                                         {0, kVkTab},
                                                         {kModControl, 'A'}}) {
    ASSERT_TRUE(PressKey(press.modifiers, press.key).ok());
    // Each press is pumped before the next, so the edit has taken one character before another is
    // made.
    Pump();
  }
  // The edit holds "H", "Hi", "Hi!", "Hi!7", then a space and an "x" that Backspace removes again.
  // The last four presses add nothing.
  EXPECT_EQ(TextOf(edit), u"Hi!7 ");

  // Between a modifier's down and up, GetKeyState says it is held.
  ASSERT_TRUE(PressKey(kModAlt, 'F').ok());
  std::vector<std::int16_t> alt_state;
  std::vector<std::uint32_t> characters;
  while (const std::optional<Message> message = PeekMessage()) {
    // Read after the message is taken and before it is translated: the key state follows the
    // messages this loop has removed from the queue, not the moment PressKey was called.
    alt_state.push_back(GetKeyState(kVkMenu));
    if (message->message == kWmChar || message->message == kWmSysChar) characters.push_back(message->message);
    (void)TranslateMessage(*message);
  }
  EXPECT_EQ(characters, std::vector<std::uint32_t>{kWmSysChar}) << "Alt+F types a menu character";
  ASSERT_EQ(alt_state.size(), 5u) << "Alt, F, its character, and the ups";
  EXPECT_LT(alt_state[0], 0);
  // A negative state means held. Index 3 is still before Alt's release and index 4 is the release
  // itself, so the character made from F comes in ahead of it.
  EXPECT_LT(alt_state[3], 0);
  EXPECT_EQ(alt_state[4], 0);
  EXPECT_EQ(GetKeyState('F'), 0);
}

TEST_F(KeyboardTest, AnAcceleratorMatchesItsKeyWithExactlyItsModifiers) {
  // The first two entries name keys and the modifiers that must be held, no more and no fewer. The
  // third has no kFVirtKey and matches the typed character instead.
  const AcceleratorTable table{
      {kFVirtKey | kFNoInvert | kFControl | kFAlt, 'Q', 32853},
      {kFVirtKey | kFShift, kVkReturn, 40},
      {0, u'z', 41},  // the character, as typed
  };
  struct Case {
    std::uint32_t modifiers;
    std::uint32_t key;
    int command;  // 0: none
  };
  // Ctrl+Alt+Q gives 32853, while leaving out Alt or adding Shift gives nothing. Z alone types "z"
  // and gives 41; with Shift it types "Z", which the table does not hold.
  const Case cases[] = {
      {kCtrlAlt, 'Q', 32853},     {kModControl, 'Q', 0}, {kCtrlAlt | kModShift, 'Q', 0}, {kModAlt, 'Q', 0},
      {kModShift, kVkReturn, 40}, {0, kVkReturn, 0},     {0, 'Z', 41},                   {kModShift, 'Z', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Messages of the previous case would otherwise be counted in this one.
    got_.clear();
    ASSERT_TRUE(PressKey(c.modifiers, c.key).ok());
    Pump(table);
    std::vector<Message> commands;
    for (const Message& message : got_) {
      if (message.message == kWmCommand) commands.push_back(message);
    }
    if (c.command == 0) {
      EXPECT_TRUE(commands.empty());
      continue;
    }
    ASSERT_EQ(commands.size(), 1u);
    // The code in wparam tells the command from one given by a control, and lparam is 0 because no
    // control sent it.
    EXPECT_EQ(commands[0].wparam, MakeCommandWParam(c.command, kAcceleratorCode));
    EXPECT_EQ(commands[0].lparam, 0);
    const bool key_went_on = std::ranges::any_of(got_, [&](const Message& m) {
      // For Z the entry matches the character, so the key-down has already gone on by then and
      // only "z" must be missing. In the other cases the key-down itself must not appear.
      return (m.message == kWmKeyDown || m.message == kWmChar) && m.wparam == (c.key == 'Z' ? u'z' : c.key);
    });
    EXPECT_FALSE(key_went_on) << "the key the table took goes no further";
  }
  // Without a window to receive the command, nothing is taken.
  EXPECT_FALSE(TranslateAccelerator(0, table, Message{window_.Get(), kWmKeyDown, 'Q', 1}));
}

TEST(KeyChordTest, ScriptsNameChordsInWords) {
  struct Case {
    std::string_view text;
    std::optional<KeyChord> chord;
  };
  // A single digit names its key, so "7" is the key '7' and "0" is a valid key, while longer
  // numbers are key codes in decimal or hexadecimal: "alt+115" is key 115. Codes outside 1 to 0xFF
  // are refused, as are unknown words and chords made of modifiers alone.
  const Case cases[] = {
      {"ctrl+alt+q", KeyChord{kCtrlAlt, 'Q'}},
      {"Shift+a", KeyChord{kModShift, 'A'}},
      {"win+7", KeyChord{kModWin, '7'}},
      {"escape", KeyChord{0, kVkEscape}},
      {"ctrl+Enter", KeyChord{kModControl, kVkReturn}},
      {"0x51", KeyChord{0, 0x51}},
      {"alt+115", KeyChord{kModAlt, 115}},
      {"", std::nullopt},
      {"ctrl+", std::nullopt},
      {"hyper+q", std::nullopt},
      {"ctrl+alt", std::nullopt},
      {"0x100", std::nullopt},
      {"0", KeyChord{0, '0'}},  // the digit, not a number
      {"0x0", std::nullopt},
      {"qq", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseKeyChord(c.text), c.chord) << c.text;
}

TEST(AcceleratorResourcesTest, ATableComesFromItsSetAndThroughTheChain) {
  const AcceleratorTable table{{kFVirtKey | kFNoInvert | kFControl | kFAlt, 'Q', 32853}};
  ResourceSet::Contents contents;
  contents.accelerators[164] = table;
  const ResourceSet resources(std::move(contents));
  // The set gives a pointer, null for an unknown id, whereas the chain gives an optional.
  ASSERT_NE(resources.LoadAccelerators(164), nullptr);
  EXPECT_EQ(*resources.LoadAccelerators(164), table);
  EXPECT_EQ(resources.LoadAccelerators(165), nullptr);

  EXPECT_FALSE(LoadChainAccelerators(164).has_value());
  // The chain is given the address of a local set, so the set has to leave before it goes out of
  // scope, and the chain is then empty again for other tests.
  JoinResourceChain(&resources);
  EXPECT_EQ(LoadChainAccelerators(164), table);
  LeaveResourceChain(&resources);
  EXPECT_FALSE(LoadChainAccelerators(164).has_value());
}

}  // namespace
}  // namespace torven::platform::ui
