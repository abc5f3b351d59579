// Registered window messages: the session desktop's table of names (one
// number for a name in every process of the session), or, in a process
// without a session desktop, one of its own; each name keeps the number it
// was first given.
#include <cctype>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "platform/ui/session_desktop.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::uint32_t> numbers;  // by folded name
};

Registry& Messages() {
  static Registry registry;
  return registry;
}

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

}  // namespace

std::uint32_t RegisterWindowMessage(std::string_view name) {
  if (name.empty()) return 0;
  if (const std::shared_ptr<SessionDesktop> desktop = SessionDesktop::Current()) {
    return desktop->Directory().RegisterMessage(name);
  }
  Registry& registry = Messages();
  try {
    std::string key = Folded(name);
    std::lock_guard lock(registry.mutex);
    if (const auto found = registry.numbers.find(key); found != registry.numbers.end()) return found->second;
    const std::uint32_t next = kFirstRegisteredMessage + static_cast<std::uint32_t>(registry.numbers.size());
    if (next > kLastRegisteredMessage) return 0;
    registry.numbers.emplace(std::move(key), next);
    return next;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace torven::platform::ui
