// The build's resource-file writers (a data module's file, a linked file's
// resource section) share this: the texts and the version block of a file
// named `file_name` at `version`, written to `out`.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/text.h"
#include "platform/ui/resource_file.h"
#include "platform/version/version_block.h"

namespace torven::platform {

// 0 when written; else 1, with the reason on standard error.
inline int WriteResourceFile(const char* program, const char* out, const char* file_name, const char* version,
                             const ui::TextsByLanguage& texts) {
  const std::u16string name = text::Utf8ToUtf16Lossy(std::filesystem::path(file_name).filename().string());
  auto block = MakeVersionBlock(version, name);
  if (!block) {
    std::fprintf(stderr, "%s: no version block for %s at version %s (error %u)\n", program, file_name, version,
                 block.error());
    return 1;
  }
  const auto bytes = ui::EncodeResourceFile(ui::ResourceFileContents{texts, std::move(*block)});
  if (!bytes) {
    std::fprintf(stderr, "%s: the resources do not fit a resource file (error %u)\n", program, bytes.error());
    return 1;
  }
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  if (!file.flush()) {
    std::fprintf(stderr, "%s: cannot write %s\n", program, out);
    return 1;
  }
  return 0;
}

}  // namespace torven::platform
