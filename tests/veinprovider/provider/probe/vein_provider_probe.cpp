// The provider's test probe: the provider module (entry layer, load hook and
// parts) with two more exports that reach into a session, so the entry
// layer's record and evaluation paths can be driven before the capture
// work exists.
#include "bioapi/bioapi_types.h"
#include "veinprovider/provider/module_state.h"

using namespace torven::veinprovider;

extern "C" {

// Stores a copy of `bir` in the session as the capture work would.
__attribute__((visibility("default"))) BioAPI_RETURN VeinProbe_StoreRecord(BioAPI_HANDLE attach_handle,
                                                                           const BioAPI_BIR* bir,
                                                                           BioAPI_BIR_HANDLE* handle) {
  return OnSessions(
      [&](SessionList& sessions, PendingEvents&) { return sessions.StoreRecord(attach_handle, *bir, *handle); });
}

// Records evaluation classes as a matching would (`fmr_disclosed` 0: the
// application's achieved FMRs are concealed).
__attribute__((visibility("default"))) BioAPI_RETURN VeinProbe_RecordEvaluation(BioAPI_HANDLE attach_handle,
                                                                                const std::uint8_t* bytes,
                                                                                int fmr_disclosed) {
  const EvaluationBytes measured{bytes[0], bytes[1], bytes[2], bytes[3]};
  return OnSessions([&](SessionList& sessions, PendingEvents&) {
    return sessions.SetEvaluationBytes(attach_handle, RecordableEvaluation(measured, fmr_disclosed != 0));
  });
}

}  // extern "C"
