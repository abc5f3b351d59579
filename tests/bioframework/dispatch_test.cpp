// Every per-attachment call reaches the provider entry point of its name with
// the handle and all other arguments unchanged and in order, and returns the
// provider's code as it is.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/bioframework/framework_fixture.h"

namespace torven::testing {
namespace {

using Arguments = std::vector<std::uint64_t>;

// Widens an argument to 64 bits by the same rule as FakeBspControl::Widen, so an expected list can
// be compared with what Enter recorded. The two must stay alike: a negative int32_t is
// sign-extended on both sides, so -3 becomes 0xFFFFFFFFFFFFFFFD.
template <class T>
std::uint64_t W(T value) {
  // Has to be decided at compile time: static_cast takes no pointer here and reinterpret_cast
  // takes no int32_t, so the branch that does not fit T must be discarded. Function pointers such
  // as &Streaming take the first branch too.
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<std::uintptr_t>(value);
  } else {
    return static_cast<std::uint64_t>(value);
  }
}

// One row of the table: the call to make and what the fake should have recorded for it. The
// closures refer to a Sentinels object, so a row must not be called after that object is gone.
struct DispatchCase {
  const char* name;
  FakeEntry entry;
  std::function<BioAPI_RETURN(BioAPI_HANDLE)> call;
  // The arguments after the handle, which Enter keeps apart in last_handle. Cancel takes nothing
  // but the handle, so its list is empty.
  Arguments expected;
};

// Distinct stand-ins for every kind of argument.
struct Sentinels {
  // Arguments are told apart by address, not by content. Types that occur twice in one call have
  // two objects, so a swap of the two changes the recorded list.
  BioAPI_DATA data_in{}, data_out{};
  BioAPI_BIR bir{};
  BioAPI_BIR_HEADER header{};
  BioAPI_BIR_BIOMETRIC_DATA_FORMAT format_a{}, format_b{};
  BioAPI_BIR_HANDLE bir_handle = 0, audit = 0;
  BioAPI_INPUT_BIR input_a{}, input_b{};
  BioAPI_BOOL result = 0;
  BioAPI_FMR fmr = 0;
  BioAPI_IDENTIFY_POPULATION population{};
  std::uint32_t count = 0;
  BioAPI_CANDIDATE* candidates = nullptr;
  BioAPI_UUID uuid_a{}, uuid_b{};
  BioAPI_DB_HANDLE db = 0;
  BioAPI_DB_MARKER_HANDLE marker = 0;
  BioAPI_INDICATOR_STATUS status = 0;
  int streaming_context = 0, state_context = 0;
};

// Streaming and State are here for their addresses. The first test makes SetGUICallbacks fail, and
// the fake keeps a state callback only after a success.
BioAPI_RETURN Streaming(void*, const BioAPI_GUI_BITMAP*) { return BioAPI_OK; }
BioAPI_RETURN State(void*, BioAPI_GUI_STATE, BioAPI_GUI_RESPONSE*, BioAPI_GUI_MESSAGE, BioAPI_GUI_PROGRESS,
                    const BioAPI_GUI_BITMAP*) {
  return BioAPI_OK;
}

// Builds a fresh table over the caller's sentinels. The parameter is itself a reference, so the
// [&] closures reach the caller's object and stay usable after the return. Plain numbers differ
// within each call, so an exchange of two of them shows. A new attachment call needs a row here
// and a higher count in the first test.
std::vector<DispatchCase> AllCalls(Sentinels& s) {
  return {
      {"ControlUnit", FakeEntry::kControlUnit,
       [&](BioAPI_HANDLE h) { return BioAPI_ControlUnit(h, 0x1234, 0x101, &s.data_in, &s.data_out); },
       {0x1234, 0x101, W(&s.data_in), W(&s.data_out)}},
      {"FreeBIRHandle", FakeEntry::kFreeBIRHandle, [&](BioAPI_HANDLE h) { return BioAPI_FreeBIRHandle(h, -3); },
       {W(std::int32_t{-3})}},
      {"GetBIRFromHandle", FakeEntry::kGetBIRFromHandle,
       [&](BioAPI_HANDLE h) { return BioAPI_GetBIRFromHandle(h, 42, &s.bir); }, {42, W(&s.bir)}},
      {"GetHeaderFromHandle", FakeEntry::kGetHeaderFromHandle,
       [&](BioAPI_HANDLE h) { return BioAPI_GetHeaderFromHandle(h, 43, &s.header); }, {43, W(&s.header)}},
      {"EnableEvents", FakeEntry::kEnableEvents, [&](BioAPI_HANDLE h) { return BioAPI_EnableEvents(h, 0x7); }, {7}},
      {"SetGUICallbacks", FakeEntry::kSetGUICallbacks,
       [&](BioAPI_HANDLE h) {
         // Each callback is followed by its own context. Distinct contexts show a pair that was
         // crossed on the way.
         return BioAPI_SetGUICallbacks(h, Streaming, &s.streaming_context, State, &s.state_context);
       },
       {W(&Streaming), W(&s.streaming_context), W(&State), W(&s.state_context)}},
      {"Capture", FakeEntry::kCapture,
       [&](BioAPI_HANDLE h) { return BioAPI_Capture(h, 3, 0x44, &s.format_a, &s.bir_handle, -7, &s.audit); },
       {3, 0x44, W(&s.format_a), W(&s.bir_handle), W(std::int32_t{-7}), W(&s.audit)}},
      {"CreateTemplate", FakeEntry::kCreateTemplate,
       [&](BioAPI_HANDLE h) {
         // input_a and input_b have the same type and stand side by side, so the compiler would
         // accept them swapped; the recorded addresses would not match.
         return BioAPI_CreateTemplate(h, &s.input_a, &s.input_b, &s.format_a, &s.bir_handle, &s.data_in, &s.uuid_a);
       },
       {W(&s.input_a), W(&s.input_b), W(&s.format_a), W(&s.bir_handle), W(&s.data_in), W(&s.uuid_a)}},
      {"Process", FakeEntry::kProcess,
       [&](BioAPI_HANDLE h) { return BioAPI_Process(h, &s.input_a, &s.format_a, &s.bir_handle); },
       {W(&s.input_a), W(&s.format_a), W(&s.bir_handle)}},
      {"ProcessWithAuxBIR", FakeEntry::kProcessWithAuxBIR,
       [&](BioAPI_HANDLE h) { return BioAPI_ProcessWithAuxBIR(h, &s.input_a, &s.input_b, &s.format_b, &s.bir_handle); },
       {W(&s.input_a), W(&s.input_b), W(&s.format_b), W(&s.bir_handle)}},
      {"VerifyMatch", FakeEntry::kVerifyMatch,
       [&](BioAPI_HANDLE h) {
         return BioAPI_VerifyMatch(h, 2072, &s.input_a, &s.input_b, &s.bir_handle, &s.result, &s.fmr, &s.data_out);
       },
       {2072, W(&s.input_a), W(&s.input_b), W(&s.bir_handle), W(&s.result), W(&s.fmr), W(&s.data_out)}},
      {"IdentifyMatch", FakeEntry::kIdentifyMatch,
       [&](BioAPI_HANDLE h) {
         // 9, 1 and 3 are neighbouring integers that convert into each other silently, hence three
         // different values.
         return BioAPI_IdentifyMatch(h, 457, &s.input_a, &s.population, 9, 1, 3, &s.count, &s.candidates, 5000);
       },
       {457, W(&s.input_a), W(&s.population), 9, 1, 3, W(&s.count), W(&s.candidates), 5000}},
      {"Enroll", FakeEntry::kEnroll,
       [&](BioAPI_HANDLE h) {
         // bir_handle and audit are both BIR handle pointers, so the list also proves that the new
         // template and the audit record were not exchanged.
         return BioAPI_Enroll(h, 3, 0x21, &s.format_a, &s.input_a, &s.bir_handle, &s.data_in, -1, &s.audit,
                              &s.uuid_a);
       },
       {3, 0x21, W(&s.format_a), W(&s.input_a), W(&s.bir_handle), W(&s.data_in), W(std::int32_t{-1}), W(&s.audit),
        W(&s.uuid_a)}},
      {"Verify", FakeEntry::kVerify,
       [&](BioAPI_HANDLE h) {
         return BioAPI_Verify(h, 20864, &s.input_b, 0x11, &s.bir_handle, &s.result, &s.fmr, &s.data_out, 100,
                              &s.audit);
       },
       {20864, W(&s.input_b), 0x11, W(&s.bir_handle), W(&s.result), W(&s.fmr), W(&s.data_out), 100, W(&s.audit)}},
      {"Identify", FakeEntry::kIdentify,
       [&](BioAPI_HANDLE h) {
         // With the last two of 8, 0, 1 exchanged the fake would record 8, 1, 0, and the
         // comparison would fail.
         return BioAPI_Identify(h, 447, 0x12, &s.population, 8, 0, 1, &s.count, &s.candidates, 200, &s.audit);
       },
       {447, 0x12, W(&s.population), 8, 0, 1, W(&s.count), W(&s.candidates), 200, W(&s.audit)}},
      {"Import", FakeEntry::kImport,
       [&](BioAPI_HANDLE h) { return BioAPI_Import(h, &s.data_in, &s.format_a, &s.format_b, 6, &s.bir_handle); },
       {W(&s.data_in), W(&s.format_a), W(&s.format_b), 6, W(&s.bir_handle)}},
      {"PresetIdentifyPopulation", FakeEntry::kPresetIdentifyPopulation,
       [&](BioAPI_HANDLE h) { return BioAPI_PresetIdentifyPopulation(h, &s.population); }, {W(&s.population)}},
      {"DbOpen", FakeEntry::kDbOpen,
       [&](BioAPI_HANDLE h) { return BioAPI_DbOpen(h, &s.uuid_a, 2, &s.db, &s.marker); },
       {W(&s.uuid_a), 2, W(&s.db), W(&s.marker)}},
      {"DbClose", FakeEntry::kDbClose, [&](BioAPI_HANDLE h) { return BioAPI_DbClose(h, 77); }, {77}},
      {"DbCreate", FakeEntry::kDbCreate,
       [&](BioAPI_HANDLE h) { return BioAPI_DbCreate(h, &s.uuid_b, 1000, 3, &s.db); },
       {W(&s.uuid_b), 1000, 3, W(&s.db)}},
      {"DbDelete", FakeEntry::kDbDelete, [&](BioAPI_HANDLE h) { return BioAPI_DbDelete(h, &s.uuid_b); },
       {W(&s.uuid_b)}},
      {"DbSetMarker", FakeEntry::kDbSetMarker, [&](BioAPI_HANDLE h) { return BioAPI_DbSetMarker(h, 78, &s.uuid_a, 79); },
       {78, W(&s.uuid_a), 79}},
      {"DbFreeMarker", FakeEntry::kDbFreeMarker, [&](BioAPI_HANDLE h) { return BioAPI_DbFreeMarker(h, 80); }, {80}},
      {"DbStoreBIR", FakeEntry::kDbStoreBIR,
       [&](BioAPI_HANDLE h) { return BioAPI_DbStoreBIR(h, &s.input_a, 81, &s.uuid_b); },
       {W(&s.input_a), 81, W(&s.uuid_b)}},
      {"DbGetBIR", FakeEntry::kDbGetBIR,
       [&](BioAPI_HANDLE h) { return BioAPI_DbGetBIR(h, 82, &s.uuid_a, &s.bir_handle, &s.marker); },
       {82, W(&s.uuid_a), W(&s.bir_handle), W(&s.marker)}},
      {"DbGetNextBIR", FakeEntry::kDbGetNextBIR,
       [&](BioAPI_HANDLE h) { return BioAPI_DbGetNextBIR(h, 83, 84, &s.bir_handle, &s.uuid_b); },
       {83, 84, W(&s.bir_handle), W(&s.uuid_b)}},
      {"DbDeleteBIR", FakeEntry::kDbDeleteBIR, [&](BioAPI_HANDLE h) { return BioAPI_DbDeleteBIR(h, 85, &s.uuid_a); },
       {85, W(&s.uuid_a)}},
      {"SetPowerMode", FakeEntry::kSetPowerMode, [&](BioAPI_HANDLE h) { return BioAPI_SetPowerMode(h, 0x99, 2); },
       {0x99, 2}},
      {"SetIndicatorStatus", FakeEntry::kSetIndicatorStatus,
       [&](BioAPI_HANDLE h) { return BioAPI_SetIndicatorStatus(h, 0x98, 0xAB); }, {0x98, 0xAB}},
      {"GetIndicatorStatus", FakeEntry::kGetIndicatorStatus,
       [&](BioAPI_HANDLE h) { return BioAPI_GetIndicatorStatus(h, 0x97, &s.status); }, {0x97, W(&s.status)}},
      {"CalibrateSensor", FakeEntry::kCalibrateSensor, [&](BioAPI_HANDLE h) { return BioAPI_CalibrateSensor(h, 300); },
       {300}},
      {"Cancel", FakeEntry::kCancel, [&](BioAPI_HANDLE h) { return BioAPI_Cancel(h); }, {}},
  };
}

using DispatchTest = FrameworkTest;

// Works because Enter stores the handle and arguments before it looks up the result, so a call
// that is told to fail is recorded in full.
TEST_F(DispatchTest, EveryCallReachesItsEntryPointUnchanged) {
  const BioAPI_HANDLE handle = AttachFake(TestUuid(1));
  Sentinels sentinels;
  const auto calls = AllCalls(sentinels);
  ASSERT_EQ(calls.size(), 32u);
  // Raised before each use: the first row gets 0x01000301 and the last of the 32 gets 0x01000320.
  // A code left over from the row before can therefore not pass for the right one.
  BioAPI_RETURN code = 0x01000300;
  for (const auto& call : calls) {
    SCOPED_TRACE(call.name);
    // A provider failure each, so nothing is copied and each code is told apart.
    fake().SetResult(call.entry, ++code);
    // Must come before the checks below, which read the record this call leaves in the fake.
    EXPECT_EQ(call.call(handle), code);
    EXPECT_EQ(fake().Calls(call.entry), 1);
    EXPECT_EQ(fake().LastHandle(call.entry), handle);
    EXPECT_EQ(fake().LastArguments(call.entry), call.expected);
  }
  EXPECT_EQ(fake().Calls(FakeEntry::kFree), 0) << "nothing is given back after a provider failure";
}

// Separates two refusals: a valid handle whose provider lacks the function, and a handle that
// names no attachment. The provider variant exports the life-cycle entry points but none of the
// calls in the table.
TEST_F(DispatchTest, MissingEntryPointsAndStaleHandles) {
  const TestUuid uuid(2);
  ASSERT_EQ(BioAPI_Init(BioAPI_VERSION_2_0), BioAPI_OK);
  RegisterFake(uuid, FakeVariant::kLifecycleOnly);
  ASSERT_EQ(BioAPI_BSPLoad(uuid.get(), nullptr, nullptr), BioAPI_OK);
  BioAPI_HANDLE handle = 0;
  ASSERT_EQ(BioAPI_BSPAttach(uuid.get(), BioAPI_VERSION_2_0, nullptr, 0, &handle), BioAPI_OK);
  Sentinels sentinels;
  for (const auto& call : AllCalls(sentinels)) {
    EXPECT_EQ(call.call(handle), BioAPIERR_FUNCTION_NOT_SUPPORTED) << call.name;
    // Only one attachment was made, so the next number is no handle. The function is missing here
    // as well, which shows that the handle error takes precedence.
    EXPECT_EQ(call.call(handle + 1), BioAPIERR_INVALID_BSP_HANDLE) << call.name;
  }
  ASSERT_EQ(BioAPI_BSPDetach(handle), BioAPI_OK);
  // The same handle gave "not supported" before the detach, so the changed code comes from the
  // detach alone.
  for (const auto& call : AllCalls(sentinels)) EXPECT_EQ(call.call(handle), BioAPIERR_INVALID_BSP_HANDLE) << call.name;
}

}  // namespace
}  // namespace torven::testing
