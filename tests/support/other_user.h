// Tests run as root; a forked child (see child_process.h) becomes an
// ordinary local user with this, to knock on what root serves.
#pragma once

#include <grp.h>
#include <unistd.h>

#include <filesystem>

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

}  // namespace torven::testing
