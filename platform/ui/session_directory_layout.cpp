/*
 * Keeps a memory-mapped table of windows and processes usable by several processes at once, even
 * when one dies mid-change. InitLayout prepares the file; after that, work goes through a
 * LockedDirectory, whose constructor takes the shared lock and, if the last owner died, repairs
 * the tables first. A window is reached from its handle through the hash index to a slot, and from
 * the slot's BlobRef to bytes in the arena. The slots are the source of truth: the index can be
 * rebuilt from them and the z-order filtered against them. Dead processes are noticed by probing
 * their mutex, and their windows are swept on the spot.
 */
#include "platform/ui/session_directory_layout.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace torven::platform::ui::directory_layout {
namespace {

// Masking replaces a modulo only because kIndexSize is a power of two; it also wraps a probe from
// the last entry to the first.
constexpr std::uint32_t kIndexMask = kIndexSize - 1;

std::uint8_t* ArenaOf(Layout& layout) { return reinterpret_cast<std::uint8_t*>(&layout) + kArenaOffset; }

// The product wraps at 32 bits and the shift keeps its top 15 bits, so consecutive handles land
// far apart. Changing this formula makes the entries of existing files unfindable until the index
// is rebuilt.
std::uint32_t HomeOf(std::uint32_t handle) { return (handle * 0x9E3779B1u) >> 17 & kIndexMask; }

// Process-shared and robust: the kernel marks it when its owner dies.
bool InitSharedMutex(pthread_mutex_t& mutex) {
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) return false;
  const bool ok = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
                  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                  pthread_mutex_init(&mutex, &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  return ok;
}

}  // namespace

// Relies on zero-filled memory: zero already means a free slot, an unused process and an empty
// index entry, so the tables need no writes. On false some mutexes may be set up and others not,
// so the layout must not be used.
bool InitLayout(Layout& layout, std::size_t arena_bytes) {
  std::memcpy(layout.magic, kDirectoryMagic, sizeof kDirectoryMagic);
  layout.version = kDirectoryVersion;
  layout.layout_bytes = sizeof(Layout);
  layout.arena_bytes = arena_bytes;
  layout.next_handle = kFirstHandle;
  if (!InitSharedMutex(layout.lock)) return false;
  for (ProcessEntry& entry : layout.processes) {
    if (!InitSharedMutex(entry.life)) return false;
  }
  return true;
}

// Word by word, each step a bijection of the running value, so any change of
// one word changes the result.
std::uint64_t BlobChecksum(std::uint64_t key, std::span<const std::uint8_t> bytes) {
  // The length is part of the seed because the tail is padded with zeros: the single byte 41 and
  // the bytes 41 00 give the same tail word and differ only here.
  std::uint64_t sum = (key * 0x9E3779B97F4A7C15u) ^ (bytes.size() + 0x632BE59BD9B4E019u);
  auto mix = [&sum](std::uint64_t word) {
    sum ^= word;
    sum *= 0xBF58476D1CE4E5B9u;
    sum ^= sum >> 31;
  };
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, 8);
    mix(word);
  }
  // Mixed even when nothing is left over. For 11 bytes the loop takes 8 and the tail holds the
  // last 3; for 8 bytes the tail is 0.
  std::uint64_t tail = 0;
  std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
  mix(tail);
  return sum;
}

LockedDirectory::LockedDirectory(Layout& layout) : layout_(layout) {
  int result = pthread_mutex_lock(&layout_.lock);
  if (result == EOWNERDEAD) {
    // A process died holding the lock, maybe midway through a change.
    held_ = true;
    // Must come before the mutex is marked consistent: should this process die during the repair,
    // the next one to lock gets EOWNERDEAD again and repairs anew.
    Repair();
    pthread_mutex_consistent(&layout_.lock);
    result = 0;
  }
  held_ = result == 0;
}

LockedDirectory::~LockedDirectory() {
  if (held_) pthread_mutex_unlock(&layout_.lock);
}

