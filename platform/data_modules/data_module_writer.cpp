// Writes a data module's file from its texts, with the version block of
// that file at the product's version: "<writer> FILE VERSION".
#include <cstdio>

#include "platform/data_modules/data_module_texts.h"
#include "platform/version/write_resource_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE VERSION\n", argv[0]);
    return 2;
  }
  return torven::platform::WriteResourceFile(argv[0], argv[1], argv[1], argv[2], torven::platform::DataModuleTexts());
}
