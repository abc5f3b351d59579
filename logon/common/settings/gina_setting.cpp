/*
 * Reads and writes the logon modules' registry settings and puts defaults in place of some values
 * that cannot be read. Values of an object's own key go through its inherited accessors, while
 * values of the product root go through a temporary MHub::Setting, whatever key the object itself
 * stands for. Getters without a default pass the read error on, so their callers must check it
 * before using the output.
 */
#include "logon/common/settings/gina_setting.h"

#include "common/settings/reg_key_ex.h"
#include "logon/common/module_resources.h"

namespace torven {

using platform::Win32Error;
namespace registry = platform::registry;

namespace {

constexpr std::uint32_t kDefaultLockThreshold = 10;
constexpr std::uint64_t kDefaultLockPeriodSeconds = 300;
// One unit is 100 ns, so 10,000,000 of them make a second.
constexpr std::uint64_t kUnitsPerSecond = 10'000'000;
constexpr std::uint32_t kDefaultThreadSleepMs = 2000;
constexpr std::uint32_t kDefaultThreadTerminateMs = 10000;
// The six lowest bits together: 1 + 2 + 4 + 8 + 16 + 32 = 63.
constexpr std::uint32_t kAllDomainTrusts = 63;
constexpr std::uint32_t kGroupModeBit = 0x8;

// Copies the text unit by unit and writes one line feed for each backslash followed by n. A
// backslash before another character or at the end is kept. The backslash itself has no escape, so
// C:\new becomes C:, a line feed and ew.
void ReplaceEscapedLineFeeds(std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == u'\\' && at + 1 < text.size() && text[at + 1] == u'n') {
      out.push_back(u'\n');
      // Steps over the n; the loop's own increment steps over the backslash.
      ++at;
    } else {
      out.push_back(text[at]);
    }
  }
  text = std::move(out);
}

}  // namespace

namespace GINACOMMON {

std::u16string GinaSetting::GetKeyPath() const { return RootPath() + u"\\GINA"; }

// Tries the value as a single string and turns to the multi-string form only when that read
// reports invalid data; other errors go straight back. Escaped line feeds are replaced only in the
// single-string form.
Win32Error GinaSetting::ReadText(std::u16string_view name, std::u16string& text) const {
  text.clear();
  CRegKeyEx key;
  if (const Win32Error opened = key.Open(registry::Hive::kLocalMachine, GetKeyPath())) return opened;
  const Win32Error read = key.QueryStringValue(name, text);
  if (read == platform::kSuccess) {
    ReplaceEscapedLineFeeds(text);
    return read;
  }
  // The loop below appends to text, so anything the failed read left there has to go first.
  text.clear();
  if (read != platform::kErrorInvalidData) return read;
  std::u16string units;
  if (const Win32Error multi = key.QueryMultiStringValue(name, units)) return multi;
  for (std::size_t at = 0; at < units.size();) {
    const std::size_t end = units.find(u'\0', at);
    // A null where a string would start is the empty string that ends the list. The units A, null,
    // B, null, null thus give A, line feed, B, line feed.
    if (end == at) break;
    text.append(units, at, end - at).push_back(u'\n');
    at = end + 1;
  }
  return platform::kSuccess;
}

// Asks a plain MHub::Setting because GUID lies in the product root, not in this object's key.
Win32Error GinaSetting::GetGuid(std::u16string& guid) const { return MHub::Setting().GetStringValue(u"GUID", guid); }

Win32Error GinaSetting::GetEmergencyKey(std::u16string& digest) const {
  return MHub::Setting().GetStringValue(u"EMKEY", digest);
}

Win32Error GinaSetting::SetEmergencyKey(const char16_t* digest) const {
  return MHub::Setting().WriteString(u"EMKEY", digest);
}

Win32Error GinaSetting::GetDomainListFlag(std::uint32_t& flags) const {
  // Passes the object itself, so the flag is read from the key of the actual class.
  flags = ReadDomainListFlag(*this);
  return platform::kSuccess;
}

std::uint32_t GinaSetting::DwordOr(std::u16string_view name, std::uint32_t fallback) const {
  std::uint32_t value = 0;
  return GetDWORDValue(name, value) == platform::kSuccess ? value : fallback;
}

}  // namespace GINACOMMON

