// The relay's event-log writer: the log switch, which events pass it and
// with which id and type, and each module's texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/event_log.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "remotesensor/settings/event_log_writer.h"
#include "remotesensor/settings/relay_resources.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::remotesensor {
namespace {

namespace registry = platform::registry;
using platform::EventType;

constexpr std::u16string_view kLogKey = u"Software\\NORTAVI SOFT\\TORVEN\\Log";

// Writes to the machine hive are allowed for the length of one test; the destructor passes nullopt
// to drop the override, so it does not carry over into the next test.
class EventLogWriterTest : public torven::testing::MachineRootTest {
 protected:
  EventLogWriterTest() { registry::SetMachineWriteAllowedForTesting(true); }
  ~EventLogWriterTest() override { registry::SetMachineWriteAllowedForTesting(std::nullopt); }

  // Creates the key even when `value` is empty, which keeps "key without the value" distinct from
  // "no key". The deletion's result is ignored because the value may not have been there.
  static void SetSwitch(std::optional<std::uint32_t> value) {
    registry::Key key = registry::Key::Create(registry::Hive::kLocalMachine, kLogKey, registry::Access::kAll).value();
    if (value) {
      ASSERT_TRUE(key.SetDword(u"LogRDPSetting", *value).ok());
    } else {
      (void)key.DeleteValue(u"LogRDPSetting");
    }
  }

  // A log that cannot be read counts as one without events, so callers can compare sizes directly.
  static std::vector<platform::EventRecord> Events() {
    platform::Result<std::vector<platform::EventRecord>> events = platform::ReadEvents();
    return events.ok() ? *events : std::vector<platform::EventRecord>{};
  }
};

// The expected numbers follow from a four-byte buffer preset to all ones, with the stored bytes
// laid over it and read as little-endian. The two bytes 02 00 over FF FF FF FF give 0xFFFF0002,
// and eight bytes do not fit, so the preset stays. The value's type plays no part: the character
// '2' counts as its code, 0x32.
TEST_F(EventLogWriterTest, TheSwitchIsUpToFourBytesOfAnyTypeElseEverything) {
  EXPECT_EQ(ReadLogSwitch(kLogKey, u"LogRDPSetting"), 0xFFFFFFFFu);  // no key
  SetSwitch(std::nullopt);
  EXPECT_EQ(ReadLogSwitch(kLogKey, u"LogRDPSetting"), 0xFFFFFFFFu);  // no value
  SetSwitch(2);
  EXPECT_EQ(ReadLogSwitch(kLogKey, u"LogRDPSetting"), 2u);
  EXPECT_EQ(ReadLogSwitch(u"Software\\NORTAVI SOFT\\TORVEN\\LOG", u"logrdpsetting"), 2u);  // one key, one value
  registry::Key key = registry::Key::Open(registry::Hive::kLocalMachine, kLogKey, registry::Access::kAll).value();
  const struct {
    registry::ValueType type;
    std::vector<std::uint8_t> data;
    std::uint32_t expected;
  } rows[] = {
      {registry::kRegSz, {'2', 0, 0, 0}, 0x32u},                 // the text "2", as stored
      {registry::kRegBinary, {0x02, 0x00}, 0xFFFF0002u},         // short: the rest stays
      {registry::kRegBinary, {}, 0xFFFFFFFFu},                   // empty
      {registry::kRegQword, {2, 0, 0, 0, 0, 0, 0, 0}, 0xFFFFFFFFu},  // longer than the buffer
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.data.size());
    ASSERT_TRUE(key.SetValue(u"LogRDPSetting", row.type, row.data).ok());
    EXPECT_EQ(ReadLogSwitch(kLogKey, u"LogRDPSetting"), row.expected);
  }
}

// The rows show which bits matter. Bit 0 passes types 0 and 4, and bit 1 passes errors. A warning
// passes with 1, 2 or 0x8000 but not with 0x10000, so a bit above the low sixteen does not let it
// through. Type 0 is filtered like information yet written as an error. Without a stored value the
// switch is all ones and everything passes.
TEST_F(EventLogWriterTest, TheSwitchPicksTheEventsAndTheTypeTheirId) {
  struct Written {
    std::uint32_t id;
    EventType type;
  };
  // The top two bits of an event id are its severity and the next is the customer bit. 0xE is
  // binary 1110, severity 3 (error); 0xA is 1010, severity 2 (warning); 0x6 is 0110, severity 1
  // (information).
  const std::optional<Written> kError = Written{0xE0000000, EventType::kError};
  const std::optional<Written> kWarning = Written{0xA0000000, EventType::kWarning};
  const std::optional<Written> kInformation = Written{0x60000000, EventType::kInformation};
  const std::optional<Written> kFiltered;
  // Columns: event types 0 (success), 1 (error), 2 (warning), 4 (information).
  const std::vector<EventType> types{static_cast<EventType>(0), EventType::kError, EventType::kWarning,
                                     EventType::kInformation};
  struct Row {
    std::optional<std::uint32_t> log_switch;
    std::vector<std::optional<Written>> expected;
  };
  const std::vector<Row> rows = {
      {std::nullopt, {kError, kError, kWarning, kInformation}},
      {0, {kFiltered, kFiltered, kFiltered, kFiltered}},
      {1, {kError, kFiltered, kWarning, kInformation}},
      {2, {kFiltered, kError, kWarning, kFiltered}},
      {0x8000, {kFiltered, kFiltered, kWarning, kFiltered}},
      {0x10000, {kFiltered, kFiltered, kFiltered, kFiltered}},
  };
  for (const Row& row : rows) {
    SetSwitch(row.log_switch);
    // Made only after the row's switch is stored, so the row holds whether a writer reads the
    // switch when constructed or at each report.
    const CEventLogWriter writer(u"RemoteSensorServer", kLogKey, u"LogRDPSetting");
    for (std::size_t i = 0; i < types.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "switch " << row.log_switch.value_or(0xFFFFFFFF) << " type "
                                        << static_cast<int>(types[i]));
      // The log keeps growing over the rows, so each report is judged by the change in size and
      // not by the total.
      const std::size_t before = Events().size();
      const com::HRESULT result = writer.Report(u"テキスト", types[i]);
      const std::vector<platform::EventRecord> events = Events();
      if (!row.expected[i]) {
        EXPECT_EQ(result, kEventFilteredOut);
        EXPECT_EQ(events.size(), before);
        continue;
      }
      EXPECT_EQ(result, com::S_OK);
      // Fatal on purpose: with no event added, back() could be called on an empty list.
      ASSERT_EQ(events.size(), before + 1);
      EXPECT_EQ(events.back().event_id, row.expected[i]->id);
      EXPECT_EQ(events.back().type, row.expected[i]->type);
      EXPECT_EQ(events.back().source, "RemoteSensorServer");
      EXPECT_EQ(events.back().category, 0);
      EXPECT_EQ(events.back().user, writer.user_sid());
      EXPECT_EQ(events.back().strings, std::vector<std::string>{"テキスト"});
    }
  }
}

