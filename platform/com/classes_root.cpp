/*
 * Maps paths relative to HKEY_CLASSES_ROOT onto the machine hive: opening and creating share one
 * path builder, and class key paths are relative ones to pass in.
 */
#include "platform/com/classes_root.h"

#include "platform/guid.h"
#include "platform/text.h"

namespace torven::com {
namespace registry = platform::registry;

namespace {

std::u16string FullPath(std::u16string_view path) {
  std::u16string full(kClassesRootPath);
  // An empty path adds no trailing backslash and gives the root itself, while "CLSID" gives
  // "Software\Classes\CLSID".
  if (!path.empty()) {
    full += u'\\';
    full += path;
  }
  return full;
}

}  // namespace

platform::Result<registry::Key> OpenClassesRoot(std::u16string_view path, registry::Access access) {
  return registry::Key::Open(registry::Hive::kLocalMachine, FullPath(path), access);
}

platform::Result<registry::Key> CreateClassesRootKey(std::u16string_view path) {
  return registry::Key::Create(registry::Hive::kLocalMachine, FullPath(path), registry::Access::kAll);
}

std::u16string ClassKeyPath(REFCLSID clsid) {
  return u"CLSID\\" + platform::text::Utf8ToUtf16Lossy(platform::GuidText(clsid, platform::GuidCase::kUpper));
}

}  // namespace torven::com
