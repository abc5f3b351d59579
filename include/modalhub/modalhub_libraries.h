// The framework's three type libraries: the tables late binding serves
// from, made from the same descriptions as the interfaces.
#pragma once

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/type_library.h"

namespace torven::modalhub {

// The second argument is the table of the parent interface, or nullptr where the parent is
// IDispatch itself. The third has to be the same description that declared the interface,
// otherwise the late-bound table and the vtable no longer agree.
TORVEN_COM_INTERFACE_INFO(IMHubAccount, nullptr, MHUB_IMHubAccount);
TORVEN_COM_INTERFACE_INFO(IMHubPerson, nullptr, MHUB_IMHubPerson);
TORVEN_COM_INTERFACE_INFO(IMHubCredential, nullptr, MHUB_IMHubCredential);
TORVEN_COM_INTERFACE_INFO(IMHubFingerTemplate, nullptr, MHUB_IMHubFingerTemplate);
TORVEN_COM_INTERFACE_INFO(IMHubDispatchCollection, nullptr, MHUB_IMHubDispatchCollection);
TORVEN_COM_INTERFACE_INFO(IMHubMatchResult, nullptr, MHUB_IMHubMatchResult);
TORVEN_COM_INTERFACE_INFO(IMHubVersion, nullptr, MHUB_IMHubVersion);
TORVEN_COM_INTERFACE_INFO(IMHubError, nullptr, MHUB_IMHubError);
TORVEN_COM_INTERFACE_INFO(IMHubVxInputData, nullptr, MHUB_IMHubVxInputData);
TORVEN_COM_INTERFACE_INFO(IMHubVxMonitorData, nullptr, MHUB_IMHubVxMonitorData);
TORVEN_COM_INTERFACE_INFO(IMHubVxProcData, nullptr, MHUB_IMHubVxProcData);
TORVEN_COM_INTERFACE_INFO(IMHubVxMasterData, nullptr, MHUB_IMHubVxMasterData);
TORVEN_COM_INTERFACE_INFO(IMHubModalityProvider, nullptr, MHUB_IMHubModalityProvider);
// With an empty description of its own, this table has only the parent pointer to lead to the
// inherited members. Passing nullptr would compile and leave late binding without them.
TORVEN_COM_INTERFACE_INFO(IMHubBaseModalityProvider, &IMHubModalityProviderDescription::kInfo, MHUB_NO_MEMBERS);
TORVEN_COM_INTERFACE_INFO(IMHubModalityProviderFactory, nullptr, MHUB_IMHubModalityProviderFactory);
TORVEN_COM_INTERFACE_INFO(IMHubDeviceAdapterEvent, nullptr, MHUB_IMHubDeviceAdapterEvent);
TORVEN_COM_INTERFACE_INFO(IMHubProvider, nullptr, MHUB_IMHubProvider);
// Tables chain upward as the interfaces do. For IQ410DeviceAdapter, DISPID 0x12D is in its own
// table, 0x0B in this one and 1 in that of IMHubProvider.
TORVEN_COM_INTERFACE_INFO(IMHubDeviceAdapter, &IMHubProviderDescription::kInfo, MHUB_IMHubDeviceAdapter);
TORVEN_COM_INTERFACE_INFO(IQ410DeviceAdapter, &IMHubDeviceAdapterDescription::kInfo, MHUB_IQ410DeviceAdapter);
TORVEN_COM_INTERFACE_INFO(IAutoTorvenDeviceAdapter, &IMHubDeviceAdapterDescription::kInfo, MHUB_NO_MEMBERS);
// The parent table is one that ModalHubLib owns; the chain may cross libraries because it links
// tables by address.
TORVEN_COM_INTERFACE_INFO(ITorvenModalityProvider, &IMHubModalityProviderDescription::kInfo,
                          MHUB_ITorvenModalityProvider);
TORVEN_COM_INTERFACE_INFO(IFileAuthenticationProvider, &IMHubProviderDescription::kInfo, MHUB_NO_MEMBERS);

// Lists the sixteen interfaces declared with kModalHubLibId. A new interface needs an entry here
// as well as its info line above, since neither adds it to the library.
inline constexpr const com::InterfaceInfo* kModalHubLibInterfaces[] = {
    &IMHubAccountDescription::kInfo,          &IMHubPersonDescription::kInfo,
    &IMHubCredentialDescription::kInfo,       &IMHubFingerTemplateDescription::kInfo,
    &IMHubDispatchCollectionDescription::kInfo, &IMHubMatchResultDescription::kInfo,
    &IMHubVersionDescription::kInfo,          &IMHubErrorDescription::kInfo,
    &IMHubModalityProviderFactoryDescription::kInfo, &IMHubModalityProviderDescription::kInfo,
    &IMHubBaseModalityProviderDescription::kInfo, &IMHubDeviceAdapterEventDescription::kInfo,
    &IMHubVxInputDataDescription::kInfo,      &IMHubVxMasterDataDescription::kInfo,
    &IMHubVxMonitorDataDescription::kInfo,    &IMHubVxProcDataDescription::kInfo,
};

// The first five entries belong to this library by their library ID. The other nine are owned by
// ModalHubLib and repeated here by pointer, so both libraries serve the very same tables and
// cannot drift apart.
inline constexpr const com::InterfaceInfo* kVeinModalityLibInterfaces[] = {
    &IMHubProviderDescription::kInfo,           &IMHubDeviceAdapterDescription::kInfo,
    &IQ410DeviceAdapterDescription::kInfo,      &IAutoTorvenDeviceAdapterDescription::kInfo,
    &ITorvenModalityProviderDescription::kInfo, &IMHubModalityProviderDescription::kInfo,
    &IMHubVersionDescription::kInfo,            &IMHubDispatchCollectionDescription::kInfo,
    &IMHubCredentialDescription::kInfo,         &IMHubMatchResultDescription::kInfo,
    &IMHubAccountDescription::kInfo,            &IMHubPersonDescription::kInfo,
    &IMHubVxInputDataDescription::kInfo,        &IMHubDeviceAdapterEventDescription::kInfo,
};

// Only IFileAuthenticationProvider is this library's own. The rest is what it leans on: its base
// IMHubProvider, and the version and collection types that the base's GetVersion and Errors
// return.
inline constexpr const com::InterfaceInfo* kLocalAuthStoreLibInterfaces[] = {
    &IMHubProviderDescription::kInfo,
    &IFileAuthenticationProviderDescription::kInfo,
    &IMHubVersionDescription::kInfo,
    &IMHubDispatchCollectionDescription::kInfo,
};

// Help strings: the server, its version and "type library" in Japanese.
inline constexpr com::TypeLibraryInfo kModalHubLib{kModalHubLibId, u"ModalHubLib",
                                                   u"ModalHub 1.0 タイプ ライブラリ", 1, 0, kModalHubLibInterfaces};
// The numbers 1, 0 are the library version and repeat the 1.0 in the help string, so change them
// together. The u prefix gives UTF-16 text on every platform, whereas wchar_t is four bytes wide
// on Linux.
inline constexpr com::TypeLibraryInfo kVeinModalityLib{kVeinModalityLibId, u"VeinModalityLib",
                                                       u"VeinModality 1.0 タイプ ライブラリ", 1, 0,
                                                       kVeinModalityLibInterfaces};
// The ID has to be the one IFileAuthenticationProvider was declared with, so that the interface
// and its library refer to each other.
inline constexpr com::TypeLibraryInfo kLocalAuthStoreLib{kLocalAuthStoreLibId, u"LocalAuthStoreLib",
                                                         u"LocalAuthStore 1.0 タイプ ライブラリ", 1, 0,
                                                         kLocalAuthStoreLibInterfaces};

}  // namespace torven::modalhub
