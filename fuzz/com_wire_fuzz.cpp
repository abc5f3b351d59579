// The local-server wire as a server reads it from any local process: the
// request kind, the creation request, and ITorvenSvc's call through its
// stub onto an object that only records what reached it. Whatever the stub
// lets through must be exactly what was sent: the texts that reached the
// object, written again, give back the call's argument bytes (so a text the
// reader bent to fit, such as an odd byte count, traps). The input is also
// read as a connection's stream, through the server's time-limited frame
// reader.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "passwordservice/interface/torven_svc.h"
#include "platform/com/local_server.h"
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

// One request as the server decodes it.
void CheckRequest(std::span<const std::uint8_t> request) {
  wire::Reader reader(request);
  const auto kind = wire::DecodeKind(reader);
  if (!kind) return;
  if (*kind == wire::RequestKind::kCreate) {
    (void)wire::DecodeCreate(reader);
    return;
  }
  const auto header = wire::DecodeCallHeader(reader);
  if (!header || header->iid != trvsvc::ITorvenSvc::kIid) return;
  ComPtr<trvsvc::ITorvenSvc> object;
  if (FAILED(ComObject<RecordingSvc>::Create(&object))) return;
  wire::Writer reply;
  if (!trvsvc::TorvenSvcStub(object.get(), header->method, reader, reply)) return;
  const auto& svc = static_cast<const RecordingSvc&>(*object.get());
  if (!svc.reached) return;
  const wire::Writer resent = ArgumentsOf(svc);
  const std::span<const std::uint8_t> sent = request.subspan(kCallHeadSize);
  if (!std::equal(sent.begin(), sent.end(), resent.bytes().begin(), resent.bytes().end())) __builtin_trap();
}

// The same bytes as they could arrive on a server's connection: frames read
// with the server's time limits until the stream ends (the caller has
// hung up) or a frame is refused, each whole frame a request as above.
void CheckStream(std::span<const std::uint8_t> stream) {
  int ends[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  // What does not fit the socket's buffer at once is left out.
  (void)::send(ends[0], stream.data(), stream.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  ::close(ends[0]);
  const wire::ReadLimits limits{kRequestTimeLimitMs, kRequestTimeLimitMs};
  while (auto frame = wire::ReadFrame(ends[1], nullptr, limits)) CheckRequest(*frame);
  ::close(ends[1]);
}

}  // namespace

// Each input is tried both as one request and as the byte stream of a
// connection.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  CheckRequest(input);
  CheckStream(input);
  return 0;
}

