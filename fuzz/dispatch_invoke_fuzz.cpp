// Fuzz target of late-bound calls: IDispatch::Invoke with any DISPID, kind
// of call, argument count, named arguments and argument types and values
// on the version and error objects, on an object of each class ModalHub
// makes, on the file authentication provider, on the finger-vein device
// adapter (with no framework installed), and on the finger-vein modality
// provider (over the file provider and the automatic device adapter, which
// finds no sensor) and that adapter, with their libraries registered.
// Invoke must give an HRESULT, never
// crash, leak or overrun. Input:
//   [object][dispid][flags][argument count (0-7)][named count (0-2)]
//   then per argument [type selector][8 value bytes], then named DISPIDs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "common/settings/setting.h"
#include "common/version_error/mhub_error.h"
#include "common/version_error/mhub_version.h"
#include "fuzz/fuzz_modalhub_server.h"
#include "include/modalhub/modalhub_ids.h"
#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/creation.h"
#include "platform/com/safearray.h"

namespace {

using namespace torven::com;
using torven::MHub::Error;
using torven::MHub::Version;

// The classes ModalHub makes, the file authentication provider, the device
// adapters and the finger-vein modality provider, by CLSID.
const CLSID* const kClasses[] = {
    &torven::modalhub::CLSID_MHubAccount,        &torven::modalhub::CLSID_MHubPerson,
    &torven::modalhub::CLSID_MHubFingerTemplate, &torven::modalhub::CLSID_MHubMatchResult,
    &torven::modalhub::CLSID_MHubDispatchCollection, &torven::modalhub::CLSID_MHubCredential,
    &torven::modalhub::CLSID_MHubVxInputData,    &torven::modalhub::CLSID_MHubVxProcData,
    &torven::modalhub::CLSID_MHubVxMasterData,   &torven::modalhub::CLSID_MHubVxMonitorData,
    &torven::modalhub::CLSID_FileAuthenticationProvider, &torven::modalhub::CLSID_MHubModalityProviderFactory,
    &torven::modalhub::CLSID_Q410DeviceAdapter,
    &torven::modalhub::CLSID_TorvenModalityProvider,     &torven::modalhub::CLSID_AutoTorvenDeviceAdapter,
};

// The finger-vein modality provider's components: the file provider and the
// default adapter.
void StoreProviderSettings() {
  static const bool stored = [] {
    auto key = torven::platform::registry::Key::Create(
        torven::platform::registry::Hive::kLocalMachine,
        torven::MHub::ProviderSetting(u"ModalHub.TorvenModalityProvider").GetKeyPath(),
        torven::platform::registry::Access::kAll);
    return key.ok() && key->SetString(u"AUTH_PROV", u"ModalHub.FileAuthenticationProvider").ok();
  }();
  if (!stored) std::abort();
}

// A version, an error, or an object of one of ModalHub's classes, as IDispatch.
ComPtr<IDispatch> MakeObject(std::uint8_t selector) {
  ComPtr<IDispatch> object;
  const std::size_t pick = selector % (2 + std::size(kClasses));
  if (pick == 0) {
    ComPtr<torven::modalhub::IMHubVersion> version;
    if (FAILED(Version::Create(torven::modalhub::CLSID_MHubBaseModalityProvider, 1, 0, version.Receive()))) std::abort();
    version.As(&object);
  } else if (pick == 1) {
    ComPtr<torven::modalhub::IMHubError> error;
    if (FAILED(Error::Create(61441, u"fuzz", u"text", error.Receive()))) std::abort();
    error.As(&object);
  } else if (FAILED(CoCreateInstance(*kClasses[pick - 2], nullptr, CLSCTX_ALL, IDispatch::kIid,
                                     object.ReceiveVoid()))) {
    std::abort();
  }
  return object;
}

// Values a by-reference argument may point at, kept for the whole call.
struct Targets {
  LONG number = 0;
  BSTR text = nullptr;
  VARIANT variant;
  IDispatch* object = nullptr;
  Targets() { VariantInit(&variant); }
  ~Targets() {
    SysFreeString(text);
    VariantClear(&variant);
    if (object != nullptr) object->Release();
  }
};

// One argument of the type `selector` picks, from `bytes`.
VARIANT MakeArgument(std::uint8_t selector, const std::uint8_t* bytes, IDispatch* self, Targets& targets) {
  VARIANT arg;
  VariantInit(&arg);
  std::int64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  switch (selector % 13) {
    case 0: break;  // VT_EMPTY
    case 1: arg.vt = VT_NULL; break;
    case 2: arg.vt = VT_I4; arg.lVal = static_cast<LONG>(value); break;
    case 3: arg.vt = VT_I8; arg.llVal = value; break;
    case 4: arg.vt = VT_UI1; arg.bVal = bytes[0]; break;
    case 5: arg.vt = VT_BOOL; arg.boolVal = static_cast<VARIANT_BOOL>(value); break;
    case 6: {
      double real;
      std::memcpy(&real, bytes, sizeof real);
      arg.vt = VT_R8;
      arg.dblVal = real;
      break;
    }
    case 7: {
      const char16_t text[4] = {static_cast<char16_t>(bytes[0] | bytes[1] << 8),
                                static_cast<char16_t>(bytes[2] | bytes[3] << 8),
                                static_cast<char16_t>(bytes[4] | bytes[5] << 8), 0};
      arg.vt = VT_BSTR;
      arg.bstrVal = SysAllocStringLen(text, bytes[6] % 4);
      break;
    }
    case 8:
      arg.vt = VT_DISPATCH;
      arg.pdispVal = bytes[0] % 2 == 0 ? nullptr : self;
      if (arg.pdispVal != nullptr) arg.pdispVal->AddRef();
      break;
    case 9: arg.vt = VT_BYREF | VT_I4; arg.plVal = &targets.number; break;
    case 10: arg.vt = VT_BYREF | VT_BSTR; arg.pbstrVal = &targets.text; break;
    case 11: arg.vt = VT_BYREF | VT_VARIANT; arg.pvarVal = &targets.variant; break;
    default:
      arg.vt = VT_ARRAY | VT_UI1;
      arg.parray = SafeArrayCreateVector(VT_UI1, 0, bytes[0] % 9);
      if (arg.parray != nullptr) std::memcpy(arg.parray->pvData, bytes, bytes[0] % 9);
      break;
  }
  return arg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torven::fuzzing::PrepareModalHubServers({MODALHUB_SERVER, LOCAL_AUTH_STORE_SERVER, VEIN_MODALITY_SERVER});
  StoreProviderSettings();
  if (size < 5) return 0;
  ComPtr<IDispatch> object = MakeObject(data[0]);
  const DISPID member = static_cast<std::int8_t>(data[1]);
  const WORD flags = data[2] & 0x0F;
  const UINT count = data[3] % 8;
  const UINT named = data[4] % 3;
  std::size_t at = 5;
  Targets targets;
  std::vector<VARIANT> args;
  for (UINT i = 0; i < count && at + 9 <= size; ++i, at += 9) {
    args.push_back(MakeArgument(data[at], data + at + 1, object.get(), targets));
  }
  std::vector<DISPID> names;
  for (UINT i = 0; i < named && at < size; ++i, ++at) names.push_back(static_cast<std::int8_t>(data[at]));
  DISPPARAMS params{args.data(), names.data(), static_cast<UINT>(args.size()), static_cast<UINT>(names.size())};
  Variant result;
  UINT arg_error = 0;
  (void)object->Invoke(member, GUID_NULL, 0, flags, &params, result.get(), nullptr, &arg_error);
  for (VARIANT& arg : args) VariantClear(&arg);
  // A collection given itself would hold itself for ever.
  ComPtr<torven::modalhub::IMHubDispatchCollection> collection;
  if (SUCCEEDED(object.As(&collection))) collection->Clear();
  return 0;
}
