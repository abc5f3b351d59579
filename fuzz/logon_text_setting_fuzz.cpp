// Fuzz target of the logon modules' text readers over values of any type and
// bytes: the first byte is the value type, the rest its data, stored under
// the GINA key and read back with ReadText and ReadMultiString. Either read
// succeeds or fails with the text empty and the list untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_machine_root.h"
#include "logon/common/settings/gina_setting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torven;
  namespace registry = platform::registry;
  if (size == 0) return 0;
  fuzzing::PrepareFuzzMachineRoot();
  const GINACOMMON::GinaSetting setting;
  static auto key = registry::Key::Create(registry::Hive::kLocalMachine, setting.GetKeyPath(), registry::Access::kAll);
  if (!key) std::abort();
  if (!key->SetValue(u"TEXT", data[0] % 12, std::span(data + 1, size - 1)).ok()) return 0;

  std::u16string text;
  if (setting.ReadText(u"TEXT", text) != platform::kSuccess && !text.empty()) std::abort();
  if (text.find(u"\\n") != std::u16string::npos && data[0] % 12 != registry::kRegMultiSz) std::abort();
  std::vector<std::u16string> list{u"kept"};
  const platform::Win32Error read = setting.ReadMultiString(u"TEXT", list);
  if (list.empty() || list[0] != u"kept" || (read != platform::kSuccess && list.size() != 1)) std::abort();
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (list[i].empty() || list[i].find(u'\0') != std::u16string::npos) std::abort();
  }
  return 0;
}
