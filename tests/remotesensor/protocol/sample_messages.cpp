/*
 * Builds one populated message object for a given type code. SampleMessage switches on the code,
 * creates the message through Make, and fills its fields with literals or with records from the
 * small helpers above it. Records that hang off a message are first assembled from locals and the
 * file's static byte arrays, then passed through a VCCopy function with that message's storage, or
 * through SetRequest or SetResult. That order matters because the locals end with their case,
 * while the message is handed to the caller. AllTypeCodes supplies the codes to loop over.
 */
#include "tests/remotesensor/protocol/sample_messages.h"

#include <array>
#include <cstring>

#include "remotesensor/protocol/vc_copy.h"
#include "remotesensor/protocol/vc_message.h"
#include "remotesensor/protocol/vc_messages.h"
#include "tests/remotesensor/protocol/sample_records.h"

namespace torven::remotesensor::testing {

namespace {

// These arrays have static storage, so a record that borrows their bytes stays valid for the whole
// run. They are not const because SampleBIR takes its arrays by non-const reference.
std::array<std::uint8_t, 5> g_biometric{1, 2, 3, 4, 5};
std::array<std::uint8_t, 3> g_security{6, 7, 8};
std::array<std::uint8_t, 4> g_bytes{0xD0, 0xD1, 0xD2, 0xD3};
BioAPI_BIR_BIOMETRIC_DATA_FORMAT g_format{0x0011, 0x2200};

// The record from SampleBIR borrows the static arrays. Passing it through VCCopyBIR with the
// message's storage gives a record to assign to a field of that same message.
BioAPI_BIR SampleStoredBIR(VCStorage& storage) {
  return VCCopyBIR(storage, SampleBIR(g_biometric, g_security));
}

BioAPI_DATA SampleData(VCStorage& storage) { return VCCopyData(storage, {g_bytes.size(), g_bytes.data()}); }

// `input` points at the local `bir`, so returning it directly would hand out a dangling pointer.
// The result has to come from VCCopyInputBIR, and `storage` must belong to the message that
// receives it.
BioAPI_INPUT_BIR SampleInputBIR(VCStorage& storage) {
  BioAPI_BIR bir = SampleBIR(g_biometric, g_security);
  BioAPI_INPUT_BIR input{BioAPI_FULLBIR_INPUT, {}};
  input.InputBIR.BIR = &bir;
  return VCCopyInputBIR(storage, input);
}

// Turns a value into a pointer for optional fields, where null means absent. `value` may be a
// temporary that dies at the end of the calling statement, so the pointer returned is the one from
// VCCopyValue, not `&value`.
template <class T>
T* Stored(VCStorage& storage, const T& value) {
  return VCCopyValue(storage, &value);
}

// Three levels of locals point at each other here: population to array, array to members. None
// outlives the function, so the copy must happen before the return. The count 2 has to match the
// size of `members`.
BioAPI_IDENTIFY_POPULATION SamplePopulation(VCStorage& storage) {
  std::array<BioAPI_BIR, 2> members{SampleBIR(g_biometric, g_security), SampleBIR(g_biometric, g_security)};
  // The second member gets a zero-length security block with no bytes, so one population covers
  // both a filled and an empty block.
  members[1].SecurityBlock = {};
  BioAPI_BIR_ARRAY_POPULATION array{2, members.data()};
  BioAPI_IDENTIFY_POPULATION population{BioAPI_ARRAY_TYPE, {}};
  population.BIRs.BIRArray = &array;
  return VCCopyIdentifyPopulation(storage, population);
}

// The candidates borrow `uuid` and `index`, which is why the caller supplies them: both must stay
// alive until SetResult has been called with the array.
std::array<BioAPI_CANDIDATE, 3> SampleCandidates(BioAPI_UUID& uuid, std::uint32_t& index) {
  FillUuid(uuid, 0x90);
  index = 17;
  std::array<BioAPI_CANDIDATE, 3> candidates{};
  candidates[0] = {BioAPI_DB_TYPE, {}, 11};
  candidates[0].BIR.BIRInDataBase = &uuid;
  candidates[1] = {BioAPI_PRESET_ARRAY_TYPE, {}, 12};
  candidates[1].BIR.BIRInArray = &index;
  // Type 7 matches neither type used above and its record pointer is null. It covers a candidate
  // with no key; the golden test shows such a type, 9 there, written as the type byte followed
  // directly by the last number.
  candidates[2] = {7, {}, 13};
  return candidates;
}

// Value-initialisation zeroes the schema first, so the text after each strcpy is followed by zeros
// and an unset property is length 0 with a null pointer. A set property borrows the four bytes of
// g_bytes.
BioAPI_UNIT_SCHEMA SampleSchema(bool with_property) {
  BioAPI_UNIT_SCHEMA schema{};
  FillUuid(schema.BSPUuid, 0x10);
  schema.UnitId = 2;
  schema.UnitCategory = BioAPI_CATEGORY_SENSOR;
  std::strcpy(schema.VendorInformation, "Nortavi");
  schema.SupportedEvents = 3;
  if (with_property) schema.UnitProperty = {g_bytes.size(), g_bytes.data()};
  std::strcpy(schema.HardwareSerialNumber, "K7-0001");
  schema.AuthenticatedHardware = 1;
  schema.MaxIdentify = 10000;
  return schema;
}

// Gives a new message a non-zero result, so a reply that dropped it would show. Cases that call
// SetResult pass 0 as its last argument, which replaces this value: the golden identify reply
// shows that argument written as the result.
template <class Message>
std::unique_ptr<Message> Make() {
  auto message = std::make_unique<Message>();
  message->result = 0x01000102;
  return message;
}

}  // namespace

// Follows kVCDataTypes, so a type added there appears here without an edit. SampleMessage still
// returns null for it until it gets a case of its own.
std::vector<std::uint32_t> AllTypeCodes() {
  std::vector<std::uint32_t> codes;
  for (VCDataType type : kVCDataTypes) codes.push_back(static_cast<std::uint32_t>(type));
  return codes;
}

// Each case must allocate from the storage of the very message it fills, since the records belong
// to that message's lifetime. The result is null for a code without a case, so callers passing
// arbitrary codes have to check it.
std::unique_ptr<CVCData> SampleMessage(std::uint32_t type, bool with_optionals) {
  switch (static_cast<VCDataType>(type)) {
    case VCDataType::kBSPLoad: {
      auto m = Make<CVCData_BSPLoad>();
      FillUuid(m->bsp_uuid, 0xE4);
      // Handlers are presence flags, not addresses; the writer reduces a non-zero value to 1, so 1
      // is a value that survives a round trip unchanged.
      m->event_handler = 1;
      m->memory_free_handler = 1;
      return m;
    }
    case VCDataType::kBSPUnload: {
      auto m = Make<CVCData_BSPUnload>();
      FillUuid(m->bsp_uuid, 0xE4);
      return m;
    }
    case VCDataType::kBSPAttach: {
      auto m = Make<CVCData_BSPAttach>();
      FillUuid(m->bsp_uuid, 0xE4);
      m->version = BioAPI_VERSION_2_0;
      const std::array<BioAPI_UNIT_LIST_ELEMENT, 2> units{{{8, 1}, {1, 2}}};
      // `units` is a local, so the message gets the list made in its own storage. number_of_units
      // is set separately and must agree with the 2 passed here.
      m->unit_list = VCCopyUnitList(m->storage(), units.data(), 2);
      m->number_of_units = 2;
      m->bsp_handle = 0x00800003;
      return m;
    }
    case VCDataType::kBSPDetach: {
      auto m = Make<CVCData_BSPDetach>();
      m->bsp_handle = 0x00800003;
      return m;
    }
    case VCDataType::kCancel: {
      auto m = Make<CVCData_Cancel>();
      m->bsp_handle = 0x00800004;
      return m;
    }
    case VCDataType::kQueryUnits: {
      auto m = Make<CVCData_QueryUnits>();
      FillUuid(m->bsp_uuid, 0xE4);
      // The first schema has a property in both modes and the second only with optionals. Without
      // them, the reply mixes a schema followed by a property block with one that has none, so a
      // reader must take each length in turn.
      const std::array<BioAPI_UNIT_SCHEMA, 2> schemas{SampleSchema(true), SampleSchema(with_optionals)};
      m->SetResult(schemas.data(), 2, 0);
      return m;
    }
    case VCDataType::kControlUnit: {
      auto m = Make<CVCData_ControlUnit>();
      m->bsp_handle = 1;
      m->unit_id = 2;
      m->control_code = 3;
      // Two steps are needed because input_data is a pointer: SampleData yields the block, then
      // Stored yields an address for the block's descriptor. output_data is held by value and
      // needs just the first step.
      if (with_optionals) m->input_data = Stored(m->storage(), SampleData(m->storage()));
      m->output_data = SampleData(m->storage());
      return m;
    }
    case VCDataType::kFreeBIRHandle: {
      auto m = Make<CVCData_FreeBIRHandle>();
      m->bsp_handle = 1;
      m->bir_handle = -5;
      return m;
    }
    case VCDataType::kGetBIRFromHandle: {
      auto m = Make<CVCData_GetBIRFromHandle>();
      m->bsp_handle = 1;
      m->bir_handle = 5;
      m->bir = SampleStoredBIR(m->storage());
      return m;
    }
    case VCDataType::kGetHeaderFromHandle: {
      auto m = Make<CVCData_GetHeaderFromHandle>();
      m->bsp_handle = 1;
      m->bir_handle = 5;
      m->header = SampleHeader();
      return m;
    }
    case VCDataType::kSetGUICallbacks: {
      auto m = Make<CVCData_SetGUICallbacks>();
      m->bsp_handle = 1;
      m->streaming_callback = 1;
      // The streaming flag stays 1 in both modes, so without optionals the two callbacks differ
      // and a swap of the two would be noticed.
      m->state_callback = with_optionals ? 1 : 0;
      return m;
    }
    case VCDataType::kCapture: {
      auto m = Make<CVCData_Capture>();
      m->bsp_handle = 1;
      m->purpose = 2;
      m->subtype = 3;
      if (with_optionals) m->output_format = Stored(m->storage(), g_format);
      // A negative timeout checks the sign: the golden capture case shows -1 written as
      // 0xFFFFFFFF, which has to read back as -1.
      m->timeout = -1;
      m->captured_bir = 4;
      m->audit_data = -1;
      return m;
    }
    case VCDataType::kCreateTemplate: {
      auto m = Make<CVCData_CreateTemplate>();
      BioAPI_BIR bir = SampleBIR(g_biometric, g_security);
      BioAPI_INPUT_BIR captured{BioAPI_FULLBIR_INPUT, {}};
      captured.InputBIR.BIR = &bir;
      BioAPI_BIR_HANDLE handle = 9;
      // The reference goes by handle while the captured record goes in full, so one request covers
      // two input forms. `handle`, `bir` and `payload` are locals, so SetRequest must be done with
      // their addresses before the case returns.
      BioAPI_INPUT_BIR reference{BioAPI_BIR_HANDLE_INPUT, {}};
      reference.InputBIR.BIRinBSP = &handle;
      BioAPI_DATA payload{g_bytes.size(), g_bytes.data()};
      if (with_optionals) {
        m->SetRequest(1, &captured, &reference, &g_format, &payload);
      } else {
        m->SetRequest(1, &captured, nullptr, nullptr, nullptr);
      }
      m->new_template = 7;
      FillUuid(m->template_uuid, 0x33);
      return m;
    }
    case VCDataType::kProcess: {
      auto m = Make<CVCData_Process>();
      m->bsp_handle = 1;
      m->captured_bir = SampleInputBIR(m->storage());
      if (with_optionals) m->output_format = Stored(m->storage(), g_format);
      m->processed_bir = 8;
      return m;
    }
    case VCDataType::kVerifyMatch: {
      auto m = Make<CVCData_VerifyMatch>();
      m->bsp_handle = 1;
      // The largest positive signed 32-bit value, at the edge of the range.
      m->max_fmr_requested = 0x7FFFFFFF;
      m->processed_bir = SampleInputBIR(m->storage());
      // A database id with key 3 and zero key bytes gives this message the third input form, next
      // to the full record in processed_bir.
      BioAPI_DBBIR_ID id{3, {}};
      BioAPI_INPUT_BIR reference{BioAPI_DATABASE_ID_INPUT, {}};
      reference.InputBIR.BIRinDb = &id;
      m->reference_template = VCCopyInputBIR(m->storage(), reference);
      m->adapted_bir = 2;
      m->match_result = 1;
      m->fmr_achieved = 1000;
      if (with_optionals) m->payload = SampleData(m->storage());
      return m;
    }
    case VCDataType::kVerify: {
      auto m = Make<CVCData_Verify>();
      m->bsp_handle = 1;
      m->max_fmr_requested = 5;
      m->reference_template = SampleInputBIR(m->storage());
      m->subtype = 1;
      m->timeout = 30000;
      m->adapted_bir = 2;
      m->match_result = 1;
      m->fmr_achieved = 6;
      if (with_optionals) m->payload = SampleData(m->storage());
      m->audit_data = 4;
      return m;
    }
    case VCDataType::kIdentifyMatch: {
      auto m = Make<CVCData_IdentifyMatch>();
      m->bsp_handle = 1;
      m->max_fmr_requested = 2;
      m->processed_bir = SampleInputBIR(m->storage());
      m->population = SamplePopulation(m->storage());
      m->total_number_of_templates = 2;
      m->binning = 0;
      m->max_number_of_results = 1;
      m->timeout = 100;
      BioAPI_UUID uuid;
      std::uint32_t index = 0;
      const auto candidates = SampleCandidates(uuid, index);
      // Without optionals the count is 0 although the array pointer is valid, which gives a reply
      // with no candidates.
      m->SetResult(candidates.data(), with_optionals ? 3 : 0, 0);
      return m;
    }
    case VCDataType::kIdentify: {
      auto m = Make<CVCData_Identify>();
      m->bsp_handle = 1;
      m->max_fmr_requested = 2;
      m->subtype = 4;
      BioAPI_DB_HANDLE database = 6;
      BioAPI_IDENTIFY_POPULATION population{BioAPI_DB_TYPE, {}};
      population.BIRs.BIRDataBase = &database;
      // The two modes choose different population types: an array of two records, or a database
      // handle of 6. Both go through VCCopyIdentifyPopulation, since `database` is a local.
      m->population = with_optionals ? SamplePopulation(m->storage()) : VCCopyIdentifyPopulation(m->storage(), population);
      m->total_number_of_templates = 3;
      m->binning = 1;
      m->max_number_of_results = 2;
      m->timeout = -1;
      BioAPI_UUID uuid;
      std::uint32_t index = 0;
      const auto candidates = SampleCandidates(uuid, index);
      m->SetResult(candidates.data(), 3, 0);
      m->audit_data = 5;
      return m;
    }
    case VCDataType::kEnroll: {
      auto m = Make<CVCData_Enroll>();
      BioAPI_BIR bir = SampleBIR(g_biometric, g_security);
      BioAPI_INPUT_BIR reference{BioAPI_FULLBIR_INPUT, {}};
      reference.InputBIR.BIR = &bir;
      BioAPI_DATA payload{g_bytes.size(), g_bytes.data()};
      if (with_optionals) {
        m->SetRequest(1, 3, 4, &g_format, &reference, &payload, 15000);
      } else {
        m->SetRequest(1, 3, 4, nullptr, nullptr, nullptr, 15000);
      }
      m->new_template = 7;
      m->audit_data = 8;
      FillUuid(m->template_uuid, 0x44);
      return m;
    }
    case VCDataType::kUnitEventHandler: {
      auto m = Make<CVCData_UnitEventHandler>();
      FillUuid(m->bsp_uuid, 0xE4);
      m->unit_id = 1;
      if (with_optionals) {
        // VCCopyUnitSchema fills a schema the caller provides, so the room for it is allocated
        // first. When the pointer stays null, the event is written with 1448 zero bytes in the
        // schema's place.
        m->unit_schema = m->storage().Allocate<BioAPI_UNIT_SCHEMA>(1);
        VCCopyUnitSchema(m->storage(), SampleSchema(true), m->unit_schema);
      }
      m->event_type = BioAPI_NOTIFY_INSERT;
      return m;
    }
    case VCDataType::kGuiStreaming: {
      auto m = Make<CVCData_GuiStreaming>();
      // The dimensions fit the data: 2 * 2 = 4, the size of g_bytes.
      if (with_optionals) m->bitmap = VCCopyGUIBitmap(m->storage(), {2, 2, {g_bytes.size(), g_bytes.data()}});
      return m;
    }
    case VCDataType::kGuiState: {
      auto m = Make<CVCData_GuiState>();
      m->gui_state = 7;
      m->message = 8;
      m->progress = 100;
      if (with_optionals) {
        m->sample = Stored(m->storage(), VCCopyGUIBitmap(m->storage(), {2, 2, {g_bytes.size(), g_bytes.data()}}));
      }
      m->response = 1;
      return m;
    }
  }
  return nullptr;
}

}  // namespace torven::remotesensor::testing
