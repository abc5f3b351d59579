// CVCData: one message of the relay, request and reply, as both ends hold
// it. Each subclass (vc_messages.h) keeps the call's inputs and outputs as
// plain BioAPI records plus the result code; whatever they point at lives in
// the message's own storage, which is zeroed before it is freed.
//
// Writers clear the payload buffer (zeroing it) and append the fields;
// readers take the fields from a received payload in order and say whether
// it was whole, short (the tolerated missing tail: later fields keep their
// values) or malformed (the ends reject it). No exception leaves a reader:
// memory that cannot be had makes the payload malformed. Writers raise
// std::bad_alloc when the buffer cannot grow. What a read takes lives in the
// message's storage until the message ends, so a message is read once per
// part (its request, its reply).
//
// Handlers, callbacks and contexts never travel as addresses: a handler or
// callback goes as 1 when the sender has one and 0 when not (the receiver
// tests it for zero only), a context always as 0 (the receiver ignores it).
#pragma once

#include <cstdint>
#include <new>
#include <span>

#include "bioapi/bioapi_types.h"
#include "common/secure_buffer/secure_buffer.h"
#include "remotesensor/protocol/vc_reader.h"
#include "remotesensor/protocol/vc_storage.h"

namespace torven::remotesensor {

// How a handler or callback travels: 1 present, 0 absent.
inline std::uint32_t PresenceOf(const void* handler) { return handler != nullptr ? 1 : 0; }

class CVCData {
 public:
  CVCData() = default;
  CVCData(const CVCData&) = delete;
  CVCData& operator=(const CVCData&) = delete;

  // The virtual operations, in this order.
  virtual void WriteRequest(CSecureBuffer& payload) const = 0;
  virtual VCReadResult ReadRequest(std::span<const std::uint8_t> payload) = 0;
  virtual void WriteReply(CSecureBuffer& payload) const = 0;
  virtual VCReadResult ReadReply(std::span<const std::uint8_t> payload) = 0;
  virtual ~CVCData() = default;

  // The storage of everything the message points at.
  VCStorage& storage() { return storage_; }

  BioAPI_RETURN result = 0;

 protected:
  friend class VCFieldReader;

  // Runs `fields` over a reader of `payload` and returns what it found.
  template <class Fields>
  static VCReadResult ReadFields(std::span<const std::uint8_t> payload, Fields&& fields) noexcept {
    VCReader in(payload);
    try {
      fields(in);
    } catch (const std::bad_alloc&) {
      in.MarkMalformed();
    }
    return in.result();
  }

  // Clears `payload` and writes the result code, which opens every reply.
  void BeginReply(CSecureBuffer& payload) const;

  // Readers of the composite fields; each takes what it can from `in`.
  void ReadData(BioAPI_DATA* target, VCReader& in);
  void ReadBIRHeader(BioAPI_BIR_HEADER* target, VCReader& in);
  void ReadBIR(BioAPI_BIR* target, VCReader& in);
  void ReadInputBIR(BioAPI_INPUT_BIR* target, VCReader& in);
  void ReadUnitSchema(BioAPI_UNIT_SCHEMA* target, VCReader& in);
  void ReadBIRArrayPopulation(BioAPI_BIR_ARRAY_POPULATION* target, VCReader& in);
  void ReadIdentifyPopulation(BioAPI_IDENTIFY_POPULATION* target, VCReader& in);
  void ReadCandidate(BioAPI_CANDIDATE* target, VCReader& in);
  void ReadGUIBitmap(BioAPI_GUI_BITMAP* target, VCReader& in);
  // Counted arrays: the count, then the records (none when malformed).
  void ReadUnitSchemas(BioAPI_UNIT_SCHEMA** schemas, std::uint32_t* count, VCReader& in);
  void ReadCandidates(BioAPI_CANDIDATE** candidates, std::uint32_t* count, VCReader& in);

 private:
  VCStorage storage_;
};

}  // namespace torven::remotesensor
