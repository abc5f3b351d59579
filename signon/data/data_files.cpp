/*
 * Loads a container from the registrations and process files and writes it back, putting locking,
 * privacy checks and recovery from damage around the codec. Load picks the new or legacy names,
 * reads the registrations, if need be retries under the built-in key text or moves a damaged file
 * aside, then reads the process file with the selector and key texts the registrations ended up
 * with. Save goes the other way, to the new names, registrations first. Only results that IsDamage
 * accepts start the recovery steps; other failures go back to the caller.
 */
#include "signon/data/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/crypto.h"
#include "platform/settings/locked_file.h"
#include "platform/settings/private_file.h"
#include "signon/data/data_file_codec.h"

namespace torven::signon {
namespace {

namespace fs = std::filesystem;
namespace files = platform::files;
using com::HRESULT;
using com::HRESULT_FROM_WIN32;

// Far above what 100 registrations of 50 values each can take.
constexpr std::size_t kMaxDataFileSize = 16u << 20;
constexpr HRESULT kNoUnicodeTranslation = com::MakeHresult(0x80070459);
constexpr int kMaxAsideNumber = 999;

// A data file read whole while it is held without sharing.
struct OpenedFile {
  // Held as long as this object lives, so both readers keep the file locked until its bytes are
  // decoded.
  files::LockedFile lock;
  platform::SecureBytes bytes;
};

bool IsMissing(platform::Win32Error error) {
  return error == platform::kErrorFileNotFound || error == platform::kErrorPathNotFound;
}

// Opens and reads `path`: the Win32 error of an open that failed, 5 for a
// file others may read or change (what it says cannot be believed).
platform::Result<OpenedFile> OpenAndRead(const fs::path& path) {
  using Opened = platform::Result<OpenedFile>;
  if (path.empty()) return Opened::Error(platform::kErrorPathNotFound);
  auto lock = files::LockedFile::Open(path, files::LockedFile::Mode::kOpenExisting);
  if (!lock) return Opened::Error(lock.error());
  auto contents = files::ReadPrivateFile(path, kMaxDataFileSize);
  if (!contents) return Opened::Error(contents.error());
  // Judges the info that came with the bytes; a second look at the path might find another file
  // there.
  if (!files::PrivateToOwner(contents->info)) return Opened::Error(platform::kErrorAccessDenied);
  return OpenedFile{std::move(*lock), std::move(contents->bytes)};
}

// Writes `bytes` as `path` in place of the file there, holding that file
// without sharing meanwhile; a missing folder chain is made and the write
// tried once more.
HRESULT WriteDataFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
  if (path.empty()) return HRESULT_FROM_WIN32(platform::kErrorPathNotFound);
  // Declared outside the `if` so that the lock lasts past the write and its retry. When no file is
  // there yet, nothing is locked and the write goes ahead.
  files::LockedFile held;
  if (auto lock = files::LockedFile::Open(path, files::LockedFile::Mode::kOpenExisting)) {
    held = std::move(*lock);
  } else if (!IsMissing(lock.error())) {
    return HRESULT_FROM_WIN32(lock.error());
  }
  const fs::path folder = path.parent_path();
  const std::string name = path.filename().string();
  platform::Status written = files::WriteFileAtomically(folder, name, bytes, 0600);
  if (!written && written.error() == platform::kErrorPathNotFound) {
    if (const HRESULT made = CreateFolderChain(folder); com::FAILED(made)) return made;
    written = files::WriteFileAtomically(folder, name, bytes, 0600);
  }
  return written ? com::S_OK : HRESULT_FROM_WIN32(written.error());
}

// Anything at the name counts: a link there is refused when it is read,
// never passed over for the legacy file.
bool Exists(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

void ClearRegistrationFlags(CVxData& data) {
  for (const auto& [name, user] : data.Users()) user->ClearChanged();
}

}  // namespace

DataFileSettings ProgramDataFileSettings() {
  // Paths are asked for on each call, but the key texts are copied once, here; a text changed
  // later is not seen through these settings.
  const CApplicationSettings& settings = CApplicationSettings::Instance();
  return {[&settings](std::uint32_t selector) { return settings.GetAppDataFilePath(selector); },
          [&settings](std::uint32_t selector) { return settings.GetProcDataFilePath(selector); },
          {settings.GetBuiltinKeyText(), settings.GetGuidText()}};
}

// S_FALSE is left out because a registrations read ends with it normally, and so are open errors
// such as 5 and 32, which must not get a file moved.
bool IsDamage(HRESULT result) {
  return result == kEndOfFile || result == kBounds || result == com::E_FAIL ||
         result == static_cast<HRESULT>(platform::crypto::kNteBadData) || result == kNoUnicodeTranslation;
}

// lstat does not follow links, so a link at `folder` gives 183 even when it leads to a folder.
HRESULT CreateFolderChain(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) == 0) {
    return S_ISDIR(info.st_mode) ? com::S_OK : HRESULT_FROM_WIN32(platform::kErrorAlreadyExists);
  }
  if (::mkdir(folder.c_str(), 0700) == 0) return com::S_OK;
  if (errno != ENOENT) return HRESULT_FROM_WIN32(files::FromErrno(errno));
  // ENOENT means a parent is missing, so the parents are made first. For /a/b/c with only /a
  // present, the call for /a/b makes b, then the mkdir below makes c. The recursion stops where a
  // path has no parent or, like the root, is its own.
  const fs::path parent = folder.parent_path();
  if (parent.empty() || parent == folder) return com::E_FAIL;
  if (const HRESULT made = CreateFolderChain(parent); com::FAILED(made)) return made;
  return ::mkdir(folder.c_str(), 0700) == 0 ? com::S_OK : HRESULT_FROM_WIN32(files::FromErrno(errno));
}