// Fails if either value cannot be read, and then leaves modes untouched. A mode needs its bit in
// both values: LOGON_MODE 0xB with a mask of 0x6 gives 0x2.
Win32Error MHubGinaSetting::GetLogonMode(std::uint32_t& modes) const {
  std::uint32_t mask = 0;
  if (const Win32Error read = GetDWORDValue(u"LOGON_MODE_MASK", mask)) return read;
  std::uint32_t installed = 0;
  if (const Win32Error read = MHub::Setting().GetDWORDValue(u"LOGON_MODE", installed)) return read;
  modes = installed & mask;
  return platform::kSuccess;
}

Win32Error MHubGinaSetting::GetGroupMode(bool& group_mode) const {
  std::uint32_t mask = 0;
  if (const Win32Error read = GetDWORDValue(u"LOGON_MODE_MASK", mask)) return read;
  // Only the mask is asked, so this can be true while GetLogonMode leaves the bit out because
  // LOGON_MODE lacks it.
  group_mode = (mask & kGroupModeBit) != 0;
  return platform::kSuccess;
}

Win32Error MHubGinaSetting::GetLastLogonMode(std::int32_t& mode) const {
  std::uint32_t stored = 0;
  const Win32Error read = GetDWORDValue(u"LAST_LOGON_MODE", stored);
  // The cast undoes the one in SetLastLogonMode. A stored 0xFFFFFFFF therefore also reads as -1,
  // and only the returned error tells it from a failed read.
  mode = read == platform::kSuccess ? static_cast<std::int32_t>(stored) : -1;
  return read;
}

Win32Error MHubGinaSetting::GetLockThreshold(std::uint32_t& count) const {
  // The default replaces an unreadable value only; a stored 0 is returned as 0.
  count = DwordOr(u"LOCK_THRESHOLD", kDefaultLockThreshold);
  return platform::kSuccess;
}

Win32Error MHubGinaSetting::GetLockPeriod(std::uint64_t& units) const {
  // Widened to 64 bits before multiplying. The default gives 300 * 10,000,000 = 3,000,000,000, but
  // from 430 seconds on the product no longer fits in 32 bits.
  units = std::uint64_t{DwordOr(u"LOCK_PERIOD", kDefaultLockPeriodSeconds)} * kUnitsPerSecond;
  return platform::kSuccess;
}

Win32Error MHubGinaSetting::GetThreadSleepTime(std::uint32_t& ms) const {
  ms = DwordOr(u"THREAD_SLEEP_TIME", kDefaultThreadSleepMs);
  return platform::kSuccess;
}

Win32Error MHubGinaSetting::GetThreadTerminateTime(std::uint32_t& ms) const {
  ms = DwordOr(u"THREAD_TERMINATE_TIME", kDefaultThreadTerminateMs);
  return platform::kSuccess;
}

Win32Error MHubGinaSetting::GetAutoAuthEnable(std::uint32_t& bits) const {
  bits = DwordOr(u"AUTO_AUTH_ENABLE", 0);
  return platform::kSuccess;
}

std::u16string MHubGinaSetting::GetApplication() const {
  std::u16string name;
  // A value that reads is taken even when it is empty; the module's string is for a failed read.
  if (GetStringValue(u"APPLICATION", name) == platform::kSuccess) return name;
  return logon::LoadModuleString(logon::kIdsApplication);
}

std::uint32_t LogSetting::GetLogGinaSetting() const {
  std::uint32_t bits = 0;
  // An unreadable setting switches every entry on, since MHubEventLog::Report tests one bit of
  // this value per entry.
  return GetDWORDValue(u"LogGinaSetting", bits) == platform::kSuccess ? bits : 0xFFFFFFFF;
}

std::uint32_t ReadDomainListFlag(const MHub::Setting& key) {
  std::uint32_t flags = 0;
  if (key.GetDWORDValue(u"DOMAIN_LIST_FLAG", flags) != platform::kSuccess) return kAllDomainTrusts;
  // A number out of range is replaced as a whole, not masked: 5 stays 5, but 65 becomes 63 rather
  // than 1.
  return flags == 0 || flags > kAllDomainTrusts ? kAllDomainTrusts : flags;
}

bool IsRemoteAuthEnabled() {
  std::uint32_t enabled = 0;
  // Only an exact 1 switches it on; an unreadable value or another number counts as off.
  return MHub::Setting().GetDWORDValue(u"REMOTE_AUTH", enabled) == platform::kSuccess && enabled == 1;
}

std::u16string BspUuidTextOfUseAlgorithm(std::uint32_t choice) {
  switch (choice) {
    case 1: return u"{BF48B485-A636-4348-B34B-BCDFEF45D1D7}";
    case 2: return u"{57931AE4-DF67-D544-80E3-64935D21B642}";
    default: return {};
  }
}

}  // namespace torven
