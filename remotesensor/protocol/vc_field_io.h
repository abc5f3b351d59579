// The two sides of a message's field list. Each message class names its
// fields once, in wire order, as calls on an `io` (vc_messages.h); the
// writer appends them, the reader takes them under the reading rules, so a
// message's writer and reader cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "bioapi/bioapi_types.h"
#include "common/secure_buffer/secure_buffer.h"
#include "remotesensor/protocol/vc_data.h"
#include "remotesensor/protocol/vc_reader.h"

namespace torven::remotesensor {

class VCFieldWriter {
 public:
  explicit VCFieldWriter(CSecureBuffer& payload) : payload_(payload) {}

  // A uint8, uint32 (signed values as their bytes) or UUID field.
  template <class T>
  void Field(const T& value) {
    if constexpr (std::is_array_v<T>) {
      payload_.AppendUUID(&value);
    } else if constexpr (sizeof(T) == 1) {
      payload_.AppendUInt8(static_cast<std::uint8_t>(value));
    } else {
      static_assert(sizeof(T) == 4);
      payload_.AppendUInt32(static_cast<std::uint32_t>(value));
    }
  }
  void Presence(std::uint32_t present) { payload_.AppendUInt32(present != 0 ? 1 : 0); }
  void Context() { payload_.AppendUInt32(0); }
  void Data(const BioAPI_DATA& data) { payload_.AppendData(&data); }
  void BIR(const BioAPI_BIR& bir) { payload_.AppendBIR(&bir); }
  void Header(const BioAPI_BIR_HEADER& header) { payload_.AppendBIRHeader(&header); }
  void InputBIR(const BioAPI_INPUT_BIR& input) { payload_.AppendInputBIR(&input); }
  void Population(const BioAPI_IDENTIFY_POPULATION& population) { payload_.AppendIdentifyPopulation(&population); }
  void GUIBitmap(const BioAPI_GUI_BITMAP& bitmap) { payload_.AppendGUIBitmap(&bitmap); }
  // All 1448 bytes zero when there is no schema.
  void UnitSchema(const BioAPI_UNIT_SCHEMA* schema);
  void UnitList(const BioAPI_UNIT_LIST_ELEMENT* list, std::uint32_t count);
  void UnitSchemas(const BioAPI_UNIT_SCHEMA* schemas, std::uint32_t count);
  void Candidates(const BioAPI_CANDIDATE* candidates, std::uint32_t count);

  // An optional input: a uint32 presence flag, then the value when set.
  template <class T>
  void Optional(const T* value) {
    payload_.AppendUInt32(value != nullptr ? 1 : 0);
    if (value != nullptr) Value(*value);
  }

  // What follows is written whatever remains; only the reader asks.
  bool Holds(std::size_t) const { return true; }

 private:
  // The output format travels as one uint32: owner low, type high.
  void Value(const BioAPI_BIR_BIOMETRIC_DATA_FORMAT& format);
  void Value(const BioAPI_INPUT_BIR& input) { InputBIR(input); }
  void Value(const BioAPI_DATA& data) { Data(data); }
  void Value(const BioAPI_GUI_BITMAP& bitmap) { GUIBitmap(bitmap); }

  CSecureBuffer& payload_;
};

class VCFieldReader {
 public:
  VCFieldReader(VCReader& in, CVCData& message) : in_(in), message_(message) {}

  template <class T>
  void Field(T& value) {
    in_.Read(&value);
  }
  void Presence(std::uint32_t& present) { in_.Read(&present); }
  void Context();
  void Data(BioAPI_DATA& data) { message_.ReadData(&data, in_); }
  void BIR(BioAPI_BIR& bir) { message_.ReadBIR(&bir, in_); }
  void Header(BioAPI_BIR_HEADER& header) { message_.ReadBIRHeader(&header, in_); }
  void InputBIR(BioAPI_INPUT_BIR& input) { message_.ReadInputBIR(&input, in_); }
  void Population(BioAPI_IDENTIFY_POPULATION& population) { message_.ReadIdentifyPopulation(&population, in_); }
  void GUIBitmap(BioAPI_GUI_BITMAP& bitmap) { message_.ReadGUIBitmap(&bitmap, in_); }
  void UnitSchema(BioAPI_UNIT_SCHEMA*& schema);
  void UnitList(BioAPI_UNIT_LIST_ELEMENT*& list, std::uint32_t& count);
  void UnitSchemas(BioAPI_UNIT_SCHEMA*& schemas, std::uint32_t& count) { message_.ReadUnitSchemas(&schemas, &count, in_); }
  void Candidates(BioAPI_CANDIDATE*& candidates, std::uint32_t& count) {
    message_.ReadCandidates(&candidates, &count, in_);
  }

  // The value is read (into fresh zeroed storage) only when the flag is set.
  template <class T>
  void Optional(T*& value) {
    std::uint32_t flag = 0;
    in_.Read(&flag);
    if (flag == 0) return;
    value = message_.storage().Allocate<T>(1);
    Value(*value);
  }

  // True when at least `count` bytes remain; otherwise the payload is short
  // and the caller takes nothing more.
  bool Holds(std::size_t count);

 private:
  void Value(BioAPI_BIR_BIOMETRIC_DATA_FORMAT& format);
  void Value(BioAPI_INPUT_BIR& input) { InputBIR(input); }
  void Value(BioAPI_DATA& data) { Data(data); }
  void Value(BioAPI_GUI_BITMAP& bitmap) { GUIBitmap(bitmap); }

  VCReader& in_;
  CVCData& message_;
};

// The four operations of a message class from its field lists:
// Derived::RequestFields(self, io) and Derived::ReplyFields(self, io), the
// latter after the result code that opens every reply (none by default).
template <class Derived>
class VCMessageOf : public CVCData {
 public:
  void WriteRequest(CSecureBuffer& payload) const override {
    payload.Clear();
    VCFieldWriter out(payload);
    Derived::RequestFields(self(), out);
  }
  VCReadResult ReadRequest(std::span<const std::uint8_t> payload) override {
    return ReadFields(payload, [&](VCReader& in) {
      VCFieldReader fields(in, *this);
      Derived::RequestFields(self(), fields);
    });
  }
  void WriteReply(CSecureBuffer& payload) const override {
    BeginReply(payload);
    VCFieldWriter out(payload);
    Derived::ReplyFields(self(), out);
  }
  VCReadResult ReadReply(std::span<const std::uint8_t> payload) override {
    return ReadFields(payload, [&](VCReader& in) {
      in.Read(&result);
      VCFieldReader fields(in, *this);
      Derived::ReplyFields(self(), fields);
    });
  }

  template <class Self, class Io>
  static void ReplyFields(Self&, Io&) {}

 private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }
  Derived& self() { return static_cast<Derived&>(*this); }
};

}  // namespace torven::remotesensor
