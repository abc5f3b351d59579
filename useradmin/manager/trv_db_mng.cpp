// The manager's life, its progress events, its error collection and the
// small operations; enrolment and matching are in the files beside it.
#include "useradmin/manager/trv_db_mng.h"

#include <cstdio>

#include "common/evaluation/evaluation_code.h"
#include "common/userdb/trv_db_file.h"
#include "platform/com/creation.h"
#include "platform/com/variant.h"
#include "platform/secure_bytes.h"
#include "platform/ui/window_messages.h"

namespace torven::useradmin {

using com::FAILED;
using com::S_OK;
using modalhub::IMHubDispatchCollection;

namespace {

// An item of the error collection as an IMHubError: the item must be a
// dispatch pointer, directly or by reference.
com::ComPtr<modalhub::IMHubError> ErrorOfItem(const com::VARIANT& item) {
  // The pointer is borrowed from the variant; the reference the caller receives comes from
  // QueryInterface. By reference the type reads 0x4009 (9 with the 0x4000 flag). Another type, a
  // null pointer or an object without the interface gives an empty result, which RebuildErrorText
  // takes as the end of the list.
  com::IDispatch* dispatch = nullptr;
  if (item.vt == com::VT_DISPATCH) dispatch = item.pdispVal;
  if (item.vt == (com::VT_DISPATCH | com::VT_BYREF) && item.ppdispVal != nullptr) dispatch = *item.ppdispVal;
  com::ComPtr<modalhub::IMHubError> error;
  if (dispatch != nullptr) dispatch->QueryInterface(modalhub::IMHubError::kIid, error.ReceiveVoid());
  return error;
}

// "%s(%08x)" of one error.
HRESULT AppendErrorLine(modalhub::IMHubError* error, platform::SecureU16String& text) {
  // Both properties are read before anything is appended, so a failure leaves `text` as it was.
  com::Bstr description;
  com::LONG number = 0;
  HRESULT hr = error->get_Description(description.Receive());
  if (!FAILED(hr)) hr = error->get_Number(&number);
  if (FAILED(hr)) return hr;
  // Eight digits, two brackets and the closing zero take 11 characters. The cast prints a negative
  // number as its bit pattern: -2147467259 becomes "(80004005)".
  char code[16];
  std::snprintf(code, sizeof(code), "(%08x)", static_cast<unsigned>(number));
  text.append(description.view());
  for (const char* at = code; *at != '\0'; ++at) text.push_back(static_cast<char16_t>(*at));
  return S_OK;
}

}  // namespace

HRESULT CTRVDbMng::Create(com::ComPtr<CTRVDbMng>* manager) {
  if (manager == nullptr) return com::E_POINTER;
  com::ComPtr<modalhub::IMHubDeviceAdapterEvent> events;
  // The object is made through its event interface and then cast down to the class. On failure
  // *manager is not written.
  const HRESULT hr = com::ComObject<CTRVDbMng>::Create(&events);
  if (FAILED(hr)) return hr;
  *manager = com::ComPtr<CTRVDbMng>(static_cast<CTRVDbMng*>(events.get()));
  return S_OK;
}

// The error methods use errors_ without a null test; they rely on Create handing out no manager
// when this fails.
HRESULT CTRVDbMng::Construct() { return Make(u"ModalHub.DispatchCollection", &errors_); }

CTRVDbMng::~CTRVDbMng() {
  // Covers a caller that left something open. Closing may collect errors and rebuild the text, so
  // the wipe has to follow it.
  CloseAll();
  error_text_.Wipe();
}

HRESULT CTRVDbMng::CreateObject(const char16_t* prog_id, const com::IID& iid, void** object) {
  return com::CreateInstanceByProgId(prog_id, com::CLSCTX_ALL, iid, object);
}

HRESULT CTRVDbMng::Progress(com::LONG nComplete) {
  // Registered once, on the first call; Windows gives the same number to everyone who registers
  // this name.
  static const std::uint32_t message = platform::ui::RegisterWindowMessage("WM_CAPTURE_PROGRESS_CODE");
  // Loaded once, so the handle tested is the handle used. SendMessage waits for the window's
  // thread to handle the message, so that thread must keep processing messages during a capture.
  const platform::ui::WindowHandle window = progress_window_.load();
  if (window != 0) {
    platform::ui::SendMessage(window, message, static_cast<platform::ui::WParam>(nComplete), 0);
  }
  return S_OK;
}

std::int32_t CTRVDbMng::GetEvaluationLevel0() const { return GetFilterLevel0(evaluation_code_); }

void CTRVDbMng::CollectAdapterErrors(modalhub::IMHubDeviceAdapter* adapter) {
  com::ComPtr<IMHubDispatchCollection> theirs;
  if (adapter != nullptr && !FAILED(adapter->get_Errors(theirs.Receive()))) CollectErrors(theirs.get());
}

void CTRVDbMng::CollectProviderErrors(modalhub::IMHubModalityProvider* provider) {
  com::ComPtr<IMHubDispatchCollection> theirs;
  if (provider != nullptr && !FAILED(provider->get_Errors(theirs.Receive()))) CollectErrors(theirs.get());
}

void CTRVDbMng::CollectErrors(IMHubDispatchCollection* errors) {
  // The text is rebuilt from the whole collection rather than extended, so the two cannot drift
  // apart; with a null argument only the rebuild happens.
  if (errors != nullptr) errors_->Append(errors);
  RebuildErrorText();
}

// The collection is never cleared, so the text lists every error this
// manager has collected; an item that is no error ends the text there.
HRESULT CTRVDbMng::RebuildErrorText() {
  // Cleared first, so a failing count leaves an empty text and not a stale one.
  error_text_.Wipe();
  error_text_.Empty();
  com::LONG count = 0;
  HRESULT hr = errors_->get_Count(&count);
  if (FAILED(hr)) return hr;
  platform::SecureU16String text;
  // The collection counts from 1. Two errors give, for example, "Sensor busy(80004005)", a line
  // break and "No finger(8000ffff)".
  for (com::LONG index = 1; index <= count && !FAILED(hr); ++index) {
    com::Variant item;
    hr = errors_->get_Item(index, item.Receive());
    if (FAILED(hr)) break;
    const com::ComPtr<modalhub::IMHubError> error = ErrorOfItem(*item.get());
    if (error.get() == nullptr) {
      hr = com::E_NOINTERFACE;
      break;
    }
    if (index > 1) text.push_back(u'\n');
    hr = AppendErrorLine(error.get(), text);
  }
  // Stored even when the loop stopped early, so the lines gathered up to then are still shown.
  error_text_ = SecureString(std::u16string_view(text));
  return hr;
}

HRESULT CTRVDbMng::CloseAll() {
  // A pointer is released only after its Close succeeded. One that failed stays held, so a later
  // call, at the latest the destructor's, tries it again; one already released is skipped, which
  // makes repeated calls harmless.
  const auto close_adapter = [this](com::ComPtr<modalhub::IMHubDeviceAdapter>& adapter) {
    if (adapter.get() == nullptr) return S_OK;
    const HRESULT hr = adapter->Close();
    if (FAILED(hr)) {
      CollectAdapterErrors(adapter.get());
      return hr;
    }
    adapter.Reset();
    return S_OK;
  };
  HRESULT hr = close_adapter(held_adapter_);
  // A failure on the held adapter leaves the evaluation adapter and the provider open and
  // untouched.
  if (!FAILED(hr)) hr = close_adapter(evaluation_adapter_);
  if (FAILED(hr) || modality_provider_.get() == nullptr) return hr;
  hr = modality_provider_->Close();
  if (FAILED(hr)) {
    CollectProviderErrors(modality_provider_.get());
    return hr;
  }
  modality_provider_.Reset();
  return S_OK;
}

HRESULT CTRVDbMng::CompleteVerification(com::LONG purpose, HRESULT result_code) {
  // Needs the adapter that VerifyRecord leaves open, so it must come before CloseAll, which
  // releases it.
  if (held_adapter_.get() == nullptr) return com::E_FAIL;
  return held_adapter_->OnComplete(purpose, result_code);
}

platform::Win32Error CTRVDbMng::UpdateRecords(std::span<const TrvDbRecord> records) {
  return TrvDbFile().UpdateRecords(records);
}

// Fields are listed by hand: one added to TrvDbRecord must be added here too, or the target keeps
// its old value.
void CTRVDbMng::CopyRecord(const TrvDbRecord& source, TrvDbRecord& target) {
  target.itemLength = source.itemLength;
  target.recordId = source.recordId;
  target.verifyEnabled = source.verifyEnabled;
  target.securityLevel = source.securityLevel;
  target.accountName = source.accountName;
  target.domainName = source.domainName;
  target.personName = source.personName;
  target.password = source.password;
  target.authority = source.authority;
  target.fingerPosition = source.fingerPosition;
  target.comment = source.comment;
  target.templateBlob.assign(source.templateBlob.begin(), source.templateBlob.end());
}

void FreePersonRecords(std::span<TrvDbRecord> records) {
  // Each record stays in place as an empty one, so the caller's array keeps its size and can be
  // used again.
  for (TrvDbRecord& record : records) record = TrvDbRecord();
}

}  // namespace torven::useradmin