fs::path MoveAside(const fs::path& path) {
  for (int number = 1; number <= kMaxAsideNumber; ++number) {
    fs::path aside = path;
    aside += ".damaged-" + std::to_string(number);
    // RENAME_NOREPLACE makes the check for a free name and the move one step, so an earlier
    // damaged file is not overwritten. With -1 and -2 taken, the third try gives -3; an error
    // other than EEXIST ends the search.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno != EEXIST) return {};
  }
  return {};
}

HRESULT SignonDataFiles::ReadRegistrationsFile(const fs::path& path, CVxData& data, const DataKeyTexts& texts) const {
  auto opened = OpenAndRead(path);
  if (!opened) {
    if (!IsMissing(opened.error())) return HRESULT_FROM_WIN32(opened.error());
    data.version = {1, 1, 0};
    return com::S_FALSE;
  }
  return ReadRegistrations(opened->bytes, data, texts);
}

HRESULT SignonDataFiles::ReadProcessFile(const fs::path& path, CVxData& data, const DataKeyTexts& texts) const {
  if (auto opened = OpenAndRead(path)) {
    const HRESULT read = ReadProcessRecords(opened->bytes, data, texts);
    if (com::FAILED(read)) return read;
  }
  // Runs even when the file did not open or broke off partway, since the missing records are made
  // up from the registrations; that is why open errors are not reported here.
  data.CompleteProcessRecords();
  return com::S_OK;
}

HRESULT SignonDataFiles::Load(CVxData& data) const {
  // Sets `selector` along with the path, so that the process file is later taken from the same
  // format as the registrations.
  const auto choose = [&](std::uint32_t& selector) {
    selector = Exists(settings_.registrations_path(kDataFileSelector)) ? kDataFileSelector : kLegacyDataFileSelector;
    return settings_.registrations_path(selector);
  };
  std::uint32_t selector = 0;
  fs::path registrations = choose(selector);
  DataKeyTexts texts = settings_.key_texts;
  data.Clear();
  HRESULT read = ReadRegistrationsFile(registrations, data, texts);
  // Written under the built-in text while `GUID` was missing?
  if (IsDamage(read) && ChooseKeyText(data.version, texts) != texts.builtin) {
    const DataKeyTexts builtin{texts.builtin, u""};
    data.Clear();
    const HRESULT again = ReadRegistrationsFile(registrations, data, builtin);
    // An open error also replaces the first result here, since it is not damage. `texts` changes
    // too, so the process file is read under the same key; it is a local copy, and Save still uses
    // the settings' own texts. If both reads show damage, the first result stands.
    if (!IsDamage(again)) {
      read = again;
      texts = builtin;
    }
  }
  if (IsDamage(read)) {
    if (MoveAside(registrations).empty()) return read;
    data.Clear();
    // With the new file moved away, this falls back to the legacy name. If nothing is there
    // either, the read gives S_FALSE and loading goes on with an empty container.
    registrations = choose(selector);
    texts = settings_.key_texts;
    read = ReadRegistrationsFile(registrations, data, texts);
  }
  if (com::FAILED(read)) return read;
  const HRESULT process = ReadProcessFile(settings_.process_path(selector), data, texts);
  return com::FAILED(process) ? process : com::S_OK;
}

HRESULT SignonDataFiles::WriteRegistrationsFile(CVxData& data) const {
  platform::SecureBytes bytes;
  if (const HRESULT made = WriteRegistrations(data, settings_.key_texts, bytes); com::FAILED(made)) return made;
  // Written under the new name even after a legacy load, so the next Load finds this file first
  // and no longer turns to the legacy one.
  const HRESULT written = WriteDataFile(settings_.registrations_path(kDataFileSelector), bytes);
  if (com::SUCCEEDED(written)) ClearRegistrationFlags(data);
  return written;
}

HRESULT SignonDataFiles::WriteProcessFile(CVxData& data) const {
  platform::SecureBytes bytes;
  if (const HRESULT made = WriteProcessRecords(data, settings_.key_texts, bytes); com::FAILED(made)) return made;
  const HRESULT written = WriteDataFile(settings_.process_path(kDataFileSelector), bytes);
  if (com::SUCCEEDED(written)) {
    for (const auto& [id, record] : data.ProcessRecords()) record->ClearChanged();
  }
  return written;
}

HRESULT SignonDataFiles::Save(CVxData& data) const {
  if (const HRESULT written = WriteRegistrationsFile(data); com::FAILED(written)) return written;
  return WriteProcessFile(data);
}

}  // namespace torven::signon
