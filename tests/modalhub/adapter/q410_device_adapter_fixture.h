// The COM device adapter over the real framework (NvBioAPI, linked into the
// test) and the fake service provider registered as the x64 finger-vein
// BSP, with the framework's servers registered in a fresh machine root.
// Enrolments run under a scripted dialog that makes the framework call
// itself; every BIR handle and provider block must be given back by the end
// of each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "modalhub/VeinModality/adapter/q410_device_adapter.h"
#include "platform/com/com_ptr.h"
#include "tests/modalhub/adapter/control_records.h"
#include "tests/bioframework/framework_fixture.h"
#include "tests/support/modalhub_servers_fixture.h"

namespace torven::vein::testing {

using torven::testing::FakeBspControl;
using torven::testing::FakeEntry;

// An event sink that notes each Progress it is told, reached through
// IDispatch as the adapter calls it.
class ProgressSink : public com::Dual<modalhub::IMHubDeviceAdapterEvent> {
 public:
  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<modalhub::IMHubDeviceAdapterEvent, com::IDispatch>(this, iid);
  }
  HRESULT Progress(LONG nComplete) override {
    told.push_back(nComplete);
    return com::S_OK;
  }
  virtual ~ProgressSink() = default;
  std::vector<LONG> told;
};

// A new sink in *sink, held by the pointer returned.
com::ComPtr<modalhub::IMHubDeviceAdapterEvent> MakeSink(ProgressSink** sink);

// An enrolment the scripted capture dialog was asked to run.
struct DialogRun {
  EnrolmentRequest request;
  bool capture_image;
};

// What the scripted capture dialog did and how it ends.
struct ScriptedDialog {
  std::vector<DialogRun> runs;
  com::HRESULT answer = com::S_OK;  // S_FALSE: the person cancelled
  // Progress reported while the call runs, as (done, total).
  std::vector<std::pair<int32_t, int32_t>> progress;
};

class Q410DeviceAdapterTest : public torven::testing::ModalHubServersTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh fake and a new adapter, opened on it.
  void StartAfresh();
  // A new adapter over the linked framework in adapter_ (and raw_), its
  // enrolments under the scripted dialog, or under the capture dialog.
  void MakeAdapter(bool capture_dialog = false);
  // Registers the fake under `bsp` too, and opens the adapter on it.
  void OpenOn(const BioAPI_UUID& bsp);

  FakeBspControl& fake();
  com::ComPtr<IMHubDispatchCollection> Errors();
  // The numbers of the error list's entries, in order.
  std::vector<com::LONG> ErrorNumbers();
  // A text of entry `index` (1-based): get_Source or get_Description.
  std::u16string ErrorText(com::LONG index, com::HRESULT (modalhub::IMHubError::*read)(com::BSTR*));
  // A finger-template credential whose Body holds a record with `data`.
  com::ComPtr<IMHubCredential> CredentialWith(std::vector<uint8_t> data);

  ScriptedDialog dialog_;
  com::ComPtr<modalhub::IQ410DeviceAdapter> adapter_;
  CQ410DeviceAdapter* raw_ = nullptr;
};

}  // namespace torven::vein::testing
