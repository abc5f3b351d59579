/*
 * Appends numbered lines to log files and later sends those files to the server, with a registry
 * list as the link between the two. AppendLine goes through OpenCurrentFile, which makes the
 * folder, picks a file with room and lists it. UploadAll walks the list and passes each entry to
 * UploadListed, which checks it and has UploadFile send and delete the file. The entry is removed
 * only after that succeeded, so a pass that breaks off leaves the rest listed for the next one.
 */
#include "logon/common/security_log/security_log_file.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "common/settings/reg_key_ex.h"
#include "logon/common/module_resources.h"
#include "logon/common/security_log/security_log_line.h"
#include "logon/common/server/soap_messages.h"
#include "logon/common/server/utility_service.h"
#include "logon/common/settings/gina_setting.h"
#include "platform/machine_root.h"
#include "platform/text.h"

namespace torven {
namespace {

using com::HRESULT;
using com::HRESULT_FROM_WIN32;
using platform::files::LockedFile;
using platform::Win32Error;
namespace registry = platform::registry;

constexpr int kMaxFileNumber = 999;

// The Win32 number of an errno value from a folder or file call.
Win32Error Win32ErrorOfErrno(int error) {
  switch (error) {
    case ELOOP: return 1921;  // ERROR_CANT_RESOLVE_FILENAME
    default: return platform::files::FromErrno(error);
  }
}
constexpr std::size_t kFileNameLength = 10;  // "QVXLOG.nnn"

// Pads the number to three digits, so 7 gives QVXLOG.007; IsLogFileName accepts just this form.
std::u16string FileName(int number) {
  char name[24];
  std::snprintf(name, sizeof name, "QVXLOG.%03d", number);
  return platform::text::Utf8ToUtf16Lossy(name);
}

bool IsLogFileName(std::u16string_view name) {
  if (name.size() != kFileNameLength || name.substr(0, 7) != u"QVXLOG.") return false;
  for (char16_t digit : name.substr(7)) {
    if (digit < u'0' || digit > u'9') return false;
  }
  return true;
}

// Company and product each become one step of the folder path. A slash or ".." would lead to
// another folder, and a NUL would cut the path short in the C calls that take it.
bool IsPlainName(std::u16string_view name) {
  return !name.empty() && name != u"." && name != u".." && name.find(u'/') == std::u16string_view::npos &&
         name.find(u'\0') == std::u16string_view::npos;
}

// The security-log list, created when missing.
platform::Result<registry::Key> OpenList() {
  return registry::Key::Create(registry::Hive::kLocalMachine, MHubGinaSetting().GetSecurityLogKeyPath(),
                               registry::Access::kAll);
}

// Lists `path` under its file name unless it is listed already.
Win32Error EnsureListed(const std::filesystem::path& path, std::u16string_view name) {
  const std::u16string text = platform::text::Utf8ToUtf16Lossy(path.string());
  // A look first: the usual case, already listed, takes no write.
  auto reader = registry::Key::Open(registry::Hive::kLocalMachine, MHubGinaSetting().GetSecurityLogKeyPath(),
                                    registry::Access::kRead);
  // A value that is missing, unreadable or holds another path falls through to the write below,
  // which replaces it.
  if (reader) {
    platform::Result<std::u16string> listed = reader->GetString(name);
    if (listed && *listed == text) return platform::kSuccess;
  }
  platform::Result<registry::Key> list = OpenList();
  if (!list) return list.error();
  return list->SetString(name, text).error();
}

void TraceLine(const std::string& line) { std::fprintf(stderr, "torven logon: %s\n", line.c_str()); }

// Every started group of three bytes takes four characters: 1 byte gives 4, 3 bytes give 4, 4
// bytes give 8.
std::size_t Base64Length(std::uint64_t bytes) { return static_cast<std::size_t>(4 * ((bytes + 2) / 3)); }

void AppendBase64(std::string& text, std::string_view bytes) {
  const std::size_t at = text.size();
  text.resize(at + Base64Length(bytes.size()) + 1);  // EVP_EncodeBlock adds a NUL
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data() + at),
                                     reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  // Cuts off the extra NUL, so the next append starts right after the last Base64 character.
  text.resize(at + static_cast<std::size_t>(length));
}

}  // namespace

