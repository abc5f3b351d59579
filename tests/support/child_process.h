// A forked child process for tests of objects shared between processes,
// and the line the two talk over (never by sleeping).
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <utility>

namespace torven::testing {

// One end of the line between parent and child: a byte at a time.
class Link {
 public:
  explicit Link(int fd) : fd_(fd) {}
  ~Link() { close(fd_); }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  void Send(char byte) { EXPECT_EQ(write(fd_, &byte, 1), 1); }
  // The next byte, or 0 once the other end is gone.
  char Receive() {
    char byte = 0;
    return read(fd_, &byte, 1) == 1 ? byte : 0;
  }

 private:
  int fd_;
};

// Runs `child` in a forked process that ends with _exit(its result), so it
// releases nothing on the way out, as a killed process would not. Each side
// holds its own end of the line. Fork before the test starts threads: a
// child forked while another thread holds a lock of the allocator (the
// sanitizers' too) hangs at its first allocation.
class ChildProcess {
 public:
  explicit ChildProcess(const std::function<int(Link&)>& child) {
    int ends[2] = {-1, -1};
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ends[0]);
      Link link(ends[1]);
      _exit(child(link));
    }
    EXPECT_GT(pid_, 0);
    close(ends[1]);
    link_ = std::make_unique<Link>(ends[0]);
  }
  // The parent's end closes first, so a child still waiting on the line
  // (a test that stopped early) ends instead of being waited for forever.
  ~ChildProcess() {
    link_.reset();
    (void)Join();
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  Link& link() { return *link_; }
  pid_t pid() const { return pid_; }

  // Waits for the child's end; its exit status, or -1.
  int Join() {
    if (pid_ <= 0) return -1;
    int status = 0;
    const pid_t ended = waitpid(std::exchange(pid_, -1), &status, 0);
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  std::unique_ptr<Link> link_;
};

}  // namespace torven::testing
