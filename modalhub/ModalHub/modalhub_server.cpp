// ModalHub.dll: the framework core's classes, its type library ModalHubLib
// and the record of the framework interfaces' marshalling.
#include "include/modalhub/modalhub_libraries.h"
#include "platform/com/server_exports.h"

namespace torven::modalhub {
namespace {

using com::InterfaceRegistration;
using com::ServerClass;

// Classes answer CLASS_E_CLASSNOTAVAILABLE until their behaviour is built.
constexpr ServerClass Class(const com::CLSID& clsid, std::u16string_view prog_id, std::u16string_view description,
                            const com::GUID* app_id = &kModalHubAppId) {
  return ServerClass{{clsid, prog_id, description, app_id, kModalHubLibId}, nullptr};
}

const ServerClass kClasses[] = {
    Class(CLSID_MHubAccount, u"ModalHub.Account", u"MHubAccount Class"),
    Class(CLSID_MHubPerson, u"ModalHub.Person", u"MHubPerson Class"),
    Class(CLSID_MHubModalityProviderFactory, u"ModalHub.ModalityProviderFactory",
          u"MHubModalityProviderFactory Class"),
    Class(CLSID_MHubBaseModalityProvider, u"ModalHub.BaseModalityProvider", u"MHubBaseModalityProvider Class"),
    Class(CLSID_MHubFingerTemplate, u"ModalHub.MHubFingerTemplate", u"MHubFingerTemplate Class"),
    Class(CLSID_MHubMatchResult, u"ModalHub.MatchResult", u"MHubMatchResult Class"),
    Class(CLSID_MHubDispatchCollection, u"ModalHub.DispatchCollection", u"MHubDispatchCollection Class"),
    // The credential's script names it "Credential Class" and writes no AppID.
    Class(CLSID_MHubCredential, u"ModalHub.Credential", u"Credential Class", nullptr),
    Class(CLSID_MHubVxInputData, u"ModalHub.VxInputData", u"MHubVxInputData Class"),
    Class(CLSID_MHubVxProcData, u"ModalHub.VxProcData", u"MHubVxProcData Class"),
    Class(CLSID_MHubVxMasterData, u"ModalHub.VxMasterData", u"MHubVxMasterData Class"),
    Class(CLSID_MHubVxMonitorData, u"ModalHub.VxMonitorData", u"MHubVxMonitorData Class"),
};

// ModalHubLib's interfaces but the event source, and the provider heads.
const InterfaceRegistration kInterfaces[] = {
    {IMHubAccount::kIid, u"IMHubAccount", &kModalHubLib},
    {IMHubPerson::kIid, u"IMHubPerson", &kModalHubLib},
    {IMHubCredential::kIid, u"IMHubCredential", &kModalHubLib},
    {IMHubFingerTemplate::kIid, u"IMHubFingerTemplate", &kModalHubLib},
    {IMHubDispatchCollection::kIid, u"IMHubDispatchCollection", &kModalHubLib},
    {IMHubMatchResult::kIid, u"IMHubMatchResult", &kModalHubLib},
    {IMHubVersion::kIid, u"IMHubVersion", &kModalHubLib},
    {IMHubError::kIid, u"IMHubError", &kModalHubLib},
    {IMHubModalityProviderFactory::kIid, u"IMHubModalityProviderFactory", &kModalHubLib},
    {IMHubModalityProvider::kIid, u"IMHubModalityProvider", &kModalHubLib},
    {IMHubBaseModalityProvider::kIid, u"IMHubBaseModalityProvider", &kModalHubLib},
    {IMHubVxInputData::kIid, u"IMHubVxInputData", &kModalHubLib},
    {IMHubVxMasterData::kIid, u"IMHubVxMasterData", &kModalHubLib},
    {IMHubVxMonitorData::kIid, u"IMHubVxMonitorData", &kModalHubLib},
    {IMHubVxProcData::kIid, u"IMHubVxProcData", &kModalHubLib},
    {IMHubProvider::kIid, u"IMHubProvider", &kVeinModalityLib},
    {IMHubDeviceAdapter::kIid, u"IMHubDeviceAdapter", &kVeinModalityLib},
    {IMHubAuthenticationProvider::kIid, u"IMHubAuthenticationProvider", nullptr},
};

const com::ServerDescription kServer{
    {kModalHubAppId, u"ModalHub", u"Framework.DLL"}, kClasses, &kModalHubLib, kInterfaces};

const com::LibraryPublication kPublication(kModalHubLib);

}  // namespace
}  // namespace torven::modalhub

TORVEN_COM_SERVER_EXPORTS(torven::modalhub::kServer)
