// The relay's message classes, one per relayed call or callback. Each lists
// its request fields and the reply fields after the result code in wire
// order (RequestFields / ReplyFields, run by VCMessageOf as writer or
// reader). Pointers address the message's own storage: copies of call
// arguments (vc_copy.h), of provider outputs (the SetRequest / SetResult
// routines) or of what was read. A null optional input travels as flag 0.
#pragma once

#include <cstdint>
#include <memory>

#include "bioapi/bioapi_types.h"
#include "remotesensor/protocol/vc_field_io.h"

namespace torven::remotesensor {

// ---- Provider life cycle ------------------------------------------------

class CVCData_BSPLoad final : public VCMessageOf<CVCData_BSPLoad> {
 public:
  // An array type, which Field recognises and sends through AppendUUID instead of as an integer.
  BioAPI_UUID bsp_uuid{};
  // 1 when the framework gave the handler, 0 when not (see PresenceOf).
  std::uint32_t event_handler = 0;
  std::uint32_t bfp_enumeration_handler = 0;
  std::uint32_t memory_free_handler = 0;

  // Self is deduced as const when VCMessageOf writes and as non-const when it reads, so this one
  // list serves both directions. Moving a line changes the wire format for both.
  template <class Self, class Io>
  static void RequestFields(Self& self, Io& io) {
    io.Field(self.bsp_uuid);
    // The writer turns any nonzero flag into 1, but the reader stores the number it receives. Test
    // these fields for nonzero, not for equality with 1.
    io.Presence(self.event_handler);
    io.Presence(self.bfp_enumeration_handler);
    io.Presence(self.memory_free_handler);
  }
};

// Unload and QueryUnits name the provider by its UUID.
struct VCBSPUuidRequest {
  BioAPI_UUID bsp_uuid{};

  // Self is the whole message class, not this struct; `bsp_uuid` is reached through inheritance.
  template <class Self, class Io>
  static void RequestFields(Self& self, Io& io) {
    io.Field(self.bsp_uuid);
  }
};

// The reply is the result code alone, because the class keeps the empty ReplyFields inherited from
// VCMessageOf.
class CVCData_BSPUnload final : public VCMessageOf<CVCData_BSPUnload>, public VCBSPUuidRequest {
 public:
  using VCBSPUuidRequest::RequestFields;
};

class CVCData_BSPAttach final : public VCMessageOf<CVCData_BSPAttach> {
 public:
  BioAPI_UUID bsp_uuid{};
  BioAPI_VERSION version = 0;
  // Must equal the length of `unit_list`, since the writer indexes that far. With a null list the
  // writer sends 0 whatever this says.
  std::uint32_t number_of_units = 0;
  BioAPI_UNIT_LIST_ELEMENT* unit_list = nullptr;  // number_of_units elements
  BioAPI_HANDLE bsp_handle = 0;

  template <class Self, class Io>
  static void RequestFields(Self& self, Io& io) {
    io.Field(self.bsp_uuid);
    io.Field(self.version);
    // The list sits in the middle of the request, so the position of the handle depends on the
    // count: two units put 4 + 2 * 8 = 20 bytes between the version and the handle.
    io.UnitList(self.unit_list, self.number_of_units);
    io.Field(self.bsp_handle);
  }
};

// Detach and Cancel: the provider handle, and the result.
struct VCBSPHandleRequest {
  BioAPI_HANDLE bsp_handle = 0;

  template <class Self, class Io>
  static void RequestFields(Self& self, Io& io) {
    // The handle is the whole request payload.
    io.Field(self.bsp_handle);
  }
};

// Its payload has the same layout as that of CVCData_Cancel, so only the type code in the message
// header tells the two apart.
class CVCData_BSPDetach final : public VCMessageOf<CVCData_BSPDetach>, public VCBSPHandleRequest {
 public:
  using VCBSPHandleRequest::RequestFields;
};

class CVCData_Cancel final : public VCMessageOf<CVCData_Cancel>, public VCBSPHandleRequest {
 public:
  using VCBSPHandleRequest::RequestFields;
};

// ---- Units ---------------------------------------------------------------

class CVCData_QueryUnits final : public VCMessageOf<CVCData_QueryUnits>, public VCBSPUuidRequest {
 public:
  using VCBSPUuidRequest::RequestFields;

