/*
 * Maps one shared file per session desktop and keeps in it what the member processes tell each
 * other about their windows. Open maps the file or makes it, Join claims a process entry, and
 * Publish then encodes a window and stores it in a slot owned by that entry. Readers need no
 * membership: they copy the stored bytes under the directory's lock, then test the checksum and
 * decode once it is released. Operations that touch the shared state take that lock for themselves
 * and give an error or an empty result when it is not held. The membership fields carry a process
 * id, so a forked child does not pass for its parent.
 */
#include "platform/ui/session_directory.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/settings/private_file.h"
#include "platform/thread.h"
#include "platform/ui/published_window_codec.h"
#include "platform/ui/session_directory_layout.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/window_table.h"
#include "platform/session.h"
#include "platform/unique_fd.h"

namespace torven::platform::ui {
namespace session_directory {
using namespace directory_layout;  // block of this file's helpers only

constexpr char kFileName[] = "windows";

void (*write_hook)() = nullptr;

// The id is asked on every publish: the kept one, forgotten in a forked child.
int OwnProcessId() { return static_cast<int>(CurrentProcessId()); }

// A mapping of the whole file, unmapped when it goes unless released.
class FileMapping {
 public:
  // MAP_SHARED makes writes here visible to the other processes that map the file. Failure is
  // reported as MAP_FAILED, not as null, so ok() must be asked before layout() is used.
  FileMapping(int fd, std::size_t size)
      : address_(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)), size_(size) {}
  ~FileMapping() {
    if (address_ != MAP_FAILED) munmap(address_, size_);
  }
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  bool ok() const { return address_ != MAP_FAILED; }
  Layout* layout() const { return static_cast<Layout*>(address_); }
  // Hands the mapping to the caller and leaves MAP_FAILED behind, which makes the destructor skip
  // its munmap. An error return before this point unmaps by itself.
  Layout* Release() { return static_cast<Layout*>(std::exchange(address_, MAP_FAILED)); }

 private:
  void* address_;
  std::size_t size_;
};

// Only a regular file of our own user that nobody else may reach is believed.
Status CheckPrivate(const struct stat& info) {
  // The mask 077 covers the group's and others' permission bits: mode 0600 gives 0 and passes,
  // 0640 gives 040 and is refused.
  if (!S_ISREG(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) return kErrorAccessDenied;
  return kSuccess;
}

// The arena size is held to its limits before it is added to the offset, so a wild value in the
// file cannot overflow the sum into a match. The sum must equal the file's real size, which keeps
// the mapping and the recorded arena in step.
bool SameFormat(const Layout& layout, std::size_t file_bytes) {
  return std::memcmp(layout.magic, kDirectoryMagic, sizeof kDirectoryMagic) == 0 &&
         layout.version == kDirectoryVersion && layout.layout_bytes == sizeof(Layout) &&
         layout.arena_bytes >= kMinArenaBytes && layout.arena_bytes <= kMaxArenaBytes &&
         layout.arena_bytes + kArenaOffset == file_bytes;
}

Result<Layout*> MapExisting(int fd) {
  struct stat info {};
  // Asks the open descriptor, not the path, so the file checked is the file mapped even if the
  // name is changed meanwhile.
  if (fstat(fd, &info) != 0) return Result<Layout*>::Error(files::FromErrno(errno));
  if (const Status status = CheckPrivate(info); !status) return Result<Layout*>::Error(status.error());
  const auto file_bytes = static_cast<std::size_t>(info.st_size);
  // Comes before the mapping is read: touching a mapped page past the end of a file raises SIGBUS
  // instead of returning an error.
  if (file_bytes < kArenaOffset + kMinArenaBytes || file_bytes > kArenaOffset + kMaxArenaBytes) {
    return Result<Layout*>::Error(kErrorInvalidData);
  }
  FileMapping mapping(fd, file_bytes);
  if (!mapping.ok()) return Result<Layout*>::Error(kErrorNotEnoughMemory);
  if (!SameFormat(*mapping.layout(), file_bytes)) return Result<Layout*>::Error(kErrorInvalidData);
  return mapping.Release();
}

// Makes the file whole under no name, then links it in: nobody ever maps a
// half-made file. kErrorAlreadyExists when another process linked first.
Result<Layout*> MakeFile(const std::filesystem::path& folder, std::size_t arena_bytes) {
  // O_TMPFILE gives a file without a name, so a process that fails or dies before the link below
  // leaves nothing in the folder.
  UniqueFd fd(open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!fd.valid()) return Result<Layout*>::Error(files::FromErrno(errno));
  const std::size_t file_bytes = kArenaOffset + arena_bytes;
  // The umask may have taken bits from the mode given to open; fchmod sets it exactly. ftruncate
  // grows the file with zeros and, on file systems with sparse files, without using the space yet.
  if (fchmod(fd.get(), 0600) != 0 || ftruncate(fd.get(), static_cast<off_t>(file_bytes)) != 0) {
    return Result<Layout*>::Error(files::FromErrno(errno));
  }
  FileMapping mapping(fd.get(), file_bytes);
  if (!mapping.ok()) return Result<Layout*>::Error(kErrorNotEnoughMemory);
  if (!InitLayout(*mapping.layout(), arena_bytes)) return Result<Layout*>::Error(kErrorNotSupported);
  const std::string linked = "/proc/self/fd/" + std::to_string(fd.get());
  const std::filesystem::path path = folder / kFileName;
  // The nameless file is reached through its /proc/self/fd entry, a symbolic link, hence
  // AT_SYMLINK_FOLLOW. linkat does not replace an existing name, so of several processes making
  // the file at once one wins and the others get EEXIST. The layout must be complete by now, since
  // others may map it as soon as the name appears.
  if (linkat(AT_FDCWD, linked.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    return Result<Layout*>::Error(errno == EEXIST ? kErrorAlreadyExists : files::FromErrno(errno));
  }
  return mapping.Release();
}

// Folds ASCII letters only: 'A' (65) becomes 65 - 65 + 97 = 97, 'a'. The mask undoes sign
// extension where char is signed: byte 0xC3 would otherwise widen to 0xFFFFFFC3.
std::uint32_t Fold(char c) { return static_cast<std::uint32_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) & 0xFF; }

// FNV-1a over the folded bytes, so names that differ only in ASCII case hash alike. The hashes are
// kept in the shared file, so processes using one file must compute them the same way.
std::uint32_t FoldedHash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ Fold(c)) * 16777619u;
  return hash;
}

