/*
 * Saves, damages and reloads the two encrypted sign-on files, one for registrations and one for
 * process records. Filled data goes through Save to disk and comes back through a separate reader,
 * so the files are the only link between the two. Damage is made by patching bytes at known
 * offsets. A damaged registrations file must be moved aside, while a file that cannot be opened
 * must stay untouched. Other tests cover the legacy file, the change from one key text to another,
 * and a save cut off at each write step.
 */
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/settings/locked_file.h"
#include "platform/settings/private_file.h"
#include "platform/user_folders.h"
#include "signon/data/data_file_codec.h"
#include "signon/data/data_files.h"
#include "signon/data/fill_vocabulary.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::signon {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Key texts go in pairs, with the built-in one first and the installation's GUID second. The tests
// swap one of them to find out which text a file was encrypted under.
constexpr char16_t kBuiltin[] = u"{7C1D3E90-A6B2-4F58-9D04-E2B7C61F83A5}";
constexpr char16_t kGuid[] = u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
constexpr com::HRESULT kBadData = com::MakeHresult(0x80090005);

// A file that cannot be opened gives an empty result and no error, so callers check the size where
// that matters.
Bytes ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The default mode is 0600 because Load refuses a registrations file that others can read. The
// stream is a temporary and is closed before the mode is set.
void WriteBytes(const fs::path& file, const Bytes& bytes, fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                static_cast<std::streamsize>(bytes.size()));
  fs::permissions(file, mode);
}

