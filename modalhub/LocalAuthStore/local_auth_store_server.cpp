// LocalAuthStore.dll: the file authentication provider over the user
// database, with its type library LocalAuthStoreLib.
#include "include/modalhub/modalhub_libraries.h"
#include "platform/com/server_exports.h"

namespace torven::modalhub {
namespace {

using com::InterfaceRegistration;
using com::ServerClass;

// The class answers CLASS_E_CLASSNOTAVAILABLE until its behaviour is built.
const ServerClass kClasses[] = {
    {{CLSID_FileAuthenticationProvider, u"ModalHub.FileAuthenticationProvider",
      u"FileAuthenticationProvider Class", &kLocalAuthStoreAppId, kLocalAuthStoreLibId},
     nullptr},
};

const InterfaceRegistration kInterfaces[] = {
    {IFileAuthenticationProvider::kIid, u"IFileAuthenticationProvider", &kLocalAuthStoreLib},
};

const com::ServerDescription kServer{
    {kLocalAuthStoreAppId, u"LocalAuthStore", u"LocalAuthStore.DLL"}, kClasses, &kLocalAuthStoreLib, kInterfaces};

const com::LibraryPublication kPublication(kLocalAuthStoreLib);

}  // namespace
}  // namespace torven::modalhub

TORVEN_COM_SERVER_EXPORTS(torven::modalhub::kServer)
