// A credential provider for LogonUI's tests (FakeTileProvider.dll), which is
// also a filter that lets only itself show: one tile whose submission is
// packed as the test asks (a good logon, or one
// with a wrong package, class, message type or a cut block), or left
// unfinished without a text (mode 5), and exports
// through which the test reaches the events sink LogonUI advised and counts
// what LogonUI called.
#include <atomic>
#include <cstring>

#include "platform/com/class_factory.h"
#include "platform/com/module_lock.h"
#include "platform/com/task_memory.h"
#include "platform/credential_provider.h"
#include "platform/lsa.h"

namespace {

using namespace torven::com;
namespace lsa = torven::platform::lsa;

// The tests spell the same value as braced text, {5ec0ffee-0001-4000-8000-000000000001}, when they
// register the module, so the two must change together. Filter and DllGetClassObject compare
// against it, and GetSerialization stamps it on the logon.
constexpr CLSID kFakeClsid{0x5EC0FFEE, 0x0001, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

// The mode and both counters belong to the module and not to a tile, because the plain exports
// below have no object to ask.
std::atomic<int> g_mode{0};
std::atomic<int> g_counts{0};
std::atomic<int> g_reports{0};
// Holds a counted reference from Advise until UnAdvise and is null outside that span.
ICredentialProviderEvents* g_events = nullptr;
UINT_PTR g_context = 0;

class FakeTile : public ICredentialProviderCredential {
 public:
  void* FindInterface(REFIID iid) { return InterfaceFor<ICredentialProviderCredential>(this, iid); }
  HRESULT Advise(ICredentialProviderCredentialEvents*) override { return S_OK; }
  HRESULT UnAdvise() override { return S_OK; }
  // Zero means that selecting the tile does not submit it, so a logon starts when the test submits
  // and not before.
  HRESULT SetSelected(BOOL* auto_logon) override {
    *auto_logon = 0;
    return S_OK;
  }
  HRESULT SetDeselected() override { return S_OK; }
  HRESULT GetFieldState(DWORD, CREDENTIAL_PROVIDER_FIELD_STATE* state,
                        CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE* interactive) override {
    *state = CPFS_DISPLAY_IN_BOTH;
    *interactive = CPFIS_NONE;
    return S_OK;
  }
  HRESULT GetStringValue(DWORD, LPWSTR* value) override { return SHStrDupW(u"Fake", value); }
  // The one field is large text, so the getters and setters for other kinds of field have nothing
  // to answer.
  HRESULT GetBitmapValue(DWORD, HBITMAP*) override { return E_NOTIMPL; }
  HRESULT GetCheckboxValue(DWORD, BOOL*, LPWSTR*) override { return E_NOTIMPL; }
  HRESULT GetSubmitButtonValue(DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT GetComboBoxValueCount(DWORD, DWORD*, DWORD*) override { return E_NOTIMPL; }
  HRESULT GetComboBoxValueAt(DWORD, DWORD, LPWSTR*) override { return E_NOTIMPL; }
  HRESULT SetStringValue(DWORD, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT SetCheckboxValue(DWORD, BOOL) override { return E_NOTIMPL; }
  HRESULT SetComboBoxSelectedValue(DWORD, DWORD) override { return E_NOTIMPL; }
  HRESULT CommandLinkClicked(DWORD) override { return E_NOTIMPL; }
  // Mode 1 raises the package id by one and mode 2 swaps the class for GUID_NULL; modes 3 and 4
  // alter the block itself. The status text and icon are left untouched in every mode.
  HRESULT GetSerialization(CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE* response,
                           CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* serialization, LPWSTR*,
                           CREDENTIAL_PROVIDER_STATUS_ICON*) override {
    // Read once, so a submission is packed under one mode even if the test sets another meanwhile.
    const int mode = g_mode.load();
    if (mode == 5) {
      *response = CPGSR_NO_CREDENTIAL_NOT_FINISHED;
      return S_OK;
    }
    // Mode 0 succeeds because the test fixture creates a local account alice with this password;
    // the domain "." is this computer.
    lsa::KerbLogon logon{mode == 3 ? lsa::KerbWorkstationUnlockLogon : lsa::KerbInteractiveLogon, u".", u"alice",
                         u"right"};
    auto block = lsa::PackKerbLogon(logon);
    // The shorter size serves the allocation, the copy and the reported length alike. A block of
    // 100 bytes becomes a consistent buffer of 99, so just the structure inside is cut.
    const std::size_t size = block->size() - (mode == 4 ? 1 : 0);
    // The buffer passes to the caller, who frees it with CoTaskMemFree.
    auto* bytes = static_cast<BYTE*>(CoTaskMemAlloc(size));
    std::memcpy(bytes, block->data(), size);
    *serialization = {lsa::kNegotiatePackageId + (mode == 1 ? 1u : 0u), mode == 2 ? GUID_NULL : kFakeClsid,
                      static_cast<ULONG>(size), bytes};
    *response = CPGSR_RETURN_CREDENTIAL_FINISHED;
    return S_OK;
  }
  // Counts the answers that came back to the tile, which is how a test tells a submission that was
  // judged from one that was turned away earlier.
  HRESULT ReportResult(LONG, LONG, LPWSTR*, CREDENTIAL_PROVIDER_STATUS_ICON*) override {
    ++g_reports;
    return S_OK;
  }
};

class FakeProvider : public ICredentialProvider, public ICredentialProviderFilter {
 public:
  void* FindInterface(REFIID iid) { return InterfaceFor<ICredentialProvider, ICredentialProviderFilter>(this, iid); }
  // As a filter: lets only itself show.
  HRESULT Filter(CREDENTIAL_PROVIDER_USAGE_SCENARIO, DWORD, GUID* providers, BOOL* allow, DWORD count) override {
    // Writes every entry whatever it held before: a list of the password provider and this one
    // becomes 0, 1.
    for (DWORD i = 0; i < count; ++i) allow[i] = providers[i] == kFakeClsid ? 1 : 0;
    return S_OK;
  }
  HRESULT UpdateRemoteCredential(const CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION*,
                                 CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION*) override {
    return E_NOTIMPL;
  }
  // Has to run before GetCredentialAt, which uses `tile_` unchecked. The scenario is ignored: each
  // gets the same kind of tile.
  HRESULT SetUsageScenario(CREDENTIAL_PROVIDER_USAGE_SCENARIO, DWORD) override {
    return ComObject<FakeTile>::Create(&tile_);
  }
  HRESULT SetSerialization(const CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION*) override { return E_NOTIMPL; }
  HRESULT Advise(ICredentialProviderEvents* events, UINT_PTR context) override {
    // The sink is used long after this call returns, so it needs a reference of its own.
    events->AddRef();
    g_events = events;
    g_context = context;
    return S_OK;
  }
  HRESULT UnAdvise() override {
    // The check lets UnAdvise run without an earlier Advise, and clearing the pointer turns later
    // raises into no-ops.
    if (g_events != nullptr) g_events->Release();
    g_events = nullptr;
    return S_OK;
  }
  HRESULT GetFieldDescriptorCount(DWORD* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT GetFieldDescriptorAt(DWORD index, CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR** descriptor) override {
    // Descriptor and label are two separate task memory blocks, and both pass to the caller. The
    // sizeof does not evaluate its operand, so `*descriptor` may be unset here.
    auto* copy = static_cast<CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR*>(CoTaskMemAlloc(sizeof(**descriptor)));
    *copy = {index, CPFT_LARGE_TEXT, nullptr, GUID_NULL};
    SHStrDupW(u"Title", &copy->pszLabel);
    *descriptor = copy;
    return S_OK;
  }
  HRESULT GetCredentialCount(DWORD* count, DWORD* default_index, BOOL* auto_logon) override {
    // Each reading of the tiles passes through here, so the counter shows when LogonUI enumerates
    // again.
    ++g_counts;
    *count = 1;
    *default_index = CREDENTIAL_PROVIDER_NO_DEFAULT;
    *auto_logon = 0;
    return S_OK;
  }
  // The index is ignored because there is one tile; QueryInterface adds the reference that the
  // caller releases.
  HRESULT GetCredentialAt(DWORD, ICredentialProviderCredential** credential) override {
    return tile_->QueryInterface(ICredentialProviderCredential::kIid, reinterpret_cast<void**>(credential));
  }

 private:
  ComPtr<ICredentialProviderCredential> tile_;
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (clsid != kFakeClsid) return CLASS_E_CLASSNOTAVAILABLE;
  return GetClassFactory<FakeProvider>(iid, object);
}
// COM asks this from CoFreeUnusedLibraries, which the tests call to let go of the module between
// them.
__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return ModuleCanUnloadNow(); }

// 0 a good logon of alice; 1 a wrong package; 2 a wrong provider class;
// 3 an unlock logon; 4 a block one byte short.
__attribute__((visibility("default"))) void FakeProviderSetMode(int mode) { g_mode = mode; }
// The count does not go back to zero on reading, so tests compare it with an earlier value.
__attribute__((visibility("default"))) int FakeProviderCountRequests() { return g_counts.load(); }
__attribute__((visibility("default"))) int FakeProviderReports() { return g_reports.load(); }
// Says the tiles changed, as a provider's own thread would.
__attribute__((visibility("default"))) void FakeProviderRaiseChanged() {
  // Calls the sink on the caller's own thread, with the context Advise received.
  if (g_events != nullptr) g_events->CredentialsChanged(g_context);
}
}
