// Tests run as root; a forked child (see child_process.h) becomes an
// ordinary local user with this, to knock on what root serves.
#pragma once

#include <grp.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "tests/support/child_process.h"

namespace torven::testing {

inline constexpr uid_t kNobody = 65534;

// Gives up root for good in this (child) process: uid and gid kNobody, no
// supplementary groups. False when it could not.
inline bool BecomeNobody() {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0;
}

// Lets another user pass through the machine root to what it may reach:
// the sockets in it (their folder is 0711, the sockets 0666; their servers
// check callers) and the machine hive (its folder 0711, its files 0644).
inline void LetOthersReachSockets(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  fs::permissions(root, fs::perms::others_exec, fs::perm_options::add);
}

// Another user's process for a test of a server: forked before the test
// starts its server (a child forked beside running threads can hang in the
// allocator), it passes through `root` as kNobody and runs `body` once the
// test calls ServerUp(); its exit status is body's (2: could not become
// kNobody, 5: the test ended before its server was up).
class OtherUser {
 public:
  OtherUser(const std::filesystem::path& root, std::function<int(Link&)> body)
      : child_(OnceServerIsUp(root, std::move(body))) {}

  void ServerUp() { child_.link().Send(kServerUp); }
  Link& link() { return child_.link(); }
  int Join() { return child_.Join(); }

 private:
  static constexpr char kServerUp = 's';

  static std::function<int(Link&)> OnceServerIsUp(const std::filesystem::path& root,
                                                  std::function<int(Link&)> body) {
    LetOthersReachSockets(root);
    return [body = std::move(body)](Link& link) {
      if (!BecomeNobody()) return 2;
      if (link.Receive() != kServerUp) return 5;
      return body(link);
    };
  }

  ChildProcess child_;
};

}  // namespace torven::testing
