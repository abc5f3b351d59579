// The security log files of a server installation: QVXLOG.000 .. QVXLOG.999
// in "<common application data>\<company>\<product>\LogFiles" (the module's
// strings 102 and 103; common application data is the machine root's
// "ProgramData"), each listed under the GINA key's SECURITY_LOG key until the
// server has taken it. A file over kLogFileSizeLimit bytes is not appended
// to; the next number is used.
//
// The folder is private (0700), files are opened without following links
// and must be regular files. Uploading trusts only what it can rebuild: a
// listed value is sent only when its name is QVXLOG.<three digits> and its
// data the path made from the folder and that name; any other entry is
// dropped from the list unread, so nothing else is ever read, sent or deleted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/settings/locked_file.h"
#include "logon/common/server/http_transport.h"
#include "platform/com/hresult.h"

namespace torven {

class CUtilityServiceT;

inline constexpr std::uint64_t kLogFileSizeLimit = 20'000'000;

class SecurityLogFile {
 public:
  SecurityLogFile(std::u16string company, std::u16string product)
      : company_(std::move(company)), product_(std::move(product)) {}

  // The folder path; S_FALSE when it exists, S_OK when it was made now.
  com::HRESULT GetLogFolder(std::filesystem::path& folder) const;

  // The file to append to, opened exclusively and listed for upload.
  com::HRESULT OpenCurrentFile(platform::files::LockedFile& file, std::filesystem::path& path) const;

  // One line numbered after the line feeds already in the current file.
  com::HRESULT AppendLine(std::u16string_view message) const;

  // Appends the whole file to `text` in standard Base64 ("=" padding, no
  // line breaks), block by block; S_FALSE (nothing appended) for an empty file.
  static com::HRESULT ReadFileAsBase64(const platform::files::LockedFile& file, std::string& text);

  // Sends one file; deletes it once the service answered 0.
  com::HRESULT UploadFile(CUtilityServiceT& service, const std::filesystem::path& path) const;
  // Sends a one-line log with the module's string `resource`.
  com::HRESULT UploadLine(CUtilityServiceT& service, std::uint32_t resource) const;
  // Sends every listed file in list order; the first failure ends the pass,
  // and so does the pass's time-out (timeouts.upload), with 12002.
  com::HRESULT UploadAll(std::u16string_view url, const logon::TransportTimeouts& timeouts = {}) const;

 private:
  com::HRESULT UploadListed(CUtilityServiceT& service, const std::filesystem::path& folder, std::u16string_view name,
                            std::u16string_view data) const;

  std::u16string company_;
  std::u16string product_;
};

}  // namespace torven
