#include "passwordservice/TRVSVC/trvsvc_resources.h"

#include <utility>

#include "passwordservice/TRVSVC/service_module.h"

namespace torven::trvsvc {

namespace ui = platform::ui;

namespace {

// Every entry is "%1\r\n": an event shows its text as it was written.
ui::TextTable MessageTable() {
  return {{0x00000000, u"%1\r\n"}, {0x40000000, u"%1\r\n"}, {0x80000000, u"%1\r\n"}, {0xC0000000, u"%1\r\n"}};
}

ui::ResourceSet::Contents Contents() {
  ui::ResourceSet::Contents contents;
  contents.texts[ui::kLanguageJapanese] = {{{kIdsServiceName, kServiceName}}, MessageTable()};
  return contents;
}

}  // namespace

const ui::ResourceSet& TrvsvcResources() {
  static const ui::ResourceSet resources(Contents());
  return resources;
}

}  // namespace torven::trvsvc
