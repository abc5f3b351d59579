// ITorvenSvc between processes: the proxy a caller holds and the stub the
// service runs. Arguments of VerifyTorvenPassword, in order: three [in]
// BSTR* texts, then one byte saying whether the result pointer is there.
// Reply: the HRESULT, then the VARIANT_BOOL (u16).
#include <memory>

#include "passwordservice/interface/torven_svc.h"
#include "platform/com/local_server.h"
#include "platform/com/object.h"

namespace torven::trvsvc {
namespace {

using namespace com;

class TorvenSvcProxy : public TorvenSvcDual {
 public:
  explicit TorvenSvcProxy(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}

  void* FindInterface(REFIID iid) { return InterfaceFor<ITorvenSvc, IDispatch>(this, iid); }

  HRESULT VerifyTorvenPassword(BSTR* user_name, BSTR* domain, BSTR* password, VARIANT_BOOL* result) override {
    // As a generated proxy would: a null reference pointer never leaves.
    if (user_name == nullptr || domain == nullptr || password == nullptr || result == nullptr) return E_POINTER;
    *result = VARIANT_FALSE;
    wire::Writer arguments;
    arguments.TextPointer(user_name).TextPointer(domain).TextPointer(password).U8(1);
    platform::SecureBytes reply;
    const HRESULT hr = channel_->Call(kIid, kMethodVerifyTorvenPassword, arguments, &reply);
    if (hr == RPC_E_DISCONNECTED || hr == RPC_E_INVALID_DATA) return hr;
    wire::Reader reader(reply);
    std::uint16_t verified = 0;
    if (!reader.U16(&verified) || !reader.AtEnd()) return RPC_E_INVALID_DATA;
    *result = static_cast<VARIANT_BOOL>(verified);
    return hr;
  }

 private:
  std::shared_ptr<Channel> channel_;
};

HRESULT MakeProxy(std::shared_ptr<Channel> channel, REFIID iid, void** object) {
  return ComObject<TorvenSvcProxy>::Create(nullptr, iid, object, std::move(channel));
}

// A text's pointer as the proxy sent it.
struct SentText {
  wire::TextTag tag = wire::TextTag::kNullPointer;
  Bstr text;
  BSTR slot = nullptr;

  BSTR* Pointer() {
    if (tag == wire::TextTag::kNullPointer) return nullptr;
    slot = tag == wire::TextTag::kText ? text.get() : nullptr;
    return &slot;
  }
};

}  // namespace

bool TorvenSvcStub(IUnknown* object, std::uint32_t method, wire::Reader& arguments, wire::Writer& reply) {
  if (method != kMethodVerifyTorvenPassword) return false;
  SentText texts[3];
  std::uint8_t has_result = 0;
  for (SentText& text : texts) {
    if (!arguments.TextPointer(&text.tag, &text.text)) return false;
  }
  if (!arguments.U8(&has_result) || has_result > 1 || !arguments.AtEnd()) return false;
  VARIANT_BOOL verified = VARIANT_FALSE;
  BSTR* pointers[3] = {texts[0].Pointer(), texts[1].Pointer(), texts[2].Pointer()};
  HRESULT hr = E_POINTER;  // as a generated stub: a null reference pointer never reaches the method
  if (pointers[0] != nullptr && pointers[1] != nullptr && pointers[2] != nullptr && has_result == 1) {
    hr = static_cast<ITorvenSvc*>(object)->VerifyTorvenPassword(pointers[0], pointers[1], pointers[2], &verified);
  }
  reply.U32(static_cast<std::uint32_t>(hr)).U16(static_cast<std::uint16_t>(verified));
  return true;
}

void RegisterTorvenSvcMarshaller() { RegisterInterfaceMarshaller({ITorvenSvc::kIid, &MakeProxy, &TorvenSvcStub}); }

}  // namespace torven::trvsvc
