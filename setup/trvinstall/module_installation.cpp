#include "setup/trvinstall/module_installation.h"

#include <unistd.h>

#include <atomic>
#include <new>
#include <vector>

#include "platform/machine_root.h"
#include "platform/registry.h"

namespace torven::platform::tools {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kModuleMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec;

// A copy waiting under its temporary name; removed unless it was renamed.
class StagedCopy {
 public:
  StagedCopy(fs::path temporary, fs::path target) : temporary_(std::move(temporary)), target_(std::move(target)) {}
  StagedCopy(StagedCopy&& other) noexcept
      : temporary_(std::move(other.temporary_)), target_(std::move(other.target_)) {
    other.temporary_.clear();
  }
  StagedCopy(const StagedCopy&) = delete;
  StagedCopy& operator=(const StagedCopy&) = delete;
  StagedCopy& operator=(StagedCopy&&) = delete;
  ~StagedCopy() {
    std::error_code ignored;
    if (!temporary_.empty()) fs::remove(temporary_, ignored);
  }

  const fs::path& temporary() const { return temporary_; }

  bool Commit() {
    std::error_code error;
    fs::rename(temporary_, target_, error);
    if (!error) temporary_.clear();
    return !error;
  }

 private:
  fs::path temporary_;
  fs::path target_;
};

// A temporary name in `folder` that no other installer running now uses.
fs::path TemporaryName(const fs::path& folder, const fs::path& file) {
  static std::atomic<unsigned> counter{0};
  return folder / ("." + file.filename().string() + ".install-" + std::to_string(::getpid()) + "-" +
                   std::to_string(counter++));
}

}  // namespace

ModuleInstallation InstallModules(std::span<const fs::path> files) {
  if (!registry::MayWriteMachineHive()) return {kErrorAccessDenied, {}};
  try {
    const fs::path folder = ModulesFolder();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return {kErrorPathNotFound, folder.string()};
    std::vector<StagedCopy> staged;
    for (const fs::path& file : files) {
      if (!fs::is_regular_file(file, error)) return {kErrorFileNotFound, file.string()};
      staged.emplace_back(TemporaryName(folder, file), folder / file.filename());
      // A new file (the copy never overwrites), whose mode is ours rather
      // than the source's: nobody but its owner may change a module root loads.
      const fs::path& copy = staged.back().temporary();
      if (!fs::copy_file(file, copy, error)) return {kErrorAccessDenied, file.string()};
      fs::permissions(copy, kModuleMode, fs::perm_options::replace, error);
      if (error) return {kErrorAccessDenied, file.string()};
    }
    for (std::size_t at = 0; at < staged.size(); ++at) {
      if (!staged[at].Commit()) return {kErrorAccessDenied, files[at].string()};
    }
    return {};
  } catch (const std::bad_alloc&) {
    return {kErrorNotEnoughMemory, {}};
  }
}

}  // namespace torven::platform::tools
