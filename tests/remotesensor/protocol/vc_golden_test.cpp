// What the message library writes, against bytes written out by hand.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "remotesensor/protocol/vc_copy.h"
#include "remotesensor/protocol/vc_message.h"
#include "remotesensor/protocol/vc_messages.h"
#include "tests/remotesensor/protocol/sample_records.h"
#include "tests/remotesensor/protocol/wire_bytes.h"

namespace torven::remotesensor {
namespace {

using testing::FillUuid;
using testing::SampleHeader;
using testing::BytesOf;
using testing::WireBytes;

// Builds the pattern of FillUuid separately, for the expected side: 0xA0 gives 0xA0 to 0xAF. The
// highest start used in this file, 0xE4, ends at 0xF3, so no byte wraps.
std::vector<std::uint8_t> UuidBytes(std::uint8_t first) {
  std::vector<std::uint8_t> bytes;
  for (std::uint8_t i = 0; i < 16; ++i) bytes.push_back(static_cast<std::uint8_t>(first + i));
  return bytes;
}

// The length leaves out the terminating zero, which the zero-filled image already supplies. The
// span borrows `text`, so it suits string literals.
std::span<const std::uint8_t> TextBytes(const char* text) {
  return {reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)};
}

// SampleHeader as 52 bytes, multi-byte numbers low byte first: the year 2026 is 0x07EA and becomes
// EA 07, and quality -2 becomes FE. Rows are 16, 14, 4, 16 and 2 bytes long. Zeros at offsets 23,
// 25, 50 and 51 are padding, so a change to SampleHeader must be mirrored here by hand.
const std::vector<std::uint8_t> kHeaderImage = WireBytes()
    .Bytes({0x20, 0x14, 0x02, 0x01, 0x04, 0x03, 0xFE, 0x03, 0x08, 0x07, 0x06, 0x05, 0x0A, 0x09, 0x0C, 0x0B})
    .Bytes({0xEA, 0x07, 0x0C, 0x11, 0x09, 0x29, 0x3B, 0x00, 0x21, 0x00, 0xEE, 0x07, 0x01, 0x02})
    .Bytes({0x0E, 0x0D, 0x10, 0x0F})
    .Bytes(UuidBytes(0xA0))
    .Zeros(2)
    .bytes();

// Static so that the schemas borrowing it through UnitProperty remain valid after SampleSchema
// returns.
std::array<std::uint8_t, 3> g_property{0x61, 0x62, 0x63};

// The UUIDs start 0x20 apart and are 16 bytes long, so no two share a byte value and a misplaced
// one is easy to spot. Every value set here has a matching entry in SampleSchemaImage; change both
// together.
BioAPI_UNIT_SCHEMA SampleSchema() {
  BioAPI_UNIT_SCHEMA schema{};
  FillUuid(schema.BSPUuid, 0x10);
  FillUuid(schema.UnitManagerUuid, 0x30);
  schema.UnitId = 7;
  schema.UnitCategory = BioAPI_CATEGORY_SENSOR;
  FillUuid(schema.UnitProperties, 0x50);
  std::strcpy(schema.VendorInformation, "Nortavi");
  schema.SupportedEvents = 0x1F;
  FillUuid(schema.UnitPropertyID, 0x70);
  schema.UnitProperty = {3, g_property.data()};
  std::strcpy(schema.HardwareVersion, "HW1");
  std::strcpy(schema.FirmwareVersion, "FW2");
  std::strcpy(schema.SoftwareVersion, "SW3");
  std::strcpy(schema.HardwareSerialNumber, "SN4");
  schema.AuthenticatedHardware = 1;
  schema.MaxBSPDbSize = 100;
  schema.MaxIdentify = 200;
  return schema;
}

// The 1448 bytes of SampleSchema, laid out by offset, with `length` as the
// property length at 348 and 1444.
std::vector<std::uint8_t> SampleSchemaImage(std::uint8_t length) {
  // The zero fill comes first so that At has bytes to overwrite and every gap is expected to be
  // zero. The four texts from 356 on lie 269 bytes apart, and 1163 + 269 = 1432 is where the next
  // field starts. The text at 56 would end at 325, so three padding bytes precede 328. The single
  // byte at 1432 is likewise followed by three before 1436.
  return WireBytes()
      .Zeros(1448)
      .At(0, UuidBytes(0x10))
      .At(16, UuidBytes(0x30))
      .At(32, {7, 0, 0, 0})
      .At(36, {8, 0, 0, 0})
      .At(40, UuidBytes(0x50))
      .At(56, TextBytes("Nortavi"))
      .At(328, {0x1F, 0, 0, 0})
      .At(332, UuidBytes(0x70))
      .At(348, {length, 0, 0, 0})
      .At(356, TextBytes("HW1"))
      .At(625, TextBytes("FW2"))
      .At(894, TextBytes("SW3"))
      .At(1163, TextBytes("SN4"))
      .At(1432, {1})
      .At(1436, {100, 0, 0, 0})
      .At(1440, {200, 0, 0, 0})
      .At(1444, {length, 0, 0, 0})
      .bytes();
}

// Pairs an action with the exact bytes it must leave in the buffer. `name` is a plain pointer that
// is not copied, so it needs a string literal.
struct GoldenCase {
  const char* name;
  // Receives an empty buffer and appends to it. It runs after GoldenCases has returned, so it must
  // build its own data or capture by value.
  std::function<void(CSecureBuffer&)> write;
  std::vector<std::uint8_t> expected;
};

// Both tests below call this, so a case added here is compared byte for byte and also cut into
// prefixes. Messages may borrow locals of their lambda, because the write happens before the
// lambda returns.
std::vector<GoldenCase> GoldenCases() {
  std::vector<GoldenCase> cases;

  cases.push_back({"header of a create-template request, sequence 7",
                   [](CSecureBuffer& out) {
                     // The type code 0x0302 appears as 2, 3, 0, 0, low byte first. Five 32-bit
                     // words make a 20-byte header and the payload byte follows at once, 21 bytes
                     // in all.
                     CSecureBuffer payload;
                     payload.AppendUInt8(0xAA);
                     VCBuildMessage(7, VCDataType::kCreateTemplate, 1, 0x1234, 0xABCDEF01, payload, out);
                   },
                   WireBytes().Bytes({7, 0, 0, 0, 2, 3, 0, 0}).U32(1).U32(0x1234).U32(0xABCDEF01).U8(0xAA).bytes()});

  cases.push_back({"capture request without output format: 14 bytes",
                   [](CSecureBuffer& out) {
                     // The size adds up as 4 + 1 + 1 + 4 + 4 = 14. The zero word before the
                     // timeout says that no format follows; the timeout of -1 fills the last word
                     // with ones.
                     CVCData_Capture capture;
                     capture.bsp_handle = 0x11223344;
                     capture.purpose = BioAPI_PURPOSE_VERIFY;
                     capture.subtype = 4;
                     capture.timeout = -1;
                     capture.WriteRequest(out);
                   },
                   WireBytes().U32(0x11223344).U8(1).U8(4).U32(0).U32(0xFFFFFFFF).bytes()});

  cases.push_back({"capture request with output format: owner low, type high",
                   [](CSecureBuffer& out) {
                     CVCData_Capture capture;
                     // A present format is announced by a flag of 1, not by its length of 4. Its
                     // two 16-bit halves are each written low byte first, in member order, which
                     // brings the request to 18 bytes.
                     BioAPI_BIR_BIOMETRIC_DATA_FORMAT format{0x1234, 0x5678};
                     capture.output_format = &format;
                     capture.timeout = 5000;
                     capture.WriteRequest(out);
                   },
                   WireBytes().U32(0).U8(0).U8(0).U32(1).Bytes({0x34, 0x12, 0x78, 0x56}).U32(5000).bytes()});

  cases.push_back({"empty identify reply: result, count 0, audit handle (12 bytes)",
                   [](CSecureBuffer& out) {
                     CVCData_Identify identify;
                     // The count of 3 comes with a null array, so the reply must say 0. Writing 3
                     // would make a reader look for candidates that are not there and take the
                     // audit handle for one of them.
                     identify.SetResult(nullptr, 3, 0x0100010E);
                     identify.audit_data = 9;
                     identify.WriteReply(out);
                   },
                   WireBytes().U32(0x0100010E).U32(0).U32(9).bytes()});

  cases.push_back({"verify-match reply without payload ends with length 0",
                   [](CSecureBuffer& out) {
                     // The match result takes one byte, so the 42 after it starts at the unaligned
                     // offset 9. The closing length word is written even when there is no payload.
                     CVCData_VerifyMatch verify;
                     verify.adapted_bir = 5;
                     verify.match_result = BioAPI_TRUE;
                     verify.fmr_achieved = 42;
                     verify.WriteReply(out);
                   },
                   WireBytes().U32(0).U32(5).U8(1).U32(42).U32(0).bytes()});

  cases.push_back({"a block with a length but no bytes is written with length 0",
                   [](CSecureBuffer& out) {
                     CVCData_VerifyMatch verify;
                     // A length of 8 with a null pointer is contradictory. The expected bytes
                     // settle it in favour of the pointer, so the length on the wire never
                     // promises bytes that do not follow.
                     verify.payload = {8, nullptr};
                     verify.WriteReply(out);
                   },
                   WireBytes().U32(0).U32(0).U8(0).U32(0).U32(0).bytes()});

  cases.push_back({"query-units reply: schema with its property block (1452 + n)",
                   [](CSecureBuffer& out) {
                     CVCData_QueryUnits query;
                     // The property length 3 shows up three times: at 348 and 1444 inside the
                     // schema, and in front of the block after it. One schema takes 1448 + 4 + 3 =
                     // 1455 bytes, and the result and count bring the reply to 1463.
                     const BioAPI_UNIT_SCHEMA schema = SampleSchema();
                     query.SetResult(&schema, 1, 0);
                     query.WriteReply(out);
                   },
                   WireBytes().U32(0).U32(1).Bytes(SampleSchemaImage(3)).U32(3).Bytes({0x61, 0x62, 0x63}).bytes()});

  cases.push_back({"schema without property: 1448 bytes",
                   [](CSecureBuffer& out) {
                     BioAPI_UNIT_SCHEMA schema = SampleSchema();
                     // With no property there is not even a zero length word after the schema,
                     // unlike an absent payload. A reader has to decide from the length inside the
                     // schema whether a block follows.
                     schema.UnitProperty = {};
                     out.AppendUnitSchema(&schema);
                   },
                   SampleSchemaImage(0)});

  cases.push_back({"schema with property length 8 but no bytes: 0 at 348 and 1444, no block",
                   [](CSecureBuffer& out) {
                     BioAPI_UNIT_SCHEMA schema = SampleSchema();
                     // The same image as for the cleared property is expected: both length fields
                     // inside the schema must follow the missing pointer, not the 8 set here.
                     schema.UnitProperty = {8, nullptr};
                     out.AppendUnitSchema(&schema);
                   },
                   SampleSchemaImage(0)});

  cases.push_back({"unit event without schema: 1448 zero bytes",
                   [](CSecureBuffer& out) {
                     // No flag marks the missing schema; its room is filled with zeros, so the
                     // event type stays at offset 16 + 4 + 1448 = 1468. The zero property length
                     // inside also means that no block follows.
                     CVCData_UnitEventHandler event;
                     FillUuid(event.bsp_uuid, 0x10);
                     event.unit_id = 3;
                     event.event_type = BioAPI_NOTIFY_REMOVE;
                     event.WriteRequest(out);
                   },
                   WireBytes().Bytes(UuidBytes(0x10)).U32(3).Zeros(1448).U32(2).bytes()});

  cases.push_back({"BIR header image at its offsets, padding zero",
                   [](CSecureBuffer& out) {
                     // The header follows the result without a length or flag, so the reply is 4 +
                     // 52 = 56 bytes.
                     CVCData_GetHeaderFromHandle get;
                     get.result = 1;
                     get.header = SampleHeader();
                     get.WriteReply(out);
                   },
                   WireBytes().U32(1).Bytes(kHeaderImage).bytes()});

  // The form byte decides how much must follow even when the record pointer is null. Form 1 takes
  // 4 + 16 = 20 zero bytes, form 2 a 4-byte handle, form 3 a 52-byte header and two zero lengths.
  // Form 4 has no record, so nothing follows it.
  for (const std::uint8_t form : {1, 2, 3, 4}) {
    WireBytes expected;
    expected.U32(6).U8(form);
    if (form == 1) expected.Zeros(20);
    if (form == 2) expected.Zeros(4);
    if (form == 3) expected.Zeros(52).U32(0).U32(0);  // a missing record goes as an empty one
    // This word belongs to the request, not to the input record: it is the flag for the absent
    // output format. It shows that the next field starts right after each form.
    expected.U32(0);
    cases.push_back({"process request, input BIR form with a null record",
                     [form](CSecureBuffer& out) {
                       // `form` is captured by value because the lambda runs long after this loop
                       // has moved on; `expected.bytes()` is likewise taken for each pass.
                       CVCData_Process process;
                       process.bsp_handle = 6;
                       process.captured_bir.Form = form;
                       process.WriteRequest(out);
                     },
                     expected.bytes()});
  }

  cases.push_back({"input BIR forms 1-3 with records",
                   [](CSecureBuffer& out) {
                     // Each input sets the union member that its form selects; any other pairing
                     // would read the wrong pointer type. The id -2 is written as 0xFFFFFFFE. The
                     // three inputs take 21, 5 and 64 bytes, back to back with no separator.
                     BioAPI_DBBIR_ID id{-2, {}};
                     FillUuid(id.KeyValue, 0x40);
                     BioAPI_BIR_HANDLE handle = 0x0A0B0C0D;
                     std::array<std::uint8_t, 2> biometric{0xB1, 0xB2};
                     std::array<std::uint8_t, 1> security{0x5C};
                     BioAPI_BIR bir = testing::SampleBIR(biometric, security);
                     BioAPI_INPUT_BIR by_id{BioAPI_DATABASE_ID_INPUT, {}};
                     by_id.InputBIR.BIRinDb = &id;
                     BioAPI_INPUT_BIR by_handle{BioAPI_BIR_HANDLE_INPUT, {}};
                     by_handle.InputBIR.BIRinBSP = &handle;
                     BioAPI_INPUT_BIR full{BioAPI_FULLBIR_INPUT, {}};
                     full.InputBIR.BIR = &bir;
                     out.AppendInputBIR(&by_id);
                     out.AppendInputBIR(&by_handle);
                     out.AppendInputBIR(&full);
                   },
                   WireBytes()
                       .U8(1).U32(0xFFFFFFFE).Bytes(UuidBytes(0x40))
                       .U8(2).U32(0x0A0B0C0D)
                       .U8(3).Bytes(kHeaderImage).U32(2).Bytes({0xB1, 0xB2}).U32(1).U8(0x5C)
                       .bytes()});

  cases.push_back({"identify-match reply: candidates of types 1, 2, 3 and 9",
                   [](CSecureBuffer& out) {
                     BioAPI_UUID uuid;
                     FillUuid(uuid, 0x80);
                     std::uint32_t index2 = 12;
                     std::uint32_t index3 = 13;
                     // Type 1 carries a 16-byte UUID, types 2 and 3 a 32-bit index, and type 9 no
                     // key at all. The candidates therefore take 21, 9, 9 and 5 bytes, and a
                     // reader must look at each type byte to find the next one.
                     std::array<BioAPI_CANDIDATE, 4> candidates{};
                     candidates[0] = {BioAPI_DB_TYPE, {}, 100};
                     candidates[0].BIR.BIRInDataBase = &uuid;
                     candidates[1] = {BioAPI_ARRAY_TYPE, {}, 200};
                     candidates[1].BIR.BIRInArray = &index2;
                     candidates[2] = {BioAPI_PRESET_ARRAY_TYPE, {}, -1};
                     candidates[2].BIR.BIRInArray = &index3;
                     candidates[3] = {9, {}, 400};
                     CVCData_IdentifyMatch identify;
                     identify.SetResult(candidates.data(), 4, 0);
                     identify.WriteReply(out);
                   },
                   WireBytes()
                       .U32(0).U32(4)
                       .U8(1).Bytes(UuidBytes(0x80)).U32(100)
                       .U8(2).U32(12).U32(200)
                       .U8(3).U32(13).U32(0xFFFFFFFF)
                       .U8(9).U32(400)
                       .bytes()});

  cases.push_back({"load request: handlers as 1 or 0, never their addresses",
                   [](CSecureBuffer& out) {
                     CVCData_BSPLoad load;
                     FillUuid(load.bsp_uuid, 0xE4);
                     // The made-up address needs more than 32 bits, so it could not fit the word
                     // even if it were written. PresenceOf turns it into 1 and the null pointer
                     // into 0 before the message sees them.
                     load.event_handler = PresenceOf(reinterpret_cast<void*>(0x7FFF12345600));
                     load.bfp_enumeration_handler = PresenceOf(nullptr);
                     load.memory_free_handler = 0x12345678;  // any non-zero value goes as 1
                     load.WriteRequest(out);
                   },
                   WireBytes().Bytes(UuidBytes(0xE4)).U32(1).U32(0).U32(1).bytes()});

  cases.push_back({"GUI callbacks: callbacks as 1 or 0, contexts as 0",
                   [](CSecureBuffer& out) {
                     // Setting the two callbacks to different values fixes their places: the state
                     // flag must be the fourth word, at offset 12, with a zero context after each
                     // flag.
                     CVCData_SetGUICallbacks callbacks;
                     callbacks.bsp_handle = 0x800001;
                     callbacks.streaming_callback = 0;
                     callbacks.state_callback = 1;
                     callbacks.WriteRequest(out);
                   },
                   WireBytes().U32(0x800001).U32(0).U32(0).U32(1).U32(0).bytes()});

  cases.push_back({"attach request with its unit list",
                   [](CSecureBuffer& out) {
                     std::array<BioAPI_UNIT_LIST_ELEMENT, 2> units{{{BioAPI_CATEGORY_SENSOR, 1}, {BioAPI_CATEGORY_ARCHIVE, 0}}};
                     CVCData_BSPAttach attach;
                     FillUuid(attach.bsp_uuid, 0x01);
                     attach.version = BioAPI_VERSION_2_0;
                     // The list is made in the message's own storage, and number_of_units repeats
                     // its length of 2. On the wire the count comes first, then category and id of
                     // each unit: 16 + 1 + 4 + 16 + 4 = 41 bytes.
                     attach.unit_list = VCCopyUnitList(attach.storage(), units.data(), 2);
                     attach.number_of_units = 2;
                     attach.bsp_handle = 0x00800007;
                     attach.WriteRequest(out);
                   },
                   WireBytes().Bytes(UuidBytes(0x01)).U8(0x20).U32(2).U32(8).U32(1).U32(1).U32(0).U32(0x00800007).bytes()});

  cases.push_back({"GUI state request without a sample ends with flag 0; reply carries the response",
                   [](CSecureBuffer& out) {
                     // One message object serves both directions, so each writer must pick its own
                     // fields: the response 2 must be missing from the first 17 bytes.
                     CVCData_GuiState state;
                     state.gui_state = 3;
                     state.message = 0x30;
                     state.progress = 50;
                     state.response = 2;
                     state.WriteRequest(out);
                     // The reply goes into a separate buffer and is then appended, so its 5 bytes,
                     // a result of 0 and the response, end the expected string.
                     CSecureBuffer reply;
                     state.WriteReply(reply);
                     out.Append(reply.data(), reply.size());
                   },
                   WireBytes().U32(0).U32(3).U32(0x30).U8(50).U32(0).U32(0).U8(2).bytes()});

  cases.push_back({"GUI streaming request: context 0, then the bitmap",
                   [](CSecureBuffer& out) {
                     // The bitmap is 2 by 1, which agrees with its two bytes. It has no presence
                     // flag, unlike the sample of a GUI state request; the dimensions follow the
                     // context directly.
                     std::array<std::uint8_t, 2> pixels{0xFF, 0x00};
                     CVCData_GuiStreaming streaming;
                     streaming.bitmap = {2, 1, {2, pixels.data()}};
                     streaming.WriteRequest(out);
                   },
                   WireBytes().U32(0).U32(2).U32(1).U32(2).Bytes({0xFF, 0x00}).bytes()});

  cases.push_back({"identify-match request with an array population",
                   [](CSecureBuffer& out) {
                     // Blocks of one byte keep the expected string short while still showing that
                     // each has its own length word.
                     std::array<std::uint8_t, 1> biometric{0xB1};
                     std::array<std::uint8_t, 1> security{0x5C};
                     BioAPI_BIR member = testing::SampleBIR(biometric, security);
                     BioAPI_BIR_ARRAY_POPULATION array{1, &member};
                     CVCData_IdentifyMatch identify;
                     identify.bsp_handle = 1;
                     identify.max_fmr_requested = 2;
                     identify.processed_bir.Form = BioAPI_BIR_HANDLE_INPUT;
                     // Declared after the form is set but before the write, which is all that
                     // counts: the message holds its address until WriteRequest has run. The same
                     // goes for `array` and `member`.
                     BioAPI_BIR_HANDLE handle = 3;
                     identify.processed_bir.InputBIR.BIRinBSP = &handle;
                     // Type and union member must agree, as the writer picks the pointer by type.
                     // An array population is written as type, count and then full records: 1 + 4
                     // + 62 = 67 bytes here.
                     identify.population.Type = BioAPI_ARRAY_TYPE;
                     identify.population.BIRs.BIRArray = &array;
                     identify.total_number_of_templates = 4;
                     identify.binning = 1;
                     identify.max_number_of_results = 5;
                     identify.timeout = 6;
                     identify.WriteRequest(out);
                   },
                   WireBytes()
                       .U32(1).U32(2).U8(2).U32(3)
                       .U8(2).U32(1).Bytes(kHeaderImage).U32(1).U8(0xB1).U32(1).U8(0x5C)
                       .U32(4).U8(1).U32(5).U32(6)
                       .bytes()});
  return cases;
}

// Each case gets a fresh buffer, so the comparison covers exactly what that case wrote. EXPECT_EQ
// lets the remaining cases run after a mismatch, and the trace tells which one failed.
TEST(VCGoldenBytesTest, MessagesAreWrittenAsTheWireLayoutSays) {
  for (const GoldenCase& golden : GoldenCases()) {
    SCOPED_TRACE(golden.name);
    CSecureBuffer out;
    golden.write(out);
    EXPECT_EQ(BytesOf(out), golden.expected);
  }
}

// The return values are dropped on purpose: a cut message may happen to be complete for another
// type, so neither success nor failure can be expected. What counts is that the reads finish.
TEST(VCGoldenBytesTest, EveryPrefixOfAGoldenMessageReadsWithoutHarm) {
  // A prefix can be a message of any type: each reader must stay inside it.
  for (const GoldenCase& golden : GoldenCases()) {
    SCOPED_TRACE(golden.name);
    // Runs from the empty prefix up to and including the whole message. The 1463-byte query-units
    // reply alone gives 1464 prefixes, and with 14 types and two directions 40992 reads, so long
    // new cases add noticeably to the running time.
    for (std::size_t length = 0; length <= golden.expected.size(); ++length) {
      const std::span<const std::uint8_t> prefix(golden.expected.data(), length);
      for (std::uint32_t type : {0x0001u, 0x0005u, 0x0007u, 0x0102u, 0x0103u, 0x0302u, 0x0303u, 0x0305u, 0x0306u,
                                 0x0307u, 0x0309u, 0x1001u, 0x2001u, 0x2002u}) {
        // Request and reply use separate new objects for each prefix, so nothing left by an
        // earlier partial read can affect the next. The pointers are used unchecked, so every code
        // in the list must be one that MakeVCData knows.
        std::unique_ptr<CVCData> request = MakeVCData(type);
        std::unique_ptr<CVCData> reply = MakeVCData(type);
        (void)request->ReadRequest(prefix);
        (void)reply->ReadReply(prefix);
      }
    }
  }
}

}  // namespace
}  // namespace torven::remotesensor
