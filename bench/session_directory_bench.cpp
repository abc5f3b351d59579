// Reading a window of the session directory is what every cross-process
// window call does first, so its uncontended path matters: one lock, one
// owner check, a copy, a checksum and a decode.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/session_directory.h"

namespace torven::platform::ui {
namespace {

// A directory in a fresh folder with `count` windows of this process, removed afterwards.
class Fixture {
 public:
  explicit Fixture(int count) {
    char folder[] = "/tmp/torven-directory-bench-XXXXXX";
    folder_ = mkdtemp(folder);
    directory_ = std::move(SessionDirectory::Open(folder_)).value();
    (void)directory_->Join(DesktopProcess{static_cast<std::uint32_t>(getpid()), getuid(), 64, "/bench"});
    for (int i = 0; i < count; ++i) {
      PublishedWindow window;
      window.info.handle = *directory_->NewHandle();
      window.info.class_name = u"TorvenBenchWindow";
      window.info.text = u"Window " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
      window.info.style = 0x10000000;
      window.info.rect = Rect{0, 0, 640, 480};
      (void)directory_->Publish(window);
      handles_.push_back(window.info.handle);
    }
  }
  ~Fixture() {
    directory_.reset();
    std::filesystem::remove_all(folder_);
  }

  SessionDirectory& directory() { return *directory_; }
  const std::vector<WindowHandle>& handles() const { return handles_; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<SessionDirectory> directory_;
  std::vector<WindowHandle> handles_;
};

void BM_ReadWindow(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)));
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fixture.directory().Read(fixture.handles()[next]));
    next = (next + 1) % fixture.handles().size();
  }
}
BENCHMARK(BM_ReadWindow)->Arg(1)->Arg(1000);

void BM_PublishWindow(benchmark::State& state) {
  Fixture fixture(1);
  auto window = fixture.directory().Read(fixture.handles()[0]).value();
  for (auto _ : state) benchmark::DoNotOptimize(fixture.directory().Publish(window));
}
BENCHMARK(BM_PublishWindow);

void BM_SelectAll(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(fixture.directory().Select([](const PublishedWindow&) { return true; }));
  }
}
BENCHMARK(BM_SelectAll)->Arg(1000);

}  // namespace
}  // namespace torven::platform::ui