  // Stays 0 until SetResult or ReadReply fills the list, so a reply written before that carries an
  // empty list.
  std::uint32_t number_of_elements = 0;
  BioAPI_UNIT_SCHEMA* unit_schemas = nullptr;  // number_of_elements schemas

  // Copies `count` schemas whole with their property blocks (none when
  // `schemas` is null), then stores `result`. Raises std::bad_alloc.
  void SetResult(const BioAPI_UNIT_SCHEMA* schemas, std::uint32_t count, BioAPI_RETURN result_code);

  template <class Self, class Io>
  static void ReplyFields(Self& self, Io& io) {
    io.UnitSchemas(self.unit_schemas, self.number_of_elements);
  }
};

class CVCData_ControlUnit final : public VCMessageOf<CVCData_ControlUnit> {
 public:
  BioAPI_HANDLE bsp_handle = 0;
  BioAPI_UNIT_ID unit_id = 0;
  std::uint32_t control_code = 0;
  // Null means that no input was given, which is different from a block of length 0: the first
  // travels as flag 0, the second as flag 1 and an empty block.
  BioAPI_DATA* input_data = nullptr;  // optional
  // Held by value and sent without a presence flag, so the reply has this field even when there is
  // no output.
  BioAPI_DATA output_data{};

  template <class Self, class Io>
  static void RequestFields(Self& self, Io& io) {
    io.Field(self.bsp_handle);
    io.Field(self.unit_id);
    io.Field(self.control_code);
    // Reading flag 0 leaves the pointer as it was, so a message should be fresh when it is read;
    // on a fresh one the pointer stays null.
    io.Optional(self.input_data);
  }
  template <class Self, class Io>
  static void ReplyFields(Self& self, Io& io) {
    io.Data(self.output_data);
  }
};

// ---- Records held by the provider ---------------------------------------

// FreeBIRHandle, GetBIRFromHandle and GetHeaderFromHandle: provider handle
// and BIR handle.
struct VCBIRHandleRequest {
  BioAPI_HANDLE bsp_handle = 0;
  BioAPI_BIR_HANDLE bir_handle = 0;

  // The provider handle comes before the record handle. Both are plain numbers, so a peer with the
  // other order would read them swapped without noticing.
  template <class Self, class Io>
  static void RequestFields(Self& self, Io& io) {
    io.Field(self.bsp_handle);
    io.Field(self.bir_handle);
  }
};

// Answers with the result code only; the two classes below share this request but add a reply
// field.
class CVCData_FreeBIRHandle final : public VCMessageOf<CVCData_FreeBIRHandle>, public VCBIRHandleRequest {
 public:
  using VCBIRHandleRequest::RequestFields;
};

class CVCData_GetBIRFromHandle final : public VCMessageOf<CVCData_GetBIRFromHandle>, public VCBIRHandleRequest {
 public:
  using VCBIRHandleRequest::RequestFields;

  // Starts zeroed, and WriteReply sends it whatever the result code is. After a failed call the
  // reply therefore still contains a record, empty unless someone filled it.
  BioAPI_BIR bir{};

  template <class Self, class Io>
  static void ReplyFields(Self& self, Io& io) {
    io.BIR(self.bir);
  }
};

class CVCData_GetHeaderFromHandle final : public VCMessageOf<CVCData_GetHeaderFromHandle>,
                                          public VCBIRHandleRequest {
 public:
  using VCBIRHandleRequest::RequestFields;

  BioAPI_BIR_HEADER header{};

  // Only the header travels, through a different routine from the one for a whole record, so this
  // reply cannot be read as that of CVCData_GetBIRFromHandle.
  template <class Self, class Io>
  static void ReplyFields(Self& self, Io& io) {
    io.Header(self.header);
  }
};

// ---- GUI callbacks -------------------------------------------------------

class CVCData_SetGUICallbacks final : public VCMessageOf<CVCData_SetGUICallbacks> {
 public:
  BioAPI_HANDLE bsp_handle = 0;
  // 1 when the application gave the callback, 0 when not; the contexts
  // travel as 0.
  std::uint32_t streaming_callback = 0;
  // Stays 0, like the streaming flag, when the payload ends before the callback fields.
  std::uint32_t state_callback = 0;

