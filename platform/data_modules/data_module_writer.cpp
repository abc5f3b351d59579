// Writes a data module's file from its texts: "<writer> FILE".
#include <cstdio>
#include <fstream>

#include "platform/data_modules/data_module_texts.h"
#include "platform/ui/resource_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const auto bytes = torven::platform::ui::EncodeResourceFile(torven::platform::DataModuleTexts());
  if (!bytes) {
    std::fprintf(stderr, "%s: the texts do not fit a data module (error %u)\n", argv[0], bytes.error());
    return 1;
  }
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  if (!file.flush()) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
