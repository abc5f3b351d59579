/*
 * Sets a finger position on a credential, serializes it into a memory stream and copies that to a
 * file in 4096-byte blocks, stopping at the first COM failure before the file is opened.
 */
#include "tests/modalhub/adapter/stored_template_file.h"

#include <fstream>

#include "common/stream/memory_stream.h"

namespace torven::vein::testing {

bool WriteStoredTemplate(modalhub::IMHubCredential& credential, com::LONG position, const std::filesystem::path& file) {
  com::ComPtr<modalhub::IMHubFingerTemplate> finger;
  com::ComPtr<com::IStream> stream;
  com::HRESULT hr = credential.QueryInterface(modalhub::IMHubFingerTemplate::kIid, finger.ReceiveVoid());
  // Must come before Serialize for the bytes to carry the position.
  if (com::SUCCEEDED(hr)) hr = finger->put_fingerPosition(position);
  if (com::SUCCEEDED(hr)) hr = MHub::MemoryStream::Create(stream.Receive());
  if (com::SUCCEEDED(hr)) hr = credential.Serialize(stream.get());
  // Serializing leaves the stream at its end, where a read would return nothing.
  if (com::SUCCEEDED(hr)) hr = stream->Seek(0, com::STREAM_SEEK_SET, nullptr);
  if (com::FAILED(hr)) return false;
  std::ofstream out(file, std::ios::binary);
  char block[4096];
  com::ULONG read = 0;
  while (com::SUCCEEDED(stream->Read(block, sizeof block, &read)) && read != 0) out.write(block, read);
  return static_cast<bool>(out);
}

}  // namespace torven::vein::testing