// No switch is stored here, so the default of all ones lets errors through and the filter cannot
// be what stops these reports. An empty source name gives E_FAIL, while one of 300 characters
// brings back the system's own error wrapped as an HRESULT.
TEST_F(EventLogWriterTest, WriterFailuresAreReported) {
  EXPECT_EQ(CEventLogWriter(u"", kLogKey, u"LogRDPSetting").Report(u"x", EventType::kError), com::E_FAIL);
  const CEventLogWriter too_long(std::u16string(300, u's'), kLogKey, u"LogRDPSetting");
  EXPECT_EQ(too_long.Report(u"x", EventType::kError), com::HRESULT_FROM_WIN32(platform::kErrorInvalidParameter));
  EXPECT_TRUE(Events().empty());
}

// Both modules write to one log, so the records are checked in the order of the reports. The
// caller passes no type: a failed close comes out as a warning and a failed write as an error.
TEST_F(EventLogWriterTest, EachModuleReportsItsEventsUnderItsOwnNameAndTexts) {
  SetSwitch(std::nullopt);
  const CEventLogWriter server = MakeEventLogWriter(RemoteSensorServerResources());
  const CEventLogWriter client = MakeEventLogWriter(RemoteSensorClientResources());
  EXPECT_EQ(ReportRelayEvent(server, RemoteSensorServerResources(), RelayEvent::kChannelCloseFailed), com::S_OK);
  EXPECT_EQ(ReportRelayEvent(client, RemoteSensorClientResources(), RelayEvent::kChannelWriteFailed), com::S_OK);
  // The server has no text for a write failure: the event goes with an empty message.
  EXPECT_EQ(ReportRelayEvent(server, RemoteSensorServerResources(), RelayEvent::kChannelWriteFailed), com::S_OK);

  const std::vector<platform::EventRecord> events = Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].source, "RemoteSensorServer");
  EXPECT_EQ(events[0].type, EventType::kWarning);
  EXPECT_EQ(events[0].event_id, 0xA0000000u);
  EXPECT_EQ(events[0].strings, std::vector<std::string>{"サーバー側の仮想チャネルを閉じられませんでした。"});
  EXPECT_EQ(events[1].source, "RemoteSensorClient");
  EXPECT_EQ(events[1].type, EventType::kError);
  EXPECT_EQ(events[1].event_id, 0xE0000000u);
  EXPECT_EQ(events[1].strings, std::vector<std::string>{"クライアント側で仮想チャネルへの書き込みに失敗しました。"});
  EXPECT_EQ(events[2].strings, std::vector<std::string>{""});
}

// Uses 2 because a module that looked under a different key would find nothing and show the
// default, 0xFFFFFFFF.
TEST_F(EventLogWriterTest, TheModulesLogSwitchIsTheSameKeyUnderEitherSpelling) {
  SetSwitch(2);
  EXPECT_EQ(MakeEventLogWriter(RemoteSensorServerResources()).log_switch(), 2u);
  EXPECT_EQ(MakeEventLogWriter(RemoteSensorClientResources()).log_switch(), 2u);
}

// The ids cover all four severities with the customer bit set. Each message must be the inserted
// text and a line end, here 4 + 2 = 6 characters. A failed lookup returns length 0, which makes
// the view empty and the comparison fail.
TEST_F(EventLogWriterTest, AnEventShowsItsTextThroughTheMessageTable) {
  for (const platform::ui::ResourceSet* resources : {&RemoteSensorServerResources(), &RemoteSensorClientResources()}) {
    for (std::uint32_t id : {0x20000000u, 0x60000000u, 0xA0000000u, 0xE0000000u}) {
      const platform::MessageArgument text = std::u16string_view(u"チャネル");
      char16_t shown[64] = {};
      const std::uint32_t length = platform::FormatMessage(
          platform::kFormatMessageFromHModule | platform::kFormatMessageArgumentArray, {.module = resources, .format = {}}, id,
          0x0411, shown, 64, std::span(&text, 1));
      EXPECT_EQ(std::u16string_view(shown, length), u"チャネル\r\n") << std::hex << id;
    }
  }
}

}  // namespace
}  // namespace torven::remotesensor
