/*
 * Applies a parsed file to the registry and reads a key's tree back into the same model. Import
 * runs the sections in file order inside one transaction over the hives they name, and the first
 * failing step ends it by returning its number. Export walks the tree depth first and adds a key's
 * section before those of its children. A step that fails writes its message on the spot and
 * callers pass on only the number, so the message closest to the fault is the one that stays.
 */
#include "platform/tools/reg_transfer.h"

#include <algorithm>

#include "platform/registry/failure.h"
#include "platform/text.h"

namespace torven::platform::tools {
namespace {

using registry::Access;
using registry::Failure;
using registry::Key;

// Names in messages: a name of thousands of characters is cut short.
constexpr std::size_t kShownNameLength = 60;

std::string ShortQuote(std::string_view name) {
  if (name.size() <= kShownNameLength) return '"' + std::string(name) + '"';
  // The limit counts bytes, while the total shown counts UTF-16 units: 100 ASCII letters show as
  // the first 60 and "(100 characters)". If the first byte dropped is a UTF-8 continuation byte,
  // the cut would split a character, so it moves back to that character's start.
  std::size_t cut = kShownNameLength;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // whole characters only
  return '"' + std::string(name.substr(0, cut)) + "...\" (" +
         std::to_string(text::Utf8ToUtf16Lossy(name).size()) + " characters)";
}

// Records a failure at `line` in `hive` and hands its number on.
Failure Fail(RegFileError* error, std::size_t line, const std::string& what, Win32Error code, registry::Hive hive) {
  if (error != nullptr) *error = RegFileError{line, what + ": " + DescribeWriteError(code, hive)};
  return Failure{code};
}

// The hives a file writes in.
std::vector<registry::Hive> HivesOf(const RegFile& file) {
  // One entry for each section, so a hive can appear more than once, and a file without sections
  // gives an empty list.
  std::vector<registry::Hive> hives;
  for (const RegSection& section : file.sections) hives.push_back(section.key.hive);
  return hives;
}

// Works in file order, so of two entries with the same name the later one decides.
Status ImportValues(Key& key, const RegSection& section, RegFileError* error) {
  for (const RegValue& value : section.values) {
    const std::u16string name = text::Utf8ToUtf16Lossy(value.name);  // parsed text is UTF-8
    const Status status = value.remove ? key.DeleteValue(name) : key.SetValue(name, value.type, value.data);
    // A missing value is fine only when it was to be deleted; the same number from SetValue is
    // still a failure.
    if (!status && !(value.remove && status.error() == kErrorFileNotFound)) {
      return Fail(error, value.line, "cannot write value " + ShortQuote(value.name), status.error(),
                  section.key.hive);
    }
  }
  return kSuccess;
}

Status ImportSection(const RegSection& section, RegFileError* error) {
  const std::string name = ShortQuote(FormatKeyPath(section.key));
  if (section.remove) {
    // DeleteTree takes a path below an open key, so the hive's root is opened and the whole
    // section path handed to it.
    Result<Key> root = Key::Open(section.key.hive, "", Access::kAll);
    if (!root) return Fail(error, section.line, "cannot open the hive of " + name, root.error(), section.key.hive);
    const Status status = root->DeleteTree(section.key.path);
    if (!status && status.error() != kErrorFileNotFound) {
      return Fail(error, section.line, "cannot delete " + name, status.error(), section.key.hive);
    }
    return kSuccess;
  }
  // Runs for a section without values too, so a bare [key] line is enough to make the key.
  Result<Key> key = Key::Create(section.key.hive, section.key.path, Access::kAll);
  if (!key) return Fail(error, section.line, "cannot create " + name, key.error(), section.key.hive);
  if (section.everyone_may_set) {
    // Setting a flag that is already set needs no right to change it.
    Result<bool> flag = key->UsersMaySetValues();
    // The flag is written only if reading it worked and it was off. `status` has to be tested
    // before `*flag`, because a failed read leaves no answer to look at. A section without the
    // marker skips all this and never clears a flag.
    Status status = flag ? Status() : Status(flag.error());
    if (status && !*flag) status = key->SetUsersMaySetValues(true);
    if (!status) return Fail(error, section.line, "cannot set the flag of " + name, status.error(), section.key.hive);
  }
  return ImportValues(*key, section, error);
}

Status ExportTree(const Key& key, const KeyPath& path, RegFile& file, RegFileError* error) {
  Result<RegSection> section = ReadSection(key, path);
  if (!section) return Fail(error, 0, "cannot read " + FormatKeyPath(path), section.error(), path.hive);
  file.sections.push_back(std::move(*section));
  Result<std::vector<std::string>> names = ReadSubkeyNames(key);
  if (!names) return Fail(error, 0, "cannot list the subkeys of " + FormatKeyPath(path), names.error(), path.hive);
  for (const std::string& name : *names) {
    // Below a hive's root the name stands alone; a backslash in front would put an empty name into
    // the path. Under "Software", the child X becomes "Software\X".
    const KeyPath child_path{path.hive, path.path.empty() ? name : path.path + '\\' + name};
    Result<Key> child = Key::Open(key, name, Access::kRead);
    if (!child) return Fail(error, 0, "cannot open " + FormatKeyPath(child_path), child.error(), child_path.hive);
    if (Status status = ExportTree(*child, child_path, file, error); !status) return status;
  }
  return kSuccess;
}

}  // namespace

Status ImportRegFile(const RegFile& file, RegFileError* error) {
  const Status imported = registry::RunTransaction(HivesOf(file), [&]() -> Status {
    for (const RegSection& section : file.sections) {
      if (Status status = ImportSection(section, error); !status) return status;
    }
    return kSuccess;
  });
  // A failure of the transaction itself has no line.
  if (!imported && error != nullptr && error->message.empty()) {
    // Reached only when no section step left a message. That test needs `error` to be empty on
    // entry, since an older message would hide this one.
    const auto hives = HivesOf(file);
    // With both hives in the file the machine hive is chosen, because only there can access denied
    // be worded as a need for root.
    const bool machine = std::find(hives.begin(), hives.end(), registry::Hive::kLocalMachine) != hives.end();
    *error = RegFileError{0, "cannot apply the file: " +
                                 DescribeWriteError(imported.error(), machine ? registry::Hive::kLocalMachine
                                                                              : registry::Hive::kCurrentUser)};
  }
  return imported;
}

Result<RegFile> ExportKey(const KeyPath& key, RegFileError* error) {
  KeyPath top = key;
  // ParseKeyPath keeps a trailing backslash, and ExportTree would add a second one when it builds
  // the child paths.
  if (!top.path.empty() && top.path.back() == '\\') top.path.pop_back();
  Result<Key> handle = Key::Open(top.hive, top.path, Access::kRead);
  if (!handle) return Fail(error, 0, "cannot open " + FormatKeyPath(top), handle.error(), top.hive);
  RegFile file;
  if (Status status = ExportTree(*handle, top, file, error); !status) return Failure{status.error()};
  return file;
}

Result<RegSection> ReadSection(const Key& handle, const KeyPath& path) {
  RegSection section{path, false, false, {}, 0};
  Result<bool> flag = handle.UsersMaySetValues();
  if (!flag) return Failure{flag.error()};
  section.everyone_may_set = *flag;
  Result<registry::KeyInfo> info = handle.QueryInfo();
  if (!info) return Failure{info.error()};
  // One unit more than the longest name, for the terminator.
  std::u16string name(info->max_value_name_length + 1, u'\0');
  // Never empty: a null buffer would only ask for the size.
  std::vector<std::uint8_t> data(std::max<std::uint32_t>(info->max_value_data_size, 1));
  for (std::uint32_t index = 0;;) {
    // Both lengths go in as capacity and come back as the actual size, so they are set afresh on
    // every pass; otherwise a short value would shrink the room for the next.
    auto name_length = static_cast<std::uint32_t>(name.size());
    auto size = static_cast<std::uint32_t>(data.size());
    registry::ValueType type = registry::kRegNone;
    const Status status = handle.EnumValue(index, name.data(), &name_length, &type, data.data(), &size);
    if (status.error() == kErrorNoMoreItems) return section;
    if (status.error() == kErrorMoreData) {  // the value grew since QueryInfo
      // Perhaps only one buffer was too small, so the larger size is kept for each. `index` has
      // not moved, and the next pass reads the same value again.
      name.resize(std::max<std::size_t>(name.size(), name_length + 1));
      data.resize(std::max<std::size_t>(data.size(), size));
      continue;
    }
    if (!status) return Failure{status.error()};
    RegValue value;
    // The buffer is longer than most names and may hold the tail of an earlier one, so only the
    // reported length counts; the same goes for the data.
    value.name = text::Utf16ToUtf8Lossy(std::u16string_view(name).substr(0, name_length));
    value.type = type;
    value.data.assign(data.begin(), data.begin() + size);
    section.values.push_back(std::move(value));
    ++index;
  }
}

// Follows the retry pattern of ReadSection with a name buffer alone. The order is the one EnumKey
// gives; nothing is sorted here.
Result<std::vector<std::string>> ReadSubkeyNames(const Key& handle) {
  Result<registry::KeyInfo> info = handle.QueryInfo();
  if (!info) return Failure{info.error()};
  std::u16string name(info->max_subkey_name_length + 1, u'\0');
  std::vector<std::string> names;
  for (std::uint32_t index = 0;;) {
    auto length = static_cast<std::uint32_t>(name.size());
    const Status status = handle.EnumKey(index, name.data(), &length);
    if (status.error() == kErrorNoMoreItems) return names;
    if (status.error() == kErrorMoreData) {  // a longer subkey appeared since QueryInfo
      name.resize(length + 1);
      continue;
    }
    if (!status) return Failure{status.error()};
    names.push_back(text::Utf16ToUtf8Lossy(std::u16string_view(name).substr(0, length)));
    ++index;
  }
}

}  // namespace torven::platform::tools
