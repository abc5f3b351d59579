// ModalHub.dll: the framework core's classes, its type library ModalHubLib
// and the record of the framework interfaces' marshalling.
#include "include/modalhub/modalhub_libraries.h"
#include "modalhub/ModalHub/credential/credential.h"
#include "modalhub/ModalHub/credential/finger_template.h"
#include "modalhub/ModalHub/providers/base_modality_provider.h"
#include "modalhub/ModalHub/providers/modality_provider_factory.h"
#include "modalhub/ModalHub/values/account.h"
#include "modalhub/ModalHub/values/dispatch_collection.h"
#include "modalhub/ModalHub/values/master_data.h"
#include "modalhub/ModalHub/values/match_result.h"
#include "modalhub/ModalHub/values/person.h"
#include "modalhub/ModalHub/values/sign_on_lists.h"
#include "platform/com/class_factory.h"
#include "platform/com/server_exports.h"

namespace torven::modalhub {
namespace {

using com::InterfaceRegistration;
using com::ServerClass;

// Classes whose `factory` is null answer CLASS_E_CLASSNOTAVAILABLE until
// their behaviour is built.
constexpr ServerClass Class(const com::CLSID& clsid, std::u16string_view prog_id, std::u16string_view description,
                            com::DllGetClassObjectFunction factory, const com::GUID* app_id = &kModalHubAppId) {
  // Fills one table row. The type library id is the same for each class, and the AppID defaults to
  // the server's own; passing a null app_id is how a row goes without one. The inner braces are
  // the registration data, and the factory stands outside them.
  return ServerClass{{clsid, prog_id, description, app_id, kModalHubLibId}, factory};
}

// Gives each implementation class its own class-object function, chosen at compile time. Naming
// kFactory<Impl> in a row instantiates the template for that class, so the header that defines
// Impl has to be included above.
template <class Impl>
constexpr com::DllGetClassObjectFunction kFactory = &com::GetClassObjectOf<Impl>;

// Ties each CLSID and ProgID to its implementation; each row here has a factory. Other code in the
// module relies on rows by CLSID: a finger template creates its inner object through
// CLSID_MHubCredential, and the provider core creates its error list through
// CLSID_MHubDispatchCollection. The ProgID of the base modality provider is also the string with
// which that class looks up its component settings, so the two have to change together.
const ServerClass kClasses[] = {
    Class(CLSID_MHubAccount, u"ModalHub.Account", u"MHubAccount Class", kFactory<MHub::Account>),
    Class(CLSID_MHubPerson, u"ModalHub.Person", u"MHubPerson Class", kFactory<MHub::Person>),
    Class(CLSID_MHubModalityProviderFactory, u"ModalHub.ModalityProviderFactory",
          u"MHubModalityProviderFactory Class", kFactory<MHub::ModalityProviderFactory>),
    Class(CLSID_MHubBaseModalityProvider, u"ModalHub.BaseModalityProvider", u"MHubBaseModalityProvider Class",
          kFactory<MHub::BaseModalityProvider>),
    Class(CLSID_MHubFingerTemplate, u"ModalHub.MHubFingerTemplate", u"MHubFingerTemplate Class",
          kFactory<MHub::CMHubFingerTemplate>),
    Class(CLSID_MHubMatchResult, u"ModalHub.MatchResult", u"MHubMatchResult Class", kFactory<MHub::MatchResult>),
    Class(CLSID_MHubDispatchCollection, u"ModalHub.DispatchCollection", u"MHubDispatchCollection Class",
          kFactory<MHub::DispatchCollection>),
    // The credential's script names it "Credential Class" and writes no AppID.
    Class(CLSID_MHubCredential, u"ModalHub.Credential", u"Credential Class", kFactory<MHub::Credential>, nullptr),
    Class(CLSID_MHubVxInputData, u"ModalHub.VxInputData", u"MHubVxInputData Class", kFactory<MHub::VxInputData>),
    Class(CLSID_MHubVxProcData, u"ModalHub.VxProcData", u"MHubVxProcData Class", kFactory<MHub::VxProcData>),
    Class(CLSID_MHubVxMasterData, u"ModalHub.VxMasterData", u"MHubVxMasterData Class", kFactory<MHub::VxMasterData>),
    Class(CLSID_MHubVxMonitorData, u"ModalHub.VxMonitorData", u"MHubVxMonitorData Class", kFactory<MHub::VxMonitorData>),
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

// Joins the application identity, the class table, the type library and the interface table into
// the one description the exports work from. The tables have static storage, so they last as long
// as the module does. A class or interface added to its table is picked up here with no further
// change.
const com::ServerDescription kServer{
    {kModalHubAppId, u"ModalHub", u"Framework.DLL"}, kClasses, &kModalHubLib, kInterfaces};

// Nothing here refers to this object by name: it exists for what its constructor does with the
// library, so it is not a leftover to remove.
const com::LibraryPublication kPublication(kModalHubLib);

}  // namespace
}  // namespace torven::modalhub

// Stands outside the namespaces, hence the fully qualified argument. kServer is in an unnamed
// namespace and can be named only in this source file, so the macro has to stay in it.
TORVEN_COM_SERVER_EXPORTS(torven::modalhub::kServer)
