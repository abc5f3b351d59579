// A fake service provider for the framework's tests: every entry point
// counts its call, records its arguments, answers what the test set through
// FakeBspControl and hands out provider memory the test can follow to
// BioSPI_Free. Captures and enrolments play scripted messages through the
// application's GUI state callback, unit controls answer per control code,
// and the BIR handles handed out stay live until BioSPI_FreeBIRHandle.
//
// Built in variants that leave entry points out:
//   FAKE_BSP_WITHOUT_ATTACH   no BioSPI_BSPAttach
//   FAKE_BSP_WITHOUT_FREE     no BioSPI_Free
//   FAKE_BSP_LIFECYCLE_ONLY   only the four life-cycle entry points
#include <cstring>

#include "bioapi/biospi.h"
#include "tests/bioframework/fake_provider/fake_provider_control.h"

using torven::testing::FakeBspControl;
using torven::testing::FakeCandidate;
using torven::testing::FakeEntry;

namespace {

// The one control panel that the entry points and the test share. It is built on first use, and
// its state outlasts an unload call: scripts, counts and callbacks stay until Reset or until they
// are overwritten.
FakeBspControl& Fake() {
  static FakeBspControl control;
  return control;
}

// Notes entry and exit of a life-cycle call, for tests of their order.
class LifecycleNote {
 public:
  // Placed first in a life-cycle call, so "+BSPLoad" is noted before the call can block on the
  // latch in Enter.
  explicit LifecycleNote(const char* name) : name_(name) { Fake().Note(std::string("+") + name_); }
  // Runs on every way out, early returns included. For a load that raises inserts, "-BSPLoad"
  // therefore follows the last callback.
  ~LifecycleNote() { Fake().Note(std::string("-") + name_); }
  // A copy would note the same exit a second time.
  LifecycleNote(const LifecycleNote&) = delete;
  LifecycleNote& operator=(const LifecycleNote&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the note; string literals do.
  const char* name_;
};

#ifndef FAKE_BSP_LIFECYCLE_ONLY

// Gives the bytes as a new provider block, which counts as outstanding until it comes back through
// BioSPI_Free. Each call makes its own block, even for the same bytes.
BioAPI_DATA HandData(const std::vector<std::uint8_t>& bytes) {
  // Empty input gives length 0 and a null pointer without a block, so there is nothing to give
  // back.
  if (bytes.empty()) return BioAPI_DATA{};
  return BioAPI_DATA{static_cast<std::uint32_t>(bytes.size()), Fake().Hand(bytes.data(), bytes.size())};
}

// The candidate array and one block per candidate value, as providers hand them out.
void HandCandidates(uint32_t* NumberOfResults, BioAPI_CANDIDATE** Candidates) {
  // A copy taken under the panel's lock. The lock is free again before Hand, which takes the same
  // non-recursive mutex.
  const auto candidates = Fake().Candidates();
  *NumberOfResults = static_cast<uint32_t>(candidates.size());
  // No candidates means count 0, a null array and no block.
  if (candidates.empty()) {
    *Candidates = nullptr;
    return;
  }
  std::vector<BioAPI_CANDIDATE> array(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const FakeCandidate& candidate = candidates[i];
    array[i].Type = candidate.type;
    array[i].FMRAchieved = candidate.fmr;
    // The pointer member serves both kinds: for BioAPI_DB_TYPE it leads to a UUID, otherwise to a
    // 32-bit index. Each value is a block of its own beside the array, so three candidates leave
    // four blocks outstanding.
    array[i].BIR.BIRInArray = static_cast<uint32_t*>(
        candidate.type == BioAPI_DB_TYPE ? Fake().Hand(candidate.uuid, sizeof candidate.uuid)
                                         : Fake().Hand(&candidate.index, sizeof candidate.index));
  }
  *Candidates = static_cast<BioAPI_CANDIDATE*>(Fake().Hand(array.data(), array.size() * sizeof(BioAPI_CANDIDATE)));
}
#endif

}  // namespace

// C linkage keeps the name unmangled for lookup by name, and default visibility exports it even
// where symbols are hidden by default. The panel belongs to this module, so the pointer is good
// only while the module stays loaded.
extern "C" __attribute__((visibility("default"))) FakeBspControl* FakeBsp_Control() { return &Fake(); }

extern "C" {

BioAPI_RETURN BioSPI_BSPLoad(const BioAPI_UUID* BSPUuid, BioSPI_EventHandler BioAPINotifyCallback,
                             BioSPI_BFP_ENUMERATION_HANDLER BFPEnumerationHandler,
                             BioSPI_MEMORY_FREE_HANDLER MemoryFreeHandler) {
  const LifecycleNote note("BSPLoad");
  // Comes before Enter, since a call blocked there may raise an insert on release and RaiseEvent
  // needs the handler and UUID stored here. They are stored even when the load is then told to
  // fail.
  Fake().Loaded(BSPUuid, BioAPINotifyCallback, BFPEnumerationHandler, MemoryFreeHandler);
  const BioAPI_RETURN result = Fake().Enter(FakeEntry::kBSPLoad, 0, BSPUuid);
  // A failed load raises no inserts.
  if (result != BioAPI_OK) return result;
  // Raised on the loading thread before the load has returned, from a copy of the list, so no
  // panel lock is held while the framework's handler runs.
  for (const BioAPI_UNIT_ID unit : Fake().UnitsInsertedAtLoad()) {
    // Lives on the stack for one callback, so a receiver that needs it later has to copy it.
    BioAPI_UNIT_SCHEMA schema{};
    schema.UnitId = unit;
    schema.UnitCategory = BioAPI_CATEGORY_SENSOR;
    (void)BioAPINotifyCallback(BSPUuid, unit, &schema, BioAPI_NOTIFY_INSERT);
  }
  return BioAPI_OK;
}

// Leaves the stored event handler in place, so a test can still raise events after the unload and
// see how the framework answers them.
BioAPI_RETURN BioSPI_BSPUnload(const BioAPI_UUID* BSPUuid) {
  const LifecycleNote note("BSPUnload");
  return Fake().Enter(FakeEntry::kBSPUnload, 0, BSPUuid);
}

#ifndef FAKE_BSP_WITHOUT_ATTACH
// The handle comes last in this signature but is passed to Enter as the handle, so LastArguments
// holds the UUID, version, list and count. Of the unit list only the address is recorded.
BioAPI_RETURN BioSPI_BSPAttach(const BioAPI_UUID* BSPUuid, BioAPI_VERSION Version,
                               const BioAPI_UNIT_LIST_ELEMENT* UnitList, uint32_t NumUnits, BioAPI_HANDLE BSPHandle) {
  return Fake().Enter(FakeEntry::kBSPAttach, BSPHandle, BSPUuid, Version, UnitList, NumUnits);
}
#endif

// Touches neither the GUI callback nor the live BIR handles; both belong to the whole fake, not to
// one attachment.
BioAPI_RETURN BioSPI_BSPDetach(BioAPI_HANDLE BSPHandle) { return Fake().Enter(FakeEntry::kBSPDetach, BSPHandle); }

// Has no FakeEntry, so it is neither counted nor scriptable. It stands outside the variant guards
// and is present in each build.
BioAPI_RETURN BioSPI_Util_GetBSPSchema(BioAPI_BSP_SCHEMA* BSPSchema) {
  // Static because the schema keeps a pointer to it after the return. It is not a handed-out
  // block, so Take would ignore it.
  static BioAPI_BIR_BIOMETRIC_DATA_FORMAT formats[] = {{0x0037, 0x0104}, {0x0037, 0x0204}};
  if (BSPSchema == nullptr) return torven::bioapi::BspError(BioAPIERR_INVALID_OUTPUT_POINTER);
  *BSPSchema = BioAPI_BSP_SCHEMA{};
  // {f4ce0000-0000-4000-8000-000000000001}
  const BioAPI_UUID uuid = {0xf4, 0xce, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, 0x01};
  std::memcpy(BSPSchema->BSPUuid, uuid, sizeof uuid);
  // The texts are copied without a length check, so any replacement must fit the schema's
  // fixed-size fields.
  std::strcpy(BSPSchema->BSPDescription, "Fake service provider for tests");
  BSPSchema->SpecVersion = BioAPI_VERSION_2_0;
  std::strcpy(BSPSchema->ProductVersion, "00-01");
  std::strcpy(BSPSchema->Vendor, "Torven tests");
  BSPSchema->BSPSupportedFormats = formats;
  // Has to match the length of the formats array above.
  BSPSchema->NumSupportedFormats = 2;
  BSPSchema->FactorsMask = 0x40000000;
  BSPSchema->PayloadPolicy = -1;
  BSPSchema->MaxIdentify = 0xFFFFFFFF;
  return BioAPI_OK;
}

#ifndef FAKE_BSP_LIFECYCLE_ONLY

// Hands out one array of schemas plus one block for each non-empty property. Two units of which
// one has property bytes give two blocks: the array and that property.
BioAPI_RETURN BioSPI_QueryUnits(const BioAPI_UUID* BSPUuid, BioAPI_UNIT_SCHEMA** UnitSchemaArray,
                                uint32_t* NumberOfElements) {
  const BioAPI_RETURN result = Fake().Enter(FakeEntry::kQueryUnits, 0, BSPUuid);
  if (result != BioAPI_OK) return result;
  const auto units = Fake().Units();
  std::vector<BioAPI_UNIT_SCHEMA> schemas;
  for (const auto& [schema, property] : units) {
    schemas.push_back(schema);
    // Replaces whatever UnitProperty the test put in the schema, so the pointer handed out leads
    // to provider memory.
    schemas.back().UnitProperty = HandData(property);
  }
  *NumberOfElements = static_cast<uint32_t>(schemas.size());
  *UnitSchemaArray = schemas.empty() ? nullptr
                                     : static_cast<BioAPI_UNIT_SCHEMA*>(
                                           Fake().Hand(schemas.data(), schemas.size() * sizeof(BioAPI_UNIT_SCHEMA)));
  return BioAPI_OK;
}

// Hands out a single block for the whole list, or null and count 0 when the test set none.
BioAPI_RETURN BioSPI_QueryBFPs(const BioAPI_UUID* BSPUuid, BioAPI_BFP_LIST_ELEMENT** BFPList,
                               uint32_t* NumberOfElements) {
  const BioAPI_RETURN result = Fake().Enter(FakeEntry::kQueryBFPs, 0, BSPUuid);
  if (result != BioAPI_OK) return result;
  const auto bfps = Fake().Bfps();
  *NumberOfElements = static_cast<uint32_t>(bfps.size());
  *BFPList = bfps.empty() ? nullptr
                          : static_cast<BioAPI_BFP_LIST_ELEMENT*>(
                                Fake().Hand(bfps.data(), bfps.size() * sizeof(BioAPI_BFP_LIST_ELEMENT)));
  return BioAPI_OK;
}

#ifndef FAKE_BSP_WITHOUT_FREE
// Counts each call, then lets Take note the block's size and whether it was zeroed before
// releasing it. A pointer the fake did not hand out is counted but not released. The result set
// for kFree is ignored.
BioAPI_RETURN BioSPI_Free(void* Ptr) {
  (void)Fake().Enter(FakeEntry::kFree, 0, Ptr);
  Fake().Take(Ptr);
  return BioAPI_OK;
}
#endif

// Without a scripted answer for the code, the result of kControlUnit and the common control output
// apply. With one, its result replaces the other entirely, so a scripted BioAPI_OK wins over a
// failure set for the entry point.
BioAPI_RETURN BioSPI_ControlUnit(BioAPI_HANDLE BSPHandle, BioAPI_UNIT_ID UnitId, uint32_t ControlCode,
                                 const BioAPI_DATA* InputData, BioAPI_DATA* OutputData) {
  BioAPI_RETURN result = Fake().Enter(FakeEntry::kControlUnit, BSPHandle, UnitId, ControlCode, InputData, OutputData);
  // Notes the unit, code and a copy of the input bytes, also for calls that go on to fail.
  const auto answer = Fake().ControlCall(UnitId, ControlCode, InputData);
  if (answer) result = answer->result;
  // A cancel response turns the result into the user-cancelled code, and the line below then
  // returns before any BIR handle is made.
  if (answer && answer->enrolls && result == BioAPI_OK) result = Fake().PlayGuiMessages();
  if (result != BioAPI_OK || OutputData == nullptr) return result;
  // The three sources of output exclude each other. For an enrolment on a freshly reset fake the
  // two new handles are 1 and 2, so the record holds 1, 2, 0xFFFFFFFE and four zeros: 28 bytes.
  if (!answer) {
    *OutputData = HandData(Fake().ControlOutput());
  } else if (!answer->enrolls) {
    *OutputData = HandData(answer->output);
  } else {
    // The enrolment's result record: two templates, no audit record.
    const std::uint32_t record[7] = {static_cast<std::uint32_t>(Fake().NewBir()),
                                     static_cast<std::uint32_t>(Fake().NewBir()), 0xFFFFFFFE, 0, 0, 0, 0};
    *OutputData = BioAPI_DATA{sizeof record, Fake().Hand(record, sizeof record)};
  }
  return result;
}

// The handle is recorded but not looked up among the live ones, so any value gets the scripted
// data. Of the header only the version is written. Data and security block are separate blocks,
// each to be given back by itself.
BioAPI_RETURN BioSPI_GetBIRFromHandle(BioAPI_HANDLE BSPHandle, BioAPI_BIR_HANDLE Handle, BioAPI_BIR* BIR) {
  const BioAPI_RETURN result = Fake().Enter(FakeEntry::kGetBIRFromHandle, BSPHandle, Handle, BIR);
  if (result != BioAPI_OK) return result;
  BIR->Header.HeaderVersion = 0x20;
  BIR->BiometricData = HandData(Fake().BirData());
  BIR->SecurityBlock = HandData(Fake().BirSecurity());
  return BioAPI_OK;
}

BioAPI_RETURN BioSPI_VerifyMatch(BioAPI_HANDLE BSPHandle, BioAPI_FMR MaxFMRRequested,
                                 const BioAPI_INPUT_BIR* ProcessedBIR, const BioAPI_INPUT_BIR* ReferenceTemplate,
                                 BioAPI_BIR_HANDLE* AdaptedBIR, BioAPI_BOOL* Result, BioAPI_FMR* FMRAchieved,
                                 BioAPI_DATA* Payload) {
  const BioAPI_RETURN result = Fake().Enter(FakeEntry::kVerifyMatch, BSPHandle, MaxFMRRequested, ProcessedBIR,
                                            ReferenceTemplate, AdaptedBIR, Result, FMRAchieved, Payload);
  if (result != BioAPI_OK) return result;
  // Both values are read under one lock, so they come from the same SetVerifyResult.
  const auto [matched, adapts] = Fake().VerifyScript();
  if (Result != nullptr) *Result = matched;
  // Without adaptation the caller's handle keeps its value and no live BIR is added. FMRAchieved
  // is not written either way.
  if (adapts && AdaptedBIR != nullptr) *AdaptedBIR = Fake().NewBir();
  if (Payload != nullptr) *Payload = HandData(Fake().Payload());
  return result;
}

BioAPI_RETURN BioSPI_Verify(BioAPI_HANDLE BSPHandle, BioAPI_FMR MaxFMRRequested,
                            const BioAPI_INPUT_BIR* ReferenceTemplate, BioAPI_BIR_SUBTYPE Subtype,
                            BioAPI_BIR_HANDLE* AdaptedBIR, BioAPI_BOOL* Result, BioAPI_FMR* FMRAchieved,
                            BioAPI_DATA* Payload, int32_t Timeout, BioAPI_BIR_HANDLE* AuditData) {
  const BioAPI_RETURN result = Fake().Enter(FakeEntry::kVerify, BSPHandle, MaxFMRRequested, ReferenceTemplate,
                                            Subtype, AdaptedBIR, Result, FMRAchieved, Payload, Timeout, AuditData);
  // Unlike VerifyMatch, only the payload is filled in; the match result, adapted BIR and audit
  // handle stay as the caller left them.
  if (result == BioAPI_OK && Payload != nullptr) *Payload = HandData(Fake().Payload());
  return result;
}

BioAPI_RETURN BioSPI_IdentifyMatch(BioAPI_HANDLE BSPHandle, BioAPI_FMR MaxFMRRequested,
                                   const BioAPI_INPUT_BIR* ProcessedBIR, const BioAPI_IDENTIFY_POPULATION* Population,
                                   uint32_t TotalNumberOfTemplates, BioAPI_BOOL Binning, uint32_t MaxNumberOfResults,
                                   uint32_t* NumberOfResults, BioAPI_CANDIDATE** Candidates, int32_t Timeout) {
  const BioAPI_RETURN result =
      Fake().Enter(FakeEntry::kIdentifyMatch, BSPHandle, MaxFMRRequested, ProcessedBIR, Population,
                   TotalNumberOfTemplates, Binning, MaxNumberOfResults, NumberOfResults, Candidates, Timeout);
  // The scripted list is handed out whole: MaxNumberOfResults is recorded but does not shorten it.
  // After a failure both outputs stay untouched.
  if (result == BioAPI_OK) HandCandidates(NumberOfResults, Candidates);
  return result;
}

BioAPI_RETURN BioSPI_Identify(BioAPI_HANDLE BSPHandle, BioAPI_FMR MaxFMRRequested, BioAPI_BIR_SUBTYPE Subtype,
                              const BioAPI_IDENTIFY_POPULATION* Population, uint32_t TotalNumberOfTemplates,
                              BioAPI_BOOL Binning, uint32_t MaxNumberOfResults, uint32_t* NumberOfResults,
                              BioAPI_CANDIDATE** Candidates, int32_t Timeout, BioAPI_BIR_HANDLE* AuditData) {
  const BioAPI_RETURN result =
      Fake().Enter(FakeEntry::kIdentify, BSPHandle, MaxFMRRequested, Subtype, Population, TotalNumberOfTemplates,
                   Binning, MaxNumberOfResults, NumberOfResults, Candidates, Timeout, AuditData);
  // Answers from the same candidates as IdentifyMatch; AuditData is recorded but not written.
  if (result == BioAPI_OK) HandCandidates(NumberOfResults, Candidates);
  return result;
}

// The calls below that do more than record and answer are generated under
// names of their own, which their hand-written entry points call first.
#define BioSPI_SetGUICallbacks Recorded_SetGUICallbacks
// Takes effect inside the generating macro, because a name pasted together there is scanned again:
// BioSPI_Capture becomes Recorded_Capture. The slot kCapture is pasted separately and keeps its
// name.
#define BioSPI_Capture Recorded_Capture
#define BioSPI_Process Recorded_Process
#define BioSPI_Enroll Recorded_Enroll
#define BioSPI_FreeBIRHandle Recorded_FreeBIRHandle
// Strips the parentheses from an argument list: (BSPHandle, Handle) becomes two arguments for
// Enter, the first of which must be the handle.
#define TORVEN_FAKE_ARGUMENTS(...) __VA_ARGS__
#define TORVEN_DEFINE_FAKE_CALL(name, slot, parameters, arguments) \
  BioAPI_RETURN BioSPI_##name parameters { return Fake().Enter(FakeEntry::k##name, TORVEN_FAKE_ARGUMENTS arguments); }
// Defines the calls of the plain list. The renames have to be undone before the functions below,
// or those would define the Recorded_ names a second time.
TORVEN_BIOAPI_PLAIN_CALLS(TORVEN_DEFINE_FAKE_CALL)
#undef TORVEN_DEFINE_FAKE_CALL
#undef TORVEN_FAKE_ARGUMENTS
#undef BioSPI_SetGUICallbacks
#undef BioSPI_Capture
#undef BioSPI_Process
#undef BioSPI_Enroll
#undef BioSPI_FreeBIRHandle

BioAPI_RETURN BioSPI_SetGUICallbacks(BioAPI_HANDLE BSPHandle, BioAPI_GUI_STREAMING_CALLBACK GuiStreamingCallback,
                                     void* GuiStreamingCallbackCtx, BioAPI_GUI_STATE_CALLBACK GuiStateCallback,
                                     void* GuiStateCallbackCtx) {
  const BioAPI_RETURN result = Recorded_SetGUICallbacks(BSPHandle, GuiStreamingCallback, GuiStreamingCallbackCtx,
                                                        GuiStateCallback, GuiStateCallbackCtx);
  // Only the state callback is kept, one for the whole fake, so the latest success wins. A failed
  // call leaves the earlier callback in force.
  if (result == BioAPI_OK) Fake().SetGuiCallback(GuiStateCallback, GuiStateCallbackCtx);
  return result;
}

BioAPI_RETURN BioSPI_Capture(BioAPI_HANDLE BSPHandle, BioAPI_BIR_PURPOSE Purpose, BioAPI_BIR_SUBTYPE Subtype,
                             const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* OutputFormat, BioAPI_BIR_HANDLE* CapturedBIR,
                             int32_t Timeout, BioAPI_BIR_HANDLE* AuditData) {
  // A latch set for kCapture holds the call here, so the messages are played only after the
  // release.
  BioAPI_RETURN result = Recorded_Capture(BSPHandle, Purpose, Subtype, OutputFormat, CapturedBIR, Timeout, AuditData);
  if (result == BioAPI_OK) result = Fake().PlayGuiMessages();
  // Reached with success only if no message was cancelled. A null output makes no handle, which
  // keeps LiveBirs equal to what callers received.
  if (result == BioAPI_OK && CapturedBIR != nullptr) *CapturedBIR = Fake().NewBir();
  return result;
}

BioAPI_RETURN BioSPI_Process(BioAPI_HANDLE BSPHandle, const BioAPI_INPUT_BIR* CapturedBIR,
                             const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* OutputFormat, BioAPI_BIR_HANDLE* ProcessedBIR) {
  const BioAPI_RETURN result = Recorded_Process(BSPHandle, CapturedBIR, OutputFormat, ProcessedBIR);
  // Makes a handle like a capture, but plays no messages.
  if (result == BioAPI_OK && ProcessedBIR != nullptr) *ProcessedBIR = Fake().NewBir();
  return result;
}

BioAPI_RETURN BioSPI_Enroll(BioAPI_HANDLE BSPHandle, BioAPI_BIR_PURPOSE Purpose, BioAPI_BIR_SUBTYPE Subtype,
                            const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* OutputFormat,
                            const BioAPI_INPUT_BIR* ReferenceTemplate, BioAPI_BIR_HANDLE* NewTemplate,
                            const BioAPI_DATA* Payload, int32_t Timeout, BioAPI_BIR_HANDLE* AuditData,
                            BioAPI_UUID* TemplateUUID) {
  BioAPI_RETURN result = Recorded_Enroll(BSPHandle, Purpose, Subtype, OutputFormat, ReferenceTemplate, NewTemplate,
                                         Payload, Timeout, AuditData, TemplateUUID);
  // Plays the same script as a capture. On cancel NewTemplate stays unwritten; AuditData and
  // TemplateUUID are recorded but not filled in on any path.
  if (result == BioAPI_OK) result = Fake().PlayGuiMessages();
  if (result == BioAPI_OK && NewTemplate != nullptr) *NewTemplate = Fake().NewBir();
  return result;
}

BioAPI_RETURN BioSPI_FreeBIRHandle(BioAPI_HANDLE BSPHandle, BioAPI_BIR_HANDLE Handle) {
  const BioAPI_RETURN result = Recorded_FreeBIRHandle(BSPHandle, Handle);
  // A failure set by the test keeps the handle live. Freeing an unknown handle still answers
  // success, so tests should check LiveBirs rather than the code.
  if (result == BioAPI_OK) (void)Fake().FreeBir(Handle);
  return result;
}

#endif  // FAKE_BSP_LIFECYCLE_ONLY

}  // extern "C"