  template <class Self, class Io>
  static void RequestFields(Self& self, Io& io) {
    io.Field(self.bsp_handle);
    // The four uint32 values below take 4 * 4 = 16 bytes and are read together or not at all. With
    // only 12 bytes left, neither flag is touched and the reader is marked short. The writer's
    // Holds returns true, so a written request has all four.
    if (!io.Holds(16)) return;
    io.Presence(self.streaming_callback);
    // The reader discards this value, but must still step over it to reach the next flag.
    io.Context();
    io.Presence(self.state_callback);
    io.Context();
  }
};

// ---- Biometric operations --------------------------------------------------

class CVCData_Capture final : public VCMessageOf<CVCData_Capture> {
 public:
  BioAPI_HANDLE bsp_handle = 0;
  BioAPI_BIR_PURPOSE purpose = 0;
  BioAPI_BIR_SUBTYPE subtype = 0;
  BioAPI_BIR_BIOMETRIC_DATA_FORMAT* output_format = nullptr;  // optional
  // Signed, but sent as its 32-bit pattern: -1 travels as 0xFFFFFFFF.
  std::int32_t timeout = 0;
  // The handles from here on belong to the reply; WriteRequest does not send them.
  BioAPI_BIR_HANDLE captured_bir = 0;
  BioAPI_BIR_HANDLE audit_data = 0;

  template <class Self, class Io>
  static void RequestFields(Self& self, Io& io) {
    io.Field(self.bsp_handle);
    io.Field(self.purpose);
    io.Field(self.subtype);
    // Takes 4 bytes when absent and 8 when present, the flag and then the packed format, so the
    // timeout has no fixed position.
    io.Optional(self.output_format);
    io.Field(self.timeout);
  }
  template <class Self, class Io>
  static void ReplyFields(Self& self, Io& io) {
    io.Field(self.captured_bir);
    io.Field(self.audit_data);
  }
};

class CVCData_CreateTemplate final : public VCMessageOf<CVCData_CreateTemplate> {
 public:
  BioAPI_HANDLE bsp_handle = 0;
  // Required, so it is a value rather than a pointer and has no presence flag. The optional inputs
  // below are pointers whose null state carries the meaning.
  BioAPI_INPUT_BIR captured_bir{};
  BioAPI_INPUT_BIR* reference_template = nullptr;             // optional
  BioAPI_BIR_BIOMETRIC_DATA_FORMAT* output_format = nullptr;  // optional
  BioAPI_DATA* payload = nullptr;                             // optional
  // This handle and the UUID are the reply's outputs and stay zero until they are set or read.
  BioAPI_BIR_HANDLE new_template = 0;
  BioAPI_UUID template_uuid{};

  // Fills the request with deep copies of the call's arguments; null
  // optional arguments stay absent. Raises std::bad_alloc.
  void SetRequest(BioAPI_HANDLE handle, const BioAPI_INPUT_BIR* captured, const BioAPI_INPUT_BIR* reference,
                  const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* format, const BioAPI_DATA* template_payload);

  template <class Self, class Io>
  static void RequestFields(Self& self, Io& io) {
    io.Field(self.bsp_handle);
    io.InputBIR(self.captured_bir);
    // The reference comes before the format here, while CVCData_Enroll sends the format first. The
    // two lists are not interchangeable.
    io.Optional(self.reference_template);
    io.Optional(self.output_format);
    io.Optional(self.payload);
  }
  template <class Self, class Io>
  static void ReplyFields(Self& self, Io& io) {
    io.Field(self.new_template);
    io.Field(self.template_uuid);
  }
};

class CVCData_Process final : public VCMessageOf<CVCData_Process> {
 public:
  BioAPI_HANDLE bsp_handle = 0;
  // An empty record is sent if this is never filled, as there is no flag to say that it is
  // missing.
  BioAPI_INPUT_BIR captured_bir{};
  BioAPI_BIR_BIOMETRIC_DATA_FORMAT* output_format = nullptr;  // optional
  BioAPI_BIR_HANDLE processed_bir = 0;

