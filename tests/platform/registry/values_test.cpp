// Values: query and set with the buffer rules callers rely on (2 / 234 /
// size queries), enumeration (259 / 234), the two text forms, key info and
// the typed helpers.
#include <algorithm>
#include <array>
#include <string>

#include "tests/platform/registry/registry_fixture.h"

namespace torven::platform::registry {
namespace {

using testing::Bytes;
using testing::Read;
using testing::RegistryTest;
using testing::StoredValue;

// Known answers (python3): "Grüße €" with its terminator.
const Bytes kGruesseUtf16 = {0x47, 0x00, 0x72, 0x00, 0xfc, 0x00, 0xdf, 0x00,
                             0x65, 0x00, 0x20, 0x00, 0xac, 0x20, 0x00, 0x00};
// Four ASCII characters at one byte, two letters at two bytes, the euro sign at three and the
// terminator give 12 bytes, against 16 in UTF-16. The size checks below rely on both lengths
// differing.
const Bytes kGruesseUtf8 = {0x47, 0x72, 0xc3, 0xbc, 0xc3, 0x9f, 0x65, 0x20, 0xe2, 0x82, 0xac, 0x00};
// "a", "b" as a multi-string.
const Bytes kMultiUtf16 = {0x61, 0x00, 0x00, 0x00, 0x62, 0x00, 0x00, 0x00, 0x00, 0x00};
// Each string carries its own terminator and one more closes the list, so two one-letter strings
// take 5 bytes here and 10 in UTF-16.
const Bytes kMultiUtf8 = {0x61, 0x00, 0x62, 0x00, 0x00};

// Gives each test an open key with full access, created before the test body runs.
class ValuesTest : public RegistryTest {
 protected:
  void SetUp() override {
    auto created = Key::Create(Hive::kLocalMachine, "Software\\Values", Access::kAll);
    ASSERT_TRUE(created.ok()) << created.error();
    key_.emplace(std::move(*created));
  }

  // Dereferences without a check. This holds because a fatal failure in SetUp keeps the test body
  // from running, so the optional is filled whenever a test gets here.
  Key& key() { return *key_; }

 private:
  std::optional<Key> key_;
};

// The size argument works in both directions: it carries the buffer's capacity in and the stored
// size out, on success and on a short buffer alike. It therefore has to be set again before each
// call that passes a buffer.
TEST_F(ValuesTest, QueryFollowsTheBufferRules) {
  const Bytes data = {1, 2, 3, 4, 5};
  ASSERT_TRUE(key().SetValue("Blob", kRegBinary, data).ok());

  ValueType type = kRegNone;
  std::uint32_t size = 0;
  EXPECT_TRUE(key().QueryValue("Blob", &type, nullptr, &size).ok()) << "a null buffer asks for the size";
  EXPECT_EQ(type, kRegBinary);
  EXPECT_EQ(size, 5u);

  std::array<std::uint8_t, 8> buffer{};
  // One byte less than the five stored. The call fails, yet size comes back as 5, so a caller can
  // allocate and retry.
  size = 4;
  EXPECT_EQ(key().QueryValue("Blob", &type, buffer.data(), &size).error(), kErrorMoreData);
  EXPECT_EQ(size, 5u);

  size = static_cast<std::uint32_t>(buffer.size());
  ASSERT_TRUE(key().QueryValue("Blob", nullptr, buffer.data(), &size).ok());
  // size is now 5 although the buffer holds 8, so the comparison stops at the bytes that were
  // written.
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + size), data);

  // A buffer without a size pointer has no known capacity, so it is refused even though the value
  // exists.
  EXPECT_EQ(key().QueryValue("Blob", &type, buffer.data(), nullptr).error(), kErrorInvalidParameter);
  EXPECT_EQ(key().QueryValue("Missing", &type, nullptr, &size).error(), kErrorFileNotFound);
}

TEST_F(ValuesTest, SetReplacesDataAndTypeAndKeepsTheFirstNameCase) {
  ASSERT_TRUE(key().SetDword("Mixed", 1).ok());
  const Bytes empty;
  // Writes through a different case and with no data. The old four-byte number must vanish
  // completely, leaving an empty value of the new type rather than a missing one.
  ASSERT_TRUE(key().SetValue("MIXED", kRegNone, empty).ok());
  EXPECT_EQ(Read(key(), "mixed"), (StoredValue{kRegNone, {}}));

  char name[16];
  // On entry this is the capacity including the terminator; on return it is the name's length
  // without it, which is why the string below is built from the pair.
  std::uint32_t length = sizeof name;
  ASSERT_TRUE(key().EnumValue(0, name, &length, nullptr, nullptr, nullptr).ok());
  EXPECT_EQ(std::string(name, length), "Mixed");
}

