// The local-server wire as a server reads it from any local process: the
// request kind, the creation request, and ITorvenSvc's call through its
// stub onto an object that only records what reached it.
#include <cstddef>
#include <cstdint>

#include "passwordservice/interface/torven_svc.h"
#include "platform/com/object.h"

namespace {

using namespace torven;
using namespace torven::com;

class RecordingSvc : public trvsvc::TorvenSvcDual {
 public:
  void* FindInterface(REFIID iid) { return InterfaceFor<trvsvc::ITorvenSvc, IDispatch>(this, iid); }
  HRESULT VerifyTorvenPassword(BSTR* user, BSTR* domain, BSTR* password, VARIANT_BOOL* result) override {
    // The stub never passes a null pointer; the texts are whole BSTRs.
    if (user == nullptr || domain == nullptr || password == nullptr || result == nullptr) __builtin_trap();
    std::size_t total = BstrView(*user).size() + BstrView(*domain).size() + BstrView(*password).size();
    *result = total % 2 == 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wire::Reader reader(std::span(data, size));
  const auto kind = wire::DecodeKind(reader);
  if (!kind) return 0;
  if (*kind == wire::RequestKind::kCreate) {
    (void)wire::DecodeCreate(reader);
    return 0;
  }
  const auto header = wire::DecodeCallHeader(reader);
  if (!header || header->iid != trvsvc::ITorvenSvc::kIid) return 0;
  ComPtr<trvsvc::ITorvenSvc> object;
  if (FAILED(ComObject<RecordingSvc>::Create(&object))) return 0;
  wire::Writer reply;
  (void)trvsvc::TorvenSvcStub(object.get(), header->method, reader, reply);
  return 0;
}
