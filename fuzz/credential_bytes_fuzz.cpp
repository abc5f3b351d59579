// Fuzz target of the credential byte forms, as they come from the user
// database, the remote relay and clients: Deserialize of a credential and
// of a finger template, Body put and PutPackedData. Any bytes give an
// HRESULT; a failure leaves the object's bytes as they were, and a success
// re-serializes to exactly the bytes it consumed. Input: [form][bytes].
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/stream/memory_stream.h"
#include "fuzz/fuzz_modalhub_server.h"
#include "modalhub/ModalHub/credential/credential.h"
#include "modalhub/ModalHub/credential/finger_template.h"
#include "platform/com/safearray.h"

namespace {

using namespace torven::com;
using torven::modalhub::IMHubCredential;
using Bytes = std::vector<std::uint8_t>;

// Rewinds after writing, because the write leaves the position at the end and a reader would find
// nothing. Empty input skips the write and gives an empty stream.
ComPtr<IStream> StreamOf(const Bytes& bytes) {
  ComPtr<IStream> stream;
  if (FAILED(torven::MHub::MemoryStream::Create(stream.Receive()))) std::abort();
  ULONG written = 0;
  if (!bytes.empty() && FAILED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written))) std::abort();
  stream->Seek(0, STREAM_SEEK_SET, nullptr);
  return stream;
}

// Finds the length by seeking to the end, then goes back to the start to read. A credential that
// can't serialize aborts the run, and that includes one whose Deserialize has just failed.
Bytes Serialized(IMHubCredential* credential) {
  ComPtr<IStream> stream = StreamOf({});
  if (FAILED(credential->Serialize(stream.get()))) std::abort();
  ULARGE_INTEGER end = 0;
  stream->Seek(0, STREAM_SEEK_END, &end);
  stream->Seek(0, STREAM_SEEK_SET, nullptr);
  Bytes bytes(end);
  ULONG read = 0;
  if (end != 0) stream->Read(bytes.data(), static_cast<ULONG>(end), &read);
  return bytes;
}

// The type check comes first because parray is meaningful only for an array variant, and the
// element count equals the byte count only for VT_UI1.
Bytes ArrayBytes(const VARIANT& value) {
  if (value.vt != (VT_ARRAY | VT_UI1)) std::abort();
  const auto* data = static_cast<const std::uint8_t*>(value.parray->pvData);
  return Bytes(data, data + value.parray->rgsabound[0].cElements);
}

// `made` must be where the input starts.
void ExpectPrefix(const Bytes& made, const Bytes& input) {
  if (made.size() > input.size() || !std::equal(made.begin(), made.end(), input.begin())) std::abort();
}

// The order is part of the input format: the first byte modulo 4 is cast to this type, so moving
// an entry changes what saved inputs exercise. A first byte of 6 gives 2, which is kBody.
enum class Form { kCredentialStream, kFingerTemplateStream, kBody, kPackedData };

template <class Impl>
ComPtr<IMHubCredential> Make() {
  ComPtr<IMHubCredential> made;
  if (FAILED(ComObject<Impl>::Create(&made))) std::abort();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torven::fuzzing::PrepareModalHubServer(MODALHUB_SERVER);
  if (size < 1) return 0;
  const auto form = static_cast<Form>(data[0] % 4);
  // A one-byte input leaves this empty, which is still run as a case of its own.
  const Bytes input(data + 1, data + size);
  // Just the finger template stream needs the other class; the remaining three forms all act on a
  // plain Credential.
  ComPtr<IMHubCredential> credential = form == Form::kFingerTemplateStream
                                           ? Make<torven::MHub::CMHubFingerTemplate>()
                                           : Make<torven::MHub::Credential>();
  // Taken before any input reaches the object, as the reference for the failure check at the end.
  const Bytes before = Serialized(credential.get());
  HRESULT hr = S_OK;
  if (form == Form::kCredentialStream || form == Form::kFingerTemplateStream) {
    // The temporary stream lives until the end of this statement, so the raw pointer stays valid
    // for the whole call.
    hr = credential->Deserialize(StreamOf(input).get());
    // Compared as a prefix, since input may go on after the credential. With 20 input bytes and 12
    // serialized, the first 12 must match and the other 8 are ignored; 21 serialized bytes would
    // abort.
    if (SUCCEEDED(hr)) ExpectPrefix(Serialized(credential.get()), input);
  } else {
    Variant value;
    value->vt = VT_ARRAY | VT_UI1;
    value->parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(input.size()));
    // Running out of memory says nothing about the credential, so the input is dropped without a
    // verdict.
    if (value->parray == nullptr) return 0;
    if (!input.empty()) std::memcpy(value->parray->pvData, input.data(), input.size());
    const bool body = form == Form::kBody;
    hr = body ? credential->put_Body(*value.get()) : credential->PutPackedData(*value.get());
    if (SUCCEEDED(hr)) {
      Variant out;
      // Reads back through the getter that pairs with the setter used, as the two forms need not
      // have the same layout.
      if (FAILED(body ? credential->get_Body(out.get()) : credential->GetPackedData(out.get()))) std::abort();
      ExpectPrefix(ArrayBytes(*out.get()), input);
    }
  }
  // Covers all four forms: even a refused body or packed data is judged by the serialized stream,
  // compared with the snapshot.
  if (FAILED(hr) && Serialized(credential.get()) != before) std::abort();
  return 0;
}