// Probes linearly from the home position. An empty entry ends the search, while a removed one is
// stepped over, since the handle may have been placed beyond it. The slot found is checked against
// the handle, so a stale index entry yields nothing rather than another window.
std::optional<std::uint32_t> LockedDirectory::FindSlot(std::uint32_t handle) const {
  if (handle < kFirstHandle) return std::nullopt;
  std::uint32_t position = HomeOf(handle);
  for (std::uint32_t step = 0; step < kIndexSize; ++step, position = (position + 1) & kIndexMask) {
    const IndexEntry& entry = layout_.index[position];
    if (entry.handle == 0) return std::nullopt;
    if (entry.handle != handle) continue;
    if (entry.slot >= kSlots) return std::nullopt;
    const WindowSlot& slot = layout_.slots[entry.slot];
    if (slot.handle != handle || slot.state == kSlotFree) return std::nullopt;
    return entry.slot;
  }
  return std::nullopt;
}

// May change the directory: if the owner turns out to be dead, ProcessAlive removes its windows,
// this one included. The pointer refers to the shared slot itself, so use it only while the lock
// is held and before the slot is removed.
const WindowSlot* LockedDirectory::LiveWindow(std::uint32_t handle) {
  const auto slot = FindSlot(handle);
  if (!slot) return nullptr;
  const WindowSlot& window = layout_.slots[*slot];
  if (window.state != kSlotLive || !ProcessAlive(window.process)) return nullptr;
  return &window;
}

// Does not reserve the slot; it stays free until the caller changes its state. The search starts
// after the last slot handed out and wraps once round the table.
std::optional<std::uint32_t> LockedDirectory::FreeSlot() {
  const std::uint32_t start = layout_.slot_hint % kSlots;
  for (std::uint32_t step = 0; step < kSlots; ++step) {
    const std::uint32_t slot = (start + step) % kSlots;
    if (layout_.slots[slot].state == kSlotFree) {
      layout_.slot_hint = (slot + 1) % kSlots;
      return slot;
    }
  }
  return std::nullopt;
}

// The handle is known absent. At most half the index is ever in use, so
// there is always an empty or removed entry on the way (unless the file was
// scribbled on: then the window stays unlisted).
void LockedDirectory::IndexSlot(std::uint32_t slot) {
  const std::uint32_t handle = layout_.slots[slot].handle;
  std::uint32_t position = HomeOf(handle);
  for (std::uint32_t step = 0; step < kIndexSize; ++step, position = (position + 1) & kIndexMask) {
    IndexEntry& entry = layout_.index[position];
    if (entry.handle > kTombstone) continue;
    if (entry.handle == kTombstone) --layout_.index_tombstones;
    // The slot goes in before the handle, because the handle is what makes the entry count as
    // used.
    entry.slot = slot;
    entry.handle = handle;
    return;
  }
}

void LockedDirectory::RemoveSlot(std::uint32_t slot) {
  WindowSlot& window = layout_.slots[slot];
  std::uint32_t position = HomeOf(window.handle);
  for (std::uint32_t step = 0; step < kIndexSize; ++step, position = (position + 1) & kIndexMask) {
    IndexEntry& entry = layout_.index[position];
    if (entry.handle == 0) break;
    if (entry.handle == window.handle && entry.slot == slot) {
      // Writing 0 here would cut the probe path and hide handles that were placed past this entry.
      entry.handle = kTombstone;
      ++layout_.index_tombstones;
      break;
    }
  }
  // Wiped only after the index search, which needs the handle. The window's arena bytes stay where
  // they are until Compact finds no reference to them.
  window = WindowSlot{};
  // Removed entries lengthen every search after them; start afresh now and then.
  if (layout_.index_tombstones > kIndexSize / 4) RebuildIndex();
}