TEST_F(ValuesTest, ValueNamesMayHoldBackslashesAndTheDefaultValueIsTheEmptyName) {
  // Unlike in a key path, a backslash in a value name separates nothing. The lookup below also
  // ignores case across the whole name.
  ASSERT_TRUE(key().SetString("C:\\Path\\Like", "x").ok());
  ASSERT_TRUE(key().SetString("", "default").ok());
  EXPECT_EQ(*key().GetString("c:\\path\\like"), "x");
  EXPECT_EQ(*key().GetString(""), "default");
  EXPECT_EQ(*key().GetString(u""), u"default");
}

TEST_F(ValuesTest, MalformedValueNamesAndOversizedDataAreRejected) {
  const Bytes byte = {1};
  // The explicit length of 3 keeps the embedded null inside the view; built from the literal
  // alone, the view would end after "a" and name a valid value.
  EXPECT_EQ(key().SetValue(std::string_view("a\0b", 3), kRegBinary, byte).error(), kErrorInvalidParameter);
  EXPECT_EQ(key().SetValue(std::string(kMaxValueNameLength + 1, 'v'), kRegBinary, byte).error(),
            kErrorInvalidParameter);
  // The limit is inclusive: a name of exactly the maximum length is accepted, one character more
  // is not.
  EXPECT_TRUE(key().SetValue(std::string(kMaxValueNameLength, 'v'), kRegBinary, byte).ok());
  const Bytes huge(kMaxValueSize + 1);
  EXPECT_EQ(key().SetValue("huge", kRegBinary, huge).error(), kErrorInvalidParameter);
  // 0xC3 opens a two-byte sequence, but 0x28 is not a continuation byte. A string type makes the
  // narrow form check the text, so the type alone decides between the two outcomes below.
  const Bytes not_utf8 = {0xC3, 0x28, 0x00};
  EXPECT_EQ(key().SetValue("bad", kRegSz, not_utf8).error(), kErrorInvalidParameter);
  EXPECT_TRUE(key().SetValue("bad", kRegBinary, not_utf8).ok()) << "binary data is not text";
}

