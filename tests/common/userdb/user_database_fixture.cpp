/*
 * Builds the folder, settings, records and raw bytes that the user database tests work on.
 * UserDatabaseSetup allows machine writes, makes the folder and then writes the two settings
 * through SetText. The byte helpers build on each other: PutLe lays out numbers for
 * FingerTemplateBlob, MakeRecord puts such a blob into a record, and ItemBytes and PlainContent
 * turn records into file content.
 */
#include "tests/common/userdb/user_database_fixture.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "common/userdb/trv_db_file.h"
#include "platform/registry.h"

namespace torven::testing {
namespace {

namespace registry = platform::registry;

// The terminating NUL is added to the stored data here, so callers pass plain text. ADD_FAILURE
// marks the test failed without returning, which also works from a constructor.
void SetText(std::u16string_view name, std::u16string_view text) {
  auto key = registry::Key::Create(registry::Hive::kLocalMachine, u"SOFTWARE\\NORTAVI SOFT\\TORVEN",
                                   registry::Access::kAll);
  if (!key.ok() || !key->SetValue(name, registry::kRegSz, registry::ToStringData(std::u16string(text) + u'\0'))) {
    ADD_FAILURE() << "cannot write the setting";
  }
}

// Low byte first: 0x0102 in 2 bytes becomes 02 01. `bytes` may be at most 8, as a wider shift of a
// 64-bit value is undefined.
void PutLe(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

// Writing has to be allowed before SetPath and SetGuid run. The chmod sets mode 0700 whatever the
// umask left.
UserDatabaseSetup::UserDatabaseSetup(const std::filesystem::path& root) : folder_(root / "userdb") {
  registry::SetMachineWriteAllowedForTesting(true);
  std::filesystem::create_directories(folder_);
  ::chmod(folder_.c_str(), 0700);
  SetPath(std::u16string(folder_.u16string()) + u"/");
  SetGuid(kInstallationGuid);
}

// Takes back the write permission alone; the folder and the settings stay.
UserDatabaseSetup::~UserDatabaseSetup() { registry::SetMachineWriteAllowedForTesting(std::nullopt); }

void UserDatabaseSetup::SetPath(std::u16string_view path) { SetText(u"path", path); }
void UserDatabaseSetup::SetGuid(std::u16string_view guid) { SetText(u"GUID", guid); }

std::vector<std::uint8_t> FingerTemplateBlob(std::uint64_t credential_id, std::size_t data_size,
                                             std::int32_t finger) {
  std::vector<std::uint8_t> blob;
  PutLe(blob, credential_id, 8);
  for (std::uint8_t i = 0; i < 16; ++i) blob.push_back(static_cast<std::uint8_t>(0xA0 + i));  // type GUID
  // Counts the 48-byte header, the 4-byte size, the data and the 4-byte zero after it: 48 + 4 + 32
  // + 4 = 88 for 32 data bytes. The finger lies outside this count, and the whole blob is 88 +
  // data_size bytes.
  PutLe(blob, 56 + data_size, 4);
  blob.insert(blob.end(), 48, 0x11);  // record header
  PutLe(blob, data_size, 4);
  // A pattern that wraps at 256: byte 37 is 259 - 256 = 3.
  for (std::size_t i = 0; i < data_size; ++i) blob.push_back(static_cast<std::uint8_t>(i * 7));
  PutLe(blob, 0, 4);  // no security block
  PutLe(blob, static_cast<std::uint32_t>(finger), 4);
  return blob;
}

TrvDbRecord MakeRecord(std::u16string_view account, std::u16string_view domain, std::u16string_view person,
                       std::size_t template_size) {
  TrvDbRecord record;
  record.verifyEnabled = 1;
  record.securityLevel = 3;
  EXPECT_TRUE(record.accountName.Assign(account));
  EXPECT_TRUE(record.domainName.Assign(domain));
  EXPECT_TRUE(record.personName.Assign(person));
  EXPECT_TRUE(record.password.Assign(u"secret"));
  record.authority = 1;
  record.fingerPosition = 2;
  EXPECT_TRUE(record.comment.Assign(u""));
  const auto blob = FingerTemplateBlob(0, template_size);
  record.templateBlob.assign(blob.begin(), blob.end());
  return record;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of its statement, before the mode is set. Setting it
// explicitly makes it independent of the umask.
void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes, mode_t mode) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::filesystem::permissions(file, static_cast<std::filesystem::perms>(mode));
}

std::vector<std::uint8_t> PlainContent(const std::vector<std::vector<std::uint8_t>>& items) {
  // Six digits and a NUL as 16-bit little-endian units, so the first item starts at offset 14.
  std::vector<std::uint8_t> plain = {'0', 0, '3', 0, '0', 0, '0', 0, '0', 0, '0', 0, 0, 0};
  for (const auto& item : items) plain.insert(plain.end(), item.begin(), item.end());
  return plain;
}

std::vector<std::uint8_t> ItemBytes(const TrvDbRecord& record) {
  std::vector<std::uint8_t> item(2 + record.ComputedItemLength());
  std::uint32_t offset = 0;
  EXPECT_EQ(TrvDbFile::StoreRecord(item, &offset, record), 0u);
  return item;
}

}  // namespace torven::testing
