/*
 * Passes a message to the system event log if a bit mask from the registry lets its type through.
 * The constructor loads the user id and the mask; Report then only reads these members, testing
 * the mask before it builds an event. When the mask cannot be read, nothing is filtered.
 */
#include "remotesensor/settings/event_log_writer.h"

#include <array>

#include "platform/byte_order.h"
#include "platform/process_user.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace torven::remotesensor {

namespace registry = platform::registry;
using platform::EventType;

namespace {

constexpr std::uint32_t kEverything = 0xFFFFFFFF;

// The switch bits that let an event of `type` through.
std::uint32_t CategoryOf(EventType type) {
  // With a switch of 2, an error passes (2 & 2), information does not (1 & 2 is 0), and a warning
  // does (0xFFFF & 2). A switch of 0 stops every type.
  switch (static_cast<std::uint16_t>(type)) {
    case 0:  // success
    case static_cast<std::uint16_t>(EventType::kInformation):
      return 0x0001;
    case static_cast<std::uint16_t>(EventType::kError):
      return 0x0002;
    default:
      return 0xFFFF;
  }
}

}  // namespace

std::uint32_t ReadLogSwitch(std::u16string_view key_path, std::u16string_view value_name) {
  const platform::Result<registry::Key> key =
      registry::Key::Open(registry::Hive::kLocalMachine, key_path, registry::Access::kRead);
  if (!key) return kEverything;
  // Whatever the value's type, its bytes land in a 4-byte buffer that keeps
  // the "everything" bytes they do not cover; longer data does not fit.
  std::array<std::uint8_t, sizeof(std::uint32_t)> bytes;
  // A one-byte value 0x02 gives the bytes 02 FF FF FF, read as 0xFFFFFF02: information is filtered
  // out, while errors and warnings pass.
  bytes.fill(0xFF);
  std::uint32_t size = bytes.size();
  if (!key->QueryValue(value_name, nullptr, bytes.data(), &size)) return kEverything;
  return platform::LoadLittleEndian32(bytes.data());
}

CEventLogWriter::CEventLogWriter(std::u16string source_name, std::u16string_view switch_key_path,
                                 std::u16string_view switch_value_name)
    : user_sid_(LoadProcessUserSid()),
      source_name_(std::move(source_name)),
      switch_(ReadLogSwitch(switch_key_path, switch_value_name)) {}

com::HRESULT CEventLogWriter::Report(std::u16string_view message, EventType type) const {
  // Tested before the filter, so an empty source name gives E_FAIL even for a type the switch
  // would stop.
  if (source_name_.empty()) return com::E_FAIL;
  // `kEventFilteredOut` is positive and so a success code: a caller testing only for failure does
  // not see that nothing was written.
  if ((switch_ & CategoryOf(type)) == 0) return kEventFilteredOut;

  platform::EventHeader header;
  header.source = platform::text::Utf16ToUtf8Lossy(source_name_);
  header.user = user_sid_;
  switch (type) {
    case EventType::kWarning:
      header.type = EventType::kWarning;
      header.event_id = kRelayWarningEventId;
      break;
    case EventType::kInformation:
      header.type = EventType::kInformation;
      header.event_id = kRelayInformationEventId;
      break;
    default:
      header.type = EventType::kError;
      header.event_id = kRelayErrorEventId;
      break;
  }
  const std::array strings{std::u16string(message)};
  const platform::Status reported = platform::ReportEvent(header, strings);
  return reported ? com::S_OK : com::HRESULT_FROM_WIN32(reported.error());
}

std::string CEventLogWriter::LoadProcessUserSid() {
  return platform::text::Utf16ToUtf8Lossy(platform::GetProcessUserSid().Text());
}

}  // namespace torven::remotesensor