TEST_F(ValuesTest, StringDataReadsTheSameThroughBothTextForms) {
  struct Case {
    const char* label;
    ValueType type;
    bool written_as_utf8;
  };
  const Case cases[] = {
      {"REG_SZ written as UTF-8", kRegSz, true},
      {"REG_SZ written as UTF-16", kRegSz, false},
      {"REG_EXPAND_SZ written as UTF-8", kRegExpandSz, true},
      {"REG_EXPAND_SZ written as UTF-16", kRegExpandSz, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The type of the name picks the text form: a narrow name means the data is UTF-8, a wide one
    // UTF-16. Both calls must leave the same value behind, which the reads below check in each
    // form.
    const Status written = c.written_as_utf8 ? key().SetValue("Text", c.type, kGruesseUtf8)
                                             : key().SetValue(u"Text", c.type, kGruesseUtf16);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(Read(key(), u"Text"), (StoredValue{c.type, kGruesseUtf16}));
    EXPECT_EQ(Read(key(), "Text"), (StoredValue{c.type, kGruesseUtf8}));
    EXPECT_EQ(*key().GetString("Text"), "Grüße €");
    EXPECT_EQ(*key().GetString(u"Text"), u"Grüße €");
  }

  ASSERT_TRUE(key().SetValue("Multi", kRegMultiSz, kMultiUtf8).ok());
  EXPECT_EQ(Read(key(), u"Multi"), (StoredValue{kRegMultiSz, kMultiUtf16}));
  EXPECT_EQ(Read(key(), "Multi"), (StoredValue{kRegMultiSz, kMultiUtf8}));

  // The 8-bit size query counts UTF-8 bytes.
  std::uint32_t size = 0;
  // Reads the value left by the last pass of the loop, which was written as 16 bytes of UTF-16,
  // and still gets 12.
  ASSERT_TRUE(key().QueryValue("Text", nullptr, nullptr, &size).ok());
  EXPECT_EQ(size, kGruesseUtf8.size());
  std::array<std::uint8_t, 12> exact{};
  // One byte below the converted length must fail and exactly 12 must succeed, so the capacity is
  // compared with the UTF-8 size and not with the 16 bytes of the wide form.
  size = 11;
  EXPECT_EQ(key().QueryValue("Text", nullptr, exact.data(), &size).error(), kErrorMoreData);
  size = 12;
  EXPECT_TRUE(key().QueryValue("Text", nullptr, exact.data(), &size).ok());
}

TEST_F(ValuesTest, NonStringDataIsTheSameInBothForms) {
  // These bytes are not valid UTF-8, so any attempt to convert them as text would fail or change
  // them.
  const Bytes bytes = {0xC3, 0x28, 0xFF, 0x00};
  ASSERT_TRUE(key().SetValue("Bin", kRegBinary, bytes).ok());
  ASSERT_TRUE(key().SetValue(u"Custom", 0x20, bytes).ok());
  for (const char* name : {"Bin", "Custom"}) {
    // Widens the name one character at a time, which is correct only because both names are ASCII.
    const std::u16string wide(name, name + std::char_traits<char>::length(name));
    EXPECT_EQ(Read(key(), name)->data, bytes);
    EXPECT_EQ(Read(key(), wide.c_str())->data, bytes);
  }
  EXPECT_EQ(Read(key(), "Custom")->type, 0x20u);
}

TEST_F(ValuesTest, ValuesEnumerateInCreationOrder) {
  for (const char* name : {"zeta", "Alpha", "mid"}) ASSERT_TRUE(key().SetDword(name, 1).ok());
  ASSERT_TRUE(key().SetDword("ZETA", 2).ok());  // replacing keeps the place
  ASSERT_TRUE(key().DeleteValue("Alpha").ok());
  ASSERT_TRUE(key().SetDword("Alpha", 3).ok());  // a new value goes last

  std::vector<std::pair<std::string, std::uint32_t>> seen;
  // The loop has no upper bound: it leaves on the end-of-list error, and any other failure trips
  // the assertion, so it cannot spin on an error.
  for (std::uint32_t index = 0;; ++index) {
    char name[16];
    // Both sizes are set afresh in each pass because the call overwrites them with the actual
    // lengths.
    std::uint32_t length = sizeof name;
    ValueType type = kRegNone;
    std::uint8_t data[4];
    std::uint32_t size = sizeof data;
    const Status status = key().EnumValue(index, name, &length, &type, data, &size);
    if (status.error() == kErrorNoMoreItems) break;
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(type, kRegDword);
    // The first byte is the whole number here, since the data is little-endian and the values stay
    // below 256.
    seen.emplace_back(std::string(name, length), data[0]);
  }
  // zeta, Alpha, mid becomes zeta, mid after the deletion, and Alpha then joins at the end. The
  // replaced entry keeps its lower-case name but carries the new 2.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::uint32_t>>{{"zeta", 2}, {"mid", 1}, {"Alpha", 3}}));
}

TEST_F(ValuesTest, EnumerationReportsShortBuffersAndTheEnd) {
  ASSERT_TRUE(key().SetString("Seven77", "some text").ok());
  ASSERT_TRUE(Key::Create(key(), "Subkey8", Access::kRead).ok());

  char16_t name[8];
  std::uint32_t length = 7;  // no room for the terminator
  EXPECT_EQ(key().EnumKey(0, name, &length).error(), kErrorMoreData);
  EXPECT_EQ(length, 7u);
  // Starting from zero proves that the length is really written; above, 7 went in and 7 came out.
  // A null name buffer gives the more-data error here, whereas the size query of QueryValue
  // succeeds.
  length = 0;
  EXPECT_EQ(key().EnumKey(0, static_cast<char16_t*>(nullptr), &length).error(), kErrorMoreData);
  EXPECT_EQ(length, 7u);
  length = 8;
  ASSERT_TRUE(key().EnumKey(0, name, &length).ok());
  EXPECT_EQ(std::u16string(name), u"Subkey8");
  // The length is not reset first: past the last entry the end is reported, not a short buffer.
  EXPECT_EQ(key().EnumKey(1, name, &length).error(), kErrorNoMoreItems);

  length = 7;
  std::uint32_t size = 0;
  EXPECT_EQ(key().EnumValue(0, name, &length, nullptr, nullptr, &size).error(), kErrorMoreData);
  EXPECT_EQ(length, 7u);
  // Nine characters and a terminator make ten UTF-16 units, so 20 bytes.
  EXPECT_EQ(size, 20u) << "the data size is reported as well";
  length = 8;
  std::uint8_t data[20];
  // Now the name fits and the data is one byte short, so either buffer alone can cause the error.
  size = 19;
  EXPECT_EQ(key().EnumValue(0, name, &length, nullptr, data, &size).error(), kErrorMoreData);
  EXPECT_EQ(size, 20u);
  length = 8;
  size = 20;
  EXPECT_TRUE(key().EnumValue(0, name, &length, nullptr, data, &size).ok());
  EXPECT_EQ(key().EnumValue(1, name, &length, nullptr, data, &size).error(), kErrorNoMoreItems);
}

TEST_F(ValuesTest, InfoMeasuresInTheRequestedForm) {
  ASSERT_TRUE(Key::Create(key(), "short", Access::kRead).ok());
  ASSERT_TRUE(Key::Create(key(), "Größer", Access::kRead).ok());      // 6 UTF-16 units, 8 bytes
  ASSERT_TRUE(key().SetString("€uro", "€€").ok());                     // name 4 units / 6 bytes
  // Five bytes is below the text's size in both forms, so the largest data comes from the string
  // each time and shows the conversion.
  ASSERT_TRUE(key().SetValue("bin", kRegBinary, Bytes(5)).ok());

  auto wide = key().QueryInfo(TextForm::kUtf16);
  ASSERT_TRUE(wide.ok());
  EXPECT_EQ(wide->subkey_count, 2u);
  EXPECT_EQ(wide->max_subkey_name_length, 6u);
  EXPECT_EQ(wide->value_count, 2u);
  EXPECT_EQ(wide->max_value_name_length, 4u);
  EXPECT_EQ(wide->max_value_data_size, 6u);  // "€€" and terminator in UTF-16

  auto narrow = key().QueryInfo(TextForm::kUtf8);
  ASSERT_TRUE(narrow.ok());
  EXPECT_EQ(narrow->max_subkey_name_length, 8u);
  EXPECT_EQ(narrow->max_value_name_length, 6u);
  EXPECT_EQ(narrow->max_value_data_size, 7u);  // "€€" and terminator in UTF-8
}

TEST_F(ValuesTest, DeleteValueRemovesOnlyThatValue) {
  ASSERT_TRUE(key().SetDword("a", 1).ok());
  ASSERT_TRUE(key().SetDword("b", 2).ok());
  // Deletes through the wide form and in the other case; the narrow lookups below must then miss
  // it too.
  EXPECT_TRUE(key().DeleteValue(u"A").ok());
  EXPECT_EQ(key().DeleteValue("a").error(), kErrorFileNotFound);
  std::uint32_t value = 0;
  EXPECT_EQ(key().GetDword("a", &value).error(), kErrorFileNotFound);
  EXPECT_TRUE(key().GetDword("b", &value).ok());
  EXPECT_EQ(value, 2u);
}

TEST_F(ValuesTest, TypedHelpersCheckTypeAndSize) {
  ASSERT_TRUE(key().SetDword(u"Count", 0xA1B2C3D4).ok());
  EXPECT_EQ(Read(key(), "Count"), (StoredValue{kRegDword, {0xD4, 0xC3, 0xB2, 0xA1}}));
  std::uint32_t value = 0;
  ASSERT_TRUE(key().GetDword("count", &value).ok());
  EXPECT_EQ(value, 0xA1B2C3D4u);

  ASSERT_TRUE(key().SetString(u"Path", u"%ROOT%\\x", kRegExpandSz).ok());
  // The placeholder comes back unexpanded, and the expandable type is accepted as a string.
  EXPECT_EQ(*key().GetString("Path"), "%ROOT%\\x");
  EXPECT_EQ(key().SetString("Bad", "x", kRegDword).error(), kErrorInvalidParameter);

  // Text ends at the first terminator.
  ASSERT_TRUE(key().SetValue(u"Two", kRegSz, Bytes{'a', 0, 0, 0, 'b', 0, 0, 0}).ok());
  EXPECT_EQ(*key().GetString(u"Two"), u"a");

  // Written through the UTF-16 form, which stores the bytes as given.
  struct Mismatch {
    const char* label;
    const char16_t* name;
    ValueType type;
    Bytes data;
  };
  const Mismatch mismatches[] = {
      {"short dword", u"a", kRegDword, {1, 2, 3}},
      {"long dword", u"b", kRegDword, {1, 2, 3, 4, 5}},
      {"binary as dword", u"c", kRegBinary, {1, 2, 3, 4}},
      {"odd string", u"d", kRegSz, {'a', 0, 0}},
      {"multi as string", u"e", kRegMultiSz, kMultiUtf16},
  };
  for (const Mismatch& m : mismatches) {
    SCOPED_TRACE(m.label);
    // Storing malformed data succeeds; the typed getters are what reject it. The four-byte binary
    // value has the right size for a number, so its type alone must fail it, while three bytes
    // cannot form whole UTF-16 units.
    ASSERT_TRUE(key().SetValue(m.name, m.type, m.data).ok());
    if (m.type == kRegSz || m.type == kRegMultiSz) {
      EXPECT_EQ(key().GetString(m.name).error(), kErrorInvalidData);
    } else {
      EXPECT_EQ(key().GetDword(m.name, &value).error(), kErrorInvalidData);
    }
  }
}

}  // namespace
}  // namespace torven::platform::registry
