/*
 * Keeps a top-first list of windows in two unbroken bands, topmost entries before normal ones. A
 * move takes the window's entry out and inserts it again at a place worked out from the list as it
 * then stands, so the window is not listed twice. Restack picks the move for a SetWindowPos
 * request and reports the resulting band. Indexes and iterators go stale with a move, so they are
 * looked up again afterwards.
 */
#include "platform/ui/z_order.h"

#include <algorithm>
#include <iterator>

namespace torven::platform::ui::z_order {
namespace {

// For the normal band this is the first normal entry, or end() when there is none. Inserting there
// puts a normal window on top of its band, or a topmost one at the bottom of its own.
std::vector<ZEntry>::iterator BandTop(std::vector<ZEntry>& order, bool topmost) {
  if (topmost) return order.begin();
  return std::find_if(order.begin(), order.end(), [](const ZEntry& entry) { return !entry.topmost; });
}

// Takes the window out and says which band it was in; false when absent.
bool Take(std::vector<ZEntry>& order, WindowHandle window, bool& topmost) {
  const int index = IndexOf(order, window);
  if (index < 0) return false;
  topmost = order[static_cast<std::size_t>(index)].topmost;
  order.erase(order.begin() + index);
  return true;
}

}  // namespace

int IndexOf(const std::vector<ZEntry>& order, WindowHandle window) {
  const auto found =
      std::find_if(order.begin(), order.end(), [&](const ZEntry& entry) { return entry.window == window; });
  return found == order.end() ? -1 : static_cast<int>(std::distance(order.begin(), found));
}

void PlaceOnTop(std::vector<ZEntry>& order, WindowHandle window, bool topmost) {
  // Must come before BandTop, whose iterator the erase could invalidate.
  Remove(order, window);
  order.insert(BandTop(order, topmost), ZEntry{window, topmost});
}

void Remove(std::vector<ZEntry>& order, WindowHandle window) {
  std::erase_if(order, [&](const ZEntry& entry) { return entry.window == window; });
}

void Raise(std::vector<ZEntry>& order, WindowHandle window, const std::vector<WindowHandle>& owned) {
  const int index = IndexOf(order, window);
  if (index < 0) return;
  PlaceOnTop(order, window, order[static_cast<std::size_t>(index)].topmost);
  // The lowest owned window first, so that each next one lands above it.
  std::vector<ZEntry> raised;
  // Example with A and B owned by W: A, B, W is W, A, B by now; placing B gives B, W, A, then
  // placing A gives A, B, W. Entries are copied because placing them shifts the vector.
  for (auto entry = order.rbegin(); entry != order.rend(); ++entry) {
    if (std::find(owned.begin(), owned.end(), entry->window) != owned.end()) raised.push_back(*entry);
  }
  for (const ZEntry& entry : raised) PlaceOnTop(order, entry.window, entry.topmost);
}

void PlaceAtBottom(std::vector<ZEntry>& order, WindowHandle window) {
  bool topmost = false;
  if (Take(order, window, topmost)) order.push_back(ZEntry{window, false});
}

void PlaceAfter(std::vector<ZEntry>& order, WindowHandle window, WindowHandle after) {
  if (window == after || IndexOf(order, after) < 0) return;
  bool topmost = false;
  if (!Take(order, window, topmost)) return;
  // Looked up only now, since taking the window out moves `after` up one place if it stood lower.
  const auto anchor = order.begin() + IndexOf(order, after);
  if (anchor->topmost == topmost) {
    order.insert(std::next(anchor), ZEntry{window, topmost});
  } else {
    // Below a topmost `after`: the normal band's top; above a normal one:
    // the topmost band's bottom. Both are the first normal place.
    order.insert(BandTop(order, false), ZEntry{window, topmost});
  }
}

std::optional<bool> Restack(std::vector<ZEntry>& order, WindowHandle window, WindowHandle insert_after,
                            const std::vector<WindowHandle>& owned) {
  const int index = IndexOf(order, window);
  if (index < 0) return std::nullopt;
  switch (insert_after) {
    case kHwndTop:
      Raise(order, window, owned);
      break;
    case kHwndBottom:
      PlaceAtBottom(order, window);
      break;
    case kHwndTopmost:
      PlaceOnTop(order, window, true);
      break;
    case kHwndNoTopmost:
      if (order[static_cast<std::size_t>(index)].topmost) PlaceOnTop(order, window, false);
      break;
    default:
      PlaceAfter(order, window, insert_after);
      break;
  }
  // No branch drops the window, so this lookup finds it; `index` may be stale by now.
  return order[static_cast<std::size_t>(IndexOf(order, window))].topmost;
}

}  // namespace torven::platform::ui::z_order
