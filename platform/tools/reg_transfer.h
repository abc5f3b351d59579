// Moving keys between the registry and the registry-file model: import
// applies a parsed file, export reads a key's tree back into one.
#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/result.h"
#include "platform/tools/reg_file.h"
#include "platform/tools/tool_messages.h"

namespace torven::platform::tools {

// Applies the sections in order, as one registry transaction: deletes trees,
// creates keys, sets the flag, sets and deletes values. Deleting what is not
// there succeeds. Applies the whole file or, at the first failure, nothing:
// returns the failure's Win32 number with `error` naming the line. Waits for
// other writers of the registry (see registry::RunTransaction).
Status ImportRegFile(const RegFile& file, RegFileError* error = nullptr);

// `key` and every key below it: parents before children, subkeys sorted,
// values in creation order.
Result<RegFile> ExportKey(const KeyPath& key, RegFileError* error = nullptr);

// One key's values and flag, read through `handle` (named `path`).
Result<RegSection> ReadSection(const registry::Key& handle, const KeyPath& path);

// The names of the key's subkeys, sorted.
Result<std::vector<std::string>> ReadSubkeyNames(const registry::Key& handle);

}  // namespace torven::platform::tools
