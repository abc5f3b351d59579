/*
 * Drives the finger-vein sensor through the framework: initialisation, BSP load and attach, the
 * wait for a finger, LED and buzzer signals and the evaluation read-out. Open moves state_ on only
 * after each step has worked, so Close can tell what to undo. Framework failures that end an
 * operation pass through Record into the error list, with the BSP description that EnumerateBsps
 * found. The atomics unit_present_, waiting_ and cancel_request_ carry news between the waiting
 * thread, a cancelling thread and the framework's callbacks; the other members have no lock.
 */
#include "modalhub/VeinModality/adapter/device_adapter_core.h"

#include <array>
#include <cstring>

#include "common/guid_text/guid_text.h"
#include "modalhub/VeinModality/adapter/adapter_outputs.h"
#include "modalhub/VeinModality/adapter/adapter_settings.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace torven::vein {

using com::E_ABORT;
using com::E_FAIL;
using com::HRESULT;
using com::S_FALSE;
using com::S_OK;

namespace {

constexpr BioAPI_VERSION kBioApiVersion = 0x20;
constexpr uint32_t kPollMs = 100;
constexpr int32_t kDefaultWaitMs = 10000;

// Low 16 bits of the framework codes the adapter tells apart.
constexpr uint32_t kSensorBusy = 0x23;
constexpr uint32_t kUnsupported = 0x704;

constexpr BioAPI_CATEGORY kSensorCategory = 8;
constexpr BioAPI_EVENT kInsertEvent = 1;
constexpr BioAPI_EVENT kRemoveEvent = 2;
constexpr BioAPI_EVENT kFaultEvent = 3;

constexpr BioAPI_GUI_RESPONSE kContinue = 3;
constexpr BioAPI_GUI_RESPONSE kCancel = 2;
constexpr BioAPI_GUI_MESSAGE kFingerFound = 5;

// Unit controls of the finger-vein BSP.
constexpr uint32_t kBuzzerControl = 3;
constexpr uint32_t kIndicatorControl = 4;
constexpr uint32_t kEvaluationSwitchControl = 0x201;
constexpr uint32_t kEvaluationResultControl = 0x202;
constexpr uint8_t kExclusionThreshold = 2;

// Least significant byte first whatever the host's order: 0x01020304 is written as 04 03 02 01.
void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

template <size_t N>
std::array<uint8_t, 4 * N> PackU32(const std::array<uint32_t, N>& values) {
  std::array<uint8_t, 4 * N> bytes{};
  for (size_t i = 0; i < N; ++i) PutU32(bytes.data() + 4 * i, values[i]);
  return bytes;
}

// The wait needs only the state callback, so streamed bitmaps are ignored.
BioAPI_RETURN StreamingNothing(void*, const BioAPI_GUI_BITMAP*) { return 0; }

}  // namespace

// Asks the binder until it succeeds once, then keeps the table. Helpers that use api_ without a
// check rely on their caller having come through here.
bool DeviceAdapterCore::Bind() {
  if (api_ != nullptr) return true;
  auto bound = binder_();
  if (!bound) {
    errors_.AddError(com::HRESULT_FROM_WIN32(bound.error()));
    return false;
  }
  api_ = *bound;
  return true;
}

void DeviceAdapterCore::NoteUnsupported(BioAPI_RETURN code) {
  if (bioapi::CodeLow16(code) == kUnsupported) controls_unsupported_ = true;
}

// A failure before the first enumeration, such as that of the first Init, is recorded with an
// empty source.
BioAPI_RETURN DeviceAdapterCore::Record(BioAPI_RETURN code) {
  NoteUnsupported(code);
  errors_.AddBioApiError(code, source_);
  return code;
}

// Settles who owns the output: after a success with kept_output the caller must free its Data,
// otherwise it is freed here. A failure is not recorded, so a refused LED or buzzer command leaves
// no entry; callers that need one call Record.
BioAPI_RETURN DeviceAdapterCore::Control(BioAPI_UNIT_ID unit, uint32_t code, std::span<const uint8_t> input,
                                         BioAPI_DATA* kept_output) {
  BioAPI_DATA in{static_cast<uint32_t>(input.size()), const_cast<uint8_t*>(input.data())};
  BioAPI_DATA out{};
  const BioAPI_RETURN result = api_->ControlUnit(bsp_handle_, unit, code, &in, &out);
  NoteUnsupported(result);
  if (result == 0 && kept_output != nullptr) {
    *kept_output = out;
  } else {
    api_->Free(out.Data);
  }
  return result;
}