HRESULT SecurityLogFile::GetLogFolder(std::filesystem::path& folder) const {
  if (!IsPlainName(company_) || !IsPlainName(product_)) return HRESULT_FROM_WIN32(platform::kErrorInvalidParameter);
  folder = platform::MachineRoot() / "ProgramData" / platform::text::Utf16ToUtf8Lossy(company_) /
           platform::text::Utf16ToUtf8Lossy(product_) / "LogFiles";
  struct stat info {};
  // lstat looks at the last name itself, so a symbolic link there is refused like a plain file,
  // even when it leads to a folder.
  if (::lstat(folder.c_str(), &info) == 0) {
    return S_ISDIR(info.st_mode) ? com::S_FALSE : HRESULT_FROM_WIN32(platform::kErrorAccessDenied);
  }
  // Every missing folder on the way is made private.
  std::filesystem::path partial;
  for (const std::filesystem::path& part : folder) {
    partial /= part;
    // EEXIST only means that this step of the path is already there, as the upper folders usually
    // are or as another process has just made it; the walk goes on to the next one.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return HRESULT_FROM_WIN32(Win32ErrorOfErrno(errno));
    }
  }
  return com::S_OK;
}

// Tries the numbers from 0 upwards and takes the first file that is not over the limit, creating
// it when it is missing. An error other than a missing file ends the search instead of moving on
// to the next number. When all thousand files are over the limit the result is E_FAIL.
HRESULT SecurityLogFile::OpenCurrentFile(LockedFile& file, std::filesystem::path& path) const {
  std::filesystem::path folder;
  if (const HRESULT made = GetLogFolder(folder); com::FAILED(made)) return made;
  for (int number = 0; number <= kMaxFileNumber; ++number) {
    const std::u16string name = FileName(number);
    path = folder / platform::text::Utf16ToUtf8Lossy(name);
    platform::Result<LockedFile> opened = LockedFile::Open(path, LockedFile::Mode::kOpenExisting);
    if (!opened && opened.error() == platform::kErrorFileNotFound) {
      opened = LockedFile::Open(path, LockedFile::Mode::kCreateNew);
      // Another process made it in between: it is the file to use.
      if (!opened && opened.error() == platform::kErrorAlreadyExists) {
        opened = LockedFile::Open(path, LockedFile::Mode::kOpenExisting);
      }
    }
    if (!opened) return HRESULT_FROM_WIN32(opened.error());
    platform::Result<std::uint64_t> size = opened->Size();
    if (!size) return HRESULT_FROM_WIN32(size.error());
    // A file of exactly 20,000,000 bytes still takes a line, one of 20,000,001 does not. The size
    // is checked before the line is added, so the last line may carry a file past the limit.
    if (*size > kLogFileSizeLimit) continue;
    // Listed on every open: a file whose listing failed once is not lost.
    if (const Win32Error listed = EnsureListed(path, name)) return HRESULT_FROM_WIN32(listed);
    file = std::move(*opened);
    return com::S_OK;
  }
  return com::E_FAIL;
}

HRESULT SecurityLogFile::AppendLine(std::u16string_view message) const {
  LockedFile file;
  std::filesystem::path path;
  if (const HRESULT opened = OpenCurrentFile(file, path); com::FAILED(opened)) return opened;
  platform::Result<std::uint64_t> lines = file.CountLineFeeds();
  if (!lines) return HRESULT_FROM_WIN32(lines.error());
  const std::string line = FormatSecurityLogLine(static_cast<std::uint32_t>(*lines + 1), message);
  return HRESULT_FROM_WIN32(file.Append(line).error());
}

// Each block is encoded on its own, so the pieces join into one valid Base64 text only while every
// block but the last is a multiple of three bytes long; any other length would put padding in the
// middle.
HRESULT SecurityLogFile::ReadFileAsBase64(const LockedFile& file, std::string& text) {
  const std::size_t start = text.size();
  // The size only serves to reserve memory; when it can't be had, the text simply grows as blocks
  // arrive.
  if (platform::Result<std::uint64_t> size = file.Size()) text.reserve(start + Base64Length(*size) + 1);
  const platform::Status read = file.ForEachBlock([&](std::string_view block) { AppendBase64(text, block); });
  if (!read) {
    // Takes back the blocks already encoded, so on failure the caller's text is as it was before
    // the call.
    text.resize(start);
    return HRESULT_FROM_WIN32(read.error());
  }
  return text.size() == start ? com::S_FALSE : com::S_OK;
}