// Stores the value with its low byte first, so 7 becomes 07 00 00 00. The four bytes must already
// exist, as nothing is appended or checked.
void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
std::uint32_t GetU32(const Bytes& bytes, std::size_t at) {
  // The top byte is widened to unsigned before the shift. As an int, a byte of 0x80 or more would
  // be shifted into the sign bit.
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The 3DES key of a key text as CryptoAPI derives it, computed here from
// SHA-1 alone, as lower-case hexadecimal for openssl's -K.
std::string DerivedKeyHex(const std::string& key_text) {
  std::array<std::uint8_t, 20> hash{};
  SHA1(reinterpret_cast<const unsigned char*>(key_text.data()), key_text.size(), hash.data());
  std::array<std::uint8_t, 40> derived{};
  // SHA-1 gives 20 bytes, too few for the 24 of a 3DES key. The hash is therefore XORed into two
  // 64-byte blocks, filled with 0x36 and 0x5C, and the digests of these blocks are placed one
  // after the other.
  for (const auto& [fill, offset] : {std::pair{0x36, 0}, std::pair{0x5C, 20}}) {
    std::array<std::uint8_t, 64> block;
    block.fill(static_cast<std::uint8_t>(fill));
    for (std::size_t i = 0; i < hash.size(); ++i) block[i] ^= hash[i];
    SHA1(block.data(), block.size(), derived.data() + offset);
  }
  std::string hex;
  char digits[3];
  // Takes the 20 bytes of the first digest and 4 of the second, which makes 48 hexadecimal digits.
  for (int i = 0; i < 24; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", derived[i]);
    hex += digits;
  }
  return hex;
}

// Supplies the paths, the key texts and a standard set of data for tests in a fresh machine root.
class DataFilesTest : public testing::MachineRootTest {
 protected:
  static DataFileSettings Settings(std::u16string guid) {
    DataFileSettings settings = ProgramDataFileSettings();
    settings.key_texts = {kBuiltin, std::move(guid)};
    return settings;
  }
  fs::path Folder() const { return Registrations().parent_path(); }
  fs::path Registrations() const { return Settings(kGuid).registrations_path(kDataFileSelector); }
  fs::path Process() const { return Settings(kGuid).process_path(kDataFileSelector); }
  // Makes a new object at each call, so nothing held in memory by a save can help a later load.
  SignonDataFiles Files(std::u16string guid = kGuid) const { return SignonDataFiles(Settings(std::move(guid))); }

  // The current registrant ("\" without a logon) with a program and a web
  // page; the program's process record watches WM_SHOWWINDOW alone.
  static void Fill(CVxData& data, int programs = 1) {
    CVxUserData* user = data.CurrentUser();
    for (int i = 0; i < programs; ++i) {
      CVxAppData app;
      // The id has to be taken after the previous registration was added, or two of them could get
      // the same one.
      app.SetAppID(user->NextFreeID());
      app.SetAppType(1);
      app.SetAppName(u"App " + std::u16string(1, static_cast<char16_t>(u'0' + i)));
      app.SetAppPath(u"*\\app" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".exe");
      // The fill values go to the object that AddOrReplace returns, which is the one kept in the
      // user's data, and not to the local `app`.
      CVxAppData* stored = user->AddOrReplace(app, u"");
      stored->SetFillValue(u"10,10:1001", u"User", u"alice", kFillUserId, false);
      stored->SetFillValue(u"10,40:1002", u"Password", u"", kFillPassword, false);
      stored->SetFillValue(u"enter", u"", u"Enter", kFillKey, true);
      stored->ProcessRecord()->SetMessages({0x18});
    }
    CVxAppData web;
    web.SetAppID(user->NextFreeID());
    web.SetAppType(0);
    web.SetAppPath(u"*https://bank.example/login");
    user->AddOrReplace(web, u"")->SetFillValue(u"user", u"Benutzer", u"\u00e5lice", kFillUserId, false);
  }

  // Fill adds one web page to its programs, so the count is one more than the number of programs
  // passed.
  static std::size_t RegistrationCount(CVxData& data) { return data.CurrentUser()->Registrations().size(); }
};

TEST_F(DataFilesTest, SavedDataReadsBackFromPrivateFilesWithTheVersionHeader) {
  CVxData data;
  Fill(data);
  ASSERT_TRUE(data.IsChanged());
  ASSERT_EQ(Files().Save(data), com::S_OK);
  // A successful save clears the changed mark that filling the data had set.
  EXPECT_FALSE(data.IsChanged());

  const Bytes bytes = ReadBytes(Registrations());
  ASSERT_GE(bytes.size(), 6u);
  // The header holds the version as two little-endian words, 1 and 1, and then two zero bytes.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), (Bytes{1, 0, 1, 0, 0, 0}));
  for (const fs::path& made : {Folder().parent_path(), Folder(), Registrations(), Process()}) {
    struct stat info {};
    ASSERT_EQ(::lstat(made.c_str(), &info), 0);
    // Folders must be 0700 and files 0600, including the parent folder made on the way.
    EXPECT_EQ(info.st_mode & 0777, S_ISDIR(info.st_mode) ? 0700u : 0600u) << made;
  }

  CVxData read;
  ASSERT_EQ(Files().Load(read), com::S_OK);
  // The stored pattern *\app0.exe matches a full path in another case.
  const CVxAppData* app = read.CurrentUser()->Lookup(u"C:\\bin\\APP0.EXE", true);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->AppName(), u"App 0");
  ASSERT_EQ(app->FillValues().size(), 3u);
  EXPECT_EQ(app->FillValues()[0]->ControlData(), u"alice");
  // An empty password is kept as an entry of its own and is not dropped on the way through the
  // file.
  EXPECT_TRUE(app->FillValues()[1]->ControlData().IsEmpty());
  EXPECT_EQ(app->FillValues()[2]->ControlID(), u"enter*1");
  EXPECT_TRUE(app->WatchesMessage(0x18));
  EXPECT_FALSE(app->WatchesMessage(0x110));
  // The query after the stored address does not prevent the match.
  const CVxAppData* web = read.CurrentUser()->Lookup(u"https://bank.example/login?next=1", true);
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->FillValues()[0]->ControlData(), u"\u00e5lice");
}

TEST_F(DataFilesTest, MissingFoldersAreMadeAndAFileInTheirPlaceIsRefused) {
  CVxData data;
  Fill(data);
  fs::create_directories(Folder().parent_path());
  WriteBytes(Folder(), {});
  // Error 183 means that the name already exists: a plain file stands where the folder belongs.
  EXPECT_EQ(Files().Save(data), com::HRESULT_FROM_WIN32(183));
  CVxData read;
  EXPECT_EQ(Files().Load(read), com::S_OK);  // nothing to read there
  fs::remove(Folder());
  // Both levels are gone now, so the next save has to make the parent and the folder.
  fs::remove(Folder().parent_path());
  EXPECT_EQ(Files().Save(data), com::S_OK);
  // Without an application-data folder there is nothing to read or write.
  platform::FailLocalAppDataFolderForTesting(1);
  // Error 3 is path not found.
  EXPECT_EQ(Files().Save(data), com::HRESULT_FROM_WIN32(3));
}

