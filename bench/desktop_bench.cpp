// The session desktop across processes: GetWindowInfo of another process's
// window and a SendMessage of kWmSetText to it, with GetWindowInfo of one's
// own window as the baseline. The other process is forked at the start,
// before any thread, on a machine root of the bench's own (so a desktop of
// its own): it makes a top-level window with an edit, pumps its messages,
// and ends when the bench closes the line to it.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/thread.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/window.h"
#include "platform/ui/window_messages.h"

namespace {

namespace ui = torven::platform::ui;

// What the other process tells about itself.
struct Peer {
  std::uint64_t window = 0;
  std::uint64_t edit = 0;
  std::uint32_t thread_id = 0;
};

Peer g_peer;

[[noreturn]] void RunPeer(int line) {
  auto window = ui::CreateWindow({u"TorvenBenchPeer", u"Peer", ui::kWsPopup | ui::kWsVisible, 0, {0, 0, 300, 100}});
  if (!window) _exit(1);
  auto edit = ui::CreateWindow(
      {std::u16string(ui::kEditClass), u"", ui::kWsChild | ui::kWsVisible, 0, {10, 10, 200, 30}, *window, 0, 100});
  if (!edit) _exit(1);
  const Peer self{*window, *edit, torven::platform::CurrentThreadId()};
  if (write(line, &self, sizeof self) != static_cast<ssize_t>(sizeof self)) _exit(1);
  // The line's end (the bench is done) ends the loop.
  std::thread watch([line, main = *window] {
    char byte = 0;
    while (read(line, &byte, 1) > 0) {
    }
    (void)ui::PostMessage(main, ui::kWmQuit, 0, 0);
  });
  ui::Message message;
  while (ui::GetMessage(message)) ui::DispatchMessage(message);
  watch.join();
  _exit(0);
}

// Whether this process reads the other's window as the other made it.
bool ReachesPeer(benchmark::State& state) {
  const auto info = ui::GetWindowInfo(g_peer.window);
  if (info && info->thread_id == g_peer.thread_id) return true;
  state.SkipWithError("the desktop does not reach the other process's windows");
  return false;
}

void BM_GetWindowInfoOwnWindow(benchmark::State& state) {
  const ui::OwnedWindow own(
      *ui::CreateWindow({u"TorvenBenchOwn", u"Own", ui::kWsPopup | ui::kWsVisible, 0, {0, 0, 300, 100}}));
  for (auto _ : state) benchmark::DoNotOptimize(ui::GetWindowInfo(own.Get()));
}
BENCHMARK(BM_GetWindowInfoOwnWindow);

void BM_GetWindowInfoOtherProcess(benchmark::State& state) {
  if (!ReachesPeer(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(ui::GetWindowInfo(g_peer.window));
}
BENCHMARK(BM_GetWindowInfoOtherProcess);

void BM_SendSetTextOtherProcess(benchmark::State& state) {
  if (!ReachesPeer(state)) return;
  const std::u16string text = u"alice@example";
  for (auto _ : state) {
    benchmark::DoNotOptimize(ui::SendMessage(g_peer.edit, ui::kWmSetText, 0, reinterpret_cast<ui::LParam>(text.c_str())));
  }
}
BENCHMARK(BM_SendSetTextOtherProcess);

}  // namespace

int main(int argc, char** argv) {
  char root[] = "/tmp/torven-desktop-bench-XXXXXX";
  if (mkdtemp(root) == nullptr || setenv("TORVEN_ROOT", root, 1) != 0) return 1;
  int ends[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 1;
  const pid_t peer = fork();
  if (peer < 0) return 1;
  if (peer == 0) {
    close(ends[0]);
    RunPeer(ends[1]);
  }
  close(ends[1]);
  pollfd ready{ends[0], POLLIN, 0};
  const bool told = poll(&ready, 1, 10000) == 1 && read(ends[0], &g_peer, sizeof g_peer) == sizeof g_peer;
  int status = 1;
  if (told) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    status = 0;
  }
  close(ends[0]);
  int ended = 0;
  waitpid(peer, &ended, 0);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return status;
}