bool LockedDirectory::ProcessAlive(std::uint32_t process) {
  if (process >= kProcesses) return false;
  ProcessEntry& entry = layout_.processes[process];
  if (entry.state != kProcessLive) return false;
  // A user-space compare-and-swap that fails while the member's thread holds it.
  const int result = pthread_mutex_trylock(&entry.life);
  if (result == EBUSY || result == EDEADLK) return true;
  // Its owner ended without Leave (EOWNERDEAD), or nobody holds it at all.
  entry.state = kProcessDead;
  // A robust mutex unlocked without this call could not be locked again, and the entry is meant to
  // be reused.
  if (result == EOWNERDEAD) pthread_mutex_consistent(&entry.life);
  if (result == 0 || result == EOWNERDEAD) pthread_mutex_unlock(&entry.life);
  SweepProcess(process);
  return false;
}

void LockedDirectory::SweepDeadProcesses() {
  for (std::uint32_t process = 0; process < kProcesses; ++process) {
    if (layout_.processes[process].state == kProcessDead) {
      SweepProcess(process);
    } else {
      ProcessAlive(process);
    }
  }
}

// The entry becomes free last, once no slot names it; freed earlier, a new member could inherit
// the old one's windows.
void LockedDirectory::SweepProcess(std::uint32_t process) {
  for (std::uint32_t slot = 0; slot < kSlots; ++slot) {
    if (layout_.slots[slot].state != kSlotFree && layout_.slots[slot].process == process) RemoveSlot(slot);
  }
  ForgetGoneWindows();
  ProcessEntry& entry = layout_.processes[process];
  entry.executable = BlobRef{};
  entry.state = kProcessFree;
}

void LockedDirectory::ForgetGoneWindows() {
  auto live_top_level = [this](std::uint32_t handle) {
    const auto slot = FindSlot(handle);
    return slot && layout_.slots[*slot].state == kSlotLive && layout_.slots[*slot].top_level != 0;
  };
  // Filters the list in place: kept never passes i, so no unread entry is overwritten. Of
  // duplicates the first, at the lower index, stays.
  std::unordered_set<std::uint32_t> seen;
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < std::min(layout_.z_count, kSlots); ++i) {
    const ZSlot entry = layout_.z_order[i];
    if (live_top_level(entry.window) && seen.insert(entry.window).second) layout_.z_order[kept++] = entry;
  }
  layout_.z_count = kept;
  if (layout_.foreground != 0 && !FindSlot(layout_.foreground)) layout_.foreground = 0;
}

std::span<const std::uint8_t> LockedDirectory::Bytes(const BlobRef& blob) const {
  const std::uint64_t arena = std::min<std::uint64_t>(layout_.arena_bytes, layout_.arena_used);
  // Compares by subtraction because offset plus length could wrap. With 100 bytes in use, offset
  // 90 and length 20, 20 exceeds the 10 remaining and the result is empty.
  if (blob.offset > arena || blob.length > arena - blob.offset) return {};
  return {ArenaOf(layout_) + blob.offset, blob.length};
}

bool LockedDirectory::Intact(std::uint64_t key, const BlobRef& blob) const {
  const auto bytes = Bytes(blob);
  // The size test tells a reference outside the arena, which gives an empty span, from a blob that
  // really is empty.
  return bytes.size() == blob.length && BlobChecksum(key, bytes) == blob.checksum;
}

// The new block has no owner until the caller puts the BlobRef into a slot, process or name entry;
// a compaction before that would reuse its space. Since compaction moves blocks, spans obtained
// from Bytes earlier may show other data afterwards.
std::optional<BlobRef> LockedDirectory::Store(std::uint64_t key, std::span<const std::uint8_t> bytes) {
  if (bytes.size() > layout_.arena_bytes) return std::nullopt;
  if (layout_.arena_bytes - layout_.arena_used < bytes.size()) Compact();
  if (layout_.arena_bytes - layout_.arena_used < bytes.size()) return std::nullopt;
  BlobRef blob{};
  blob.offset = layout_.arena_used;
  blob.length = static_cast<std::uint32_t>(bytes.size());
  blob.checksum = BlobChecksum(key, bytes);
  if (!bytes.empty()) std::memcpy(ArenaOf(layout_) + blob.offset, bytes.data(), bytes.size());
  layout_.arena_used += bytes.size();
  return blob;
}

