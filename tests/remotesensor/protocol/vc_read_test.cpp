// Reading payloads: round trips of every message, the reading rules for
// short payloads, and the limits that keep a peer's counts and lengths
// from running past the bytes received.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "remotesensor/protocol/vc_messages.h"
#include "tests/remotesensor/protocol/sample_messages.h"
#include "tests/remotesensor/protocol/sample_records.h"
#include "tests/remotesensor/protocol/wire_bytes.h"

namespace torven::remotesensor {
namespace {

using testing::AllTypeCodes;
using testing::SampleMessage;
using testing::BytesOf;
using testing::WireBytes;

// Sample messages are written to bytes, read into a fresh object and compared, and hand-built
// payloads then probe the rules for short, malformed and empty input. Write and Read take a Part
// that picks the request or the reply half, so one loop or one table can cover both halves of a
// message type. Most tests judge a read by its VCReadResult and by the fields left behind. A last
// group hands local structures to the setters and then overwrites the locals, which shows whether
// a message keeps copies of its own.
enum class Part { kRequest, kReply };

// The buffer starts with one stray byte, so a writer that only appended would leave 0xEE at the
// front of the payload and shift every field by one.
std::vector<std::uint8_t> Write(const CVCData& message, Part part) {
  CSecureBuffer payload;
  payload.AppendUInt8(0xEE);  // a writer clears what the buffer held
  part == Part::kRequest ? message.WriteRequest(payload) : message.WriteReply(payload);
  return BytesOf(payload);
}

VCReadResult Read(CVCData& message, Part part, std::span<const std::uint8_t> payload) {
  return part == Part::kRequest ? message.ReadRequest(payload) : message.ReadReply(payload);
}

// Comparing the rewritten bytes with the first ones covers all fields without naming them. It
// can't notice two fields swapped in both the writer and the reader; FieldsLandWhereTheyBelong
// checks named fields for that.
TEST(VCReadTest, EveryMessageReadsBackAsItWasWritten) {
  for (std::uint32_t type : AllTypeCodes()) {
    for (bool with_optionals : {false, true}) {
      for (Part part : {Part::kRequest, Part::kReply}) {
        SCOPED_TRACE(::testing::Message() << std::hex << "type " << type << " optionals " << with_optionals
                                          << " reply " << (part == Part::kReply));
        const std::vector<std::uint8_t> written = Write(*SampleMessage(type, with_optionals), part);
        std::unique_ptr<CVCData> read = MakeVCData(type);
        // A read that isn't whole ends the test here, since rewriting a partly filled message
        // would only add a confusing second failure.
        ASSERT_EQ(Read(*read, part, written), VCReadResult::kWhole);
        EXPECT_EQ(Write(*read, part), written);
      }
    }
  }
}

// Optional parts are switched on so that cuts also fall inside them. Each length from 0 to one
// byte less than the full size gets a new message, so no field from a longer or shorter attempt
// can help a later one. Both kShort and kMalformed are accepted, because a cut may also leave a
// count that the remaining bytes can't hold.
TEST(VCReadTest, EveryStrictPrefixIsShortOrMalformed) {
  for (std::uint32_t type : AllTypeCodes()) {
    for (Part part : {Part::kRequest, Part::kReply}) {
      const std::vector<std::uint8_t> written = Write(*SampleMessage(type, true), part);
      for (std::size_t length = 0; length < written.size(); ++length) {
        std::unique_ptr<CVCData> read = MakeVCData(type);
        ASSERT_NE(Read(*read, part, std::span(written).first(length)), VCReadResult::kWhole)
            << std::hex << "type " << type << std::dec << " length " << length;
      }
    }
  }
}

// Reading succeeds with one extra byte, and rewriting gives the unpadded bytes, so the surplus is
// neither an error nor stored in the message.
TEST(VCReadTest, BytesAfterTheLastFieldAreIgnored) {
  const std::vector<std::uint8_t> written = Write(*SampleMessage(0x0306, true), Part::kRequest);
  std::vector<std::uint8_t> padded = written;
  padded.push_back(0);
  CVCData_IdentifyMatch read;
  ASSERT_EQ(read.ReadRequest(padded), VCReadResult::kWhole);
  EXPECT_EQ(Write(read, Part::kRequest), written);
}

// Missing bytes count as short, not malformed, and the object stays usable: numbers are zero and
// pointers are null, so callers can test a pointer to learn whether an option came.
TEST(VCReadTest, AnEmptyPayloadLeavesEveryFieldZeroAndEveryOptionAbsent) {
  CVCData_CreateTemplate create;
  EXPECT_EQ(create.ReadRequest({}), VCReadResult::kShort);
  EXPECT_EQ(create.bsp_handle, 0u);
  EXPECT_EQ(create.captured_bir.Form, 0);
  EXPECT_EQ(create.reference_template, nullptr);
  EXPECT_EQ(create.output_format, nullptr);
  EXPECT_EQ(create.payload, nullptr);
  // Zero bytes held shows that the absent options were not allocated and then left empty.
  EXPECT_EQ(create.storage().bytes_held(), 0u);

  CVCData_Identify identify;
  EXPECT_EQ(identify.ReadReply({}), VCReadResult::kShort);
  EXPECT_EQ(identify.result, 0u);
  EXPECT_EQ(identify.candidates, nullptr);
}

// The request and the reply are read into the same object, and request fields such as population
// and timeout are checked after both reads. ReadReply must therefore leave what ReadRequest stored
// alone.
TEST(VCReadTest, FieldsLandWhereTheyBelong) {
  const std::vector<std::uint8_t> request = Write(*SampleMessage(0x0306, true), Part::kRequest);
  const std::vector<std::uint8_t> reply = Write(*SampleMessage(0x0306, true), Part::kReply);
  CVCData_IdentifyMatch read;
  ASSERT_EQ(read.ReadRequest(request), VCReadResult::kWhole);
  ASSERT_EQ(read.ReadReply(reply), VCReadResult::kWhole);

  // Type is asserted before BIRArray is followed, as it tells which kind of population the message
  // holds.
  ASSERT_EQ(read.population.Type, BioAPI_ARRAY_TYPE);
  const BioAPI_BIR_ARRAY_POPULATION& array = *read.population.BIRs.BIRArray;
  ASSERT_EQ(array.NumberOfMembers, 2u);
  // A negative value shows that the sign survives the trip through unsigned wire bytes.
  EXPECT_EQ(array.Members[0].Header.Quality, -2);
  EXPECT_EQ(array.Members[0].Header.CreationDTG.Date.Year, 2026);
  // With a length of 5, index 4 is the last byte, so a block copied one byte short would show up
  // in the next check.
  ASSERT_EQ(array.Members[0].BiometricData.Length, 5u);
  EXPECT_EQ(static_cast<const std::uint8_t*>(array.Members[0].BiometricData.Data)[4], 5);
  EXPECT_EQ(array.Members[1].SecurityBlock.Data, nullptr);
  EXPECT_EQ(read.timeout, 100);

  ASSERT_EQ(read.number_of_results, 3u);
  // Which BIR pointer may be followed depends on the candidate's Type. Candidate 2 has a null
  // reference yet its FMRAchieved still reads 13, so a missing reference does not shift the fields
  // after it.
  EXPECT_EQ((*read.candidates[0].BIR.BIRInDataBase)[0], 0x90);
  EXPECT_EQ(*read.candidates[1].BIR.BIRInArray, 17u);
  EXPECT_EQ(read.candidates[2].BIR.BIRInArray, nullptr);
  EXPECT_EQ(read.candidates[2].FMRAchieved, 13);

  CVCData_QueryUnits units;
  // The vector returned by Write is a temporary that is gone after this statement. The schema
  // checks below run later, so they also need the message to hold its own copy of the strings and
  // property bytes.
  ASSERT_EQ(units.ReadReply(Write(*SampleMessage(0x0005, false), Part::kReply)), VCReadResult::kWhole);
  ASSERT_EQ(units.number_of_elements, 2u);
  EXPECT_STREQ(units.unit_schemas[0].HardwareSerialNumber, "K7-0001");
  EXPECT_EQ(units.unit_schemas[0].MaxIdentify, 10000u);
  ASSERT_EQ(units.unit_schemas[0].UnitProperty.Length, 4u);
  EXPECT_EQ(static_cast<const std::uint8_t*>(units.unit_schemas[0].UnitProperty.Data)[3], 0xD3);
  EXPECT_EQ(units.unit_schemas[1].UnitProperty.Data, nullptr);
}

// A payload and what reading it as one part of one message must give.
struct ReadingRuleCase {
  // Shown through SCOPED_TRACE, so a failure names the rule that broke.
  const char* name;
  // Goes to MakeVCData and must match the class that the case's check casts to; static_cast does
  // not test this.
  std::uint32_t type;
  Part part;
  std::vector<std::uint8_t> payload;
  VCReadResult expected;
  // Runs after the read, whatever its result was, on the same message object.
  std::function<void(CVCData&)> check;
};

// Each row builds its payload field by field and states the result and the fields expected
// afterwards. Limits are probed close to the edge: two schemas of 1448 bytes need 2896, and the
// row supplies 2895, so the count is refused. Two candidates of 5 bytes each fit exactly in 10
// bytes, so that row is whole.
TEST(VCReadTest, ShortAndMalformedPayloads) {
  const std::vector<ReadingRuleCase> cases = {
      {"a block of length 5 with 3 bytes left reads empty; later fields start after the length", 0x0308,
       Part::kReply, WireBytes().U32(0).U32(2).U8(1).U32(6).U32(5).U32(0x0A0B0C0D).bytes(), VCReadResult::kShort,
       [](CVCData& m) {
         auto& verify = static_cast<CVCData_Verify&>(m);
         EXPECT_EQ(verify.payload.Length, 0u);
         EXPECT_EQ(verify.payload.Data, nullptr);
         // The length says 5 but only four bytes follow it, so the block takes none of them.
         // Reading goes on right after the length, and the same four bytes 0D 0C 0B 0A become this
         // field.
         EXPECT_EQ(verify.audit_data, 0x0A0B0C0D);
       }},
      {"a schema claiming property bytes it lacks: no property", 0x1001, Part::kRequest,
       WireBytes().Zeros(16).U32(1).Zeros(1448).At(16 + 4 + 348, {8}).At(16 + 4 + 1444, {8}).U32(2).bytes(),
       VCReadResult::kShort,
       [](CVCData& m) {
         // The 1448-byte schema image starts at offset 20, after 16 zeros and a 4-byte value, so
         // the At calls set bytes 348 and 1444 within it. Only 4 bytes follow the image, fewer
         // than the 8 claimed; the schema is kept and just its property is dropped.
         auto& event = static_cast<CVCData_UnitEventHandler&>(m);
         // A failed ASSERT leaves only this lambda, which protects the dereferences below while
         // the loop goes on to the next row.
         ASSERT_NE(event.unit_schema, nullptr);
         EXPECT_EQ(event.unit_schema->UnitProperty.Length, 0u);
         EXPECT_EQ(event.unit_schema->UnitProperty.Data, nullptr);
       }},
      {"input BIR form 4 is its form byte alone and allocates nothing", 0x0303, Part::kRequest,
       WireBytes().U32(1).U8(4).U32(0).bytes(), VCReadResult::kWhole,
       [](CVCData& m) {
         // The U32(0) straight after the form byte belongs to the next field. If this form
         // consumed anything more, the payload would run out and the result would not be whole.
         auto& process = static_cast<CVCData_Process&>(m);
         EXPECT_EQ(process.captured_bir.Form, 4);
         EXPECT_EQ(process.captured_bir.InputBIR.BIR, nullptr);
         EXPECT_EQ(m.storage().bytes_held(), 0u);
       }},
      {"input BIR form 1 with fewer than 20 bytes takes no record", 0x0303, Part::kRequest,
       WireBytes().U32(1).U8(1).Zeros(19).bytes(), VCReadResult::kShort,
       [](CVCData& m) { EXPECT_EQ(static_cast<CVCData_Process&>(m).captured_bir.InputBIR.BIRinDb, nullptr); }},
      {"GUI callbacks take fields 2-5 only with 16 bytes after the handle", 0x0202, Part::kRequest,
       WireBytes().U32(1).U32(1).U32(0).U32(1).bytes(), VCReadResult::kShort,
       [](CVCData& m) {
         // Twelve bytes follow the handle, four fewer than the block needs. The values that did
         // arrive are ignored as well, so streaming_callback stays 0 although a 1 was sent in its
         // place.
         auto& callbacks = static_cast<CVCData_SetGUICallbacks&>(m);
         EXPECT_EQ(callbacks.bsp_handle, 1u);
         EXPECT_EQ(callbacks.streaming_callback, 0u);
       }},
      {"GUI streaming takes nothing from under 4 bytes", 0x2001, Part::kRequest, WireBytes().Bytes({0, 0, 0}).bytes(),
       VCReadResult::kShort, [](CVCData&) {}},
      {"GUI state takes nothing from under 4 bytes", 0x2002, Part::kRequest, WireBytes().Bytes({1, 2, 3}).bytes(),
       VCReadResult::kShort, [](CVCData& m) { EXPECT_EQ(static_cast<CVCData_GuiState&>(m).gui_state, 0u); }},
      {"a candidate count the bytes cannot hold", 0x0306, Part::kReply,
       WireBytes().U32(0).U32(0xFFFFFFFF).Zeros(10).bytes(), VCReadResult::kMalformed,
       [](CVCData& m) {
         // Ten bytes can hold at most two candidates of the smallest size, 5 bytes. The count is
         // refused before any memory is taken for it, and it is reset to 0 so that a loop over the
         // results never walks a null array.
         auto& identify = static_cast<CVCData_IdentifyMatch&>(m);
         EXPECT_EQ(identify.number_of_results, 0u);
         EXPECT_EQ(identify.candidates, nullptr);
         EXPECT_EQ(m.storage().bytes_held(), 0u);
       }},
      {"a member count the bytes cannot hold", 0x0306, Part::kRequest,
       WireBytes().U32(1).U32(0).U8(2).U32(0).U8(2).U32(40000000).Zeros(59).bytes(), VCReadResult::kMalformed,
       [](CVCData& m) {
         // The array header itself exists by the time its member count is refused, so BIRArray can
         // be followed here and only Members is null.
         EXPECT_EQ(static_cast<CVCData_IdentifyMatch&>(m).population.BIRs.BIRArray->Members, nullptr);
       }},
      {"a schema count the bytes cannot hold", 0x0005, Part::kReply,
       WireBytes().U32(0).U32(2).Zeros(1448 + 1447).bytes(), VCReadResult::kMalformed,
       [](CVCData& m) { EXPECT_EQ(static_cast<CVCData_QueryUnits&>(m).unit_schemas, nullptr); }},
      {"a unit count the bytes cannot hold", 0x0003, Part::kRequest,
       WireBytes().Zeros(16).U8(0x20).U32(0x20000000).Zeros(12).bytes(), VCReadResult::kMalformed,
       [](CVCData& m) { EXPECT_EQ(static_cast<CVCData_BSPAttach&>(m).unit_list, nullptr); }},
      {"a count that the bytes hold exactly is whole", 0x0306, Part::kReply,
       WireBytes().U32(0).U32(2).U8(9).U32(1).U8(9).U32(2).bytes(), VCReadResult::kWhole,
       [](CVCData& m) { EXPECT_EQ(static_cast<CVCData_IdentifyMatch&>(m).candidates[1].FMRAchieved, 2); }},
  };
  for (const ReadingRuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CVCData> message = MakeVCData(c.type);
    // EXPECT rather than ASSERT lets the field check and the remaining rows run even when the
    // result is wrong.
    EXPECT_EQ(Read(*message, c.part, c.payload), c.expected);
    c.check(*message);
  }
}

// Three setters receive structures that point at locals. Every level is then changed: the array
// elements, the values they point at and the raw data blocks. A shallow copy at any of these
// levels would show the new value instead of the old one.
TEST(VCReadTest, CopiesSurviveChangesToTheirSource) {
  BioAPI_UUID uuid;
  testing::FillUuid(uuid, 0x10);
  std::uint32_t index = 4;
  std::array<BioAPI_CANDIDATE, 2> candidates{};
  candidates[0] = {BioAPI_DB_TYPE, {}, 1};
  candidates[0].BIR.BIRInDataBase = &uuid;
  candidates[1] = {BioAPI_ARRAY_TYPE, {}, 2};
  candidates[1].BIR.BIRInArray = &index;
  CVCData_IdentifyMatch identify;
  identify.SetResult(candidates.data(), 2, 7);

  std::array<std::uint8_t, 2> property{1, 2};
  BioAPI_UNIT_SCHEMA schema{};
  schema.UnitProperty = {2, property.data()};
  CVCData_QueryUnits units;
  units.SetResult(&schema, 1, 0);

  std::array<std::uint8_t, 3> payload_bytes{7, 8, 9};
  BioAPI_DATA payload{3, payload_bytes.data()};
  BioAPI_BIR_HANDLE handle = 5;
  BioAPI_INPUT_BIR captured{BioAPI_BIR_HANDLE_INPUT, {}};
  captured.InputBIR.BIRinBSP = &handle;
  CVCData_CreateTemplate create;
  create.SetRequest(1, &captured, nullptr, nullptr, &payload);

  // The changes come after all three setters and before the checks. For example, uuid[0] goes from
  // 0x10 to 0xFF, and the candidate must still read 0x10.
  uuid[0] = 0xFF;
  index = 99;
  candidates[1].Type = 9;
  property.fill(0);
  payload_bytes.fill(0);
  handle = 0;

  EXPECT_EQ(identify.result, 7u);
  EXPECT_EQ((*identify.candidates[0].BIR.BIRInDataBase)[0], 0x10);
  EXPECT_EQ(identify.candidates[1].Type, BioAPI_ARRAY_TYPE);
  EXPECT_EQ(*identify.candidates[1].BIR.BIRInArray, 4u);
  // The address is compared as well as the contents, so the copied schema can't simply point back
  // at the source block.
  EXPECT_NE(units.unit_schemas[0].UnitProperty.Data, property.data());
  EXPECT_EQ(static_cast<const std::uint8_t*>(units.unit_schemas[0].UnitProperty.Data)[1], 2);
  EXPECT_EQ(static_cast<const std::uint8_t*>(create.payload->Data)[2], 9);
  EXPECT_EQ(*create.captured_bir.InputBIR.BIRinBSP, 5);
}

}  // namespace
}  // namespace torven::remotesensor