bool SameIgnoringCase(std::string_view name, std::span<const std::uint8_t> stored) {
  return name.size() == stored.size() &&
         std::equal(name.begin(), name.end(), stored.begin(),
                    [](char a, std::uint8_t b) { return Fold(a) == Fold(static_cast<char>(b)); });
}

std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The desktop window has no slot in the file; Read builds it here, without the lock. Its
// process_id stays 0, as no member owns it.
PublishedWindow DesktopWindow() {
  PublishedWindow desktop;
  desktop.info.handle = kDesktopWindowHandle;
  desktop.info.class_name = u"#32769";
  desktop.info.style = kWsVisible;
  desktop.info.rect = Rect{0, 0, 1920, 1080};
  return desktop;
}

// A live window's data as copied under the lock, checked and decoded after.
struct WindowCopy {
  std::uint32_t handle;
  std::uint32_t process_id;
  std::uint64_t checksum;
  std::vector<std::uint8_t> bytes;
};

// The bytes are copied out because a span into the arena may be overwritten once the lock is
// released. Fewer bytes than the slot's blob records count as no window.
std::optional<WindowCopy> CopyWindow(LockedDirectory& directory, std::uint32_t handle) {
  const WindowSlot* slot = directory.LiveWindow(handle);
  if (slot == nullptr) return std::nullopt;
  const auto bytes = directory.Bytes(slot->blob);
  if (bytes.size() != slot->blob.length) return std::nullopt;
  return WindowCopy{handle, directory.layout().processes[slot->process].process_id, slot->blob.checksum,
                    std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

// Works on the copy alone, so it runs without the lock. The checksum takes in the handle as well
// as the bytes, so intact bytes of another window do not pass. The process id comes from the
// process table, not from what the publisher encoded.
std::optional<PublishedWindow> Decode(const WindowCopy& copy) {
  if (BlobChecksum(copy.handle, copy.bytes) != copy.checksum) return std::nullopt;
  auto window = DecodePublishedWindow(copy.bytes);
  if (!window || window->info.handle != copy.handle) return std::nullopt;
  window->process_id = copy.process_id;
  return window;
}

// Must run under the lock: it copies the entry, executable path included, so that the result
// outlives it. An ended process gives nothing even when its entry has not been swept yet.
std::optional<DesktopProcess> EntryOf(LockedDirectory& directory, std::uint32_t process) {
  if (!directory.ProcessAlive(process)) return std::nullopt;
  const ProcessEntry& entry = directory.layout().processes[process];
  const auto executable = directory.Bytes(entry.executable);
  return DesktopProcess{entry.process_id, entry.user_id, entry.bitness,
                        std::string(executable.begin(), executable.end())};
}

// The range is tested on the full value before the cast narrows it to 32 bits, so a larger handle
// cannot be cut down to one that belongs to some other window.
std::optional<std::uint32_t> AsHandle(WindowHandle window) {
  if (window < kFirstHandle || window > kLastHandle) return std::nullopt;
  return static_cast<std::uint32_t>(window);
}

}  // namespace session_directory

void SetDirectoryWriteHookForTesting(void (*hook)()) { session_directory::write_hook = hook; }

SessionDirectory::SessionDirectory(directory_layout::Layout* layout, std::size_t mapped_bytes)
    : layout_(layout), mapped_bytes_(mapped_bytes) {}

Result<std::unique_ptr<SessionDirectory>> SessionDirectory::Open(const std::filesystem::path& folder,
                                                                 std::size_t arena_bytes) {
  using Opened = Result<std::unique_ptr<SessionDirectory>>;
  if (arena_bytes < directory_layout::kMinArenaBytes || arena_bytes > directory_layout::kMaxArenaBytes)
    return Opened::Error(kErrorInvalidParameter);
  const std::filesystem::path path = folder / session_directory::kFileName;
  // Two rounds: a file another process linked in between is opened on the second.
  for (int round = 0; round < 2; ++round) {
    // O_NOFOLLOW makes open fail on a symbolic link under this name. Only a missing file (ENOENT)
    // leads to making one; other failures are returned as they are.
    UniqueFd fd(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    Result<directory_layout::Layout*> layout = fd.valid() ? session_directory::MapExisting(fd.get())
                                               : errno == ENOENT
                                                   ? session_directory::MakeFile(folder, arena_bytes)
                                                   : Result<directory_layout::Layout*>::Error(files::FromErrno(errno));
    if (layout.ok()) {
      // The size comes from the mapped layout, not from the argument, because an existing file
      // keeps its own arena size and the destructor must unmap just that length.
      return std::unique_ptr<SessionDirectory>(
          new SessionDirectory(*layout, directory_layout::kArenaOffset + (*layout)->arena_bytes));
    }
    if (layout.error() != kErrorAlreadyExists) return Opened::Error(layout.error());
  }
  return Opened::Error(kErrorAccessDenied);
}

// In a forked child Leave returns at once and the life lock's pid is the parent's, so only the
// child's view is unmapped.
SessionDirectory::~SessionDirectory() {
  Leave();
  // A life lock still held by a live thread of ours stays on that thread's
  // robust list, which the kernel walks when it ends: its memory must stay.
  if (life_lock_pid_ != session_directory::OwnProcessId()) munmap(layout_, mapped_bytes_);
}

// The pid rules out a forked child. The membership number rules out a slot swept and taken again:
// if this object joined as 7 and the slot now says 8, it belongs to a later member.
bool SessionDirectory::Member(directory_layout::LockedDirectory& directory) const {
  return member_pid_ == session_directory::OwnProcessId() &&
         layout_->processes[member_slot_].membership == membership_ && directory.ProcessAlive(member_slot_);
}

// On the joining thread, unlocks the life lock; from another, takes back
// only a lock the joining thread left behind by ending.
void SessionDirectory::ReleaseLifeLock() {
  if (life_lock_pid_ != session_directory::OwnProcessId()) return;
  pthread_mutex_t& life = layout_->processes[member_slot_].life;
  // The joining thread already owns the mutex, so it goes straight to the unlock; a trylock there
  // would not show that the lock is its own.
  int result = member_thread_ == CurrentThreadId() ? 0 : pthread_mutex_trylock(&life);
  // An owner-dead robust mutex must be marked consistent before it is unlocked, or it becomes
  // unusable for good.
  if (result == EOWNERDEAD) result = pthread_mutex_consistent(&life);
  // Busy means the joining thread still runs. life_lock_pid_ then stays set, which makes the
  // destructor keep the mapping.
  if (result != 0) return;
  pthread_mutex_unlock(&life);
  life_lock_pid_ = 0;
}

// Sweeps first, so entries of ended processes can be taken again, then takes the first free entry
// whose life lock it can get. Called again while still a member, it changes nothing and gives 87.
Status SessionDirectory::Join(const DesktopProcess& self) {
  directory_layout::LockedDirectory directory(*layout_);
  if (!directory.held()) return kErrorInternal;
  if (Member(directory)) return kErrorInvalidParameter;
  // Has to come before the search: the old lock is found through member_slot_, which a new entry
  // overwrites.
  ReleaseLifeLock();  // of a membership swept since
  directory.SweepDeadProcesses();
  for (std::uint32_t process = 0; process < directory_layout::kProcesses; ++process) {
    directory_layout::ProcessEntry& entry = layout_->processes[process];
    if (entry.state != directory_layout::kProcessFree) continue;
    int result = pthread_mutex_trylock(&entry.life);
    // Owner-dead: a member that ended before it had joined fully. Busy: the
    // joining thread of a process that left from another thread, still alive.
    if (result == EOWNERDEAD) result = pthread_mutex_consistent(&entry.life);
    if (result != 0) continue;
    const auto executable = directory.Store(process, session_directory::BytesOf(self.executable));
    if (!executable) {
      // The entry is still marked free here, so giving the lock back leaves it open to the next
      // process that joins.
      pthread_mutex_unlock(&entry.life);
      return kErrorNotEnoughMemory;
    }
    entry.process_id = self.process_id;
    entry.user_id = self.user_id;
    entry.bitness = self.bitness;
    entry.executable = *executable;
    entry.membership = ++layout_->last_membership;
    // Set after the other fields: a process that dies earlier leaves the entry free, with only an
    // owner-dead lock for the next Join to recover.
    entry.state = directory_layout::kProcessLive;
    member_pid_ = session_directory::OwnProcessId();
    member_slot_ = process;
    member_thread_ = CurrentThreadId();
    membership_ = entry.membership;
    life_lock_pid_ = session_directory::OwnProcessId();
    return kSuccess;
  }
  return kErrorNotEnoughMemory;
}

// Does nothing in a process that did not join, so a forked child cannot sweep its parent's
// windows. A second call does nothing either, since the first clears member_pid_.
void SessionDirectory::Leave() {
  if (member_pid_ != session_directory::OwnProcessId()) return;
  {
    directory_layout::LockedDirectory directory(*layout_);
    if (directory.held() && Member(directory)) {
      layout_->processes[member_slot_].state = directory_layout::kProcessDead;
      directory.SweepProcess(member_slot_);
    }
    member_pid_ = 0;
  }
  // Still finds the lock after member_pid_ is cleared, because it goes by life_lock_pid_ and
  // member_slot_.
  ReleaseLifeLock();
}

// The counter lives in the shared file, so handles are unique across the session and not reused.
// Once it has passed the last handle, this call keeps failing. Membership is not needed.
Result<WindowHandle> SessionDirectory::NewHandle() {
  directory_layout::LockedDirectory directory(*layout_);
  if (!directory.held()) return Result<WindowHandle>::Error(kErrorInternal);
  if (layout_->next_handle < directory_layout::kFirstHandle || layout_->next_handle > directory_layout::kLastHandle) {
    return Result<WindowHandle>::Error(kErrorNotEnoughMemory);
  }
  return static_cast<WindowHandle>(layout_->next_handle++);
}

void SessionDirectory::SkipHandlesThrough(WindowHandle handle) {
  const auto last = session_directory::AsHandle(handle);
  if (!last) return;
  directory_layout::LockedDirectory directory(*layout_);
  // Only ever raises the counter. It is 64 bits wide so that the step past 0xFFFFFFFF gives
  // 0x100000000, which NewHandle refuses, instead of wrapping to 0.
  if (directory.held() && *last >= layout_->next_handle) layout_->next_handle = std::uint64_t{*last} + 1;
}

Status SessionDirectory::Publish(const PublishedWindow& window) {
  const auto handle = session_directory::AsHandle(window.info.handle);
  if (!handle) return kErrorInvalidParameter;
  // Encoded before the lock is taken, to keep the time other processes wait short.
  const std::vector<std::uint8_t> bytes = EncodePublishedWindow(window);
  directory_layout::LockedDirectory directory(*layout_);
  if (!directory.held()) return kErrorInternal;
  if (!Member(directory)) return kErrorAccessDenied;
  // A handle past the counter comes from a desktop the process was on
  // before: the counter moves past it, so it is never given again.
  if (*handle >= layout_->next_handle) layout_->next_handle = std::uint64_t{*handle} + 1;
  auto slot = directory.FindSlot(*handle);
  if (slot && layout_->slots[*slot].process != member_slot_) return kErrorAccessDenied;
  if (!slot && !(slot = directory.FreeSlot())) return kErrorNotEnoughMemory;
  // Stored before the slot is touched: when there is no room, a window published earlier keeps its
  // old data and a free slot stays free.
  const auto blob = directory.Store(*handle, bytes);
  if (!blob) return kErrorNotEnoughMemory;
  directory_layout::WindowSlot& target = layout_->slots[*slot];
  // Must be read before the state is overwritten. Only a new slot needs its handle, owner and
  // index entry; a slot found by handle has them already.
  const bool added = target.state == directory_layout::kSlotFree;
  // From here until the slot is marked live, a writer that dies leaves a slot the next locker
  // drops, so no reader gets a half-written window.
  target.state = directory_layout::kSlotWriting;
  if (added) {
    target.handle = *handle;
    target.process = member_slot_;
    directory.IndexSlot(*slot);
  }
  target.blob = *blob;
  target.top_level = IsTopLevel(window.info) ? 1 : 0;
  if (session_directory::write_hook != nullptr) session_directory::write_hook();
  target.state = directory_layout::kSlotLive;
  // A window published earlier as top-level may now be a child and still stand in the z-order,
  // where only top-level windows may stay.
  if (!target.top_level) directory.ForgetGoneWindows();
  return kSuccess;
}

void SessionDirectory::Withdraw(WindowHandle window) {
  const auto handle = session_directory::AsHandle(window);
  if (!handle) return;
  directory_layout::LockedDirectory directory(*layout_);
  if (!directory.held() || !Member(directory)) return;
  const auto slot = directory.FindSlot(*handle);
  if (!slot || layout_->slots[*slot].process != member_slot_) return;
  directory.RemoveSlot(*slot);
  directory.ForgetGoneWindows();
}

// The inner block ends the lock before decoding, so a large window does not hold up other
// processes. Damaged data reads as no window.
std::optional<PublishedWindow> SessionDirectory::Read(WindowHandle window) const {
  if (window == kDesktopWindowHandle) return session_directory::DesktopWindow();
  const auto handle = session_directory::AsHandle(window);
  if (!handle) return std::nullopt;
  std::optional<session_directory::WindowCopy> copy;
  {
    directory_layout::LockedDirectory directory(*layout_);
    if (!directory.held()) return std::nullopt;
    copy = session_directory::CopyWindow(directory, *handle);
  }
  return copy ? session_directory::Decode(*copy) : std::nullopt;
}

// `match` runs after the lock is released, on decoded copies, so it may take its time or call the
// directory. A window returned may therefore have gone or changed by then.
std::vector<WindowHandle> SessionDirectory::Select(const std::function<bool(const PublishedWindow&)>& match,
                                                   Whose whose) const {
  std::vector<session_directory::WindowCopy> copies;
  {
    directory_layout::LockedDirectory directory(*layout_);
    if (!directory.held()) return {};
    directory.SweepDeadProcesses();
    // When this object is not a member, member_slot_ may name another process's entry, so nothing
    // is skipped.
    const bool skip_own = whose == Whose::kOtherProcesses && Member(directory);
    for (const directory_layout::WindowSlot& slot : layout_->slots) {
      if (slot.state != directory_layout::kSlotLive) continue;
      if (skip_own && slot.process == member_slot_) continue;
      if (auto copy = session_directory::CopyWindow(directory, slot.handle)) copies.push_back(std::move(*copy));
    }
  }
  std::vector<WindowHandle> handles;
  for (const session_directory::WindowCopy& copy : copies) {
    const auto window = session_directory::Decode(copy);
    if (window && match(*window)) handles.push_back(copy.handle);
  }
  // Slots are reused in no order of age, but the counter hands out rising handles, so sorting by
  // number puts older handles first.
  std::sort(handles.begin(), handles.end());
  return handles;
}

std::optional<DesktopProcess> SessionDirectory::Process(std::uint32_t process_id) const {
  directory_layout::LockedDirectory directory(*layout_);
  if (!directory.held()) return std::nullopt;
  for (std::uint32_t process = 0; process < directory_layout::kProcesses; ++process) {
    if (layout_->processes[process].state == directory_layout::kProcessLive &&
        layout_->processes[process].process_id == process_id) {
      // An entry whose process has ended gives nothing and the search goes on: the system may have
      // given the same process id to a later process with an entry further on.
      if (auto entry = session_directory::EntryOf(directory, process)) return entry;
    }
  }
  return std::nullopt;
}

std::vector<DesktopProcess> SessionDirectory::Processes() const {
  directory_layout::LockedDirectory directory(*layout_);
  if (!directory.held()) return {};
  std::vector<DesktopProcess> processes;
  for (std::uint32_t process = 0; process < directory_layout::kProcesses; ++process) {
    if (auto entry = session_directory::EntryOf(directory, process)) processes.push_back(std::move(*entry));
  }
  return processes;
}

std::vector<ZEntry> SessionDirectory::ZOrder() const {
  directory_layout::LockedDirectory directory(*layout_);
  if (!directory.held()) return {};
  directory.SweepDeadProcesses();
  std::vector<ZEntry> order;
  // The count is read from the shared file, so it is capped at the array's length before it is
  // used as a bound.
  for (std::uint32_t i = 0; i < std::min(layout_->z_count, directory_layout::kSlots); ++i) {
    const directory_layout::ZSlot entry = layout_->z_order[i];
    if (directory.LiveWindow(entry.window)) order.push_back(ZEntry{entry.window, entry.topmost != 0});
  }
  return order;
}

// `change` gets a copy of the order and may edit it freely. What it leaves is written back without
// handles out of range, and the last step removes windows that are gone. A list of three entries
// with one handle 0 is stored as two.
void SessionDirectory::ChangeZOrder(const std::function<void(std::vector<ZEntry>&)>& change) {
  directory_layout::LockedDirectory directory(*layout_);
  if (!directory.held()) return;
  directory.SweepDeadProcesses();
  std::vector<ZEntry> order;
  for (std::uint32_t i = 0; i < std::min(layout_->z_count, directory_layout::kSlots); ++i) {
    order.push_back(ZEntry{layout_->z_order[i].window, layout_->z_order[i].topmost != 0});
  }
  change(order);
  std::uint32_t count = 0;
  for (const ZEntry& entry : order) {
    if (count == directory_layout::kSlots) break;
    if (const auto handle = session_directory::AsHandle(entry.window))
      layout_->z_order[count++] = directory_layout::ZSlot{*handle, entry.topmost ? 1u : 0u};
  }
  layout_->z_count = count;
  directory.ForgetGoneWindows();
}

WindowHandle SessionDirectory::Foreground() const {
  directory_layout::LockedDirectory directory(*layout_);
  if (!directory.held()) return 0;
  const std::uint32_t foreground = layout_->foreground;
  // Tested on reading, because the owner may have ended since the window was made foreground; the
  // stored value is left as it is.
  return foreground != 0 && directory.LiveWindow(foreground) ? foreground : 0;
}

void SessionDirectory::SetForeground(WindowHandle window) {
  directory_layout::LockedDirectory directory(*layout_);
  if (!directory.held()) return;
  if (window == 0) {
    layout_->foreground = 0;
  } else if (const auto handle = session_directory::AsHandle(window); handle && directory.LiveWindow(*handle)) {
    layout_->foreground = *handle;
  }
}

// A name's number is its index in the table plus the first registered number, 0xC000: the third
// name gets 0xC002. Names are only appended, so a number stays valid for as long as the file is
// used. The search and the append share one hold of the lock, so two processes registering the
// same new name get the same number.
std::uint32_t SessionDirectory::RegisterMessage(std::string_view name) {
  if (name.empty()) return 0;
  const std::uint32_t hash = session_directory::FoldedHash(name);
  directory_layout::LockedDirectory directory(*layout_);
  if (!directory.held()) return 0;
  const std::uint32_t count = std::min(layout_->name_count, directory_layout::kNames);
  for (std::uint32_t i = 0; i < count; ++i) {
    const directory_layout::NameEntry& entry = layout_->names[i];
    // The hash only saves comparisons; two names can share one, so the stored bytes decide.
    if (entry.folded_hash == hash && session_directory::SameIgnoringCase(name, directory.Bytes(entry.name))) {
      return kFirstRegisteredMessage + i;
    }
  }
  if (count == directory_layout::kNames) return 0;
  const auto stored = directory.Store(count, session_directory::BytesOf(name));
  if (!stored) return 0;
  layout_->names[count] = directory_layout::NameEntry{hash, 0, *stored};
  layout_->name_count = count + 1;  // last: a writer dying before it leaves the entry unused
  return kFirstRegisteredMessage + count;
}

}  // namespace torven::platform::ui
