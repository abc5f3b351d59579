// The local-server wire as a server reads it from any local process: the
// request kind, the creation request, and ITorvenSvc's call through its
// stub onto an object that only records what reached it. Whatever the stub
// lets through must be exactly what was sent: the texts that reached the
// object, written again, give back the call's argument bytes (so a text the
// reader bent to fit, such as an odd byte count, traps).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "passwordservice/interface/torven_svc.h"
#include "platform/com/object.h"

namespace {

using namespace torven;
using namespace torven::com;

// Bytes of a call before its arguments: kind, IID, method number.
constexpr std::size_t kCallHeadSize = 1 + 16 + 4;

// A text as it reached the object: nullopt for a null BSTR.
using SeenText = std::optional<std::u16string>;

class RecordingSvc : public trvsvc::TorvenSvcDual {
 public:
  void* FindInterface(REFIID iid) { return InterfaceFor<trvsvc::ITorvenSvc, IDispatch>(this, iid); }
  HRESULT VerifyTorvenPassword(BSTR* user, BSTR* domain, BSTR* password, VARIANT_BOOL* result) override {
    // The stub never passes a null pointer; the texts are whole BSTRs.
    if (user == nullptr || domain == nullptr || password == nullptr || result == nullptr) __builtin_trap();
    BSTR* texts[] = {user, domain, password};
    for (int i = 0; i < 3; ++i) {
      seen[i] = *texts[i] == nullptr ? SeenText() : SeenText(std::u16string(BstrView(*texts[i])));
    }
    reached = true;
    *result = VARIANT_TRUE;
    return S_OK;
  }

  bool reached = false;
  SeenText seen[3];
};

// The arguments the proxy would write for what reached the object.
wire::Writer ArgumentsOf(const RecordingSvc& svc) {
  wire::Writer arguments;
  for (const SeenText& text : svc.seen) {
    Bstr copy = text ? Bstr(*text) : Bstr();
    BSTR slot = copy.get();
    arguments.TextPointer(&slot);
  }
  arguments.U8(1);
  return arguments;
}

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
  if (!trvsvc::TorvenSvcStub(object.get(), header->method, reader, reply)) return 0;
  const auto& svc = static_cast<const RecordingSvc&>(*object.get());
  if (!svc.reached) return 0;
  const wire::Writer resent = ArgumentsOf(svc);
  const std::span<const std::uint8_t> sent(data + kCallHeadSize, size - kCallHeadSize);
  if (!std::equal(sent.begin(), sent.end(), resent.bytes().begin(), resent.bytes().end())) __builtin_trap();
  return 0;
}
