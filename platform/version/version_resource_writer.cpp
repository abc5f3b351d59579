// Writes the resource file that a program or module the build links carries
// in its resource section: its version block, at the product's version.
//   torven_version_resource_writer VERSION FILE OUT
// VERSION is "a.b.c.d"; FILE the linked file, whose name the block gives.
#include <cstdio>

#include "platform/version/write_resource_file.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s VERSION FILE OUT\n", argv[0]);
    return 2;
  }
  return torven::platform::WriteResourceFile(argv[0], argv[3], argv[2], argv[1], {});
}