  template <class Self, class Io>
  static void RequestFields(Self& self, Io& io) {
    io.Field(self.bsp_handle);
    io.InputBIR(self.captured_bir);
    io.Optional(self.output_format);
  }
  template <class Self, class Io>
  static void ReplyFields(Self& self, Io& io) {
    // A single handle follows the result code; the processed record itself is not in this reply.
    io.Field(self.processed_bir);
  }
};

// VerifyMatch and Verify answer with the adapted record, the decision, the
// rate achieved and the payload (length 0 when none).
struct VCMatchOutputs {
  BioAPI_BIR_HANDLE adapted_bir = 0;
  BioAPI_BOOL match_result = 0;
  BioAPI_FMR fmr_achieved = 0;
  BioAPI_DATA payload{};

  // The part of the reply that both verify messages share. It has a name of its own so that each
  // class can define ReplyFields around it and add fields after it.
  template <class Self, class Io>
  static void MatchFields(Self& self, Io& io) {
    io.Field(self.adapted_bir);
    io.Field(self.match_result);
    io.Field(self.fmr_achieved);
    io.Data(self.payload);
  }
};

class CVCData_VerifyMatch final : public VCMessageOf<CVCData_VerifyMatch>, public VCMatchOutputs {
 public:
  BioAPI_HANDLE bsp_handle = 0;
  BioAPI_FMR max_fmr_requested = 0;
  // Both records are sent by value without flags, so the request contains two records even if one
  // was left empty.
  BioAPI_INPUT_BIR processed_bir{};
  BioAPI_INPUT_BIR reference_template{};

  template <class Self, class Io>
  static void RequestFields(Self& self, Io& io) {
    io.Field(self.bsp_handle);
    io.Field(self.max_fmr_requested);
    // The two records have the same form. Swapping these lines on one end only would still parse,
    // but would exchange the sample and the reference.
    io.InputBIR(self.processed_bir);
    io.InputBIR(self.reference_template);
  }
  template <class Self, class Io>
  static void ReplyFields(Self& self, Io& io) {
    MatchFields(self, io);
  }
};

class CVCData_Verify final : public VCMessageOf<CVCData_Verify>, public VCMatchOutputs {
 public:
  BioAPI_HANDLE bsp_handle = 0;
  BioAPI_FMR max_fmr_requested = 0;
  // The only record in this request; CVCData_VerifyMatch sends a processed record as well.
  BioAPI_INPUT_BIR reference_template{};
  BioAPI_BIR_SUBTYPE subtype = 0;
  std::int32_t timeout = 0;
  BioAPI_BIR_HANDLE audit_data = 0;

  template <class Self, class Io>
  static void RequestFields(Self& self, Io& io) {
    io.Field(self.bsp_handle);
    io.Field(self.max_fmr_requested);
    io.InputBIR(self.reference_template);
    // Subtype and timeout follow a record of varying length, so they can only be found by reading
    // the record first.
    io.Field(self.subtype);
    io.Field(self.timeout);
  }
  template <class Self, class Io>
  static void ReplyFields(Self& self, Io& io) {
    MatchFields(self, io);
    // Follows the shared outputs, whose payload varies in length, so the handle has no fixed
    // offset in the reply.
    io.Field(self.audit_data);
  }
};

// IdentifyMatch and Identify: the population's shared fields, and the
// candidates they answer with.
struct VCIdentifyFields {
  // The handle, the requested rate and the population are stored here, but each derived class
  // writes them itself, because the two requests place different fields among them.
  BioAPI_HANDLE bsp_handle = 0;
  BioAPI_FMR max_fmr_requested = 0;
  BioAPI_IDENTIFY_POPULATION population{};
  std::uint32_t total_number_of_templates = 0;
  BioAPI_BOOL binning = 0;
  // A request value, not to be confused with `number_of_results`, which belongs to the reply.
  // Nothing here cuts the candidate list down to this limit.
  std::uint32_t max_number_of_results = 0;
  std::int32_t timeout = 0;
  // CopyCandidates and ReadReply set this together with `candidates`; change both or neither,
  // since the writer indexes that far.
  std::uint32_t number_of_results = 0;
  BioAPI_CANDIDATE* candidates = nullptr;  // number_of_results candidates

