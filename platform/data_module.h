// Resource-only modules loaded as data files: our stand-in for
// LoadLibraryEx(..., LOAD_LIBRARY_AS_DATAFILE). A data module ("netmsg.dll",
// "wininet.dll", "SharedText.dll") is a file of string and message tables
// (platform/ui/resource_file.h) that is read, never mapped or run, so loading
// one cannot run code whoever wrote it. Its name is found as a code module's
// is (platform/module_loader.h): a bare name only in the modules folder.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/ui/resources.h"

namespace torven::platform {

// The texts of the data module at `path`, owned by the caller (unloading is
// the destructor). Errors (also left in LastWin32Error()): 126 when the path
// is empty or no such file exists, 11 when the file is not a data module of
// ours (malformed, or larger than kMaxResourceFileSize): callers treat both
// as a missing module.
[[nodiscard]] TORVEN_PLATFORM_API Result<std::unique_ptr<const ui::ResourceSet>> LoadDataModule(
    const std::filesystem::path& path);

}  // namespace torven::platform