// The mask has one bit per LED, so 3 means both, and mode 0 is off. Nothing is sent without a
// session, or once a control has answered 0x704.
void DeviceAdapterCore::SetIndicator(uint32_t mask, uint32_t mode) {
  if (controls_unsupported_ || bsp_handle_ == 0) return;
  const auto input = PackU32<4>({mask, mode, 50, 50});
  (void)Control(unit_id_, kIndicatorControl, input);
}

void DeviceAdapterCore::SoundBuzzer(uint32_t pattern) {
  if (!beep_on_ || controls_unsupported_ || bsp_handle_ == 0) return;
  // The pattern's two low bytes travel as separate values: 0x7F02 is sent as 2, 0x7F, 0x02.
  const auto input = PackU32<3>({2, (pattern >> 8) & 0xFF, pattern & 0xFF});
  (void)Control(unit_id_, kBuzzerControl, input);
}

// Takes the description of the first schema with the chosen UUID, but walks on to the end because
// each element holds two blocks of its own to free. Without a match source_ keeps its earlier
// text.
void DeviceAdapterCore::TakeSourceText(const BioAPI_BSP_SCHEMA* schemas, uint32_t count) {
  bool found = false;
  for (uint32_t i = 0; i < count; ++i) {
    const BioAPI_BSP_SCHEMA& schema = schemas[i];
    if (!found && std::memcmp(schema.BSPUuid, bsp_uuid_, sizeof(BioAPI_UUID)) == 0) {
      // The length is bounded by the field, so a description that fills it without a terminator is
      // not read past its end.
      const size_t length = strnlen(schema.BSPDescription, sizeof(schema.BSPDescription));
      source_ = platform::text::Utf8ToUtf16Lossy({schema.BSPDescription, length});
      found = true;
    }
    api_->Free(schema.Path);
    api_->Free(schema.BSPSupportedFormats);
  }
}

HRESULT DeviceAdapterCore::EnumerateBsps() {
  BioAPI_BSP_SCHEMA* schemas = nullptr;
  uint32_t count = 0;
  const BioAPI_RETURN result = api_->EnumBSPs(&schemas, &count);
  if (result != 0) {
    Record(result);
    return E_FAIL;
  }
  // A UUID given to Initialize wins over the registry. It must be settled before TakeSourceText,
  // which compares against it.
  if (!uuid_set_) ReadBspUuid(bsp_uuid_);
  if (schemas != nullptr) TakeSourceText(schemas, count);
  api_->Free(schemas);
  return S_OK;
}

// Picks the first unit of the sensor category and keeps looping only to free the other units'
// properties. Finding no sensor is still S_OK, with found false and unit_id_ unchanged.
HRESULT DeviceAdapterCore::FindSensorUnit(bool& found) {
  BioAPI_UNIT_SCHEMA* units = nullptr;
  uint32_t count = 0;
  const BioAPI_RETURN result = api_->QueryUnits(&bsp_uuid_, &units, &count);
  if (result != 0) {
    Record(result);
    return E_FAIL;
  }
  found = false;
  for (uint32_t i = 0; units != nullptr && i < count; ++i) {
    if (!found && units[i].UnitCategory == kSensorCategory) {
      unit_id_ = units[i].UnitId;
      found = true;
    }
    api_->Free(units[i].UnitProperty.Data);
  }
  api_->Free(units);
  return S_OK;
}

HRESULT DeviceAdapterCore::Open() {
  beep_on_ = ReadBeepOn();
  if (state_ != AdapterState::kClosed) (void)Close();
  // Cleared before BSPLoad registers OnBspEvent, so that an insert event raised during the load
  // still counts in the final result.
  unit_present_ = false;
  if (!Bind()) return E_FAIL;
  if (const BioAPI_RETURN result = api_->Init(kBioApiVersion); result != 0) {
    Record(result);
    return E_FAIL;
  }
  state_ = AdapterState::kOpened;
  unit_id_ = kNoUnit;
  if (HRESULT hr = EnumerateBsps(); hr != S_OK) return hr;
  controls_unsupported_ = false;
  if (const BioAPI_RETURN result = api_->BSPLoad(&bsp_uuid_, &OnBspEvent, this); result != 0) {
    Record(result);
    return E_FAIL;
  }
  state_ = AdapterState::kLoaded;
  std::memcpy(loaded_uuid_, bsp_uuid_, sizeof(BioAPI_UUID));
  bool unit_found = false;
  // In server mode the units are not queried: the attach goes out with kNoUnit, and S_OK then
  // depends on an insert event alone.
  if (!server_mode_) {
    if (HRESULT hr = FindSensorUnit(unit_found); hr != S_OK) return hr;
  }
  BioAPI_UNIT_LIST_ELEMENT unit{kSensorCategory, unit_id_};
  if (const BioAPI_RETURN result = api_->BSPAttach(&bsp_uuid_, kBioApiVersion, &unit, 1, &bsp_handle_);
      result != 0) {
    Record(result);
    return E_FAIL;
  }
  state_ = AdapterState::kAttached;
  // A provider already loaded in this process raised its insert event for
  // an earlier adapter, so a unit found by the query counts as present too.
  return unit_present_ || unit_found ? S_OK : S_FALSE;
}