  // The fields after the population.
  template <class Self, class Io>
  static void SearchFields(Self& self, Io& io) {
    // These four values end both identify requests. A field added here changes the wire format of
    // both.
    io.Field(self.total_number_of_templates);
    io.Field(self.binning);
    io.Field(self.max_number_of_results);
    io.Field(self.timeout);
  }

 protected:
  // Copies `count` candidates with the values they point at (none when
  // `source` is null). Raises std::bad_alloc.
  void CopyCandidates(VCStorage& storage, const BioAPI_CANDIDATE* source, std::uint32_t count);
};

class CVCData_IdentifyMatch final : public VCMessageOf<CVCData_IdentifyMatch>, public VCIdentifyFields {
 public:
  // Specific to this message: CVCData_Identify sends a subtype in its request and no processed
  // record.
  BioAPI_INPUT_BIR processed_bir{};

  // Copies the candidates (see CopyCandidates), then stores `result`.
  void SetResult(const BioAPI_CANDIDATE* source, std::uint32_t count, BioAPI_RETURN result_code);

  template <class Self, class Io>
  static void RequestFields(Self& self, Io& io) {
    io.Field(self.bsp_handle);
    io.Field(self.max_fmr_requested);
    // The record goes between the rate and the population, which is why the fields before
    // SearchFields are not shared.
    io.InputBIR(self.processed_bir);
    io.Population(self.population);
    SearchFields(self, io);
  }
  template <class Self, class Io>
  static void ReplyFields(Self& self, Io& io) {
    // Sends the count and then the candidates; with no match the reply is the result code and a
    // count of 0.
    io.Candidates(self.candidates, self.number_of_results);
  }
};

class CVCData_Identify final : public VCMessageOf<CVCData_Identify>, public VCIdentifyFields {
 public:
  BioAPI_BIR_SUBTYPE subtype = 0;
  BioAPI_BIR_HANDLE audit_data = 0;

  // Copies the candidates, then stores `result`. It leaves `audit_data` alone, so that handle has
  // to be set separately before the reply is written.
  void SetResult(const BioAPI_CANDIDATE* source, std::uint32_t count, BioAPI_RETURN result_code);

  template <class Self, class Io>
  static void RequestFields(Self& self, Io& io) {
    io.Field(self.bsp_handle);
    io.Field(self.max_fmr_requested);
    // Takes the place that the processed record has in CVCData_IdentifyMatch, ahead of the
    // population.
    io.Field(self.subtype);
    io.Population(self.population);
    SearchFields(self, io);
  }
  template <class Self, class Io>
  static void ReplyFields(Self& self, Io& io) {
    io.Candidates(self.candidates, self.number_of_results);
    // Comes after the candidates, so the reader must get through the whole list to find it. With
    // no candidates it directly follows the count of 0.
    io.Field(self.audit_data);
  }
};

class CVCData_Enroll final : public VCMessageOf<CVCData_Enroll> {
 public:
  BioAPI_HANDLE bsp_handle = 0;
  BioAPI_BIR_PURPOSE purpose = 0;
  BioAPI_BIR_SUBTYPE subtype = 0;
  // Null until SetRequest copies a format or ReadRequest finds its flag set; the same holds for
  // the next two pointers.
  BioAPI_BIR_BIOMETRIC_DATA_FORMAT* output_format = nullptr;  // optional
  BioAPI_INPUT_BIR* reference_template = nullptr;             // optional
  BioAPI_DATA* payload = nullptr;                             // optional
  std::int32_t timeout = 0;
  BioAPI_BIR_HANDLE new_template = 0;
  BioAPI_BIR_HANDLE audit_data = 0;
  BioAPI_UUID template_uuid{};

