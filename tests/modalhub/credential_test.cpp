/*
 * Pins down the byte forms of a credential and what it does with bad input. The record body is the
 * innermost form; the packed form puts the 16-byte type before it, and the serialized form puts an
 * 8-byte id before the type. The helpers turn each form into a plain vector, so tests compare
 * whole byte strings. kSampleBody is the common record for most of them. The refusal tests first
 * note the credential's state, then feed it bad input and expect that state unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "modalhub/ModalHub/credential/bir_holder.h"
#include "modalhub/ModalHub/credential/byte_array.h"
#include "modalhub/ModalHub/credential/credential.h"
#include "platform/com/safearray.h"
#include "tests/modalhub/byte_form_helpers.h"

namespace torven::MHub {
namespace {

using com::ComPtr;
using modalhub::IMHubCredential;
using testing::Bytes;
using testing::BytesOf;
using testing::PutByteArray;
using testing::Serialized;
using testing::StreamOf;

ComPtr<IMHubCredential> NewCredential() {
  ComPtr<IMHubCredential> credential;
  EXPECT_EQ(com::ComObject<Credential>::Create(&credential), com::S_OK);
  return credential;
}

// Joins the parts in order, so an expected form can be written as id, type and body side by side.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Repeat(std::uint8_t byte, std::size_t count) { return Bytes(count, byte); }

// A record with every header field set apart from its neighbours, three
// data bytes and a two-byte security block, as BioAPI hands it out...
BioAPI_BIR SampleBir() {
  // Static because the returned record only points at these bytes, which must still exist after
  // the function returns.
  static const std::uint8_t data[] = {1, 2, 3};
  static const std::uint8_t security[] = {9, 8};
  BioAPI_BIR bir{};
  BioAPI_BIR_HEADER& h = bir.Header;
  h.HeaderVersion = 0x20;
  h.Type = 0x02;
  h.Format = {0x1234, 0x5678};
  // A negative quality shows the signed byte surviving: it is written as 0xFF and must read back
  // as -1.
  h.Quality = -1;
  h.Purpose = 3;
  h.FactorsMask = 0x00400000;
  h.ProductID = {0x0102, 0x0304};
  h.CreationDTG = {{2026, 12, 17}, {8, 30, 59}};
  h.Subtype = 5;
  h.ExpirationDate = {2030, 6, 30};
  h.SBFormat = {0xAABB, 0xCCDD};
  // Sixteen different values, 0xA0 to 0xAF, would reveal any index byte that was moved or dropped.
  for (std::uint8_t i = 0; i < 16; ++i) h.Index[i] = static_cast<std::uint8_t>(0xA0 + i);
  // The record's pointer is non-const, hence the cast; nothing may write to or free the data
  // through it.
  bir.BiometricData = {sizeof data, const_cast<std::uint8_t*>(data)};
  bir.SecurityBlock = {sizeof security, const_cast<std::uint8_t*>(security)};
  return bir;
}

// ...and its serialized form, typed out field by field.
const Bytes kSampleBody = {
    0x3D, 0x00, 0x00, 0x00,                          // L = 56 + 3 + 2
    0x20, 0x02, 0x34, 0x12, 0x78, 0x56, 0xFF, 0x03,  // version, type, format, quality, purpose
    0x00, 0x00, 0x40, 0x00, 0x02, 0x01, 0x04, 0x03,  // factors mask, product id
    0xEA, 0x07, 0x0C, 0x11, 0x08, 0x1E, 0x3B, 0x05,  // created 2026-12-17 08:30:59, subtype
    0xEE, 0x07, 0x06, 0x1E, 0xBB, 0xAA, 0xDD, 0xCC,  // expires 2030-06-30, security block format
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,  // index
    0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0x03, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03,        // D, data
    0x02, 0x00, 0x00, 0x00, 0x09, 0x08,              // S, security block
};

// Expects the getter to succeed and returns its bytes; a result that is no byte array comes back
// as an empty vector and fails the caller's comparison.
Bytes BodyOf(IMHubCredential* credential) {
  com::Variant body;
  EXPECT_EQ(credential->get_Body(body.get()), com::S_OK);
  return BytesOf(*body.get());
}

Bytes PackedOf(IMHubCredential* credential) {
  com::Variant packed;
  EXPECT_EQ(credential->GetPackedData(packed.get()), com::S_OK);
  return BytesOf(*packed.get());
}

std::u16string TypeOf(IMHubCredential* credential) {
  com::Bstr type;
  EXPECT_EQ(credential->get_Type(type.Receive()), com::S_OK);
  return std::u16string(type.view());
}

// Returns the HRESULT unchecked, since the same helper serves the tests that expect a refusal.
com::HRESULT PutBody(IMHubCredential* credential, const Bytes& bytes) {
  com::Variant body;
  PutByteArray(bytes, &body);
  return credential->put_Body(*body.get());
}

// The first three GUID fields stand most significant byte first, so E41A9357 is E4 1A 93 57. In
// the in-memory form below they are little-endian, 57 93 1A E4, while the last eight bytes are the
// same in both.
const Bytes kFingerVeinPacked = {0xE4, 0x1A, 0x93, 0x57, 0x67, 0xDF, 0x44, 0xD5,
                                 0x80, 0xE3, 0x64, 0x93, 0x5D, 0x21, 0xB6, 0x42};
const Bytes kFingerVeinInMemory = {0x57, 0x93, 0x1A, 0xE4, 0xDF, 0x67, 0xD5, 0x44,
                                   0x80, 0xE3, 0x64, 0x93, 0x5D, 0x21, 0xB6, 0x42};
constexpr const char16_t* kFingerVeinType = u"{E41A9357-67DF-44D5-80E3-64935D21B642}";

TEST(CredentialTest, ANewCredentialHasItsByteFormsForMinusOneAZeroTypeAndAnEmptyRecord) {
  ComPtr<IMHubCredential> credential = NewCredential();
  // The length word 0x38 is 56: 48 header bytes plus the two 4-byte lengths of the data and the
  // security block, both zero here. The word does not count itself, so the whole body is 60 bytes.
  const Bytes body = Concat({{0x38, 0, 0, 0}, Repeat(0, 48), Repeat(0, 8)});
  // The id of -1 is eight 0xFF bytes, followed by 16 zero bytes of type and the body, 84 bytes in
  // all.
  EXPECT_EQ(Serialized(credential.get()), Concat({Repeat(0xFF, 8), Repeat(0, 16), body}));
  EXPECT_EQ(BodyOf(credential.get()), body);
  EXPECT_EQ(PackedOf(credential.get()), Concat({Repeat(0, 16), body}));
  EXPECT_EQ(TypeOf(credential.get()), u"{00000000-0000-0000-0000-000000000000}");
}

TEST(CredentialTest, TheTypeIsPackedBigEndianAndSerializedInMemoryOrder) {
  ComPtr<IMHubCredential> credential = NewCredential();
  com::Bstr type(kFingerVeinType);
  ASSERT_EQ(credential->put_Type(type.get()), com::S_OK);
  // 16 bytes of type plus the 60-byte empty body.
  EXPECT_EQ(Bytes(PackedOf(credential.get())).size(), 76u);
  const Bytes packed = PackedOf(credential.get());
  EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 16), kFingerVeinPacked);
  const Bytes serialized = Serialized(credential.get());
  // Skips the 8-byte id, which the serialized form has and the packed form lacks.
  EXPECT_EQ(Bytes(serialized.begin() + 8, serialized.begin() + 24), kFingerVeinInMemory);

  // Text that is no GUID leaves the type as it was.
  com::Bstr junk(u"{not-a-guid}");
  // Malformed text and a null pointer fail with different codes, and the type set above must
  // survive both.
  EXPECT_EQ(credential->put_Type(junk.get()), com::CO_E_CLASSSTRING);
  EXPECT_EQ(credential->put_Type(nullptr), com::E_POINTER);
  EXPECT_EQ(TypeOf(credential.get()), kFingerVeinType);
}

TEST(CredentialTest, TheHeaderIsWrittenFieldByFieldAndReadBackWhole) {
  std::unique_ptr<BirHolder> holder;
  ASSERT_EQ(BirHolder::Copy(SampleBir(), &holder), com::S_OK);
  com::ComPtr<com::IStream> stream = StreamOf({});
  ASSERT_EQ(holder->WriteSerializedBir(stream.get()), com::S_OK);
  // Comparing with hand-typed bytes fixes the layout itself; a round trip alone would also pass if
  // writer and reader shared the same mistake.
  EXPECT_EQ(testing::ContentsOf(stream.get()), kSampleBody);

  std::unique_ptr<BirHolder> read;
  // Reads from the typed bytes and not from the writer's output, so the reader is tested on its
  // own. The temporary stream lives until this statement ends.
  ASSERT_EQ(BirHolder::ReadSerializedBir(StreamOf(kSampleBody).get(), &read), com::S_OK);
  const BioAPI_BIR& bir = read->bir();
  // Month and day differ, 6 and 30, so swapping them would show.
  EXPECT_EQ(bir.Header.ExpirationDate.Month, 6);
  EXPECT_EQ(bir.Header.ExpirationDate.Day, 30);
  EXPECT_EQ(bir.Header.Quality, -1);
  EXPECT_EQ(bir.Header.SBFormat.SecurityFormatType, 0xCCDD);
  ASSERT_EQ(bir.BiometricData.Length, 3u);
  EXPECT_EQ(std::memcmp(bir.BiometricData.Data, "\x01\x02\x03", 3), 0);
  ASSERT_EQ(bir.SecurityBlock.Length, 2u);
  EXPECT_EQ(std::memcmp(bir.SecurityBlock.Data, "\x09\x08", 2), 0);
}

TEST(CredentialTest, ByteFormsRoundTripThroughAnotherCredential) {
  ComPtr<IMHubCredential> original = NewCredential();
  ASSERT_EQ(PutBody(original.get(), kSampleBody), com::S_OK);
  ASSERT_EQ(original->put_ID(42), com::S_OK);
  com::Bstr type(kFingerVeinType);
  ASSERT_EQ(original->put_Type(type.get()), com::S_OK);
  // Starts at 0 so that the 3 must have come from the header inside the body; the purpose was
  // never set by itself.
  com::BYTE purpose = 0;
  EXPECT_EQ(original->get_Purpose(&purpose), com::S_OK);
  EXPECT_EQ(purpose, 3);

  ComPtr<IMHubCredential> copy = NewCredential();
  ASSERT_EQ(copy->Deserialize(StreamOf(Serialized(original.get())).get()), com::S_OK);
  com::LONGLONG id = 0;
  EXPECT_EQ(copy->get_ID(&id), com::S_OK);
  EXPECT_EQ(id, 42);
  EXPECT_EQ(TypeOf(copy.get()), kFingerVeinType);
  EXPECT_EQ(BodyOf(copy.get()), kSampleBody);

  // The packed form carries type and record but not the id.
  ComPtr<IMHubCredential> unpacked = NewCredential();
  com::Variant packed;
  ASSERT_EQ(original->GetPackedData(packed.get()), com::S_OK);
  ASSERT_EQ(unpacked->PutPackedData(*packed.get()), com::S_OK);
  EXPECT_EQ(unpacked->get_ID(&id), com::S_OK);
  // The new credential keeps its initial -1, although the original's id is 42.
  EXPECT_EQ(id, -1);
  EXPECT_EQ(TypeOf(unpacked.get()), kFingerVeinType);
  EXPECT_EQ(BodyOf(unpacked.get()), kSampleBody);
}

// A writer may say how much it writes so the stream is made once; the
// array is what was written, whether that was more, less or just so much.
TEST(CredentialTest, AByteArrayHoldsWhatWasWrittenWhateverWasExpected) {
  const Bytes five = {1, 2, 3, 4, 5};
  // In turn: no size given, too small, exact and too large. The result must hold five bytes each
  // time, so neither growth beyond the hint nor unused room may show.
  for (const std::uint64_t expected : {0, 1, 5, 64}) {
    com::Variant array;
    ASSERT_EQ(WriteByteArray([&](com::IStream* stream) { return stream->Write(five.data(), 5, nullptr); },
                             array.get(), expected),
              com::S_OK);
    EXPECT_EQ(BytesOf(*array.get()), five) << expected;
  }
}

TEST(CredentialTest, AByReferenceArrayIsReadAsTheArrayItPointsAt) {
  com::Variant body;
  PutByteArray(kSampleBody, &body);
  com::VARIANT by_reference;
  // With VT_BYREF the VARIANT holds the address of the array pointer and owns nothing, so `body`
  // has to outlive the call.
  by_reference.vt = com::VT_BYREF | com::VT_ARRAY | com::VT_UI1;
  by_reference.pparray = &body->parray;
  ComPtr<IMHubCredential> credential = NewCredential();
  EXPECT_EQ(credential->put_Body(by_reference), com::S_OK);
  EXPECT_EQ(BodyOf(credential.get()), kSampleBody);
}

// Sample body with D or L replaced.
Bytes WithWord(Bytes bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

TEST(CredentialTest, BadBodiesAreRefusedAndLeaveTheCredentialAsItWas) {
  // The offsets follow the layout: L is at 0, D at 4 + 48 = 52, and S at 52 + 4 + 3 = 59. The
  // sample's L is 61, so 62 is one too many. A length that runs past the input gives the
  // end-of-file code, while a body that is all there but disagrees with L gives invalid data.
  const struct {
    const char* what;
    Bytes bytes;
    com::HRESULT expected;
  } cases[] = {
      {"empty", {}, com::kHresultHandleEof},
      {"D beyond the bytes left", WithWord(kSampleBody, 52, 100), com::kHresultHandleEof},
      {"D = 0xFFFFFFFF", WithWord(kSampleBody, 52, 0xFFFFFFFF), com::kHresultHandleEof},
      {"S beyond the bytes left", WithWord(kSampleBody, 59, 3), com::kHresultHandleEof},
      {"L one more than 56 + D + S", WithWord(kSampleBody, 0, 62), com::kHresultInvalidData},
      {"L = 0", WithWord(kSampleBody, 0, 0), com::kHresultInvalidData},
  };
  ComPtr<IMHubCredential> credential = NewCredential();
  // Starts from a good record, so that any part of a bad one taken over would show in the
  // comparison.
  ASSERT_EQ(PutBody(credential.get(), kSampleBody), com::S_OK);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(PutBody(credential.get(), row.bytes), row.expected);
    EXPECT_EQ(BodyOf(credential.get()), kSampleBody);
  }
  // Cuts the 65-byte sample at each length from 0 to 64; every cut must count as end of input,
  // wherever it falls.
  for (std::size_t size = 0; size < kSampleBody.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_EQ(PutBody(credential.get(), Bytes(kSampleBody.begin(), kSampleBody.begin() + size)),
              com::kHresultHandleEof);
  }
  EXPECT_EQ(BodyOf(credential.get()), kSampleBody);
}

TEST(CredentialTest, VariantsThatCarryNoByteArrayAreRefused) {
  com::Variant ints;
  ints->vt = com::VT_ARRAY | com::VT_I4;
  ints->parray = com::SafeArrayCreateVector(com::VT_I4, 0, 4);
  com::Variant text;
  text->vt = com::VT_BSTR;
  text->bstrVal = com::SysAllocString(u"bytes");
  // The type tag is right but the array pointer is null, so checking the tag alone would not be
  // enough.
  com::VARIANT null_array{};
  null_array.vt = com::VT_ARRAY | com::VT_UI1;
  // Two dimensions, one-byte elements and no data. It lives on the stack, so it is put in a plain
  // VARIANT that will not try to free it.
  com::SAFEARRAY two_dimensions{2, 0, 1, 0, nullptr, {{0, 0}}};
  com::VARIANT matrix{};
  matrix.vt = com::VT_ARRAY | com::VT_UI1;
  matrix.parray = &two_dimensions;
  // E_INVALIDARG goes to arrays of the wrong element type or shape, and E_FAIL to values that hold
  // no array at all.
  const struct {
    const char* what;
    const com::VARIANT* value;
    com::HRESULT expected;
  } cases[] = {
      {"VT_ARRAY | VT_I4", ints.get(), com::E_INVALIDARG},
      {"VT_BSTR", text.get(), com::E_FAIL},
      {"a null array", &null_array, com::E_FAIL},
      {"two dimensions", &matrix, com::E_INVALIDARG},
  };
  ComPtr<IMHubCredential> credential = NewCredential();
  com::Bstr type(kFingerVeinType);
  ASSERT_EQ(credential->put_Type(type.get()), com::S_OK);
  ASSERT_EQ(PutBody(credential.get(), kSampleBody), com::S_OK);
  // The packed form covers both type and record, so a single comparison per row shows that neither
  // setter changed anything.
  const Bytes packed = PackedOf(credential.get());
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(credential->put_Body(*row.value), row.expected);
    EXPECT_EQ(credential->PutPackedData(*row.value), row.expected);
    EXPECT_EQ(PackedOf(credential.get()), packed);
  }
}

TEST(CredentialTest, ShortPackedDataIsRefusedWithTheTypeKept) {
  ComPtr<IMHubCredential> credential = NewCredential();
  com::Bstr type(kFingerVeinType);
  ASSERT_EQ(credential->put_Type(type.get()), com::S_OK);
  const Bytes packed = PackedOf(credential.get());
  // 0, 1 and 15 end inside the type, 16 ends right after it, 20 after the length word, and 75 is
  // one byte short of the smallest packed form. At 20 and 75 the length word is 0, which is wrong
  // too, yet running out of input is what gets reported.
  for (std::size_t size : std::initializer_list<std::size_t>{0, 1, 15, 16, 20, 75}) {
    SCOPED_TRACE(size);
    com::Variant value;
    // The type bytes are 0x11 and differ from the type already set, so storing the type before the
    // record was read would be noticed.
    PutByteArray(Concat({Repeat(0x11, std::min<std::size_t>(size, 16)), Repeat(0, size > 16 ? size - 16 : 0)}),
                 &value);
    EXPECT_EQ(credential->PutPackedData(*value.get()), com::kHresultHandleEof);
    EXPECT_EQ(PackedOf(credential.get()), packed);
  }
}

TEST(CredentialTest, AFailedDeserializeKeepsIdTypeAndRecord) {
  ComPtr<IMHubCredential> source = NewCredential();
  // The id and record differ from a new credential's, so a partial takeover would change the bytes
  // compared below.
  ASSERT_EQ(source->put_ID(7), com::S_OK);
  ASSERT_EQ(PutBody(source.get(), kSampleBody), com::S_OK);
  const Bytes bytes = Serialized(source.get());

  ComPtr<IMHubCredential> credential = NewCredential();
  const Bytes before = Serialized(credential.get());
  // The cuts fall before the id, after the id at 8, after the type at 24, and one byte before the
  // end, so each stage of reading fails once with the earlier parts already read.
  for (std::size_t size : {std::size_t{0}, std::size_t{8}, std::size_t{24}, bytes.size() - 1}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(credential->Deserialize(StreamOf(Bytes(bytes.begin(), bytes.begin() + size)).get()),
              com::kHresultHandleEof);
    EXPECT_EQ(Serialized(credential.get()), before);
  }
  EXPECT_EQ(credential->Deserialize(nullptr), com::E_POINTER);
  EXPECT_EQ(credential->Serialize(nullptr), com::E_POINTER);
}

}  // namespace
}  // namespace torven::MHub