TEST_F(DataFilesTest, ATextDecryptsWithOpensslUnderTheKeyOfTheGuidText) {
  CVxData data;
  // A registrant without registrations keeps the file down to a 6-byte header, two 4-byte lengths
  // and the encrypted name, which therefore starts at 14.
  data.AddUser(data.MakeUser(u"\u00c5sa Lind"));
  ASSERT_EQ(Files().Save(data), com::S_OK);
  const Bytes bytes = ReadBytes(Registrations());
  // Header, registrant length, then the name's etext.
  const std::uint32_t length = GetU32(bytes, 10);
  // The name is 9 bytes in UTF-8 and is padded to 16, since DES works on blocks of 8. The whole
  // file is then 30 bytes.
  ASSERT_EQ(length % 8, 0u);
  ASSERT_EQ(bytes.size(), 14 + length);
  const fs::path text = root() / "name.bin";
  WriteBytes(text, Bytes(bytes.begin() + 14, bytes.end()));
  // Leaves out the terminating zero, which would otherwise be hashed into the key.
  std::string guid(std::begin(kGuid), std::end(kGuid) - 1);
  const std::string command = "openssl enc -d -des-ede3-cbc -K " + DerivedKeyHex(guid) +
                              " -iv 0000000000000000 -in " + text.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[64] = {};
  const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe);
  // openssl removes and checks the padding itself, so its exit status also tells whether the key
  // and the padding fit.
  EXPECT_EQ(::pclose(pipe), 0);
  EXPECT_EQ(std::string(buffer, got), "\xC3\x85sa Lind");
}

TEST_F(DataFilesTest, DamageIsMovedAsideAndOpenFailuresAreLeftAlone) {
  CVxData data;
  Fill(data);
  ASSERT_EQ(Files().Save(data), com::S_OK);
  const Bytes good = ReadBytes(Registrations());
  // Registrant "\": its length at 6, its name's etext (8 bytes) at 10, its
  // first registration's length at 22.
  ASSERT_EQ(GetU32(good, 10), 8u);
  // One kind of damage and the result the direct reader must give for it. Load hides these
  // differences, because it answers each of them with S_OK and empty data.
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    com::HRESULT read;
  };
  // The lengths aim at separate checks. 0xFFFFFFF8 is a multiple of 8, so the bounds have to stop
  // it. A registrant length of 12 covers the two length fields and just 4 of the name's 8 bytes.
  const Case cases[] = {
      {"empty file", [](Bytes& b) { b.clear(); }, kEndOfFile},
      {"header cut short", [](Bytes& b) { b.resize(4); }, kEndOfFile},
      {"registration 1 byte past its registrant",
       [](Bytes& b) {
         // A registration's length counts its own four bytes, so adding it to the offset 22 gives
         // the start of the next one.
         const std::size_t last = 22 + GetU32(b, 22);  // the second and last
         // One byte more makes the last registration end past its registrant.
         PutU32(b, last, GetU32(b, last) + 1);
       },
       com::E_FAIL},
      {"text length of nearly 4 GiB", [](Bytes& b) { PutU32(b, 10, 0xFFFFFFF8); }, kEndOfFile},
      {"text length no multiple of 8", [](Bytes& b) { PutU32(b, 10, 7); }, kBadData},
      {"text length 0", [](Bytes& b) { PutU32(b, 10, 0); }, kBadData},
      {"registrant shorter than its name", [](Bytes& b) { PutU32(b, 6, 12); }, kBounds},
      {"registrant past the end of the file", [](Bytes& b) { PutU32(b, 6, GetU32(b, 6) + 64); }, kEndOfFile},
      {"file cut inside a registration", [](Bytes& b) { b.resize(b.size() - 3); }, kEndOfFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes damaged = good;
    c.damage(damaged);
    WriteBytes(Registrations(), damaged);
    CVxData read;
    // The direct read has to come before Load, which moves the damaged file away.
    EXPECT_EQ(Files().ReadRegistrationsFile(Registrations(), read, {kBuiltin, kGuid}), c.read);
    ASSERT_EQ(Files().Load(read), com::S_OK);
    EXPECT_EQ(RegistrationCount(read), 0u);
    EXPECT_FALSE(fs::exists(Registrations()));
    const fs::path aside = Folder() / "Vaultrix2.dat.damaged-1";
    // The file set aside must hold the damaged bytes unchanged, so that nothing is lost for a
    // later recovery.
    EXPECT_EQ(ReadBytes(aside), damaged);
    // Without this the next case would find the number 1 taken and could not expect the same name.
    fs::remove(aside);
  }

  // A header alone, or a length cut short after the last registrant, is the
  // end of the data.
  for (const Bytes& whole : {Bytes(good.begin(), good.begin() + 6), [&] {
         // Two bytes are fewer than a length field needs, so no further registrant has begun.
         Bytes b = good;
         b.push_back(0x20);
         b.push_back(0);
         return b;
       }()}) {
    WriteBytes(Registrations(), whole);
    CVxData read;
    // S_FALSE marks the end of the data and is a success code, so Load leaves the file in place.
    EXPECT_EQ(Files().ReadRegistrationsFile(Registrations(), read, {kBuiltin, kGuid}), com::S_FALSE);
    EXPECT_EQ(Files().Load(read), com::S_OK);
    EXPECT_EQ(RegistrationCount(read), whole.size() == 6 ? 0u : 2u);
    EXPECT_EQ(ReadBytes(Registrations()), whole);
  }

  // Held by another opener, readable by others, or a link: the error, and
  // the file stays as it is.
  WriteBytes(Registrations(), good);
  {
    // The lock lasts to the end of this block. It must be gone before the mode and link checks,
    // which expect another error.
    auto held = platform::files::LockedFile::Open(Registrations(), platform::files::LockedFile::Mode::kOpenExisting);
    ASSERT_TRUE(held);
    CVxData read;
    // Error 32 is a sharing violation. Save gives it too and does not replace a file that someone
    // else holds.
    EXPECT_EQ(Files().Load(read), com::HRESULT_FROM_WIN32(32));
    EXPECT_EQ(Files().Save(read), com::HRESULT_FROM_WIN32(32));
  }
  fs::permissions(Registrations(), fs::perms::group_read, fs::perm_options::add);
  CVxData read;
  // Error 5 is access denied. It does not count as damage, so the file is not moved aside.
  EXPECT_EQ(Files().Load(read), com::HRESULT_FROM_WIN32(5));
  fs::rename(Registrations(), root() / "elsewhere");
  fs::create_symlink(root() / "elsewhere", Registrations());
  EXPECT_EQ(Files().Load(read), com::HRESULT_FROM_WIN32(5));
  EXPECT_TRUE(fs::is_symlink(Registrations()));
  EXPECT_EQ(ReadBytes(root() / "elsewhere"), good);
  // The two entries are the link and the process file. A third would be a copy set aside or a
  // leftover temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 2);
}