// Failures of detach and unload are recorded but do not stop the later steps; only Terminate
// decides between S_OK and E_FAIL. The state is closed before Terminate runs, so another Close
// does not terminate twice.
HRESULT DeviceAdapterCore::Close() {
  if (state_ == AdapterState::kClosed) return S_FALSE;
  if (bsp_handle_ != 0) {
    const BioAPI_RETURN result = api_->BSPDetach(bsp_handle_);
    bsp_handle_ = 0;
    unit_id_ = kNoUnit;
    if (result != 0) Record(result);
  }
  // Any state past kOpened has a loaded BSP, even when the attach failed and there is no handle to
  // detach.
  if (state_ != AdapterState::kOpened) {
    const BioAPI_RETURN result = api_->BSPUnload(&loaded_uuid_, &OnBspEvent, this);
    if (result != 0) Record(result);
  }
  state_ = AdapterState::kClosed;
  if (const BioAPI_RETURN result = api_->Terminate(); result != 0) {
    Record(result);
    return E_FAIL;
  }
  return S_OK;
}

// The first three GUID fields are stored little-endian and the last eight bytes as they stand:
// text starting 01020304-0506-0708 gives 04 03 02 01 06 05 08 07. After a success EnumerateBsps no
// longer reads the UUID from the registry.
HRESULT DeviceAdapterCore::Initialize(const char16_t* text) {
  platform::Guid guid;
  if (const HRESULT hr = GuidFromString(text, &guid); com::FAILED(hr)) return hr;
  PutU32(bsp_uuid_, guid.data1);
  bsp_uuid_[4] = static_cast<uint8_t>(guid.data2);
  bsp_uuid_[5] = static_cast<uint8_t>(guid.data2 >> 8);
  bsp_uuid_[6] = static_cast<uint8_t>(guid.data3);
  bsp_uuid_[7] = static_cast<uint8_t>(guid.data3 >> 8);
  std::memcpy(bsp_uuid_ + 8, guid.data4.data(), guid.data4.size());
  uuid_set_ = true;
  return S_OK;
}

// The handle becomes 0 even if the framework refuses the call, so freeing it again does nothing.
void DeviceAdapterCore::FreeBir(BioAPI_BIR_HANDLE& handle) {
  if (handle != 0 && api_ != nullptr) (void)api_->FreeBIRHandle(bsp_handle_, handle);
  handle = 0;
}

// Uses a capture as a finger detector. DetectFingerStateCallback answers cancel as soon as a
// finger is found, so a "user cancelled" result means a finger unless cancel_request_ is set. A
// capture that completes also counts as a finger, and its record is thrown away.
HRESULT DeviceAdapterCore::WaitForDetectFinger(int32_t timeout_ms) {
  errors_.ClearErrors();
  if (!Bind()) return E_FAIL;
  if (const BioAPI_RETURN result =
          api_->SetGUICallbacks(bsp_handle_, &StreamingNothing, this, &DetectFingerStateCallback, this);
      result != 0) {
    Record(result);
    return E_FAIL;
  }
  const bool endless = timeout_ms == 0;
  const int32_t slice = endless ? kDefaultWaitMs : timeout_ms;
  SetIndicator(1, 0);
  SetIndicator(2, 1);
  // From here every way out must lower waiting_, because CancelWaitForDetectFinger blocks until it
  // is false.
  waiting_ = true;
  for (;;) {
    BioAPI_BIR_HANDLE captured = 0;
    const BioAPI_RETURN result = api_->Capture(bsp_handle_, 1, 0, nullptr, &captured, slice, nullptr);
    FreeBir(captured);
    if (result == 0) break;
    if (bioapi::CodeLow16(result) == BioAPIERR_USER_CANCELLED) {
      // Lowered first to release the cancelling thread, which then clears cancel_request_. The
      // loop below waits for that, so the next wait does not begin with an old request; waiting
      // before lowering the flag would leave both threads blocked on each other.
      waiting_ = false;
      if (!cancel_request_) return S_OK;
      while (cancel_request_) platform::clock::Sleep(kPollMs);
      return E_ABORT;
    }
    // In an endless wait a capture that timed out is not a failure, so it starts again without an
    // entry.
    if (bioapi::CodeLow16(result) == BioAPIERR_TIMEOUT_EXPIRED && endless) continue;
    Record(result);
    waiting_ = false;
    if (bioapi::CodeLow16(result) == BioAPIERR_TIMEOUT_EXPIRED) return E_FAIL;
    return bioapi::CodeLow16(result) == kSensorBusy ? S_FALSE : E_FAIL;
  }
  waiting_ = false;
  return S_OK;
}

