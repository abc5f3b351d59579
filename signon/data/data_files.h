// The two per-user sign-on data files on disk: their places and names,
// loading and saving.
//
// The files hold the user's passwords for other programs under keys any
// local user could derive, so access is what protects them: the folders
// are private (0700), the files are written 0600 and read only as regular
// files (never through a link) that are private to their owner. A file
// is open without sharing: a second opener, in any process, gets 32.
//
// Saving writes each file whole to a temporary beside it and renames it
// into place, so a failed or interrupted save leaves the previous file.
// Loading tells damage (a short read, a length or text out of bounds, a
// bad structure, a text that does not decrypt) from a file that cannot be
// opened (32, 5): a damaged registrations file is moved aside, never
// deleted, and the data read afresh; one that cannot be opened is left
// alone and its error returned.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/com/hresult.h"
#include "signon/data/etext_cipher.h"
#include "signon/data/vx_data.h"
#include "signon/settings/application_settings.h"

namespace torven::signon {

// What the files take from the program's settings: their paths for a
// format selector (kDataFileSelector or the legacy one; empty when the
// application-data folder cannot be obtained) and the key texts.
struct DataFileSettings {
  std::function<std::filesystem::path(std::uint32_t selector)> registrations_path;
  std::function<std::filesystem::path(std::uint32_t selector)> process_path;
  DataKeyTexts key_texts;
};

// The program's: CApplicationSettings' paths, built-in key text and GUID.
DataFileSettings ProgramDataFileSettings();

// Whether a read result means the file is damaged (and may be moved aside).
bool IsDamage(com::HRESULT result);

class SignonDataFiles {
 public:
  explicit SignonDataFiles(DataFileSettings settings) : settings_(std::move(settings)) {}

  // Reads the registrations file, then the process file, into `data`
  // (emptied first): the new names when the new registrations file exists,
  // else the legacy ones. A 1.1 file that does not read under the GUID
  // text is read again, with its process file, under the built-in text (it
  // was written while `GUID` was missing). A damaged registrations file is
  // moved aside and the names chosen again into an emptied container; the
  // second read's error, or an open failure, is returned. S_OK otherwise.
  com::HRESULT Load(CVxData& data) const;
  // Writes the registrations file, then (when that worked) the process
  // file, under the new names, clearing the changed flags of what was
  // written.
  com::HRESULT Save(CVxData& data) const;

  // The single steps. Reading a missing file or folder: S_FALSE with the
  // version words 1, 1, 0.
  com::HRESULT ReadRegistrationsFile(const std::filesystem::path& path, CVxData& data,
                                     const DataKeyTexts& texts) const;
  // Reads what process records read whole, then completes the current
  // registrant's (a missing or damaged file is thus rebuilt
  // from the registrations); only a key that cannot be derived fails.
  com::HRESULT ReadProcessFile(const std::filesystem::path& path, CVxData& data, const DataKeyTexts& texts) const;
  com::HRESULT WriteRegistrationsFile(CVxData& data) const;
  com::HRESULT WriteProcessFile(CVxData& data) const;

 private:
  DataFileSettings settings_;
};

// Makes `folder` and any missing parents (0700): S_OK when it exists, the
// HRESULT of 183 when a file stands in its place.
com::HRESULT CreateFolderChain(const std::filesystem::path& folder);

// Moves a damaged file aside as "<name>.damaged-N" (the first free N) so
// nothing is lost; the new path, or empty when it could not be moved.
std::filesystem::path MoveAside(const std::filesystem::path& path);

}  // namespace torven::signon
