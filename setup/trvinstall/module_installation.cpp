#include "setup/trvinstall/module_installation.h"

#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/data_module.h"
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

// What our loaders look up in a code module: COM servers and credential
// providers, the GINA, channel add-ins, service providers, the framework,
// the security wrapper and the drivers.
constexpr std::string_view kEntryPoints[] = {"DllGetClassObject", "WlxNegotiate",       "VirtualChannelEntry",
                                             "BioSPI_BSPLoad",    "BioAPI_Init",        "NvBioFPI_CheckMode",
                                             "DriverEntry"};

#if defined(__x86_64__)
constexpr std::uint16_t kThisMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kThisMachine = EM_AARCH64;
#endif

// Bytes [offset, offset + size) of `file` (whose length is `length`), or
// nothing when they lie outside it.
std::optional<std::vector<char>> ReadSpan(std::ifstream& file, std::uint64_t length, std::uint64_t offset,
                                          std::uint64_t size) {
  if (offset > length || size > length - offset) return std::nullopt;
  std::vector<char> bytes(size);
  file.seekg(static_cast<std::streamoff>(offset));
  if (!file.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
  return bytes;
}

// Whether `file` is a 64-bit little-endian ELF shared object of this
// machine whose dynamic symbols define one of kEntryPoints as a function.
// Every offset and size read from the file is checked against its length.
bool ExportsAnEntryPoint(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::error_code error;
  const std::uint64_t length = fs::file_size(path, error);
  if (!file || error) return false;
  const auto header_bytes = ReadSpan(file, length, 0, sizeof(Elf64_Ehdr));
  if (!header_bytes) return false;
  Elf64_Ehdr header;
  std::memcpy(&header, header_bytes->data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_type != ET_DYN || header.e_machine != kThisMachine ||
      header.e_shentsize != sizeof(Elf64_Shdr)) {
    return false;
  }
  const auto section_bytes =
      ReadSpan(file, length, header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr));
  if (!section_bytes) return false;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  std::memcpy(sections.data(), section_bytes->data(), section_bytes->size());
  for (const Elf64_Shdr& symbols : sections) {
    if (symbols.sh_type != SHT_DYNSYM || symbols.sh_link >= sections.size()) continue;
    const Elf64_Shdr& names_section = sections[symbols.sh_link];
    const auto table = ReadSpan(file, length, symbols.sh_offset, symbols.sh_size);
    const auto names = ReadSpan(file, length, names_section.sh_offset, names_section.sh_size);
    if (!table || !names) return false;
    for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= table->size(); at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, table->data() + at, sizeof symbol);
      if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_TYPE(symbol.st_info) != STT_FUNC ||
          symbol.st_name >= names->size()) {
        continue;
      }
      const char* start = names->data() + symbol.st_name;
      const std::string_view name(start, strnlen(start, names->size() - symbol.st_name));
      if (std::find(std::begin(kEntryPoints), std::end(kEntryPoints), name) != std::end(kEntryPoints)) return true;
    }
  }
  return false;
}

// A data module whose texts read, or a code module of ours.
bool IsModuleOfOurs(const fs::path& file) {
  return LoadDataModule(fs::absolute(file)).ok() || ExportsAnEntryPoint(file);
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
      if (!IsModuleOfOurs(file)) return {kErrorBadFormat, file.string()};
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
