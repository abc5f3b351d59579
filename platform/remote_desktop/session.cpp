/*
 * Decides which session this process belongs to and derives folder and object names from that. An
 * injected id comes first, then the environment variable, then the console session. The choice is
 * made afresh on every call, so a change to either source takes effect at once.
 */
#include "platform/session.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdlib>

#include "platform/machine_root.h"

namespace torven::platform {
namespace {

// 0: no injected session.
std::atomic<std::uint32_t> injected_session{0};
// kSuccess means that no failure is injected.
std::atomic<Win32Error> injected_lookup_failure{kSuccess};

std::uint32_t SessionFromEnvironment() {
  const char* text = std::getenv(kSessionIdVariable);
  if (text == nullptr) return kConsoleSessionId;
  const std::string_view value(text);
  std::uint32_t id = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), id);
  // The whole text must be a nonzero number that fits 32 bits; "12x", "-1", "0" and "4294967296"
  // all fall back to the console session.
  if (error != std::errc() || end != value.data() + value.size() || id == 0) return kConsoleSessionId;
  return id;
}

}  // namespace

std::uint32_t CurrentSessionId() {
  const std::uint32_t injected = injected_session.load();
  return injected != 0 ? injected : SessionFromEnvironment();
}

bool IsRemoteSession() { return CurrentSessionId() != kConsoleSessionId; }

// getpid() is a system call and the window system asks on every call, so
// the id is kept, and forgotten in a forked child.
std::uint32_t CurrentProcessId() {
  static std::atomic<std::uint32_t> kept{0};
  // If the fork handler cannot be registered, the kept id is never used and each call asks the
  // system. Relaxed order is enough, since racing threads store the same id.
  static const bool forgotten_on_fork =
      pthread_atfork(nullptr, nullptr, [] { kept.store(0, std::memory_order_relaxed); }) == 0;
  std::uint32_t id = forgotten_on_fork ? kept.load(std::memory_order_relaxed) : 0;
  if (id == 0) {
    id = static_cast<std::uint32_t>(::getpid());
    kept.store(id, std::memory_order_relaxed);
  }
  return id;
}

Result<std::uint32_t> ProcessIdToSessionId(std::uint32_t process_id) {
  if (const Win32Error failure = injected_lookup_failure.load(); failure != kSuccess) {
    return Result<std::uint32_t>::Error(failure);
  }
  // Only the calling process can be looked up; any other id is an invalid parameter.
  if (process_id != CurrentProcessId()) return Result<std::uint32_t>::Error(kErrorInvalidParameter);
  return CurrentSessionId();
}

std::filesystem::path SessionFolder(std::uint32_t session_id) {
  return MachineRoot() / "sessions" / std::to_string(session_id);
}

// In session 3, "Local\Foo" becomes "Sessions\3\Foo". The prefix is matched with case, and other
// names are returned unchanged.
std::string SessionObjectName(std::string_view name) {
  constexpr std::string_view kLocal = "Local\\";
  if (!name.starts_with(kLocal)) return std::string(name);
  return "Sessions\\" + std::to_string(CurrentSessionId()) + "\\" + std::string(name.substr(kLocal.size()));
}

ScopedSession::ScopedSession(std::uint32_t session_id, std::optional<Win32Error> lookup_failure) {
  injected_session.store(session_id);
  injected_lookup_failure.store(lookup_failure.value_or(kSuccess));
}

// Resets to no injection, not to the values before this scope, so scopes should not be nested.
ScopedSession::~ScopedSession() {
  injected_session.store(0);
  injected_lookup_failure.store(kSuccess);
}

}  // namespace torven::platform
