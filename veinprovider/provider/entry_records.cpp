// Record handles: free, hand out encrypted, read the header.
#include "bioapi/biospi.h"
#include "platform/pointer_probe.h"
#include "veinprovider/provider/entry_checks.h"
#include "veinprovider/provider/entry_frame.h"
#include "veinprovider/provider/record_encryption.h"

using namespace torven::veinprovider;
using torven::platform::IsWritablePointer;

extern "C" {

BioAPI_RETURN BioSPI_FreeBIRHandle(BioAPI_HANDLE BSPHandle, BioAPI_BIR_HANDLE Handle) {
  if (const BioAPI_RETURN checked = CheckAttachHandle(BSPHandle); checked != BioAPI_OK) return checked;
  return OnSessions([&](SessionList& sessions, PendingEvents&) { return sessions.FreeRecord(BSPHandle, Handle); });
}

// The record leaves its handle only once it is encrypted: a failed
// encryption keeps the record (an enrolment template) for another try.
BioAPI_RETURN BioSPI_GetBIRFromHandle(BioAPI_HANDLE BSPHandle, BioAPI_BIR_HANDLE Handle, BioAPI_BIR* BIR) {
  const BioAPI_RETURN checked =
      FirstFailure([&] { return CheckAttachHandle(BSPHandle); },
                   [&] { return IsWritablePointer(BIR, sizeof *BIR) ? BioAPI_OK : kBspInvalidOutputPointer; });
  if (checked != BioAPI_OK) return checked;
  return OnSessions([&](SessionList& sessions, PendingEvents&) {
    OwnedBir plain;
    if (const BioAPI_RETURN fetched = sessions.FetchRecord(BSPHandle, Handle, plain.get()); fetched != BioAPI_OK) {
      return fetched;
    }
    ClearBir(*BIR);
    BioAPI_BIR encrypted;
    if (const BioAPI_RETURN result = EncryptForCaller(plain.get(), encrypted); result != BioAPI_OK) return result;
    if (const BioAPI_RETURN freed = sessions.FreeRecord(BSPHandle, Handle); freed != BioAPI_OK) {
      WipeBir(encrypted);  // freed meanwhile by another call: it was that call's to give
      return freed;
    }
    *BIR = encrypted;
    return BioAPI_OK;
  });
}

BioAPI_RETURN BioSPI_GetHeaderFromHandle(BioAPI_HANDLE BSPHandle, BioAPI_BIR_HANDLE Handle,
                                         BioAPI_BIR_HEADER* Header) {
  const BioAPI_RETURN checked =
      FirstFailure([&] { return CheckAttachHandle(BSPHandle); },
                   [&] { return IsWritablePointer(Header, sizeof *Header) ? BioAPI_OK : kBspInvalidOutputPointer; });
  if (checked != BioAPI_OK) return checked;
  return OnSessions(
      [&](SessionList& sessions, PendingEvents&) { return sessions.FetchHeader(BSPHandle, Handle, *Header); });
}

}  // extern "C"