// Slides every referenced block down to the arena's start, in offset order,
// so each move only overwrites free space or the block's own old bytes; a
// mover dying midway leaves at most that one block failing its checksum.
void LockedDirectory::Compact() {
  std::vector<BlobRef*> blocks;
  for (WindowSlot& slot : layout_.slots) {
    if (slot.state != kSlotFree) blocks.push_back(&slot.blob);
  }
  for (ProcessEntry& entry : layout_.processes) {
    if (entry.state != kProcessFree) blocks.push_back(&entry.executable);
  }
  for (std::uint32_t i = 0; i < std::min(layout_.name_count, kNames); ++i) blocks.push_back(&layout_.names[i].name);
  std::sort(blocks.begin(), blocks.end(), [](const BlobRef* a, const BlobRef* b) { return a->offset < b->offset; });
  std::uint64_t end = 0;
  for (BlobRef* block : blocks) {
    const auto bytes = Bytes(*block);
    if (bytes.size() != block->length || block->offset < end) {
      *block = BlobRef{};  // out of bounds or overlapping: already corrupt
      continue;
    }
    // Blocks at 0 (10 bytes) and 30 (5 bytes): the first stays, the second moves to 10, and end
    // becomes 15.
    if (block->offset != end && !bytes.empty()) std::memmove(ArenaOf(layout_) + end, bytes.data(), bytes.size());
    block->offset = end;
    end += block->length;
  }
  // Lowered only after the last move, since Bytes refuses whatever lies beyond arena_used,
  // including blocks still waiting to be moved.
  layout_.arena_used = end;
}

void LockedDirectory::RebuildIndex() {
  std::memset(layout_.index, 0, sizeof layout_.index);
  layout_.index_tombstones = 0;
  for (std::uint32_t slot = 0; slot < kSlots; ++slot) {
    WindowSlot& window = layout_.slots[slot];
    if (window.state == kSlotFree) continue;
    // FindSlot sees only what this loop has indexed so far, so of two slots with one handle the
    // lower-numbered wins.
    if (window.handle < kFirstHandle || FindSlot(window.handle)) {
      window = WindowSlot{};  // corrupt, or a second slot for one window
    } else {
      IndexSlot(slot);
    }
  }
}

// Brings the file back to a consistent state after a writer died holding the
// lock: what it left mid-write or that fails its checksum goes, the rest stays.
void LockedDirectory::Repair() {
  // Both counts are clamped first because the checks below use them as bounds.
  layout_.arena_used = std::min<std::uint64_t>(layout_.arena_used, layout_.arena_bytes);
  layout_.name_count = std::min(layout_.name_count, kNames);
  for (WindowSlot& slot : layout_.slots) {
    if (slot.state == kSlotFree) continue;
    if (slot.state != kSlotLive || slot.process >= kProcesses || !Intact(slot.handle, slot.blob)) slot = WindowSlot{};
  }
  for (std::uint32_t process = 0; process < kProcesses; ++process) {
    ProcessEntry& entry = layout_.processes[process];
    // An unknown state becomes dead, not free, so that the final sweep also removes the entry's
    // windows.
    if (entry.state > kProcessDead) entry.state = kProcessDead;
    if (entry.state != kProcessFree && !Intact(process, entry.executable)) entry.executable = BlobRef{};
  }
  for (std::uint32_t i = 0; i < layout_.name_count; ++i) {
    if (!Intact(i, layout_.names[i].name)) layout_.names[i].name = BlobRef{};
  }
  // Needed before the steps below, which look handles up through the index.
  RebuildIndex();
  for (std::uint32_t slot = 0; slot < kSlots; ++slot) {
    const WindowSlot& window = layout_.slots[slot];
    if (window.state != kSlotFree && layout_.processes[window.process].state == kProcessFree) RemoveSlot(slot);
  }
  ForgetGoneWindows();
  SweepDeadProcesses();
}

}  // namespace torven::platform::ui::directory_layout
