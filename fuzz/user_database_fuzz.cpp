// Fuzz target of the user database over hostile content. The first byte,
// modulo 4, picks what the rest is:
//   0: plain content. The walkers, the parser, the selection and the
//      remover run over it directly, then it is encrypted as a database
//      from before digests (no digest file, no backup) and counted, read
//      whole, searched, read by number and person name, and has a record
//      deleted through the store;
//   1: the bytes of such a database file, decrypted and parsed by the store;
//   2: two bytes of a position, one of a damage, and plain content, which
//      the store writes with its digests and backup; the database file is
//      then damaged (the byte at the position flipped by the damage, or with
//      a damage of 0 cut off there) and read again;
//   3: 32 bytes of a digest file, and the database file's bytes beside it.
// Nothing may crash or read or write outside its buffers (the sanitizers
// watch), errors are the store's codes, and what succeeds is consistent:
// a counted database reads whole into that many records, a find or
// selection never reports more records than it had room for, the first
// record is found by its number and its person name, removal only
// shortens, a deletion removes one record and a failed one writes nothing,
// a damaged database reads as its backup did before, and a database that
// its digest file does not list is never read.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/crypt/data_key.h"
#include "common/userdb/db_layout.h"
#include "common/userdb/trv_db_file.h"
#include "fuzz/fuzz_machine_root.h"

namespace {

using torven::TrvDbFile;
using torven::TrvDbRecord;
using torven::platform::Win32Error;
namespace registry = torven::platform::registry;

std::filesystem::path& Folder() {
  static std::filesystem::path folder;
  return folder;
}

std::filesystem::path DatabaseFile() { return Folder() / "torvenDB.dat"; }

void SetText(std::u16string_view name, const std::u16string& text) {
  auto key = registry::Key::Create(registry::Hive::kLocalMachine, u"SOFTWARE\\NORTAVI SOFT\\TORVEN",
                                   registry::Access::kAll);
  if (!key || !key->SetValue(name, registry::kRegSz, registry::ToStringData(text + u'\0'))) std::abort();
}

void Prepare() {
  static const bool ready = [] {
    torven::fuzzing::PrepareFuzzMachineRoot();
    const auto folder = torven::fuzzing::FuzzMachineRoot() / "userdb";
    std::filesystem::create_directories(folder);
    SetText(u"path", folder.u16string() + u"/");
    SetText(u"GUID", u"{00112233-4455-6677-8899-AABBCCDDEEFF}");
    Folder() = folder;
    return true;
  }();
  (void)ready;
}

void WriteFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  ::close(fd);
}

void WriteDatabase(std::span<const std::uint8_t> bytes) { WriteFile(DatabaseFile(), bytes); }

// A file's bytes; none when there is no file.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each input starts from no database: no file, digest or backup.
void RemoveDatabase() {
  for (const char* name : {"torvenDB.dat", "torvenDB.mac", "torvenDB.temp", "backup"}) {
    std::filesystem::remove_all(Folder() / name);
  }
}

