/*
 * Keeps a process-wide list of resource sets behind a reader-writer lock and answers lookups by
 * running a small callable over the sets until one gives a result. The lookup functions differ in
 * that callable and in what leaves the lock: texts and accelerator tables are copied and menus are
 * made while it is held, but dialog templates and sets come back as plain pointers it no longer
 * covers. Showing a dialog therefore takes two steps, finding the set under the lock and running
 * the dialog after its release.
 */
#include "platform/ui/resource_chain.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/last_error.h"
#include "platform/text.h"
#include "platform/ui/picture.h"

namespace torven::platform::ui {
namespace {

namespace fs = std::filesystem;

class ResourceChain {
 public:
  void Join(const ResourceSet* resources) {
    std::unique_lock lock(mutex_);
    joined_.push_back(resources);
  }

  void Leave(const ResourceSet* resources) {
    // The exclusive lock waits for running lookups, so once this returns none of them is still
    // inside the set on account of the removed entry.
    std::unique_lock lock(mutex_);
    const auto newest = std::find(joined_.rbegin(), joined_.rend(), resources);
    // A reverse iterator's base() lies one element past the one it refers to, hence the step
    // first: with {A, B, A}, leaving A finds index 2, next(newest).base() is index 2 too, and {A,
    // B} stays.
    if (newest != joined_.rend()) joined_.erase(std::next(newest).base());
  }

  void SetProgram(const ResourceSet* resources) {
    std::unique_lock lock(mutex_);
    program_ = resources;
  }

  // What `find` gives for the first set in search order that has it.
  template <class Find>
  auto First(Find find) const -> decltype(find(std::declval<const ResourceSet&>())) {
    // Held through each call of `find`, so `find` must not join, leave or replace the program's
    // set: the mutex is not recursive.
    std::shared_lock lock(mutex_);
    for (auto set = joined_.rbegin(); set != joined_.rend(); ++set) {
      // Tests presence, not content: an engaged optional holding an empty text ends the search.
      if (auto found = find(**set)) return found;
    }
    if (program_ != nullptr) return find(*program_);
    return {};
  }

 private:
  mutable std::shared_mutex mutex_;
  std::vector<const ResourceSet*> joined_;  // oldest first
  const ResourceSet* program_ = nullptr;
};

// Never destroyed: modules that unload during the process's exit still
// leave the chain.
ResourceChain& Chain() {
  static ResourceChain& chain = *new ResourceChain;
  return chain;
}

// The program's file name without an ".exe" ending (any case).
std::string ProgramName(const fs::path& program) {
  std::string name = program.filename().string();
  constexpr std::string_view kExe = ".exe";
  // The strict comparison keeps a file named just ".exe" from ending up with an empty name.
  if (name.size() > kExe.size() &&
      text::EqualsIgnoringAsciiCase(std::string_view(name).substr(name.size() - kExe.size()), kExe)) {
    name.resize(name.size() - kExe.size());
  }
  return name;
}

}  // namespace

void JoinResourceChain(const ResourceSet* resources) {
  // First dereferences each joined entry unchecked, so null must not get in.
  if (resources != nullptr) Chain().Join(resources);
}

void LeaveResourceChain(const ResourceSet* resources) { Chain().Leave(resources); }

void SetProgramResources(const ResourceSet* resources) { Chain().SetProgram(resources); }

std::optional<std::u16string> LoadChainString(std::uint32_t id) {
  // Copied while the chain is held: the set may leave and unload after.
  return Chain().First([id](const ResourceSet& set) -> std::optional<std::u16string> {
    const std::optional<std::u16string_view> text = set.LoadString(id);
    if (!text) return std::nullopt;
    return std::u16string(*text);
  });
}

const DialogTemplate* FindChainDialog(std::uint32_t id) {
  return Chain().First([id](const ResourceSet& set) { return set.FindDialog(id); });
}

const ResourceSet* FindChainDialogResources(std::uint32_t id) {
  return Chain().First(
      [id](const ResourceSet& set) { return set.FindDialog(id) != nullptr ? &set : nullptr; });
}

LResult ChainDialogBox(std::uint32_t id, WindowHandle owner, DialogProcedure procedure) {
  const ResourceSet* resources = FindChainDialogResources(id);
  // The lock is free again here, so the dialog's procedure can itself use the chain.
  if (resources == nullptr) return kDialogFailed;
  return DialogBoxParam(*resources, id, owner, std::move(procedure), 0);
}

std::optional<AcceleratorTable> LoadChainAccelerators(std::uint32_t id) {
  // Copied while the chain is held, as texts are.
  return Chain().First([id](const ResourceSet& set) -> std::optional<AcceleratorTable> {
    const AcceleratorTable* table = set.LoadAccelerators(id);
    if (table == nullptr) return std::nullopt;
    return *table;
  });
}

Result<MenuHandle> LoadChainMenu(std::uint32_t id) {
  // Made while the chain is held: the set may leave and unload after.
  const std::optional<Result<MenuHandle>> menu =
      Chain().First([id](const ResourceSet& set) -> std::optional<Result<MenuHandle>> {
        // Asking first separates "not in this set, go on" from a LoadMenu that fails, whose error
        // ends the search and reaches the caller.
        if (set.FindMenu(id) == nullptr) return std::nullopt;
        return LoadMenu(set, id);
      });
  return menu.value_or(Result<MenuHandle>::Error(kErrorResourceNotFound));
}

std::shared_ptr<const Bitmap> LoadChainBitmap(std::uint32_t id) {
  return Chain().First([id](const ResourceSet& set) { return set.LoadBitmap(id); });
}

Result<std::unique_ptr<Module>> LoadResourceSatellite() {
  const fs::path program = HostProgramPath();
  if (!program.has_parent_path() || !program.has_filename()) {
    SetLastWin32Error(kErrorFileNotFound);
    return Result<std::unique_ptr<Module>>::Error(kErrorFileNotFound);
  }
  // /opt/app/tool.EXE gives /opt/app/toolJPN.dll.
  return Module::Load(program.parent_path() / (ProgramName(program) + "JPN.dll"));
}

}  // namespace torven::platform::ui