TEST_F(DataFilesTest, ADamagedFileGivesWayToTheLegacyDataAlone) {
  CVxData legacy;
  CVxAppData old_app;
  old_app.SetAppID(1);
  old_app.SetAppType(1);
  old_app.SetAppPath(u"old.exe");
  legacy.CurrentUser()->AddOrReplace(old_app, u"");
  // A 1.0 file: the built-in key text, and its header's minor word 0.
  ASSERT_EQ(CreateFolderChain(Folder()), com::S_OK);
  platform::SecureBytes bytes;
  ASSERT_EQ(WriteRegistrations(legacy, {kBuiltin, u""}, bytes), com::S_OK);
  // Byte 2 is the low byte of the minor version word, which turns the 1.1 header into 1.0.
  bytes[2] = 0;
  WriteBytes(Folder() / "Vaultrix.dat", Bytes(bytes.begin(), bytes.end()));

  // The new file reads one registrant, then fails.
  CVxData fresh;
  Fill(fresh);
  ASSERT_EQ(Files().Save(fresh), com::S_OK);
  Bytes damaged = ReadBytes(Registrations());
  // Adds a registrant that claims 40 bytes but ends after its two length fields. The one before it
  // is complete and has already been read when the error shows.
  damaged.insert(damaged.end(), {40, 0, 0, 0, 8, 0, 0, 0});
  WriteBytes(Registrations(), damaged);

  CVxData read;
  ASSERT_EQ(Files().Load(read), com::S_OK);
  // The minor version 0 shows that the data came from the legacy file.
  EXPECT_EQ(read.version[1], 0);
  // One registration, not three: the two read from the new file before the damage must not be
  // mixed with the legacy one.
  ASSERT_EQ(RegistrationCount(read), 1u);
  EXPECT_NE(read.CurrentUser()->Lookup(u"OLD.EXE", false), nullptr);
  // Its process record is made for it, watching WM_INITDIALOG.
  EXPECT_TRUE(read.CurrentUser()->Lookup(u"old.exe", false)->WatchesMessage(0x110));

  // Saved, it moves to the new names under the GUID text; the legacy file stays.
  ASSERT_EQ(Files().Save(read), com::S_OK);
  const Bytes saved = ReadBytes(Registrations());
  EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 6), (Bytes{1, 0, 1, 0, 0, 0}));
  EXPECT_TRUE(fs::exists(Folder() / "Vaultrix.dat"));
  CVxData again;
  // The first key text is wrong on purpose, so the read can succeed only if the file was written
  // under the GUID text.
  EXPECT_EQ(Files().ReadRegistrationsFile(Registrations(), again, {u"{wrong}", kGuid}), com::S_FALSE);
  EXPECT_EQ(RegistrationCount(again), 1u);
}

