// Making, reading, changing and destroying windows.
#include "platform/ui/window.h"

#include <algorithm>

#include "platform/text.h"
#include "platform/thread.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/window_table.h"
#include "platform/ui/z_order.h"

namespace torven::platform::ui {
namespace {

WindowTable& Table() { return WindowTable::Get(); }

// Applies `change` to the stored record, and reports an invalid handle if there is none. Callers
// here only edit the record inside `change` and send messages after it returns, so window
// procedures run once the update is complete.
Status ChangeInfo(WindowHandle window, const std::function<void(WindowInfo&)>& change) {
  const bool found = Table().Change(window, [&](WindowRecord& record) { change(record.info); });
  return found ? kSuccess : kErrorInvalidWindowHandle;
}

bool Names(WindowHandle window) { return window != 0 && IsWindow(window); }

// kWsCaption is made of more than one bit, so all of them must be set; a window with only a border
// has no caption.
int CaptionOf(const WindowInfo& info) { return (info.style & kWsCaption) == kWsCaption ? kCaptionHeight : 0; }

bool IsOwnedBy(const WindowInfo& info, WindowHandle holder) { return IsTopLevel(info) && info.owner == holder; }

bool IsChildOrOwnedBy(const WindowInfo& info, WindowHandle holder) {
  return info.parent == holder || IsOwnedBy(info, holder);
}

// The window followed by what `holds` ties to it, directly or through
// another, holders before what they hold.
std::vector<WindowHandle> WithHeld(WindowHandle window, bool (*holds)(const WindowInfo&, WindowHandle holder)) {
  std::vector<WindowHandle> order{window};
  // The growing list is also the queue of windows still to expand: if A holds B and C, and B holds
  // D, the order is A, B, C, D. The loop uses an index because inserting may move the elements and
  // invalidate iterators.
  for (std::size_t next = 0; next < order.size(); ++next) {
    const WindowHandle holder = order[next];
    const auto held = Table().Select([&](const WindowInfo& info) { return holds(info, holder); });
    order.insert(order.end(), held.begin(), held.end());
  }
  return order;
}

// The window and everything that goes with it (children, owned windows).
std::vector<WindowHandle> DestructionOrder(WindowHandle window) { return WithHeld(window, IsChildOrOwnedBy); }

// The windows owned by `window`, directly or through another.
std::vector<WindowHandle> OwnedWindows(WindowHandle window) {
  std::vector<WindowHandle> owned = WithHeld(window, IsOwnedBy);
  // WithHeld puts the window itself first, and it does not own itself.
  owned.erase(owned.begin());
  return owned;
}

std::vector<WindowHandle> TopLevelInZOrder() {
  std::vector<WindowHandle> windows;
  for (const ZEntry& entry : Table().ZOrder()) windows.push_back(entry.window);
  return windows;
}

std::vector<WindowHandle> MessageOnlyWindows() {
  return Table().Select([](const WindowInfo& info) { return info.parent == kHwndMessage; });
}

// The window's siblings, itself among them, in their order.
std::vector<WindowHandle> SiblingsOf(const WindowInfo& info) {
  // Siblings come from one of three places: the z-order for top-level windows, the message-only
  // group, or the parent's children. GetWindow steps through whichever list this returns.
  if (IsTopLevel(info)) return TopLevelInZOrder();
  if (info.parent == kHwndMessage) return MessageOnlyWindows();
  return ChildWindows(info.parent);
}

// The client area's top-left corner on the screen.
std::optional<Point> ClientOrigin(WindowHandle window) {
  const auto info = GetWindowInfo(window);
  const auto rect = GetWindowRect(window);
  if (!info || !rect) return std::nullopt;
  // Only the caption separates the client area from the window's corner; borders take no space
  // here. A captioned window at (100, 50) has its client origin at (100, 50 + kCaptionHeight).
  return Point{rect->left, rect->top + CaptionOf(*info)};
}

// Moves a top-level window in the z-order as SetWindowPos's `insert_after`
// says, and keeps its kWsExTopmost with the band it ends in.
void Restack(WindowHandle window, WindowHandle insert_after) {
  // Owned windows are gathered only when the window goes to the top, and before the z-order update
  // begins, so that the update itself needs no further table lookups.
  const std::vector<WindowHandle> owned = insert_after == kHwndTop ? OwnedWindows(window) : std::vector<WindowHandle>{};
  std::optional<bool> topmost;
  Table().ChangeZOrder(
      [&](std::vector<ZEntry>& order) { topmost = z_order::Restack(order, window, insert_after, owned); });
  // Without an answer from the z-order step, the extended style stays as it was.
  if (!topmost) return;
  (void)ChangeInfo(window, [&](WindowInfo& info) {
    info.ex_style = *topmost ? info.ex_style | kWsExTopmost : info.ex_style & ~kWsExTopmost;
  });
}

// Copies the window's text into `buffer` of `size` characters, cut and
// terminated; the characters copied.
LResult CopyText(WindowHandle window, char16_t* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  std::size_t copied = 0;
  Table().Read(window, [&](const WindowRecord& record) {
    // One place is kept for the terminator: "Hello" into a buffer of 4 copies "Hel" and returns 3.
    copied = std::min(record.info.text.size(), size - 1);
    std::copy_n(record.info.text.begin(), copied, buffer);
  });
  // Written even when the window was not found, so the caller then gets an empty string and 0.
  buffer[copied] = u'\0';
  return static_cast<LResult>(copied);
}

bool Matches(WindowHandle window, std::u16string_view class_name, std::u16string_view text) {
  const auto info = GetWindowInfo(window);
  // An empty class name or text matches any window. Class names compare without regard to ASCII
  // case, but text must be equal exactly.
  return info && (class_name.empty() || text::EqualsIgnoringAsciiCase(info->class_name, class_name)) &&
         (text.empty() || info->text == text);
}

// A destroyed active window hands activation to its owner, when the owner is
// the thread's too.
void ForgetActivation(WindowHandle window, WindowHandle owner) {
  const std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  if (queue->ActiveWindow() != window) return;
  // Runs after the window has been removed. Its owner is not among the windows destroyed with it,
  // so it can normally still be looked up; with no owner, or one of another thread, no window is
  // left active.
  const auto owner_info = GetWindowInfo(owner);
  const bool owner_ours = owner_info && owner_info->thread_id == queue->ThreadId() && IsTopLevel(*owner_info);
  queue->SetActiveWindow(owner_ours ? owner : 0);
}

}  // namespace

Result<WindowHandle> CreateWindow(const WindowSpec& spec, WindowProcedure procedure) {
  return CreateWindowOfKind(spec, std::move(procedure), false);
}

Result<WindowHandle> CreateWindowOfKind(const WindowSpec& spec, WindowProcedure procedure, bool is_dialog) {
  const bool child = (spec.style & kWsChild) != 0;
  // Tested before the handles, so a child without a parent is a bad parameter and not a bad
  // handle.
  if (child && spec.parent == 0) return Result<WindowHandle>::Error(kErrorInvalidParameter);
  // 0 means none was given. A handle that is given must name a window, even a parent that a
  // non-child window will not keep.
  if ((spec.parent != 0 && !Names(spec.parent)) || (spec.owner != 0 && !Names(spec.owner))) {
    return Result<WindowHandle>::Error(kErrorInvalidWindowHandle);
  }
  WindowInfo info;
  info.class_name = spec.class_name;
  info.text = spec.text;
  info.style = spec.style;
  info.ex_style = spec.ex_style;
  info.rect = spec.rect;
  // A window keeps either a parent or an owner, never both: children drop the owner, others drop
  // the parent and the id. The tree walks in this file rely on that split.
  info.parent = child ? spec.parent : 0;
  info.owner = child ? 0 : spec.owner;
  info.id = child ? spec.id : 0;
  // A window made without its own procedure gets the one belonging to its class.
  if (!procedure) procedure = ClassProcedure(spec.class_name);
  // Passing the calling thread's queue makes this thread the window's owner, the only one
  // DestroyWindow accepts.
  Result<WindowHandle> handle = Table().Add(std::move(info), CurrentQueue(), std::move(procedure), is_dialog);
  // Sent once the record is in the table, so the procedure can already use its handle. The answer
  // does not affect the result.
  if (handle) SendMessage(*handle, kWmCreate, 0, 0);
  return handle;
}

Result<WindowProcedure> SubclassWindow(WindowHandle window, WindowProcedure procedure) {
  // An empty procedure would leave the window with nothing to call for its messages.
  if (!procedure) return Result<WindowProcedure>::Error(kErrorInvalidParameter);
  return Table().ReplaceProcedure(window, std::move(procedure));
}

Status DestroyWindow(WindowHandle window) {
  const auto info = GetWindowInfo(window);
  // The desktop window cannot be destroyed and is answered like a handle that names nothing.
  if (!info || window == Table().DesktopWindow()) return kErrorInvalidWindowHandle;
  if (info->thread_id != CurrentThreadId()) return kErrorAccessDenied;
  // The list is fixed before any message goes out, and both loops below follow it, holders before
  // what they hold.
  const std::vector<WindowHandle> order = DestructionOrder(window);
  // Every window hears kWmDestroy before the first record is removed, so a handler can still read
  // its parent, children and owned windows.
  for (const WindowHandle doomed : order) SendMessage(doomed, kWmDestroy, 0, 0);
  for (const WindowHandle doomed : order) {
    // The queue must forget the window while its record is still there, as the queue is found
    // through the handle.
    if (const auto queue = Table().QueueOf(doomed)) queue->ForgetWindow(doomed);
    Table().Remove(doomed);
  }
  // `info` is a copy taken at the start, so the owner is still known after the record is gone.
  ForgetActivation(window, info->owner);
  return kSuccess;
}

OwnedWindow::~OwnedWindow() {
  // DestroyWindow refuses other threads, so an OwnedWindow has to go on the thread that made its
  // window; the status is dropped here.
  if (handle_ != 0) (void)DestroyWindow(handle_);
}

// The source is left with 0, so only one object ever destroys the window.
OwnedWindow::OwnedWindow(OwnedWindow&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}

OwnedWindow& OwnedWindow::operator=(OwnedWindow&& other) noexcept {
  // Without this test, assigning an object to itself would destroy the window it holds.
  if (this != &other) {
    if (handle_ != 0) (void)DestroyWindow(handle_);
    handle_ = std::exchange(other.handle_, 0);
  }
  return *this;
}

bool IsWindow(WindowHandle window) {
  return Table().Read(window, [](const WindowRecord&) {});
}

std::optional<WindowInfo> GetWindowInfo(WindowHandle window) {
  std::optional<WindowInfo> info;
  // The caller gets a copy: later changes do not show in it, and the window may be gone by the
  // time it is used.
  Table().Read(window, [&](const WindowRecord& record) { info = record.info; });
  return info;
}

std::optional<Rect> GetClientRect(WindowHandle window) {
  const auto info = GetWindowInfo(window);
  if (!info) return std::nullopt;
  // The client area starts at (0, 0) and loses only the caption's height, which stops at 0 for a
  // window lower than its caption.
  return Rect{0, 0, info->rect.Width(), std::max(0, info->rect.Height() - CaptionOf(*info))};
}

std::optional<Rect> GetWindowRect(WindowHandle window) {
  auto info = GetWindowInfo(window);
  if (!info) return std::nullopt;
  Rect rect = info->rect;
  // A child's rectangle is in its parent's client area: walk up to the screen.
  while ((info->style & kWsChild) != 0 && (info = GetWindowInfo(info->parent))) {
    // Each step adds the parent's corner and caption: a child at (10, 20) in an uncaptioned parent
    // at (100, 50) comes out at (110, 70). The loop ends at a window without kWsChild, or at a
    // missing parent with the sum so far.
    const int dx = info->rect.left;
    const int dy = info->rect.top + CaptionOf(*info);
    rect = Rect{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
  }
  return rect;
}

bool ScreenToClient(WindowHandle window, Point& point) {
  const auto origin = ClientOrigin(window);
  if (!origin) return false;
  // The inverse of ClientToScreen; in both, the point is left untouched when the window is not
  // found.
  point = Point{point.x - origin->x, point.y - origin->y};
  return true;
}

bool ClientToScreen(WindowHandle window, Point& point) {
  const auto origin = ClientOrigin(window);
  if (!origin) return false;
  point = Point{point.x + origin->x, point.y + origin->y};
  return true;
}

std::uint32_t GetWindowThreadProcessId(WindowHandle window, std::uint32_t* process_id) {
  std::uint32_t thread_id = 0;
  std::uint32_t process = 0;
  Table().Read(window, [&](const WindowRecord& record) {
    thread_id = record.info.thread_id;
    process = record.process_id;
  });
  // For no window both the thread id and the process id come out as 0.
  if (process_id != nullptr) *process_id = process;
  return thread_id;
}

LResult DefaultWindowProcedure(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) {
  switch (message) {
    case kWmSetText: {
      // A null pointer clears the text.
      const auto* text = reinterpret_cast<const char16_t*>(lparam);
      // SetWindowText reads this 1 or 0 as success or failure, so a procedure that handles
      // kWmSetText itself must also answer with nonzero.
      return ChangeInfo(window, [&](WindowInfo& info) { info.text = text != nullptr ? text : u""; }).ok() ? 1 : 0;
    }
    case kWmGetText:
      return CopyText(window, reinterpret_cast<char16_t*>(lparam), wparam);
    case kWmSetIcon:
    case kWmGetIcon: {
      // `wparam` is used as an index into the icons, so anything but the two known sizes must stop
      // here.
      if (wparam != kIconSmall && wparam != kIconBig) return 0;
      std::uintptr_t had = 0;
      Table().Change(window, [&](WindowRecord& record) {
        // Both messages answer with the icon held until now, and only kWmSetIcon then replaces it.
        had = record.icons[wparam];
        if (message == kWmSetIcon) record.icons[wparam] = static_cast<std::uintptr_t>(lparam);
      });
      return static_cast<LResult>(had);
    }
    case kWmSysCommand:
      // The low four bits are not part of the command and are masked off before comparing.
      // SetMinimized sends these commands to another process's window, whose owner then makes the
      // change here.
      if ((wparam & 0xFFF0) == kScMinimize) (void)ShowWindow(window, kSwMinimize);
      if ((wparam & 0xFFF0) == kScRestore) (void)ShowWindow(window, kSwRestore);
      return 0;
    case kWmGetTextLength: {
      std::size_t length = 0;
      // The terminator is not counted, so a buffer for kWmGetText needs one more than this length.
      Table().Read(window, [&](const WindowRecord& record) { length = record.info.text.size(); });
      return static_cast<LResult>(length);
    }
    default:
      return 0;
  }
}

Status SetWindowText(WindowHandle window, std::u16string_view text) {
  if (!IsWindow(window)) return kErrorInvalidWindowHandle;
  // A view need not end in a terminator, and the message carries only a pointer. The copy lives
  // until SendMessage returns.
  const std::u16string terminated(text);
  const LResult set = SendMessage(window, kWmSetText, 0, reinterpret_cast<LParam>(terminated.c_str()));
  // 0 only when the window went (or its thread ended) before it answered.
  return set != 0 ? kSuccess : kErrorInvalidWindowHandle;
}

Status SetWindowStyle(WindowHandle window, std::uint32_t style) {
  // Replaces every style bit, visibility included, so callers who want to keep some must pass
  // them; the window is not told.
  return ChangeInfo(window, [&](WindowInfo& info) { info.style = style; });
}

Status ShowWindow(WindowHandle window, bool show) {
  // Only this window's own bit changes. Its children keep theirs and are hidden or shown through
  // it, as IsShown finds by climbing the parents.
  return ChangeInfo(window, [&](WindowInfo& info) { info.style = show ? info.style | kWsVisible : info.style & ~kWsVisible; });
}

namespace {

// Tells the window its size state: minimised, or its client size.
void TellSize(WindowHandle window, bool minimized) {
  const Rect client = GetClientRect(window).value_or(Rect{});
  // Width goes in the low 16 bits and height in the next 16: 300 by 200 gives 200 * 65536 + 300 =
  // 13107500. A minimised window reports 0.
  const LParam size = minimized ? 0 : static_cast<LParam>((client.Width() & 0xFFFF) | ((client.Height() & 0xFFFF) << 16));
  SendMessage(window, kWmSize, minimized ? kSizeMinimized : kSizeRestored, size);
}

// Sets or clears kWsMinimize, showing the window; tells it when that changed.
// Another process's window is asked to by its system menu's item, as its
// owner keeps its state.
Status SetMinimized(WindowHandle window, bool minimized) {
  // Not local but still a window means another process owns it. A handle that names no window
  // falls through, and ChangeInfo reports the error.
  if (!Table().ReadLocal(window, [](const WindowRecord&) {}) && IsWindow(window)) {
    SendMessage(window, kWmSysCommand, minimized ? kScMinimize : kScRestore, 0);
    return kSuccess;
  }
  bool changed = false;
  const Status set = ChangeInfo(window, [&](WindowInfo& info) {
    // Compared before the bit is rewritten, so minimising a window that is already minimised sends
    // no kWmSize.
    changed = ((info.style & kWsMinimize) != 0) != minimized;
    // Both directions also make the window visible, even when the minimised state stays the same.
    info.style = (minimized ? info.style | kWsMinimize : info.style & ~kWsMinimize) | kWsVisible;
  });
  // Sent after the update, so the procedure finds the new style when it asks.
  if (set && changed) TellSize(window, minimized);
  return set;
}

}  // namespace

// The argument's type picks the overload: an int is a command and comes here, while a bool only
// switches visibility.
Status ShowWindow(WindowHandle window, int command) {
  switch (command) {
    case kSwHide:
      return ShowWindow(window, false);
    case kSwShow:
      return ShowWindow(window, true);
    case kSwMinimize:
      return SetMinimized(window, true);
    case kSwShowNormal:
    case kSwRestore:
      return SetMinimized(window, false);
    default:
      // An unknown command on an existing window is a bad parameter; a missing window is reported
      // as such first.
      return IsWindow(window) ? Status(kErrorInvalidParameter) : Status(kErrorInvalidWindowHandle);
  }
}

bool IsIconic(WindowHandle window) {
  const auto info = GetWindowInfo(window);
  return info && (info->style & kWsMinimize) != 0;
}

// The style stores the opposite of `enable`, as kWsDisabled. The window gets no message, and its
// children's own bits stay as they are.
Status EnableWindow(WindowHandle window, bool enable) {
  return ChangeInfo(window,
                    [&](WindowInfo& info) { info.style = enable ? info.style & ~kWsDisabled : info.style | kWsDisabled; });
}

Status SetWindowPos(WindowHandle window, WindowHandle insert_after, int x, int y, int width, int height,
                    std::uint32_t flags) {
  bool resized = false;
  const Status changed = ChangeInfo(window, [&](WindowInfo& info) {
    // Kept to tell a real size change from a call that passes the same size again.
    const Rect before = info.rect;
    if ((flags & kSwpNoMove) == 0) {
      // A move carries the present size along to the new corner.
      info.rect = Rect{x, y, x + info.rect.Width(), y + info.rect.Height()};
    }
    if ((flags & kSwpNoSize) == 0) {
      // Comes after the move, so the size is measured from the new corner: (0, 0, 100, 50) with x
      // 10, y 20, width 30 and height 40 becomes (10, 20, 40, 60). Negative sizes count as 0.
      info.rect.right = info.rect.left + std::max(0, width);
      info.rect.bottom = info.rect.top + std::max(0, height);
    }
    if ((flags & kSwpNoZOrder) == 0 && insert_after == kHwndTopmost) info.ex_style |= kWsExTopmost;
    if ((flags & kSwpNoZOrder) == 0 && insert_after == kHwndNoTopmost) info.ex_style &= ~kWsExTopmost;
    if ((flags & kSwpShowWindow) != 0) info.style |= kWsVisible;
    // With both flags given, hiding wins because it is applied last.
    if ((flags & kSwpHideWindow) != 0) info.style &= ~kWsVisible;
    resized = info.rect.Width() != before.Width() || info.rect.Height() != before.Height();
  });
  // Restack updates the table itself, so it runs after the change above has finished, and only if
  // the window was found.
  if (changed && (flags & kSwpNoZOrder) == 0) Restack(window, insert_after);
  // Comes last, so the procedure sees the final rectangle and stacking. A move alone sends
  // nothing, and `resized` stays false for a missing window.
  if (resized) TellSize(window, IsIconic(window));
  return changed;
}

Status SetProp(WindowHandle window, std::u16string_view name, std::uintptr_t value) {
  // A name already set gets the new value.
  return ChangeInfo(window, [&](WindowInfo& info) { info.properties[std::u16string(name)] = value; });
}

std::uintptr_t GetProp(WindowHandle window, std::u16string_view name) {
  std::uintptr_t value = 0;
  Table().Read(window, [&](const WindowRecord& record) {
    const auto found = record.info.properties.find(std::u16string(name));
    // A missing window, a missing name and a stored 0 all read as 0, so callers cannot tell them
    // apart.
    if (found != record.info.properties.end()) value = found->second;
  });
  return value;
}

std::uintptr_t RemoveProp(WindowHandle window, std::u16string_view name) {
  std::uintptr_t value = 0;
  (void)ChangeInfo(window, [&](WindowInfo& info) {
    const auto found = info.properties.find(std::u16string(name));
    if (found == info.properties.end()) return;
    // Read before erasing, which makes the iterator invalid.
    value = found->second;
    info.properties.erase(found);
  });
  return value;
}

std::vector<WindowHandle> ChildWindows(WindowHandle parent) {
  // SetWindowStyle can put kWsChild on a window that has no parent; this keeps such a window from
  // being listed as a child of 0.
  if (parent == 0) return {};
  return Table().Select([&](const WindowInfo& info) { return (info.style & kWsChild) != 0 && info.parent == parent; });
}

bool IsChild(WindowHandle parent, WindowHandle window) {
  // Climbs from the window, testing each parent in turn, so grandchildren count but a window is
  // not its own child. The climb ends at the first window without kWsChild.
  for (auto info = GetWindowInfo(window); info && (info->style & kWsChild) != 0; info = GetWindowInfo(info->parent)) {
    if (info->parent == parent) return parent != 0;
  }
  return false;
}

WindowHandle GetDlgItem(WindowHandle dialog, std::uint32_t id) {
  // Looks at direct children only; when several share an id, the first one listed is returned.
  for (const WindowHandle child : ChildWindows(dialog)) {
    const auto info = GetWindowInfo(child);
    if (info && info->id == id) return child;
  }
  return 0;
}

bool EnumChildWindows(WindowHandle parent, const std::function<bool(WindowHandle)>& visit) {
  for (const WindowHandle child : ChildWindows(parent)) {
    // Goes depth first: a child, then everything below it, then the next sibling. A single false
    // from `visit` ends the walk at every level.
    if (!visit(child) || !EnumChildWindows(child, visit)) return false;
  }
  return true;
}

WindowHandle FindWindowEx(WindowHandle parent, WindowHandle child_after, std::u16string_view class_name,
                          std::u16string_view text) {
  // Parent 0 and the desktop both mean the top-level windows in z-order.
  const std::vector<WindowHandle> candidates = parent == 0 || parent == Table().DesktopWindow() ? TopLevelInZOrder()
                                               : parent == kHwndMessage                          ? MessageOnlyWindows()
                                                                                                 : ChildWindows(parent);
  auto next = candidates.begin();
  if (child_after != 0) {
    // The search starts just past `child_after`, so passing the last result back steps through all
    // matches. A handle that is not among the candidates gives 0.
    next = std::find(candidates.begin(), candidates.end(), child_after);
    if (next == candidates.end()) return 0;
    ++next;
  }
  const auto found = std::find_if(next, candidates.end(), [&](WindowHandle w) { return Matches(w, class_name, text); });
  return found == candidates.end() ? 0 : *found;
}

WindowHandle FindWindow(std::u16string_view class_name, std::u16string_view text) {
  return FindWindowEx(0, 0, class_name, text);
}

WindowHandle GetWindow(WindowHandle window, std::uint32_t command) {
  // The desktop answers only kGwChild, with the first top-level window in the z-order.
  if (window == Table().DesktopWindow()) {
    const std::vector<WindowHandle> top = TopLevelInZOrder();
    return command == kGwChild && !top.empty() ? top.front() : 0;
  }
  const auto info = GetWindowInfo(window);
  if (!info) return 0;
  // Owner and child are answered before the sibling list is built, as they do not need it.
  if (command == kGwOwner) return info->owner;
  if (command == kGwChild) {
    const std::vector<WindowHandle> children = ChildWindows(window);
    return children.empty() ? 0 : children.front();
  }
  const std::vector<WindowHandle> siblings = SiblingsOf(*info);
  const auto self = std::find(siblings.begin(), siblings.end(), window);
  // The window can go between the two reads, and then it has no place among its siblings to step
  // from.
  if (siblings.empty() || self == siblings.end()) return 0;
  switch (command) {
    case kGwHwndFirst: return siblings.front();
    case kGwHwndLast: return siblings.back();
    // Stepping past either end gives 0 and does not wrap around.
    case kGwHwndNext: return std::next(self) == siblings.end() ? 0 : *std::next(self);
    case kGwHwndPrev: return self == siblings.begin() ? 0 : *std::prev(self);
    default: return 0;
  }
}

WindowHandle GetLastActivePopup(WindowHandle window) {
  WindowHandle popup = 0;
  if (!Table().Read(window, [&](const WindowRecord& record) { popup = record.last_active_popup; })) return 0;
  const auto info = GetWindowInfo(popup);
  // The remembered popup may have been destroyed or hidden since, so it counts only while it is
  // visible and still owned, directly or through another; otherwise the window itself is the
  // answer.
  const std::vector<WindowHandle> owned = info && info->Visible() ? OwnedWindows(window) : std::vector<WindowHandle>{};
  return std::find(owned.begin(), owned.end(), popup) != owned.end() ? popup : window;
}

void NoteActivated(WindowHandle window) {
  // Raising with kHwndTop also hands the windows it owns to the restacking.
  Restack(window, kHwndTop);
  auto info = GetWindowInfo(window);
  // Every owner up the chain remembers it as its last active popup.
  while (info && IsTopLevel(*info) && info->owner != 0) {
    const WindowHandle owner = info->owner;
    // Each owner stores the activated window itself, not the link in between: if A owns B and B
    // owns C, activating C makes C the last active popup of both B and A.
    Table().Change(owner, [&](WindowRecord& record) { record.last_active_popup = window; });
    info = GetWindowInfo(owner);
  }
}

}  // namespace torven::platform::ui
