// What reaches the finger-vein provider from outside before any work: input
// records of every form with arbitrary headers, lengths and populations
// (checked, deep-copied and decrypted into private copies), the enrolment
// request of unit control 0x101, and the INI settings reader. Byte 0 picks
// the reader; the rest is its input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/ini_file.h"
#include "veinprovider/provider/bir_records.h"
#include "veinprovider/provider/enroll_request.h"
#include "veinprovider/provider/entry_checks.h"
#include "veinprovider/provider/input_records.h"

using namespace torven::veinprovider;

namespace {

// Takes bytes off the front of the input.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return size_ == 0 ? 0 : (--size_, *data_++); }
  std::vector<std::uint8_t> Bytes(std::size_t count) {
    count = count < size_ ? count : size_;
    std::vector<std::uint8_t> bytes(data_, data_ + count);
    data_ += count;
    size_ -= count;
    return bytes;
  }
  std::size_t left() const { return size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// A record with a header from the input and data of a length the input
// gives (the bytes as far as they go; an empty block has no buffer).
BioAPI_BIR RecordFrom(Reader& reader, std::vector<std::uint8_t>& data) {
  BioAPI_BIR bir{};
  const std::vector<std::uint8_t> header = reader.Bytes(sizeof bir.Header);
  if (!header.empty()) std::memcpy(&bir.Header, header.data(), header.size());
  const std::size_t length = reader.Byte() | (reader.Byte() << 8);
  data = reader.Bytes(length);
  bir.BiometricData = {static_cast<std::uint32_t>(data.size()), data.empty() ? nullptr : data.data()};
  return bir;
}

void Settings(std::string_view text) {
  for (const char* key : {"FOTightCheck", "FOExtendCheck"}) {
    if (const auto value = torven::platform::FindIniValue(text, "Config", key)) {
      (void)torven::platform::ParseIniUnsigned(*value);
    }
  }
  (void)torven::platform::ParseIniUnsigned(text);
}

void EnrollRequestRecord(std::span<const std::uint8_t> bytes) {
  if (const auto request = UnpackEnrollRequest(bytes)) {
    std::uint8_t result[kEnrollResultSize];
    PackEnrollResult({static_cast<BioAPI_BIR_HANDLE>(request->attach_handle), request->timeout}, result);
  }
}

void InputRecords(Reader& reader) {
  const std::uint8_t form = reader.Byte();
  const std::uint8_t members = reader.Byte() % 8;
  std::vector<std::uint8_t> data;
  BioAPI_BIR bir = RecordFrom(reader, data);
  BioAPI_BIR_HANDLE handle = static_cast<BioAPI_BIR_HANDLE>(reader.Byte());
  BioAPI_DBBIR_ID database_id{};
  BioAPI_INPUT_BIR input{form, {.BIR = nullptr}};
  if (form == BioAPI_DATABASE_ID_INPUT) input.InputBIR.BIRinDb = &database_id;
  if (form == BioAPI_BIR_HANDLE_INPUT) input.InputBIR.BIRinBSP = &handle;
  if (form == BioAPI_FULLBIR_INPUT) input.InputBIR.BIR = &bir;
  if (CheckInputBir(&input) == BioAPI_OK) {
    DecryptedInput decrypted;
    (void)decrypted.Decrypt(&input);
  }
  OwnedBir copy;
  (void)DeepCopyBir(copy.get(), bir);

  std::vector<std::vector<std::uint8_t>> member_data(members);
  std::vector<BioAPI_BIR> member_records;
  for (auto& bytes : member_data) member_records.push_back(RecordFrom(reader, bytes));
  BioAPI_BIR_ARRAY_POPULATION array{members, member_records.data()};
  const BioAPI_IDENTIFY_POPULATION population{reader.Byte(), {.BIRArray = &array}};
  std::uint32_t results = 0;
  BioAPI_CANDIDATE* candidates = nullptr;
  if (CheckPopulation(&population, reader.Byte(), &results, &candidates) == BioAPI_OK) {
    DecryptedPopulation decrypted;
    (void)decrypted.Decrypt(array);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader reader(data, size);
  switch (reader.Byte() % 3) {
    case 0: {
      const std::vector<std::uint8_t> text = reader.Bytes(reader.left());
      Settings(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
      break;
    }
    case 1:
      EnrollRequestRecord(reader.Bytes(reader.left()));
      break;
    default:
      InputRecords(reader);
      break;
  }
  return 0;
}