// Only raises a flag, which takes effect when the framework next calls the state callback. Calling
// this on the waiting thread would block it on itself.
HRESULT DeviceAdapterCore::CancelWaitForDetectFinger() {
  if (!waiting_) return E_FAIL;
  cancel_request_ = true;
  while (waiting_) platform::clock::Sleep(kPollMs);
  cancel_request_ = false;
  return S_OK;
}

// The sign of the result chooses the signal: E_FAIL is negative and gives 0x7F02 with LED 1,
// S_FALSE is 1 and gives 0xFF01, S_OK gives 2, the last two with LED 2.
HRESULT DeviceAdapterCore::OnComplete(HRESULT result) {
  SetIndicator(3, 0);
  SoundBuzzer(result < 0 ? 0x7F02 : result > 0 ? 0xFF01 : 2);
  if (result < 0) {
    SetIndicator(1, 1);
  } else {
    SetIndicator(2, 1);
  }
  return S_OK;
}

HRESULT DeviceAdapterCore::SetEvaluationMode() {
  if (!Bind()) return E_FAIL;
  // Only a switch value of 1 is sent as on; the initial -1 goes out as 0.
  const std::array<uint8_t, 2> input{static_cast<uint8_t>(evaluation_switch_ == 1 ? 1 : 0), kExclusionThreshold};
  if (const BioAPI_RETURN result = Control(unit_id_, kEvaluationSwitchControl, input); result != 0) {
    Record(result);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT DeviceAdapterCore::ReadEvaluationResult() {
  if (!Bind()) return E_FAIL;
  BioAPI_DATA output{};
  if (const BioAPI_RETURN result = Control(unit_id_, kEvaluationResultControl, {}, &output); result != 0) {
    Record(result);
    return E_FAIL;
  }
  const EvaluationResult read = ReadEvaluationOutput(output);
  // The values were already copied out, so nothing refers to the buffer once it is freed.
  api_->Free(output.Data);
  evaluation_code_ = read.code;
  exclusions_ = read.exclusions;
  return S_OK;
}

// The context is the adapter given to BSPLoad, so it must stay alive until the BSP is unloaded;
// the destructor sees to that through Close.
BioAPI_RETURN DeviceAdapterCore::OnBspEvent(const BioAPI_UUID*, BioAPI_UNIT_ID, void* context,
                                            const BioAPI_UNIT_SCHEMA*, BioAPI_EVENT event) {
  if (context == nullptr) return static_cast<BioAPI_RETURN>(com::E_POINTER);
  auto& adapter = *static_cast<DeviceAdapterCore*>(context);
  if (event == kInsertEvent) adapter.unit_present_ = true;
  if (event == kRemoveEvent || event == kFaultEvent) adapter.unit_present_ = false;
  return 0;
}

BioAPI_RETURN DeviceAdapterCore::DetectFingerStateCallback(void* context, BioAPI_GUI_STATE,
                                                           BioAPI_GUI_RESPONSE* response, BioAPI_GUI_MESSAGE message,
                                                           BioAPI_GUI_PROGRESS, const BioAPI_GUI_BITMAP*) {
  if (response == nullptr) return 0x105;
  if (context == nullptr) return 0x103;
  // The callback only reads the adapter; the wait loop makes the changes to its flags.
  const auto& adapter = *static_cast<const DeviceAdapterCore*>(context);
  *response = adapter.cancel_request_ || message == kFingerFound ? kCancel : kContinue;
  return 0;
}

}  // namespace torven::vein
