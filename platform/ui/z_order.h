// The order of the desktop's top-level windows, top first, as rules over a
// plain vector so that the table keeping it can hold it wherever it likes
// (it calls these under its lock). Two bands: topmost windows lie above all
// others; each window stays in its band unless a rule moves it to the other.
#pragma once

#include <optional>
#include <vector>

#include "platform/ui/window_table.h"

namespace torven::platform::ui::z_order {

// Where the window stands; -1 when it is not in the order.
int IndexOf(const std::vector<ZEntry>& order, WindowHandle window);

// Puts the window (new or already there) at the top of the band named.
void PlaceOnTop(std::vector<ZEntry>& order, WindowHandle window, bool topmost);

// Leaves the order.
void Remove(std::vector<ZEntry>& order, WindowHandle window);

// Brings the window to the top of its band and its owned windows `owned`
// (in any order) straight above it, each kept in its band and in the order
// they stood among themselves.
void Raise(std::vector<ZEntry>& order, WindowHandle window, const std::vector<WindowHandle>& owned);

// The window at the very bottom; it leaves the topmost band.
void PlaceAtBottom(std::vector<ZEntry>& order, WindowHandle window);

// The window straight below `after` when both are in one band; otherwise at
// the edge of the window's own band nearest `after` (the top of the normal
// band below a topmost `after`, the bottom of the topmost band above a
// normal one). Nothing changes when `after` is not in the order.
void PlaceAfter(std::vector<ZEntry>& order, WindowHandle window, WindowHandle after);

// SetWindowPos's move: `insert_after` kHwndTop (Raise with `owned`),
// kHwndBottom (PlaceAtBottom), kHwndTopmost / kHwndNoTopmost (the top of
// that band; a normal window asked for the normal band stays where it is)
// or a window (PlaceAfter). The band the window ends in (true: topmost);
// nothing when it is not in the order.
std::optional<bool> Restack(std::vector<ZEntry>& order, WindowHandle window, WindowHandle insert_after,
                            const std::vector<WindowHandle>& owned);

}  // namespace torven::platform::ui::z_order
