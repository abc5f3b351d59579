// Registry files: the text form in which trvreg imports and exports keys.
//
//   Torven Registry 1
//
//   ; a comment
//   [HKEY_LOCAL_MACHINE\Software\Nortavi]      (HKLM, HKEY_CURRENT_USER, HKCU)
//   @="default value"
//   "Text"="C:\\Program Files\\x \"quoted\""   (escapes: \\ \" \n \r)
//   "Count"=dword:0000000a
//   "Big"=qword:00000000000000ff
//   "Blob"=hex:01,02,ff
//   "Path"=hex(2):25,00,00,00                  (any type by number, in hex)
//   "Gone"=-                                   (deletes the value)
//   [HKLM\Software\Shared] ; everyone-may-set  (sets the key's flag)
//   [-HKLM\Software\Old]                       (deletes the key and its tree)
//   ["HKLM\\Software\\Two\nLines"]               (a key quoted: names with line breaks)
//
// Bytes of hex data are as stored: strings in UTF-16LE with terminator, as
// in Windows .reg files. A hex list may go on over further lines when a line
// ends with '\'. A section without the flag marker leaves the flag as it is.
// Parsing checks every line and reports the first fault with its line
// number; it never touches the registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/result.h"

namespace torven::platform::tools {

inline constexpr std::string_view kRegFileHeader = "Torven Registry 1";
inline constexpr std::string_view kEveryoneMaySetMarker = "everyone-may-set";

// Largest file trvreg reads.
inline constexpr std::size_t kMaxRegFileSize = 64u << 20;

// A key named with its hive: "HKLM\Software\X" gives the machine hive and
// "Software\X" ("" for the hive's root).
struct KeyPath {
  registry::Hive hive = registry::Hive::kLocalMachine;
  std::string path;  // UTF-8, '\'-separated, below the hive's root
  bool operator==(const KeyPath&) const = default;
};

// Accepts HKEY_LOCAL_MACHINE / HKLM / HKEY_CURRENT_USER / HKCU in any case.
std::optional<KeyPath> ParseKeyPath(std::string_view text);

// The long form: "HKEY_LOCAL_MACHINE\Software\X".
std::string FormatKeyPath(const KeyPath& key);

struct RegValue {
  std::string name;  // UTF-8; "" is the default value
  bool remove = false;
  registry::ValueType type = registry::kRegNone;
  std::vector<std::uint8_t> data;  // as stored
  std::size_t line = 0;            // where it was read; not part of equality

  bool operator==(const RegValue& other) const {
    return name == other.name && remove == other.remove && type == other.type && data == other.data;
  }
};

struct RegSection {
  KeyPath key;
  bool remove = false;            // [-...]: delete the key's tree
  bool everyone_may_set = false;  // set the key's flag
  std::vector<RegValue> values;
  std::size_t line = 0;  // not part of equality

  bool operator==(const RegSection& other) const {
    return key == other.key && remove == other.remove &&
           everyone_may_set == other.everyone_may_set && values == other.values;
  }
};

struct RegFile {
  std::vector<RegSection> sections;
  bool operator==(const RegFile&) const = default;
};

// Where and why reading, writing or applying a file failed (line 0: not
// tied to a line).
struct RegFileError {
  std::size_t line = 0;
  std::string message;
};

// Parses a whole file; 13 (ERROR_INVALID_DATA) with `error` filled in when
// any line is malformed.
Result<RegFile> ParseRegFile(std::string_view text, RegFileError* error = nullptr);

// Writes the text form, which ParseRegFile reads back as the same file.
std::string FormatRegFile(const RegFile& file);

// Hex byte lists, as in hex: data. Parsing takes two hex digits per byte,
// spaces around commas, "" for no bytes; nullopt when malformed or above the
// registry's size limit.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text);
std::string FormatHexBytes(std::span<const std::uint8_t> bytes);

// Numbers as dword: and qword: data store them (`size` / up to 8 bytes).
std::vector<std::uint8_t> NumberToLittleEndian(std::uint64_t number, std::size_t size);
std::uint64_t NumberFromLittleEndian(std::span<const std::uint8_t> bytes);

}  // namespace torven::platform::tools
