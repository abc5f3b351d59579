// The module list: the loaded providers in ascending order of module
// number, guarded by the framework lock, and the lookups every framework
// call makes through it.
//
// Lookups couple the locks downwards (framework -> record -> group ->
// attachment) and release each upper lock once the next one is held, so a
// call on an attachment ends up holding only that attachment's lock while
// the provider runs. Only ready providers are found for calls; events are
// also taken while a provider is still loading (it may report its units
// from inside BioSPI_BSPLoad).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "bioframework/nvbioapi/framework_records.h"
#include "bioframework/nvbioapi/lock_hold.h"

namespace torven::bioframework {

// A provider record found by a lookup, with its lock held as asked.
struct BspRef {
  std::shared_ptr<CLoadedBsp> record;
  LockHold hold;  // released before `record` lets go of the record
};

// An attachment found by a lookup, its lock held for reading.
struct AttachmentRef {
  std::shared_ptr<CAttachment> attachment;
  LockHold hold;
};

// An attach group found by a lookup, its lock held as asked; its provider
// record stays held for reading, so the provider stays loaded meanwhile.
struct GroupRef {
  BspRef provider;
  CAttachGroup* group = nullptr;
  LockHold hold;  // released before `provider`
};

enum class LookupPurpose {
  kCalls,   // ready providers only
  kEvents,  // loading or ready providers
};

class ModuleTable {
 public:
  // The framework lock held for writing while it lives, with what load,
  // unload and Terminate need to change the list.
  class Writer {
   public:
    explicit Writer(ModuleTable& table);
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool open() const { return table_->open_; }
    std::shared_ptr<CLoadedBsp> Find(const bioapi::UuidBytes& uuid) const;
    // Links a new record in state loading with a fresh module number. 0x109
    // when all 512 numbers are in use, 0x102 when memory runs out.
    BioAPI_RETURN Create(const bioapi::UuidBytes& uuid, std::shared_ptr<CLoadedBsp>& record);
    void SetState(CLoadedBsp& record, BspState state);
    void Unlink(const CLoadedBsp& record);
    // For WaitForChange: the count of state changes so far.
    std::uint64_t changes() const;
    void Release() { hold_.Release(); }

   private:
    ModuleTable* table_;
    LockHold hold_;
  };

  // Takes the framework lock for writing (never held for reading by a
  // thread that writes, so this cannot fail).
  Writer Write() { return Writer(*this); }

  // Waits until the state of some record changed after `seen`.
  void WaitForChange(std::uint64_t seen);

  // Opens the table for loads (first Init).
  void Open();
  // Closes it for loads (last Terminate), waits until no provider is loading
  // or unloading, marks every provider unloading and returns them in list
  // order for their teardown.
  std::vector<std::shared_ptr<CLoadedBsp>> Close();

  BioAPI_RETURN FindBspByUuid(const BioAPI_UUID& uuid, LookupPurpose purpose, std::optional<LockMode> mode,
                              BspRef& found);
  // The ready provider whose module number is the handle's bits 23-31; 0x11A.
  BioAPI_RETURN FindBspByHandle(BioAPI_HANDLE handle, std::optional<LockMode> mode, BspRef& found);
  // The ready provider's attach group whose module number is the handle
  // with its low 17 bits cleared, its lock held in `mode`; 0x11A.
  BioAPI_RETURN FindAttachGroup(BioAPI_HANDLE handle, LockMode mode, GroupRef& found);
  // The attachment with that handle, held for reading; 0x11A (also for a
  // handle the framework never issues, and for one not attached yet).
  BioAPI_RETURN FindAttachment(BioAPI_HANDLE handle, AttachmentRef& found);

 private:
  std::shared_ptr<CLoadedBsp> FindLocked(const bioapi::UuidBytes& uuid) const;
  std::shared_ptr<CLoadedBsp> FindByNumberLocked(BioAPI_HANDLE number) const;
  void NoteChange();

  CSemRWLock lock_;
  std::vector<std::shared_ptr<CLoadedBsp>> records_;  // ascending module number
  bool open_ = false;

  mutable std::mutex change_mutex_;
  std::condition_variable changed_;
  std::uint64_t changes_ = 0;
};

}  // namespace torven::bioframework
