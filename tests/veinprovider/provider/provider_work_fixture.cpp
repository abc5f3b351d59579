/*
 * Fills a session with records made from simulated fingers, without going through the module's
 * entry points. The constructor opens the one session under kHandle that the helpers use.
 * StoreTemplate builds on StoreCapture, turns the capture into a template and frees the capture,
 * so LiveRecords afterwards shows only what a test means to keep.
 */
#include "tests/veinprovider/provider/provider_work_fixture.h"

#include "veinprovider/provider/bir_records.h"
#include "veinprovider/provider/record_work.h"

namespace torven::veinprovider::testing {

ProviderWorkTest::ProviderWorkTest() : sessions_(SessionList::Create()) {
  EXPECT_NE(sessions_, nullptr);
  EXPECT_EQ(sessions_->CreateSession(kHandle, kUnit), BioAPI_OK);
}

BioAPI_BIR_HANDLE ProviderWorkTest::StoreCapture(const std::vector<std::uint8_t>& pair, BioAPI_BIR_PURPOSE purpose,
                                                 BioAPI_BIR_DATA_TYPE type) {
  OwnedBir record;
  FillBirHeader(record.get().Header, type, purpose, nullptr);
  EXPECT_TRUE(AttachBirData(record.get(), pair));
  BioAPI_BIR_HANDLE handle = 0;
  EXPECT_EQ(sessions_->StoreRecord(kHandle, record.get(), handle), BioAPI_OK);
  return handle;
}

BioAPI_BIR_HANDLE ProviderWorkTest::StoreTemplate(std::uint64_t finger, std::uint32_t placement,
                                                  BioAPI_BIR_PURPOSE purpose) {
  BioAPI_BIR_HANDLE capture = StoreCapture(SimulatedPair(finger, placement), purpose);
  // The input holds a pointer to the local handle, so that variable has to live until the call
  // below has returned.
  const BioAPI_INPUT_BIR input = ByHandle(capture);
  BioAPI_BIR_HANDLE made = 0;
  // Enrolment templates are made by CreateTemplateRecord, those for other purposes by
  // ProcessRecord.
  const BioAPI_RETURN result = purpose == BioAPI_PURPOSE_ENROLL
                                   ? CreateTemplateRecord(*sessions_, kHandle, &input, made)
                                   : ProcessRecord(*sessions_, kHandle, &input, made);
  EXPECT_EQ(result, BioAPI_OK);
  EXPECT_EQ(sessions_->FreeRecord(kHandle, capture), BioAPI_OK);
  return made;
}

std::vector<BioAPI_BIR_HANDLE> ProviderWorkTest::LiveRecords() {
  std::vector<BioAPI_BIR_HANDLE> live;
  // A handle is live if its header can be fetched. Records with handles above 64 would be missed,
  // so a test has to stay within that range.
  for (BioAPI_BIR_HANDLE handle = 1; handle <= 64; ++handle) {
    BioAPI_BIR_HEADER header{};
    if (sessions_->FetchHeader(kHandle, handle, header) == BioAPI_OK) live.push_back(handle);
  }
  return live;
}

}  // namespace torven::veinprovider::testing