TEST_F(DataFilesTest, FilesWrittenWhileTheGuidWasMissingStillReadOnceItIsSet) {
  CVxData data;
  Fill(data, 2);
  ASSERT_EQ(Files(u"").Save(data), com::S_OK);

  CVxData read;
  // Read directly, a file under the wrong key text looks like damage. Load must try the other text
  // before it decides to move the file aside.
  EXPECT_TRUE(IsDamage(Files().ReadRegistrationsFile(Registrations(), read, {kBuiltin, kGuid})));
  ASSERT_EQ(Files().Load(read), com::S_OK);
  EXPECT_EQ(RegistrationCount(read), 3u);
  // The process file was read under the same text: its messages are kept.
  EXPECT_TRUE(read.CurrentUser()->Lookup(u"\\app1.exe", true)->WatchesMessage(0x18));
  EXPECT_FALSE(fs::exists(Folder() / "Vaultrix2.dat.damaged-1"));

  // Saving encrypts the data anew under the GUID text, as the read with a wrong built-in text
  // below confirms.
  ASSERT_EQ(Files().Save(read), com::S_OK);
  CVxData under_guid;
  EXPECT_EQ(Files().ReadRegistrationsFile(Registrations(), under_guid, {u"{wrong}", kGuid}), com::S_FALSE);
  EXPECT_EQ(RegistrationCount(under_guid), 3u);
}

TEST_F(DataFilesTest, ADamagedProcessFileLosesTheRecordsFromTheDamageOn) {
  CVxData data;
  Fill(data, 3);
  ASSERT_EQ(Files().Save(data), com::S_OK);
  Bytes process = ReadBytes(Process());
  // The second record's message count runs past its record.
  const std::size_t second = GetU32(process, 0);
  PutU32(process, second + 8, 0xFFFFFFFF);
  WriteBytes(Process(), process);

  CVxData read;
  ASSERT_EQ(Files().Load(read), com::S_OK);
  const auto watches = [&](std::u16string_view path) {
    return read.CurrentUser()->Lookup(path, false)->ProcessRecord()->MonitorData;
  };
  // The record before the damage keeps the messages that Fill gave it. The two from the damage on
  // get the default 272, which is 0x110, WM_INITDIALOG, even though the third record's own bytes
  // are sound.
  EXPECT_EQ(watches(u"*\\app0.exe"), std::vector<std::uint32_t>{0x18});
  EXPECT_EQ(watches(u"*\\app1.exe"), std::vector<std::uint32_t>{272});
  EXPECT_EQ(watches(u"*\\app2.exe"), std::vector<std::uint32_t>{272});
  // The rebuilt record has three entries, as many as Fill gave the program fill values.
  EXPECT_EQ(read.CurrentUser()->Lookup(u"*\\app1.exe", false)->ProcessRecord()->ProcData.size(), 3u);
}

