/*
 * Converts a CVxData to and from two byte formats: registrations, which begin with three version
 * words, and process records, which have no header. Both are runs of little-endian records, each
 * led by a 32-bit length that counts its own four bytes, with numbers and encrypted texts inside.
 * ByteReader and ByteWriter move over the bytes, and one EtextCipher serves a whole call. Its key
 * text is chosen by data.version, so the version has to be set before process records are read;
 * ReadRegistrations sets it.
 */
#include "signon/data/data_file_codec.h"

#include <limits>
#include <memory>
#include <string>

#include "platform/byte_order.h"

namespace torven::signon {
namespace {

using com::HRESULT;
using com::S_FALSE;
using com::S_OK;

// The three 16-bit version words.
constexpr std::size_t kHeaderSize = 6;
constexpr std::uint64_t kBlock = 8;

// A read position over the file's bytes, in 64 bits so that no length read
// from the file can wrap it.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint64_t position() const { return position_; }
  std::uint64_t size() const { return bytes_.size(); }
  // Cannot wrap below zero as long as the position moves only over bytes known to be there: the
  // two number reads check this themselves, and Take leaves it to its caller.
  std::uint64_t remaining() const { return size() - position_; }

  bool ReadU16(std::uint16_t& value) {
    if (remaining() < 2) return false;
    value = static_cast<std::uint16_t>(bytes_[position_] | (bytes_[position_ + 1] << 8));
    position_ += 2;
    return true;
  }
  bool ReadU32(std::uint32_t& value) {
    if (remaining() < 4) return false;
    value = platform::LoadLittleEndian32(bytes_.data() + position_);
    position_ += 4;
    return true;
  }
  // The next `count` bytes, which the caller checked are there.
  std::span<const std::uint8_t> Take(std::uint64_t count) {
    const auto taken = bytes_.subspan(static_cast<std::size_t>(position_), static_cast<std::size_t>(count));
    position_ += count;
    return taken;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

// An etext inside a record that ends at `end`: a short read gives
// kEndOfFile, a text past the end kBounds, a length that is no positive
// multiple of the block the decryption's error (NTE_BAD_DATA) before
// anything is decrypted.
template <class Text>
HRESULT ReadEtext(ByteReader& reader, std::uint64_t end, EtextCipher& cipher, Text& text) {
  std::uint32_t length = 0;
  if (!reader.ReadU32(length) || length > reader.remaining()) return kEndOfFile;
  // The file's end is tested first, then the record's. With the position at 36, a length of 8 and
  // a record that ends at 40, a longer file gives kBounds since 44 is past 40, while a file of 40
  // bytes has already given kEndOfFile.
  if (reader.position() + length > end) return kBounds;
  const std::span<const std::uint8_t> ciphertext = reader.Take(length);
  // Zero is refused as well, so even an empty text has to be stored as at least one block.
  if (length == 0 || length % kBlock != 0) return static_cast<HRESULT>(platform::crypto::kNteBadData);
  platform::SecureU16String plain;
  if (const HRESULT hr = cipher.Decrypt(ciphertext, plain); com::FAILED(hr)) return hr;
  // Built from a view, so that the same code fills a std::u16string and a SecureString.
  text = Text(std::u16string_view(plain));
  return S_OK;
}

// A u32 inside a record that ends at `end`.
HRESULT ReadNumber(ByteReader& reader, std::uint64_t end, std::uint32_t& value) {
  if (!reader.ReadU32(value)) return kEndOfFile;
  return reader.position() > end ? kBounds : S_OK;
}

// Reads a registration record starting at the reader's position inside a
// registrant that ends at `parent_end`.
HRESULT ReadRegistration(ByteReader& reader, std::uint64_t parent_end, EtextCipher& cipher, CVxAppData& app) {
  const std::uint64_t start = reader.position();
  std::uint32_t length = 0;
  if (!reader.ReadU32(length)) return kEndOfFile;
  const std::uint64_t end = start + length;
  // The record has to end inside its registrant and not before the end of its own length field.
  // With a start of 20 and a length of 3, the end of 23 lies before the position 24 and is
  // refused.
  if (end > parent_end || end < reader.position()) return com::E_FAIL;

  std::uint32_t id = 0, type = 0, auto_logon = 0;
  std::u16string name, path, class_name, window_text, button;
  // The fields are read in file order into locals, and the first failure skips the remaining reads
  // and keeps its code. The record is filled in only when all eight have arrived.
  HRESULT hr = ReadNumber(reader, end, id);
  if (hr == S_OK) hr = ReadNumber(reader, end, type);
  if (hr == S_OK) hr = ReadEtext(reader, end, cipher, name);
  if (hr == S_OK) hr = ReadEtext(reader, end, cipher, path);
  if (hr == S_OK) hr = ReadEtext(reader, end, cipher, class_name);
  if (hr == S_OK) hr = ReadEtext(reader, end, cipher, window_text);
  if (hr == S_OK) hr = ReadNumber(reader, end, auto_logon);
  if (hr == S_OK) hr = ReadEtext(reader, end, cipher, button);
  if (hr != S_OK) return hr;
  app.SetAppID(id);
  app.SetAppType(static_cast<std::int32_t>(type));
  app.SetAppName(name);
  app.SetAppPath(path);
  app.SetClassName(class_name);
  app.SetWindowText(window_text);
  app.SetAutoLogon(auto_logon);
  app.SetButtonID(button);

  // No count is stored: values follow one another up to the record's end. Each read refuses to
  // pass `end`, so the loop can only leave the position exactly on it.
  while (reader.position() < end) {
    std::u16string id_text, label;
    SecureString value;
    std::uint32_t control_type = 0;
    hr = ReadEtext(reader, end, cipher, id_text);
    if (hr == S_OK) hr = ReadEtext(reader, end, cipher, label);
    if (hr == S_OK) hr = ReadEtext(reader, end, cipher, value);
    if (hr != S_OK) return hr;
    // A value whose type runs past its registration.
    if (hr = ReadNumber(reader, end, control_type); hr != S_OK) return hr == kBounds ? com::E_FAIL : hr;
    auto record = std::make_unique<FillValueRecord>();
    record->SetControlID(id_text);
    record->SetControlLabel(label);
    record->SetControlData(value.view());
    record->SetControlType(static_cast<std::int32_t>(control_type));
    app.AppendReadFillValue(std::move(record));
  }
  // Comes after the last setter, so that filling in the record from the file does not count as a
  // change.
  app.ClearChanged();
  return S_OK;
}

// A registrant record: S_FALSE at the end of the data.
HRESULT ReadRegistrant(ByteReader& reader, EtextCipher& cipher, CVxData& data, std::unique_ptr<CVxUserData>& user) {
  const std::uint64_t start = reader.position();
  std::uint32_t length = 0;
  // One to three leftover bytes cannot hold a length and count as the end of the data too.
  if (!reader.ReadU32(length)) return S_FALSE;
  // Not checked here: a length that is too small fails in the name's read, and one past the file
  // fails when the bytes run out.
  const std::uint64_t end = start + length;
  std::u16string name;
  if (const HRESULT hr = ReadEtext(reader, end, cipher, name); hr != S_OK) return hr;
  user = data.MakeUser(std::move(name));
  while (reader.position() < end) {
    auto app = std::make_unique<CVxAppData>(&data.ProcessRecords());
    if (const HRESULT hr = ReadRegistration(reader, end, cipher, *app); hr != S_OK) return hr;
    user->AddRead(std::move(app));
  }
  if (reader.position() != end) return com::E_FAIL;
  // Its registrations keep their own flags: one whose id had to change is
  // a change to write back.
  user->changed = false;
  return S_OK;
}

// A process record read whole, or false.
bool ReadProcessRecord(ByteReader& reader, EtextCipher& cipher, CVxProcessProcData& record) {
  const std::uint64_t start = reader.position();
  std::uint32_t length = 0, count = 0;
  if (!reader.ReadU32(length)) return false;
  const std::uint64_t end = start + length;
  if (end > reader.size() || end < reader.position()) return false;
  if (ReadNumber(reader, end, record.appID) != S_OK || ReadNumber(reader, end, count) != S_OK) return false;
  // Each number takes 4 bytes, so a count that cannot fit is refused before resize allocates for
  // it: with 20 bytes left, 5 is the most.
  if (count > (end - reader.position()) / 4) return false;
  record.MonitorData.resize(count);
  for (std::uint32_t& message : record.MonitorData) {
    if (ReadNumber(reader, end, message) != S_OK) return false;
  }
  if (ReadNumber(reader, end, count) != S_OK) return false;
  // A control is at least its type, a length and one block.
  if (count > (end - reader.position()) / (4 + 4 + kBlock)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t type = 0;
    std::u16string key;
    if (ReadNumber(reader, end, type) != S_OK || ReadEtext(reader, end, cipher, key) != S_OK) return false;
    record.ProcData.push_back(std::make_unique<CVxProcData>(static_cast<std::int32_t>(type), std::move(key)));
  }
  // The counts fix the record's size, so bytes left over after the last control make it
  // unreadable.
  if (reader.position() != end) return false;
  record.ClearChanged();
  return true;
}

// Appends little-endian numbers and length-prefixed records.
class ByteWriter {
 public:
  explicit ByteWriter(platform::SecureBytes& out) : out_(out) {}

  void U16(std::uint16_t value) {
    out_.push_back(static_cast<std::uint8_t>(value));
    out_.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  void U32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  // Encrypts before it appends, so a failure adds nothing to the output. The length written is
  // that of the ciphertext, not of the text.
  HRESULT Etext(EtextCipher& cipher, std::u16string_view text) {
    SecureArray ciphertext;
    if (const HRESULT hr = cipher.Encrypt(text, ciphertext); com::FAILED(hr)) return hr;
    U32(static_cast<std::uint32_t>(ciphertext.GetCount()));
    out_.insert(out_.end(), ciphertext.GetData(), ciphertext.GetData() + ciphertext.GetCount());
    return S_OK;
  }
  // Reserves a record's length field; EndRecord fills it in.
  std::size_t BeginRecord() {
    // An offset rather than a pointer, as the buffer may move while the record grows.
    const std::size_t start = out_.size();
    U32(0);
    return start;
  }
  HRESULT EndRecord(std::size_t start) {
    // Measured from the length field itself, to match the readers' start + length: a record with
    // nothing in it would have length 4.
    const std::size_t length = out_.size() - start;
    if (length > std::numeric_limits<std::uint32_t>::max()) return com::E_FAIL;
    for (int i = 0; i < 4; ++i) out_[start + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return S_OK;
  }

 private:
  platform::SecureBytes& out_;
};

// Writes the fields in the order in which ReadRegistration takes them, so the two have to change
// together. With one block in each of its five texts and no values, a record takes 16 bytes of
// numbers and 5 * 12 of texts, 76 in all. After an error the half-written record stays in the
// output with a zero length.
HRESULT WriteRegistration(ByteWriter& writer, EtextCipher& cipher, const CVxAppData& app) {
  const std::size_t start = writer.BeginRecord();
  writer.U32(app.appID());
  writer.U32(static_cast<std::uint32_t>(app.AppType()));
  HRESULT hr = writer.Etext(cipher, app.AppName());
  if (hr == S_OK) hr = writer.Etext(cipher, app.AppPath());
  if (hr == S_OK) hr = writer.Etext(cipher, app.ClassName());
  if (hr == S_OK) hr = writer.Etext(cipher, app.WindowText());
  if (hr != S_OK) return hr;
  writer.U32(app.AutoLogon());
  if (hr = writer.Etext(cipher, app.ButtonID()); hr != S_OK) return hr;
  for (const auto& value : app.FillValues()) {
    hr = writer.Etext(cipher, value->ControlID());
    if (hr == S_OK) hr = writer.Etext(cipher, value->ControlLabel());
    if (hr == S_OK) hr = writer.Etext(cipher, value->ControlData().view());
    if (hr != S_OK) return hr;
    writer.U32(static_cast<std::uint32_t>(value->ControlType()));
  }
  return writer.EndRecord(start);
}

// Depends on data.version, which has to have its final value before this is called.
HRESULT InitCipher(EtextCipher& cipher, const CVxData& data, const DataKeyTexts& texts) {
  return cipher.Init(ChooseKeyText(data.version, texts));
}

}  // namespace

// The loop ends on the first result other than S_OK, so data read to its end gives S_FALSE, not
// S_OK. Registrants read before an error stay in `data`.
HRESULT ReadRegistrations(std::span<const std::uint8_t> bytes, CVxData& data, const DataKeyTexts& texts,
                          std::size_t* consumed) {
  ByteReader reader(bytes);
  if (consumed != nullptr) *consumed = 0;
  for (std::uint16_t& word : data.version) {
    if (!reader.ReadU16(word)) return kEndOfFile;
  }
  if (consumed != nullptr) *consumed = kHeaderSize;
  EtextCipher cipher;
  if (const HRESULT hr = InitCipher(cipher, data, texts); com::FAILED(hr)) return hr;
  for (;;) {
    std::unique_ptr<CVxUserData> user;
    const HRESULT hr = ReadRegistrant(reader, cipher, data, user);
    if (hr != S_OK) return hr;
    data.AddUser(std::move(user));
    // Moved on only after a registrant is added, so on return it marks the end of the last whole
    // one. It stays 0 when the version words are cut short.
    if (consumed != nullptr) *consumed = static_cast<std::size_t>(reader.position());
  }
}

// Here S_OK means that all bytes were read, and S_FALSE that a record could not be; the records
// before that one stay in `data`. This differs from ReadRegistrations, where S_FALSE is the normal
// end.
HRESULT ReadProcessRecords(std::span<const std::uint8_t> bytes, CVxData& data, const DataKeyTexts& texts) {
  EtextCipher cipher;
  if (const HRESULT hr = InitCipher(cipher, data, texts); com::FAILED(hr)) return hr;
  ByteReader reader(bytes);
  while (reader.remaining() > 0) {
    auto record = std::make_unique<CVxProcessProcData>();
    if (!ReadProcessRecord(reader, cipher, *record)) return S_FALSE;
    data.AddProcessRecord(std::move(record));
  }
  return S_OK;
}

HRESULT WriteRegistrations(CVxData& data, const DataKeyTexts& texts, platform::SecureBytes& out) {
  out.clear();
  // Set before the header is written and the key text chosen, as both use it. The header's bytes
  // become 01 00 01 00 00 00, and `data` keeps this version afterwards.
  data.version = {1, 1, 0};
  ByteWriter writer(out);
  for (const std::uint16_t word : data.version) writer.U16(word);
  EtextCipher cipher;
  if (const HRESULT hr = InitCipher(cipher, data, texts); com::FAILED(hr)) return hr;
  for (const auto& [name, user] : data.Users()) {
    const std::size_t start = writer.BeginRecord();
    if (const HRESULT hr = writer.Etext(cipher, user->UserName()); hr != S_OK) return hr;
    for (const auto& [path, app] : user->Registrations()) {
      if (const HRESULT hr = WriteRegistration(writer, cipher, *app); hr != S_OK) return hr;
    }
    if (const HRESULT hr = writer.EndRecord(start); hr != S_OK) return hr;
  }
  return S_OK;
}

HRESULT WriteProcessRecords(CVxData& data, const DataKeyTexts& texts, platform::SecureBytes& out) {
  out.clear();
  // No version is written to these bytes, but it still selects the key text. It is the same as in
  // WriteRegistrations, so a reader that takes the version from the registrations chooses by the
  // same value.
  data.version = {1, 1, 0};
  ByteWriter writer(out);
  EtextCipher cipher;
  if (const HRESULT hr = InitCipher(cipher, data, texts); com::FAILED(hr)) return hr;
  for (const auto& [id, record] : data.ProcessRecords()) {
    const std::size_t start = writer.BeginRecord();
    writer.U32(record->appID);
    // Each count goes before its list, because ReadProcessRecord tests it against the space left
    // before it reads the entries.
    writer.U32(static_cast<std::uint32_t>(record->MonitorData.size()));
    for (const std::uint32_t message : record->MonitorData) writer.U32(message);
    writer.U32(static_cast<std::uint32_t>(record->ProcData.size()));
    for (const auto& control : record->ProcData) {
      writer.U32(static_cast<std::uint32_t>(control->ControlType));
      if (const HRESULT hr = writer.Etext(cipher, control->ControlID); hr != S_OK) return hr;
    }
    if (const HRESULT hr = writer.EndRecord(start); hr != S_OK) return hr;
  }
  return S_OK;
}

}  // namespace torven::signon
