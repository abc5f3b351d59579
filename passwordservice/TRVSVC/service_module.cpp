/*
 * Registers, removes and starts the COM server that offers the TorvenSvc class, either as a plain
 * program or as a service. The constant tables describe the application id, class, interface and
 * type library, and both RegisterServer and UnregisterServer work from them. Registration and
 * removal are chains of steps in which a failure stops the later ones. Start is the run-time side:
 * it sets the access rule, then publishes the class factory on server_.
 */
#include "passwordservice/TRVSVC/service_module.h"

#include <unistd.h>

#include "passwordservice/TRVSVC/torven_svc_object.h"
#include "platform/com/class_factory.h"
#include "platform/com/classes_root.h"
#include "platform/com/com_ptr.h"
#include "platform/com/registration.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/text.h"

namespace torven::trvsvc {
namespace {

using namespace com;
namespace registry = platform::registry;
namespace service = platform::service;

// Written in full for creating the key; UnregisterServer cuts off the leading SYSTEM part, so the
// path must keep that prefix.
constexpr char16_t kEventSourceKey[] = u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\TRVSVC";

constexpr AppIdRegistration kAppId{kTrvsvcAppId, u"TRVSVC", u"TRVSVC"};

constexpr InterfaceInfo kITorvenSvcInfo{ITorvenSvc::kIid, u"ITorvenSvc", nullptr, {}};
constexpr const InterfaceInfo* kLibraryInterfaces[] = {&kITorvenSvcInfo};
constexpr TypeLibraryInfo kLibrary{kTrvsvcLibId, u"TRVSVCLib", u"TRVSVC 1.0 Type Library", 1, 0,
                                   std::span<const InterfaceInfo* const>(kLibraryInterfaces)};

constexpr ServerClass kClasses[] = {{ClassRegistration{kTorvenSvcClsid, kTorvenSvcProgId, u"TorvenSvc Class",
                                                       &kTrvsvcAppId, kTrvsvcLibId, u"Apartment", true}}};
constexpr InterfaceRegistration kInterfaces[] = {{ITorvenSvc::kIid, u"ITorvenSvc", &kLibrary}};
constexpr ServerDescription kServer{kAppId, kClasses, &kLibrary, kInterfaces};

HRESULT RegisterEventSource(std::u16string_view program_path) {
  auto key = registry::Key::Create(registry::Hive::kLocalMachine, std::u16string_view(kEventSourceKey),
                                   registry::Access::kAll);
  if (!key) return HRESULT_FROM_WIN32(key.error());
  // The expandable string type lets the path contain environment variables.
  if (auto s = key->SetString(std::u16string_view(u"EventMessageFile"), program_path, registry::kRegExpandSz); !s) {
    return HresultFromStatus(s);
  }
  return HresultFromStatus(key->SetDword(std::u16string_view(u"TypesSupported"), 7));
}

HRESULT InstallServiceEntry(std::u16string_view program_path) {
  service::ServiceConfig config;
  config.name = kServiceName;
  config.display_name = kServiceName;
  config.start = service::SERVICE_AUTO_START;
  // COM depends on the RPC service, so the service manager has to start that one first.
  config.dependencies = {u"RPCSS"};
  config.image_path = program_path;
  const platform::Status installed = service::InstallService(config);
  // An existing service counts as success, which lets registration be repeated.
  return installed || installed.error() == service::kErrorServiceExists ? S_OK : HresultFromStatus(installed);
}

}  // namespace

// Nothing is rolled back: when a step fails, the earlier ones remain in place and the first error
// is returned. The event source is registered in both modes, the service entry only for
// as_service.
HRESULT CServiceModule::RegisterServer(bool as_service, std::u16string_view program_path) {
  HRESULT hr = com::RegisterServer(kServer, program_path);
  if (SUCCEEDED(hr)) hr = SetAppIdLocalService(kAppId, as_service ? kServiceName : u"");
  if (SUCCEEDED(hr)) hr = RegisterEventSource(program_path);
  if (SUCCEEDED(hr) && as_service) hr = InstallServiceEntry(program_path);
  return hr;
}

HRESULT CServiceModule::UnregisterServer() {
  HRESULT hr = com::UnregisterServer(kServer);
  if (SUCCEEDED(hr)) {
    const platform::Status deleted = service::DeleteService(kServiceName);
    // A service that was never installed is no error, so this also works after a registration
    // without as_service.
    if (!deleted && deleted.error() != service::kErrorServiceDoesNotExist) hr = HresultFromStatus(deleted);
  }
  if (SUCCEEDED(hr)) {
    auto root = registry::Key::Open(registry::Hive::kLocalMachine, std::u16string_view(u"SYSTEM"),
                                    registry::Access::kAll);
    if (root) {
      // DeleteTree takes a path relative to the opened SYSTEM key, so the first 7 characters are
      // cut off, leaving a path that starts with CurrentControlSet. A tree that is already gone
      // counts as removed.
      const platform::Status removed =
          root->DeleteTree(std::u16string_view(kEventSourceKey).substr(std::u16string_view(u"SYSTEM\\").size()));
      if (!removed && removed.error() != platform::kErrorFileNotFound) hr = HresultFromStatus(removed);
    }
  }
  return hr;
}

// Reads back the LocalService value that RegisterServer sets under the AppID key; a missing key, a
// missing value or another service's name all give false.
bool CServiceModule::RegisteredAsService() const {
  const std::string app_id = platform::GuidText(kTrvsvcAppId, platform::GuidCase::kUpper);
  auto key = OpenClassesRoot(u"AppID\\" + platform::text::Utf8ToUtf16Lossy(app_id), registry::Access::kRead);
  if (!key) return false;
  auto service = key->GetString(std::u16string_view(u"LocalService"));
  return service && *service == kServiceName;
}

HRESULT CServiceModule::InitializeSecurity() {
  AccessRule rule;
  rule.allowed_uids = {0};
  // Root is already in the list, so the process's own user is added only if it differs: user 1000
  // gives 0 and 1000, root gives just 0.
  if (::geteuid() != 0) rule.allowed_uids.push_back(::geteuid());
  return server_.InitializeSecurity(rule);
}

// The access rule comes first so that no client can reach the class before it applies, and the
// marshaller is registered before the factory is published because clients may call as soon as it
// is.
HRESULT CServiceModule::Start() {
  HRESULT hr = InitializeSecurity();
  if (FAILED(hr)) return hr;
  RegisterTorvenSvcMarshaller();
  ComPtr<IClassFactory> factory;
  hr = GetClassFactory<TorvenSvc>(IClassFactory::kIid, factory.ReceiveVoid());
  if (FAILED(hr)) return hr;
  return server_.RegisterClassObject(kTorvenSvcClsid, factory.get());
}

}  // namespace torven::trvsvc
