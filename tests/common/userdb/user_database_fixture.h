// A user database for tests and benchmarks: its folder (0700) below the
// machine root named by the settings, the installation GUID that keys it,
// and records with stored finger templates.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/userdb/trv_db_record.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::testing {

inline constexpr char16_t kInstallationGuid[] = u"{00112233-4455-6677-8899-AABBCCDDEEFF}";

// Writes the `path` and `GUID` settings for a database folder below `root`
// and makes the folder. Allows machine writes while it lives.
class UserDatabaseSetup {
 public:
  explicit UserDatabaseSetup(const std::filesystem::path& root);
  ~UserDatabaseSetup();
  UserDatabaseSetup(const UserDatabaseSetup&) = delete;
  UserDatabaseSetup& operator=(const UserDatabaseSetup&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path main_file() const { return folder_ / "torvenDB.dat"; }
  std::filesystem::path backup_file() const { return folder_ / "backup" / "torvenDB.dat"; }

  static void SetPath(std::u16string_view path);
  static void SetGuid(std::u16string_view guid);

 private:
  std::filesystem::path folder_;
};

// A stored finger template in the layout MHubFingerTemplate serializes:
// the credential ID (8 bytes), the type GUID, a serialized record around
// `data_size` bytes, and the finger position. Plain bytes, so the store's
// tests and benchmarks need no COM servers; stored_template_test.cpp
// stores templates serialized by ModalHub itself.
std::vector<std::uint8_t> FingerTemplateBlob(std::uint64_t credential_id, std::size_t data_size,
                                             std::int32_t finger = 1);

// A record of the given account with a template of `template_size` bytes
// of data; its fields besides the texts are fixed small numbers.
TrvDbRecord MakeRecord(std::u16string_view account, std::u16string_view domain = u"\\localhost\\",
                       std::u16string_view person = u"Person", std::size_t template_size = 16);

// A whole file's bytes, and a file made of `bytes` with `mode`.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes, mode_t mode = 0600);

// The header and the given items, as a plain database content.
std::vector<std::uint8_t> PlainContent(const std::vector<std::vector<std::uint8_t>>& items);

// `record` as an item, through the store's writer.
std::vector<std::uint8_t> ItemBytes(const TrvDbRecord& record);

class UserDatabaseTest : public MachineRootTest {
 protected:
  UserDatabaseTest() : setup_(root()) {}
  const UserDatabaseSetup& database() const { return setup_; }

 private:
  UserDatabaseSetup setup_;
};

}  // namespace torven::testing