bool StoreCode(Win32Error code) {
  return code == 0 || code == 87 || code == 11 || code == 8 || code == 24 || code == 1317 || code >= 0x80000000;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

// Every item of the content selected with room for exactly them, one
// less, and by the first item's number with room for one.
void SelectPlain(std::span<const std::uint8_t> plain, std::uint16_t first_id, std::uint16_t items) {
  std::vector<TrvDbRecord> records(items);
  std::uint16_t count = 0;
  const Win32Error all = TrvDbFile::SelectRecords(plain, nullptr, nullptr, nullptr, std::nullopt, records, &count);
  Check(StoreCode(all));
  if (all != 0) return;
  Check(count == items);
  const auto short_of_one = std::span(records).first(items - 1u);
  Check(TrvDbFile::SelectRecords(plain, nullptr, nullptr, nullptr, std::nullopt, short_of_one, &count) == 87);
  Check(TrvDbFile::SelectRecords(plain, nullptr, nullptr, nullptr, first_id, std::span(records).first(1), &count) ==
        0);
  Check(count == 1 && records[0].recordId == first_id);
}

void WalkPlain(std::vector<std::uint8_t> plain) {
  std::vector<std::uint16_t> ids(torven::userdb::kMaxItems);
  std::uint16_t count = 0;
  const Win32Error collected = TrvDbFile::CollectRecordIds(plain, ids, &count);
  Check(collected == 0 || collected == 87);
  std::uint32_t offset = torven::userdb::kHeaderSize;
  while (offset < plain.size()) {
    TrvDbRecord record;
    const Win32Error parsed = TrvDbFile::ParseRecord(plain, &offset, &record);
    Check(StoreCode(parsed));
    if (parsed != 0) break;
    Check(record.itemLength == record.ComputedItemLength());
  }
  if (collected != 0 || count == 0) return;
  SelectPlain(plain, ids[0], count);
  const std::uint16_t remove[] = {ids[0], ids[count - 1], 0};
  std::uint32_t length = 0;
  Check(TrvDbFile::RemoveRecordsById(remove, plain, static_cast<std::uint32_t>(plain.size()), &length) == 0);
  Check(length < plain.size());
  Check(TrvDbFile::CollectRecordIds(std::span(plain).first(length), ids, &count) == 0);
}

// The result of counting, the count, and the first record's number.
struct Counted {
  Win32Error error;
  std::uint16_t count;
  std::optional<std::uint16_t> first_id;
};

// The first record read by its number and by its person name.
void FindTheFirst(const TrvDbFile& file, const TrvDbRecord& first, std::uint16_t count) {
  TrvDbRecord record;
  Check(file.ReadRecordById(first.recordId, &record) == 0);
  Check(record.recordId == first.recordId && record.accountName.Text() == first.accountName.Text());
  const std::u16string person = first.personName.Text();
  // A name with a zero inside is cut there when passed as a C string.
  if (person.find(u'\0') != std::u16string::npos) return;
  std::vector<TrvDbRecord> room(count);
  std::uint16_t found = 0;
  Check(file.FindRecordsByPersonName(room, &found, person.c_str()) == 0 && found >= 1 && found <= count);
}

Counted ReadThroughTheStore() {
  TrvDbFile file;
  std::uint16_t count = 0;
  const Win32Error counted = file.CountRecords(&count);
  Check(StoreCode(counted));
  if (counted != 0) return {counted, 0, std::nullopt};
  std::vector<TrvDbRecord> records(count);
  const Win32Error read = file.ReadAllRecords(records);
  Check(count == 0 ? StoreCode(read) : read == 0);
  std::vector<TrvDbRecord> room(count / 2);
  std::uint16_t found = 0;
  const Win32Error searched = file.FindRecords(u"A", nullptr, room, &found);
  Check(StoreCode(searched) && found <= room.size());
  const Win32Error by_name = file.FindRecordsByPersonName(room, &found, u"A");
  Check(StoreCode(by_name) && found <= room.size());
  TrvDbRecord record;
  Check(StoreCode(file.ReadRecordById(0, &record)));
  std::uint16_t next = 0;
  Check(StoreCode(file.NextRecordId(&next)));
  if (count == 0) return {counted, count, std::nullopt};
  FindTheFirst(file, records[0], count);
  return {counted, count, records[0].recordId};
}

// Deletes the first record's number (or 0), given in the high bits too,
// which are not part of it.
void DeleteThroughTheStore(const Counted& counted) {
  const auto before = ReadFile(DatabaseFile());
  const std::uint32_t ids[] = {0xABCD0000u | counted.first_id.value_or(0)};
  const Win32Error deleted = TrvDbFile().DeleteRecordsById(ids);
  Check(StoreCode(deleted));
  if (deleted != 0) {
    Check(ReadFile(DatabaseFile()) == before);
    return;
  }
  Check(counted.error == 0);
  std::uint16_t count = 0;
  Check(TrvDbFile().CountRecords(&count) == 0);
  Check(count == (counted.first_id ? counted.count - 1 : counted.count));
}

// Mode 2: damage never changes what is read.
void DamageAfterTheStoresWrite(std::span<const std::uint8_t> input) {
  if (input.size() < 4) return;
  const std::size_t position = input[0] | input[1] << 8;
  const std::uint8_t damage = input[2];
  const auto plain = input.subspan(3);
  if (TrvDbFile().WriteBuffer(plain) != 0) return;
  const Counted before = ReadThroughTheStore();
  std::vector<std::uint8_t> bytes = ReadFile(DatabaseFile());
  if (damage == 0) {
    bytes.resize(position % bytes.size());
  } else {
    bytes[position % bytes.size()] ^= damage;
  }
  WriteDatabase(bytes);
  const Counted after = ReadThroughTheStore();
  Check(before.error == 0 ? after.error == 0 && after.count == before.count : after.error != 0);
  DeleteThroughTheStore(after);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Prepare();
  if (size == 0) return 0;
  RemoveDatabase();
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      WalkPlain(std::vector<std::uint8_t>(rest.begin(), rest.end()));
      torven::SecureArray ciphertext;
      if (rest.empty() || torven::EncryptWithDataKey(torven::userdb::kIvText, ciphertext, rest) != 0) return 0;
      WriteDatabase(std::span(ciphertext.GetData(), ciphertext.GetCount()));
      DeleteThroughTheStore(ReadThroughTheStore());
      break;
    }
    case 1:
      WriteDatabase(rest);
      DeleteThroughTheStore(ReadThroughTheStore());
      break;
    case 2:
      DamageAfterTheStoresWrite(rest);
      break;
    default: {
      if (rest.size() < 32) return 0;
      WriteFile(Folder() / "torvenDB.mac", rest.first(32));
      WriteDatabase(rest.subspan(32));
      const Counted counted = ReadThroughTheStore();
      Check(counted.error != 0);
      DeleteThroughTheStore(counted);
      break;
    }
  }
  return 0;
}
