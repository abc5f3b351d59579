#include "platform/ui/render/window_snapshots.h"

#include <chrono>
#include <string>

#include "platform/ui/desktop.h"
#include "platform/ui/render/window_renderer.h"
#include "platform/ui/ui_driver.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {

// How often the thread looks for new windows: a guide dialog stands for
// far longer while it waits for the finger.
constexpr auto kLookEvery = std::chrono::milliseconds(5);

WindowSnapshots::WindowSnapshots(std::filesystem::path folder, std::ostream& out)
    : folder_(std::move(folder)), out_(out), thread_([this] { Watch(); }) {}

WindowSnapshots::~WindowSnapshots() {
  stop_.store(true);
  thread_.join();
  SaveNewWindows();
}

void WindowSnapshots::Watch() {
  while (!stop_.load()) {
    SaveNewWindows();
    std::this_thread::sleep_for(kLookEvery);
  }
}

void WindowSnapshots::SaveNewWindows() {
  for (const WindowHandle window : TopLevelWindows()) {
    if (saved_.contains(window) || !IsShown(window)) continue;
    const auto info = GetWindowInfo(window);
    // A window whose thread is still drawing it is taken on a later look.
    if (!info || !WaitForInputIdle(info->thread_id, 0)) continue;
    saved_.insert(window);
    const auto file = folder_ / ("dialog-" + std::to_string(saved_.size()) + ".png");
    const bool ok = SaveWindowPng(window, file).ok();
    out_ << (ok ? "saved " : "could not save ") << file.string() << '\n' << std::flush;
  }
}

}  // namespace torven::platform::ui
