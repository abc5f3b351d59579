// The session directory's file as mapped: fixed tables after a header, then
// an arena holding the variable-size data (windows, executable paths,
// registered names), each reached through a BlobRef with a checksum.
//
// Writers keep each change recoverable should they die midway: a window's
// slot is marked mid-write before its data is written and whole after; the
// handle index and the z-order are rebuilt from the slots; an arena block
// moved by compaction is checked by its checksum. LockedDirectory repairs
// the file so when it finds the lock's owner dead.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/ui/session_directory.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui::directory_layout {

inline constexpr char kDirectoryMagic[8] = {'T', 'R', 'V', 'D', 'E', 'S', 'K', '\0'};
inline constexpr std::uint32_t kDirectoryVersion = 3;  // 2: windows publish their list views; 3: menus, toolbars
inline constexpr std::uint32_t kProcesses = SessionDirectory::kProcessCapacity;
inline constexpr std::uint32_t kSlots = SessionDirectory::kWindowCapacity;
inline constexpr std::uint32_t kIndexSize = 2 * kSlots;  // a power of two, at most half full
inline constexpr std::uint32_t kNames = kLastRegisteredMessage - kFirstRegisteredMessage + 1;
inline constexpr std::uint32_t kFirstHandle = kDesktopWindowHandle + 1;
inline constexpr std::uint64_t kLastHandle = 0xFFFFFFFF;
inline constexpr std::size_t kMinArenaBytes = 4096;
inline constexpr std::size_t kMaxArenaBytes = std::size_t{1} << 30;

enum SlotState : std::uint32_t { kSlotFree = 0, kSlotWriting = 1, kSlotLive = 2 };
enum ProcessState : std::uint32_t { kProcessFree = 0, kProcessLive = 1, kProcessDead = 2 };

struct BlobRef {
  std::uint64_t offset;  // into the arena
  std::uint32_t length;
  std::uint32_t reserved;
  std::uint64_t checksum;  // BlobChecksum(key, bytes); the key ties the bytes to their owner
};

struct WindowSlot {
  std::uint32_t handle;
  std::uint32_t state;    // SlotState
  std::uint32_t process;  // index into the process table
  std::uint32_t top_level;
  BlobRef blob;  // EncodePublishedWindow's bytes, key the handle
};

struct IndexEntry {      // handle -> slot, open addressing
  std::uint32_t handle;  // 0 empty, kTombstone removed
  std::uint32_t slot;
};
inline constexpr std::uint32_t kTombstone = 1;

struct ProcessEntry {
  pthread_mutex_t life;  // held by the member's joining thread
  std::uint32_t state;   // ProcessState; kProcessDead while being swept
  std::uint32_t process_id;
  std::uint32_t user_id;
  std::uint32_t bitness;
  std::uint64_t membership;  // the Join that filled it: a swept member never acts on a later one's entry
  BlobRef executable;        // key the entry's index
};

struct NameEntry {
  std::uint32_t folded_hash;
  std::uint32_t reserved;
  BlobRef name;  // key the entry's index; emptied if found corrupt (the number stays taken)
};

struct ZSlot {
  std::uint32_t window;
  std::uint32_t topmost;
};

struct Layout {
  char magic[8];
  std::uint32_t version;
  std::uint32_t layout_bytes;
  std::uint64_t arena_bytes;
  pthread_mutex_t lock;
  std::uint64_t next_handle;
  std::uint64_t arena_used;
  std::uint64_t last_membership;
  std::uint32_t foreground;
  std::uint32_t z_count;
  std::uint32_t name_count;
  std::uint32_t index_tombstones;
  std::uint32_t slot_hint;
  std::uint32_t reserved;
  ProcessEntry processes[kProcesses];
  WindowSlot slots[kSlots];
  IndexEntry index[kIndexSize];
  NameEntry names[kNames];
  ZSlot z_order[kSlots];
};

inline constexpr std::size_t kArenaOffset = (sizeof(Layout) + 4095) / 4096 * 4096;

// Sets up a zero-filled file's header, locks and counters.
bool InitLayout(Layout& layout, std::size_t arena_bytes);

std::uint64_t BlobChecksum(std::uint64_t key, std::span<const std::uint8_t> bytes);

// The directory with its lock held, for as long as it lives. Every method
// needs held().
class LockedDirectory {
 public:
  explicit LockedDirectory(Layout& layout);
  ~LockedDirectory();
  LockedDirectory(const LockedDirectory&) = delete;
  LockedDirectory& operator=(const LockedDirectory&) = delete;

  bool held() const { return held_; }
  Layout& layout() { return layout_; }

  // The slot of a window that is not free (live or mid-write).
  std::optional<std::uint32_t> FindSlot(std::uint32_t handle) const;
  // A live window whose owner lives, or nothing.
  const WindowSlot* LiveWindow(std::uint32_t handle);
  std::optional<std::uint32_t> FreeSlot();
  void IndexSlot(std::uint32_t slot);
  void RemoveSlot(std::uint32_t slot);

  // False for an entry not in use, or one whose owner ended (it is swept).
  bool ProcessAlive(std::uint32_t process);
  void SweepDeadProcesses();
  void SweepProcess(std::uint32_t process);
  // Drops z-order entries and the foreground of windows that are gone.
  void ForgetGoneWindows();

  // Copies `bytes` into the arena, compacting it when the tail is short;
  // nothing when the live data would not fit.
  std::optional<BlobRef> Store(std::uint64_t key, std::span<const std::uint8_t> bytes);
  // The bytes of a reference; empty when it points outside the arena.
  std::span<const std::uint8_t> Bytes(const BlobRef& blob) const;
  bool Intact(std::uint64_t key, const BlobRef& blob) const;

 private:
  void Repair();
  void RebuildIndex();
  void Compact();

  Layout& layout_;
  bool held_ = false;
};

}  // namespace torven::platform::ui::directory_layout