  // As CVCData_CreateTemplate::SetRequest.
  void SetRequest(BioAPI_HANDLE handle, BioAPI_BIR_PURPOSE bir_purpose, BioAPI_BIR_SUBTYPE bir_subtype,
                  const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* format, const BioAPI_INPUT_BIR* reference,
                  const BioAPI_DATA* template_payload, std::int32_t timeout_ms);

  template <class Self, class Io>
  static void RequestFields(Self& self, Io& io) {
    io.Field(self.bsp_handle);
    io.Field(self.purpose);
    io.Field(self.subtype);
    // Each optional field begins with its own flag. With all three absent they take 3 * 4 = 12
    // bytes, and the timeout follows at once.
    io.Optional(self.output_format);
    io.Optional(self.reference_template);
    io.Optional(self.payload);
    io.Field(self.timeout);
  }
  template <class Self, class Io>
  static void ReplyFields(Self& self, Io& io) {
    io.Field(self.new_template);
    // The audit handle sits between the template handle and the UUID, whereas the
    // CVCData_CreateTemplate reply has the UUID right after the handle.
    io.Field(self.audit_data);
    io.Field(self.template_uuid);
  }
};

// ---- Callbacks sent by the client ------------------------------------------

class CVCData_UnitEventHandler final : public VCMessageOf<CVCData_UnitEventHandler> {
 public:
  BioAPI_UUID bsp_uuid{};
  BioAPI_UNIT_ID unit_id = 0;
  // Null is only seen on the sending side. ReadRequest allocates a schema regardless, so a
  // receiver gets a non-null pointer to a zeroed schema when the sender had none.
  BioAPI_UNIT_SCHEMA* unit_schema = nullptr;  // null: 1448 zero bytes
  BioAPI_EVENT event_type = 0;

  template <class Self, class Io>
  static void RequestFields(Self& self, Io& io) {
    io.Field(self.bsp_uuid);
    io.Field(self.unit_id);
    // There is no presence flag in front of the schema, so the event type follows it in either
    // case.
    io.UnitSchema(self.unit_schema);
    io.Field(self.event_type);
  }
};

class CVCData_GuiStreaming final : public VCMessageOf<CVCData_GuiStreaming> {
 public:
  BioAPI_GUI_BITMAP bitmap{};  // all zero when the provider gave none

  template <class Self, class Io>
  static void RequestFields(Self& self, Io& io) {
    // Covers the 4 bytes of the context only. A shorter payload leaves the bitmap zeroed and marks
    // the reader short; the bitmap's own length is left to its read routine.
    if (!io.Holds(4)) return;
    io.Context();
    io.GUIBitmap(self.bitmap);
  }
};

class CVCData_GuiState final : public VCMessageOf<CVCData_GuiState> {
 public:
  BioAPI_GUI_STATE gui_state = 0;
  BioAPI_GUI_MESSAGE message = 0;
  BioAPI_GUI_PROGRESS progress = 0;
  // Unlike the bitmap in CVCData_GuiStreaming this one has a flag, so a receiver can tell no
  // sample from an empty one.
  BioAPI_GUI_BITMAP* sample = nullptr;  // optional
  // The only value that travels back, after the result code; it is 0 unless it is set before the
  // reply is written.
  BioAPI_GUI_RESPONSE response = 0;

  template <class Self, class Io>
  static void RequestFields(Self& self, Io& io) {
    // When the context is missing nothing is read, and the state, message and progress keep their
    // initial 0.
    if (!io.Holds(4)) return;
    io.Context();
    io.Field(self.gui_state);
    io.Field(self.message);
    io.Field(self.progress);
    io.Optional(self.sample);
  }
  template <class Self, class Io>
  static void ReplyFields(Self& self, Io& io) {
    io.Field(self.response);
  }
};

// A fresh message of `type` (a VCDataType code), or null for any other code.
std::unique_ptr<CVCData> MakeVCData(std::uint32_t type);

}  // namespace torven::remotesensor