// Files laid out and encrypted apart from this code (by a script over the
// openssl tool), as the fuzz target's seeds: the first byte picks the
// fuzzed reader.
TEST(DataFileLayoutTest, FilesMadeApartReadWhole) {
  const fs::path seeds = fs::path(SIGNON_DATA_SEEDS);
  const Bytes registrations = ReadBytes(seeds / "seed-registrations.bin");
  ASSERT_GT(registrations.size(), 1u);
  CVxData data;
  std::size_t consumed = 0;
  // Skips the byte that picks the reader, which is not part of the file format.
  const std::span<const std::uint8_t> file(registrations.data() + 1, registrations.size() - 1);
  ASSERT_EQ(ReadRegistrations(file, data, {kBuiltin, kGuid}, &consumed), com::S_FALSE);
  // The reader must use up the file to its last byte, so S_FALSE above was the real end and not an
  // early stop.
  EXPECT_EQ(consumed, file.size());
  ASSERT_EQ(data.Users().size(), 1u);
  const CVxUserData& user = *data.Users().begin()->second;
  EXPECT_EQ(user.UserName(), u"\\");
  const CVxAppData* app = user.Lookup(u"C:\\APP.EXE", true);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->AppName(), u"App");
  ASSERT_EQ(app->FillValues().size(), 2u);
  EXPECT_EQ(app->FillValues()[0]->ControlData(), u"alice");
  EXPECT_EQ(app->FillValues()[1]->ControlType(), kFillKey);
  // The same bytes come back.
  platform::SecureBytes written;
  ASSERT_EQ(WriteRegistrations(data, {kBuiltin, kGuid}, written), com::S_OK);
  // A byte-for-byte match requires the writer to be deterministic, in the order of its fields as
  // well as in its encryption.
  EXPECT_TRUE(std::equal(written.begin(), written.end(), file.begin(), file.end()));

  const Bytes process = ReadBytes(seeds / "seed-process.bin");
  ASSERT_GT(process.size(), 1u);
  ASSERT_EQ(ReadProcessRecords(std::span(process.data() + 1, process.size() - 1), data, {kBuiltin, kGuid}),
            com::S_OK);
  ASSERT_TRUE(data.ProcessRecords().contains(1));
  EXPECT_EQ(data.ProcessRecords().at(1)->MonitorData, std::vector<std::uint32_t>{0x110});
  EXPECT_EQ(data.ProcessRecords().at(1)->ProcData.size(), 2u);
}

// Counts down the write steps that are still allowed. It is a global because the hook receives
// nothing but the step.
int steps_left = 0;

void EndAtStep(platform::files::WriteStep) {
  // _exit skips destructors and stream flushing, so the process ends as abruptly as if it had been
  // killed. Status 0 is kept for this way out.
  if (--steps_left == 0) _exit(0);
}

TEST_F(DataFilesTest, ASaveEndedAtAnyStepLeavesEachFileWholeOldOrNew) {
  CVxData data;
  Fill(data);
  ASSERT_EQ(Files().Save(data), com::S_OK);
  const Bytes old_registrations = ReadBytes(Registrations());
  const Bytes old_process = ReadBytes(Process());
  // Four steps per file: the registrations file is renamed at step 3, the
  // process file at step 7.
  for (int step = 1; step <= 8; ++step) {
    SCOPED_TRACE(step);
    // Both files are put back before each round, since the round before may have replaced one or
    // both.
    WriteBytes(Registrations(), old_registrations);
    WriteBytes(Process(), old_process);
    testing::ChildProcess writer([&](testing::Link&) {
      CVxData changed;
      if (Files().Load(changed) != com::S_OK) return 3;
      CVxAppData app;
      app.SetAppID(changed.CurrentUser()->NextFreeID());
      app.SetAppType(1);
      app.SetAppPath(u"new.exe");
      changed.CurrentUser()->AddOrReplace(app, u"")->ProcessRecord()->SetMessages({0x18, 0x110});
      // The counter and the hook are set after the load and the change, so that counting begins
      // with the save.
      steps_left = step;
      platform::files::SetWriteStepHookForTesting(EndAtStep);
      // Getting here means that the save was not cut off. The nonzero status then makes the
      // parent's check fail, which also proves that each of the eight steps is reached.
      return Files().Save(changed) == com::S_OK ? 2 : 1;
    });
    ASSERT_EQ(writer.Join(), 0);
    // At steps 3 to 6 the registrations file is new and the process file still old. That mixed
    // pair must load too.
    EXPECT_EQ(ReadBytes(Registrations()) == old_registrations, step < 3);
    EXPECT_EQ(ReadBytes(Process()) == old_process, step < 7);
    CVxData read;
    ASSERT_EQ(Files().Load(read), com::S_OK);
    // Two registrations come from Fill, and the third is new.enough for the count to tell the old
    // file from the new one.
    EXPECT_EQ(RegistrationCount(read), step < 3 ? 2u : 3u);
    for (const auto& entry : fs::directory_iterator(Folder())) {
      // The abrupt end can leave a temporary file behind, which is removed so that each round
      // starts from the same folder.
      if (entry.path().filename().string().starts_with(".tmp-")) fs::remove(entry.path());
    }
  }
}

}  // namespace
}  // namespace torven::signon
