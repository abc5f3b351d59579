/*
 * Builds the string and message tables of both relay modules in memory and uses them to write
 * channel events to the event log. A RelayEvent's number is also the string id of its text, so one
 * cast finds the message, and EventTypeOf supplies the severity. MakeEventLogWriter and
 * ReportRelayEvent take the table separately, so a caller passes the same module's table to both.
 */
#include "remotesensor/settings/relay_resources.h"

#include <utility>

namespace torven::remotesensor {

namespace ui = platform::ui;

namespace {

// Every entry of the message table is "%1\r\n": an event shows its text.
ui::TextTable MessageTable() {
  return {{0x20000000, u"%1\r\n"}, {kRelayInformationEventId, u"%1\r\n"}, {kRelayWarningEventId, u"%1\r\n"},
          {kRelayErrorEventId, u"%1\r\n"}};
}

ui::ResourceSet::Contents Contents(ui::TextTable strings) {
  ui::ResourceSet::Contents contents;
  contents.texts[ui::kLanguageJapanese] = {std::move(strings), MessageTable()};
  return contents;
}

}  // namespace

platform::EventType EventTypeOf(RelayEvent event) {
  switch (event) {
    case RelayEvent::kChannelOpened:
    case RelayEvent::kChannelClosed:
      return platform::EventType::kInformation;
    case RelayEvent::kChannelCloseFailed:
      return platform::EventType::kWarning;
    case RelayEvent::kChannelOpenFailed:
    case RelayEvent::kChannelWriteFailed:
      // Both failures leave the switch for the error return below, which also catches a value
      // outside the enum.
      break;
  }
  return platform::EventType::kError;
}

const ui::ResourceSet& RemoteSensorServerResources() {
  // Built on the first call and shared by later ones; initialising a local static is thread-safe.
  static const ui::ResourceSet resources(Contents({
      {kIdsSourceName, u"RemoteSensorServer"},
      {kIdsLogKeyPath, u"Software\\NORTAVI SOFT\\TORVEN\\Log"},
      {kIdsLogValueName, u"LogRDPSetting"},
      {61441, u"サーバー側の仮想チャネルを開きました。"},
      {61442, u"サーバー側の仮想チャネルを閉じました。"},
      {61697, u"サーバー側の仮想チャネルを開けませんでした。"},
      {61698, u"サーバー側の仮想チャネルを閉じられませんでした。"},
  }));
  return resources;
}

const ui::ResourceSet& RemoteSensorClientResources() {
  // Only this table has 61699, so kChannelWriteFailed reported with the server's table has an
  // empty message.
  static const ui::ResourceSet resources(Contents({
      {kIdsSourceName, u"RemoteSensorClient"},
      {kIdsLogKeyPath, u"Software\\NORTAVI SOFT\\TORVEN\\LOG"},
      {kIdsLogValueName, u"LogRDPSetting"},
      {61441, u"クライアント側の仮想チャネルを開きました。"},
      {61442, u"クライアント側の仮想チャネルを閉じました。"},
      {61697, u"クライアント側の仮想チャネルを開けませんでした。"},
      {61698, u"クライアント側の仮想チャネルを閉じられませんでした。"},
      {61699, u"クライアント側で仮想チャネルへの書き込みに失敗しました。"},
  }));
  return resources;
}

CEventLogWriter MakeEventLogWriter(const ui::ResourceSet& resources) {
  // A string missing from the table becomes empty text instead of stopping the writer from being
  // made.
  const auto text = [&](std::uint32_t id) { return std::u16string(resources.LoadString(id).value_or(u"")); };
  return CEventLogWriter(text(kIdsSourceName), text(kIdsLogKeyPath), text(kIdsLogValueName));
}

com::HRESULT ReportRelayEvent(const CEventLogWriter& writer, const ui::ResourceSet& resources, RelayEvent event) {
  const std::u16string_view message = resources.LoadString(static_cast<std::uint32_t>(event)).value_or(u"");
  return writer.Report(message, EventTypeOf(event));
}

}  // namespace torven::remotesensor
