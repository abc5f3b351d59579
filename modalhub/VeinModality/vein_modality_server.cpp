// VeinModality.dll: the finger-vein modality provider and device adapters,
// with its type library VeinModalityLib.
#include "include/modalhub/modalhub_libraries.h"
#include "modalhub/VeinModality/adapter/q410_device_adapter.h"
#include "modalhub/VeinModality/auto_adapter/torven_device_adapter.h"
#include "modalhub/VeinModality/provider/torven_modality_provider.h"
#include "platform/com/class_factory.h"
#include "platform/com/server_exports.h"

namespace torven::modalhub {
namespace {

using com::InterfaceRegistration;
using com::ServerClass;

// Each row pairs a class's registration data with the function that supplies its class object. The
// provider's ProgID must stay equal to CTorvenModalityProvider::kProgId, under which its settings
// are read, and the AutoTorven row serves the adapter that provider creates when DEV_ADP is empty.
const ServerClass kClasses[] = {
    {{CLSID_TorvenModalityProvider, u"ModalHub.TorvenModalityProvider", u"TorvenModalityProvider Class",
      &kVeinModalityAppId, kVeinModalityLibId},
     &com::GetClassObjectOf<vein::CTorvenModalityProvider>},
    {{CLSID_Q410DeviceAdapter, u"ModalHub.Q410DeviceAdapter", u"Q410DeviceAdapter Class", &kVeinModalityAppId,
      kVeinModalityLibId},
     &com::GetClassObjectOf<vein::CQ410DeviceAdapter>},
    {{CLSID_AutoTorvenDeviceAdapter, u"ModalHub.AutoTorvenDeviceAdapter", u"AutoTorvenDeviceAdapter Class",
      &kVeinModalityAppId, kVeinModalityLibId},
     &com::GetClassObjectOf<vein::CTorvenDeviceAdapter>},
};

const InterfaceRegistration kInterfaces[] = {
    {ITorvenModalityProvider::kIid, u"ITorvenModalityProvider", &kVeinModalityLib},
    {IAutoTorvenDeviceAdapter::kIid, u"IAutoTorvenDeviceAdapter", &kVeinModalityLib},
    {IQ410DeviceAdapter::kIid, u"IQ410DeviceAdapter", &kVeinModalityLib},
};

// Objects in one source file are initialised in the order written, so the two tables have to stand
// above this one.
const com::ServerDescription kServer{
    {kVeinModalityAppId, u"VeinModality", u"VeinModality.DLL"}, kClasses, &kVeinModalityLib, kInterfaces};

// No code here refers to this object; it exists for its construction during static initialisation,
// so it must not be removed as unused.
const com::LibraryPublication kPublication(kVeinModalityLib);

}  // namespace
}  // namespace torven::modalhub

// Placed outside the namespaces, hence the full name of kServer.
TORVEN_COM_SERVER_EXPORTS(torven::modalhub::kServer)
