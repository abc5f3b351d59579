// The record work of capture, create-template and process: input records
// read into private copies, capture records made from a guided capture, and
// the purpose and type rules that decide which template a record may give.
#pragma once

#include "bioapi/bioapi_types.h"
#include "veinprovider/provider/bir_records.h"
#include "veinprovider/provider/capture_guide.h"
#include "veinprovider/provider/session_list.h"

namespace torven::veinprovider {

// A private copy of an input record: by handle (form 2) or whole (form 3),
// else 0x0100010F; its format must be supported (0x01000113) and its data
// type name one processing level at most (0x0100010F). The copy is wiped
// when `copy` goes.
BioAPI_RETURN ReadInputRecord(SessionList& sessions, BioAPI_HANDLE attach_handle, const BioAPI_INPUT_BIR* input,
                              OwnedBir& copy);

// A record handle of the session, freed when this goes unless released.
class HeldRecord {
 public:
  HeldRecord(SessionList& sessions, BioAPI_HANDLE attach_handle) : sessions_(sessions), attach_(attach_handle) {}
  ~HeldRecord() { Free(); }
  HeldRecord(const HeldRecord&) = delete;
  HeldRecord& operator=(const HeldRecord&) = delete;

  BioAPI_BIR_HANDLE& handle() { return handle_; }
  bool held() const { return handle_ != kNoRecord; }
  BioAPI_BIR_HANDLE Release();
  void Free();

 private:
  static constexpr BioAPI_BIR_HANDLE kNoRecord = 0;
  SessionList& sessions_;
  BioAPI_HANDLE attach_;
  BioAPI_BIR_HANDLE handle_ = kNoRecord;
};

// Purpose 1..3 (else 0x01000117) on a session with a sensor (else
// 0x0100011A): a guided capture stored as an intermediate record of that
// purpose and format (the default when null).
BioAPI_RETURN CaptureRecord(CaptureGuide& guide, SessionList& sessions, BioAPI_HANDLE attach_handle,
                            BioAPI_BIR_PURPOSE purpose, const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* output_format,
                            BioAPI_BIR_HANDLE& captured, std::int32_t timeout);

// The template of an intermediate record whose purpose is `wanted`: the
// enrolment template (3) or a matching template (1 or 2). A record of the
// other kind gives 0x01000115, another purpose 0x01000117, a record without
// the intermediate bit 0x0100010F.
enum class TemplateKind { kEnrolment, kMatching };
BioAPI_RETURN TemplateFromRecord(SessionList& sessions, BioAPI_HANDLE attach_handle, const BioAPI_BIR& record,
                                 TemplateKind kind, BioAPI_BIR_HANDLE& new_template);

// BioSPI_CreateTemplate's work (an enrolment template) and BioSPI_Process's
// (a matching template).
BioAPI_RETURN CreateTemplateRecord(SessionList& sessions, BioAPI_HANDLE attach_handle, const BioAPI_INPUT_BIR* input,
                                   BioAPI_BIR_HANDLE& new_template);
BioAPI_RETURN ProcessRecord(SessionList& sessions, BioAPI_HANDLE attach_handle, const BioAPI_INPUT_BIR* input,
                            BioAPI_BIR_HANDLE& processed);

// 0x01000115 when the purpose is one of `other_kind`'s, 0x01000117 when it
// is none of 1..3, else 0.
BioAPI_RETURN CheckPurpose(BioAPI_BIR_PURPOSE purpose, TemplateKind kind);

}  // namespace torven::veinprovider