// The locked file stays open until this returns, across both the sending and the deletion. A
// missing file comes back as the file-not-found code, which UploadListed tests for.
HRESULT SecurityLogFile::UploadFile(CUtilityServiceT& service, const std::filesystem::path& path) const {
  platform::Result<LockedFile> file = LockedFile::Open(path, LockedFile::Mode::kReadOnly);
  if (!file) return HRESULT_FROM_WIN32(file.error());
  // The request is made in one pass: the file's Base64 goes straight into its envelope.
  const logon::soap::RequestFrame frame = logon::soap::UploadLogFileFrame();
  std::string envelope = frame.head;
  if (const HRESULT read = ReadFileAsBase64(*file, envelope); com::FAILED(read)) return read;
  envelope += frame.tail;
  std::int32_t result = 0;
  if (const HRESULT sent = service.PostUploadLogFile(envelope, result); com::FAILED(sent)) return sent;
  // Checked before the deletion: a file the service did not accept stays on disk, and its entry
  // stays in the list.
  if (result != 0) return com::E_FAIL;
  std::error_code error;
  std::filesystem::remove(path, error);
  return error ? HRESULT_FROM_WIN32(Win32ErrorOfErrno(error.value())) : com::S_OK;
}

HRESULT SecurityLogFile::UploadLine(CUtilityServiceT& service, std::uint32_t resource) const {
  const std::string line = FormatSecurityLogLine(1, logon::LoadModuleString(resource));
  std::int32_t result = 0;
  std::string text;
  AppendBase64(text, line);
  if (const HRESULT sent = service.UploadLogFile(text, result); com::FAILED(sent)) return sent;
  // The service refusing the line is a failure too: the entry stays listed.
  return result == 0 ? com::S_OK : com::E_FAIL;
}

HRESULT SecurityLogFile::UploadListed(CUtilityServiceT& service, const std::filesystem::path& folder,
                                      std::u16string_view name, std::u16string_view data) const {
  const std::filesystem::path path = folder / platform::text::Utf16ToUtf8Lossy(name);
  // The path is rebuilt from the folder and the name, and the listed data must equal it exactly.
  // The data is only compared, never opened.
  if (!IsLogFileName(name) || data != platform::text::Utf8ToUtf16Lossy(path.string())) {
    TraceLine("dropped a security-log list entry that names no log file of ours: " + platform::text::Utf16ToUtf8Lossy(name));
    // Success here makes UploadAll delete the entry, so a bad one does not hold up those behind
    // it.
    return com::S_OK;
  }
  const HRESULT sent = UploadFile(service, path);
  // For a listed file that is gone, one line with the module's text goes out in its place. This
  // also covers a pass that deleted the file but could not remove its entry.
  if (sent == HRESULT_FROM_WIN32(platform::kErrorFileNotFound)) return UploadLine(service, logon::kIdsMissingLogFile);
  return sent;
}

HRESULT SecurityLogFile::UploadAll(std::u16string_view url, const logon::TransportTimeouts& timeouts) const {
  CUtilityServiceT service;
  service.SetTimeouts(timeouts);
  // The logon screen waits for the whole pass, not just for one file.
  service.SetDeadline(logon::TransferDeadline::After(timeouts.upload));
  if (const HRESULT set = service.SetUrl(url); com::FAILED(set)) return set;
  std::filesystem::path folder;
  if (const HRESULT made = GetLogFolder(folder); com::FAILED(made)) return made;
  platform::Result<registry::Key> list = OpenList();
  if (!list) return HRESULT_FROM_WIN32(list.error());
  CRegKeyEx reader;
  if (const Win32Error opened = reader.Open(registry::Hive::kLocalMachine, MHubGinaSetting().GetSecurityLogKeyPath())) {
    return HRESULT_FROM_WIN32(opened);
  }
  for (;;) {
    std::u16string name;
    std::u16string data;
    // Index 0 each time, because the value just handled has been deleted and the next one takes
    // its place. A round either removes one value or returns, so the loop moves forward.
    const Win32Error enumerated = reader.EnumValue(0, name, data);
    if (enumerated == platform::kErrorNoMoreItems) return com::S_OK;
    if (enumerated != platform::kSuccess) return HRESULT_FROM_WIN32(enumerated);
    if (const HRESULT sent = UploadListed(service, folder, name, data); com::FAILED(sent)) return sent;
    if (const platform::Status removed = list->DeleteValue(name); !removed) return HRESULT_FROM_WIN32(removed.error());
  }
}

}  // namespace torven
