// LocalAuthStore.dll: the file authentication provider over the user
// database, with its type library LocalAuthStoreLib.
#include "include/modalhub/modalhub_libraries.h"
#include "modalhub/LocalAuthStore/file_authentication_provider.h"
#include "platform/com/class_factory.h"
#include "platform/com/server_exports.h"

namespace torven::modalhub {
namespace {

using com::InterfaceRegistration;
using com::ServerClass;

// Each entry ties a class's CLSID, ProgID and display name to the function that gives its class
// object, so a new class needs both halves.
const ServerClass kClasses[] = {
    {{CLSID_FileAuthenticationProvider, u"ModalHub.FileAuthenticationProvider",
      u"FileAuthenticationProvider Class", &kLocalAuthStoreAppId, kLocalAuthStoreLibId},
     &com::GetClassObjectOf<localauth::CFileAuthenticationProvider>},
};

const InterfaceRegistration kInterfaces[] = {
    {IFileAuthenticationProvider::kIid, u"IFileAuthenticationProvider", &kLocalAuthStoreLib},
};

const com::ServerDescription kServer{
    {kLocalAuthStoreAppId, u"LocalAuthStore", u"LocalAuthStore.DLL"}, kClasses, &kLocalAuthStoreLib, kInterfaces};

// Lives at namespace scope, as long as the module stays loaded; no other line here names it.
const com::LibraryPublication kPublication(kLocalAuthStoreLib);

}  // namespace
}  // namespace torven::modalhub

// Stands outside the namespaces, so kServer is named in full.
TORVEN_COM_SERVER_EXPORTS(torven::modalhub::kServer)
