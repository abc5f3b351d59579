/*
 * Hosts the providers' tiles from start to submission. Open makes the window, the LSA connection
 * and the sinks, then loads the providers and reads their tiles; SelectTile, Type and Submit then
 * drive the chosen tile. tiles_ and selected_ are the shared state: RefreshTiles rebuilds both, so
 * an index or Tile pointer taken earlier must not be used after it. Settle dispatches queued
 * messages, and a provider's posted change reaches RefreshTiles that way.
 */
#include "platform/logonui/logon_ui.h"

#include <algorithm>
#include <thread>

#include "platform/clock.h"
#include "platform/com/task_memory.h"
#include "platform/logonui/event_sinks.h"
#include "platform/ui/desktop.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/picture.h"
#include "platform/ui/window.h"

namespace torven::platform::logonui {
namespace {

using namespace com;

constexpr Win32Error kErrorNotFound = 1168;
constexpr ui::WParam kPbtResumeSuspend = 7;
// Bounds Settle, which would otherwise never return if handlers kept posting new messages.
constexpr int kSettleRounds = 50;
constexpr std::uint32_t kOtherThreadPatienceMs = 5000;

// A CoTaskMem string taken over (null gives "").
std::u16string TakeString(LPWSTR text) {
  // The copy stops at the terminator, so its size is also the number of characters to wipe before
  // the memory is freed.
  std::u16string taken = text != nullptr ? std::u16string(text) : std::u16string();
  if (text != nullptr) {
    std::fill(text, text + taken.size(), u'\0');  // it may be a password
    CoTaskMemFree(text);
  }
  return taken;
}

// Fills in only id, type and label; ReadTile adds the rest for each tile. A descriptor that cannot
// be read is skipped, so a position in the result may differ from the provider's index, and fields
// are looked up by id.
std::vector<Field> ReadDescriptors(ICredentialProvider& provider) {
  std::vector<Field> fields;
  DWORD count = 0;
  if (FAILED(provider.GetFieldDescriptorCount(&count))) return fields;
  for (DWORD index = 0; index < count; ++index) {
    CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR* descriptor = nullptr;
    if (FAILED(provider.GetFieldDescriptorAt(index, &descriptor)) || descriptor == nullptr) continue;
    Field field;
    field.id = descriptor->dwFieldID;
    field.type = descriptor->cpft;
    field.label = TakeString(descriptor->pszLabel);
    // The label goes first, because its pointer is read from this block.
    CoTaskMemFree(descriptor);
    fields.push_back(std::move(field));
  }
  return fields;
}

}  // namespace

// With duplicate ids the first field wins. The pointer lasts only until the tile's fields change.
Field* Tile::Find(DWORD id) {
  const auto found = std::ranges::find(fields, id, &Field::id);
  return found == fields.end() ? nullptr : &*found;
}

const Field* Tile::Find(DWORD id) const { return const_cast<Tile*>(this)->Find(id); }

Result<std::unique_ptr<LogonUi>> LogonUi::Start(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario) {
  if (scenario != CPUS_LOGON && scenario != CPUS_UNLOCK_WORKSTATION && scenario != CPUS_CHANGE_PASSWORD) {
    return Result<std::unique_ptr<LogonUi>>::Error(kErrorInvalidParameter);
  }
  std::unique_ptr<LogonUi> logon_ui(new LogonUi(scenario));
  // When Open fails, the destructor cleans up whatever was made; it checks the window, LSA handle
  // and tile sink before using them.
  if (Status opened = logon_ui->Open(); !opened) return Result<std::unique_ptr<LogonUi>>::Error(opened.error());
  return logon_ui;
}

Status LogonUi::Open() {
  auto window = ui::CreateWindow(ui::WindowSpec{u"LogonUI", u"LogonUI", ui::kWsPopup | ui::kWsVisible, 0,
                                                ui::Rect{0, 0, kScreenWidth, kScreenHeight}, 0, 0, 0},
                                 [this](ui::WindowHandle, std::uint32_t message, ui::WParam wparam, ui::LParam) {
                                   if (message == kMsgCredentialsChanged) OnCredentialsChanged(wparam);
                                   return ui::LResult{0};
                                 });
  if (!window) return window.error();
  window_ = *window;
  ui::SetForegroundWindow(window_);
  if (lsa::LsaConnectUntrusted(&lsa_) != lsa::STATUS_SUCCESS) return kErrorAccessDenied;
  // The sinks must exist before RefreshTiles, which passes the tile sink to each tile's Advise.
  if (FAILED(ComObject<ProviderEventSink>::Create(&provider_events_, window_)) ||
      FAILED(ComObject<CredentialEventSink>::Create(&credential_events_, this))) {
    return kErrorNotEnoughMemory;
  }
  LoadProviders();
  RefreshTiles();
  Settle();
  return {};
}

// Tiles and providers are unadvised before their references are dropped. A tile may still hold the
// sink, so Detach clears its pointer to this object. The window is destroyed while
// screen_pictures_ is still alive, because its controls show those pictures by handle.
LogonUi::~LogonUi() {
  ReleaseTiles();
  for (Provider& provider : providers_) provider.object->UnAdvise();
  providers_.clear();
  if (credential_events_) credential_events_->Detach();
  if (lsa_ != 0) lsa::LsaDeregisterLogonProcess(lsa_);
  if (window_ != 0) (void)ui::DestroyWindow(window_);
}

void LogonUi::ReleaseTiles() {
  for (Tile& tile : tiles_) tile.credential->UnAdvise();
  tiles_.clear();
  // selected_ is an index into tiles_ and means nothing once the list is empty.
  selected_.reset();
}

void LogonUi::ReadTile(Tile& tile, const std::vector<Field>& descriptors) {
  tile.fields = descriptors;
  for (Field& field : tile.fields) {
    // A tile that fails without writing leaves the defaults, hidden and not interactive.
    tile.credential->GetFieldState(field.id, &field.state, &field.interactive);
    LPWSTR text = nullptr;
    if (SUCCEEDED(tile.credential->GetStringValue(field.id, &text))) field.text = TakeString(text);
    if (field.type == CPFT_TILE_IMAGE) {
      HBITMAP bitmap = nullptr;
      if (SUCCEEDED(tile.credential->GetBitmapValue(field.id, &bitmap)) && bitmap != nullptr) {
        // The shared pointer now owns the bitmap. screen_pictures_ may share it, so it can outlive
        // the tile until the next redraw.
        field.picture.reset(bitmap, [](const ui::Picture* taken) { ui::DeleteObject(const_cast<ui::Picture*>(taken)); });
      }
    }
  }
}

void LogonUi::RefreshTiles() {
  ReleaseTiles();
  std::optional<std::size_t> auto_logon;
  std::optional<std::size_t> default_tile;
  for (std::size_t p = 0; p < providers_.size(); ++p) {
    ICredentialProvider& provider = *providers_[p].object.get();
    const std::vector<Field> descriptors = ReadDescriptors(provider);
    DWORD count = 0;
    DWORD default_index = CREDENTIAL_PROVIDER_NO_DEFAULT;
    BOOL auto_logon_with_default = 0;
    if (FAILED(provider.GetCredentialCount(&count, &default_index, &auto_logon_with_default))) continue;
    // Turns a provider's own index into one in tiles_: with two tiles already listed, its default
    // 1 becomes 2 + 1 = 3.
    const std::size_t first = tiles_.size();
    for (DWORD index = 0; index < count; ++index) {
      Tile tile;
      tile.provider = p;
      if (FAILED(provider.GetCredentialAt(index, tile.credential.Receive())) || !tile.credential) continue;
      tile.credential->Advise(credential_events_.get());
      ReadTile(tile, descriptors);
      tiles_.push_back(std::move(tile));
    }
    // CREDENTIAL_PROVIDER_NO_DEFAULT is the largest DWORD, so it is never below count. The first
    // provider to name a default wins, and likewise the first to ask for auto-logon.
    if (default_index < count && first + default_index < tiles_.size()) {
      if (!default_tile) default_tile = first + default_index;
      if (auto_logon_with_default != 0 && !auto_logon) auto_logon = first + default_index;
    }
  }
  Redraw();
  // Auto-logon outranks a plain default, even one from an earlier provider.
  if (auto_logon) {
    (void)SelectTile(*auto_logon, true);
  } else if (default_tile) {
    (void)SelectTile(*default_tile, false);
  }
}

Status LogonUi::Select(std::size_t index) { return SelectTile(index, false); }

Status LogonUi::SelectTile(std::size_t index, bool submit) {
  if (index >= tiles_.size()) return kErrorInvalidParameter;
  // Selecting the same tile again skips SetDeselected but still calls SetSelected.
  if (selected_ && *selected_ != index) tiles_[*selected_].credential->SetDeselected();
  // Set before SetSelected, so a field update the tile sends from inside that call is drawn with
  // it already selected.
  selected_ = index;
  BOOL auto_logon = 0;
  // A reference of its own keeps the credential alive if the tile list changes during the call.
  ComPtr<ICredentialProviderCredential> tile = tiles_[index].credential;
  tile->SetSelected(&auto_logon);
  Redraw();
  if (auto_logon != 0 || submit) return Submit();
  return {};
}

Status LogonUi::Type(DWORD id, std::u16string_view text) {
  if (!selected_) return kErrorNotFound;
  Tile& tile = tiles_[*selected_];
  // The view need not end in a null character, which SetStringValue's plain pointer relies on.
  const std::u16string typed(text);
  // The tile is asked first, so refused text never reaches the screen.
  if (FAILED(tile.credential->SetStringValue(id, typed.c_str()))) return kErrorInvalidParameter;
  if (Field* field = tile.Find(id)) field->text = typed;
  Redraw();
  return {};
}

// The returned status says only whether there was a tile to submit and work left to do. A tile's
// own failure is shown as status text and still returns success.
Status LogonUi::Submit() {
  if (!selected_ || finished_) return kErrorNotFound;
  // The tile may change LogonUI's list while it works: hold it.
  Tile tile = tiles_[*selected_];
  // Starts as not finished, so a tile that leaves it untouched has nothing handed to the LSA.
  CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE response = CPGSR_NO_CREDENTIAL_NOT_FINISHED;
  CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION serialization{};
  LPWSTR text = nullptr;
  CREDENTIAL_PROVIDER_STATUS_ICON icon = CPSI_NONE;
  const HRESULT hr = tile.credential->GetSerialization(&response, &serialization, &text, &icon);
  // Taken before hr is checked, so the text is freed on failure too.
  const std::u16string shown = TakeString(text);
  if (FAILED(hr)) {
    Show(u"The tile could not finish its submission.", CPSI_ERROR);
  } else {
    // This submission's answer replaces the last one's, none clearing it.
    Show(shown, icon);
    if (response == CPGSR_RETURN_CREDENTIAL_FINISHED) HandToLsa(tile, serialization);
  }
  // Wiped and freed whatever the response was, but only after HandToLsa has read it.
  if (serialization.rgbSerialization != nullptr) {
    std::fill(serialization.rgbSerialization, serialization.rgbSerialization + serialization.cbSerialization, 0);
    CoTaskMemFree(serialization.rgbSerialization);
  }
  Settle();
  return {};
}

// An empty text hides the icon as well, since Redraw stops before drawing either.
void LogonUi::Show(std::u16string_view text, CREDENTIAL_PROVIDER_STATUS_ICON icon) {
  status_text_ = text;
  status_icon_ = icon;
  Redraw();
}

void LogonUi::PressKeys(std::uint32_t modifiers, std::uint32_t key) {
  (void)ui::PressKey(modifiers, key);  // nowhere to go is no fault of the person's
  Settle();
}

void LogonUi::Suspend() {
  ui::InjectPowerBroadcast(ui::kPbtSuspend);
  Settle();
}

void LogonUi::Resume() {
  ui::InjectPowerBroadcast(kPbtResumeSuspend);
  Settle();
}

void LogonUi::LoseForeground() {
  // Another program comes to the front and ends: nothing has the foreground.
  auto other = ui::CreateWindow(ui::WindowSpec{u"OtherProgram", u"", ui::kWsPopup, 0, {}, 0, 0, 0});
  if (other) {
    ui::SetForegroundWindow(*other);
    (void)ui::DestroyWindow(*other);
  }
  Settle();
}

// Each round lets other window threads go idle first, as their work may post here, then drains
// this thread's queue. Handling a message may cause more, so only a round that handled nothing
// ends it: one queued change takes two rounds. It can be re-entered, because a dispatched change
// may lead through RefreshTiles to Submit.
void LogonUi::Settle() {
  const auto own = ui::GetWindowInfo(window_);
  const std::uint32_t own_thread = own ? own->thread_id : 0;
  for (int round = 0; round < kSettleRounds; ++round) {
    for (ui::WindowHandle other : ui::TopLevelWindows()) {
      const auto info = ui::GetWindowInfo(other);
      // Its own thread is left out, as it cannot go idle while it waits here.
      if (info && info->thread_id != own_thread) ui::WaitForInputIdle(info->thread_id, kOtherThreadPatienceMs);
    }
    bool handled = false;
    while (std::optional<ui::Message> message = ui::PeekMessage()) {
      ui::DispatchMessage(*message);
      handled = true;
    }
    if (!handled) return;
  }
}

bool LogonUi::WaitForCredentialsChanged(std::uint32_t ms) {
  // Compared with the count at entry, so changes handled earlier do not count, but one still
  // queued does.
  const std::uint64_t seen = changes_seen_;
  const std::uint64_t until = clock::MonotonicMs() + ms;
  for (;;) {
    Settle();
    if (changes_seen_ != seen) return true;
    // Checked after settling, so even 0 ms settles once. If the clock moves only by the 10 ms
    // sleeps, 25 ms settles at 0, 10, 20 and 30.
    if (clock::MonotonicMs() >= until) return false;
    // Give the provider's threads a moment, then let time move on.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    clock::Sleep(10);
  }
}

// A tile that RefreshTiles is still reading is not listed yet, so updates it sends from Advise
// find null and are dropped; ReadTile then asks it for the values.
Tile* LogonUi::TileOf(ICredentialProviderCredential* credential) {
  const auto found = std::ranges::find_if(tiles_, [&](const Tile& tile) { return tile.credential.get() == credential; });
  return found == tiles_.end() ? nullptr : &*found;
}

void LogonUi::OnFieldString(ICredentialProviderCredential* credential, DWORD id, std::u16string_view text) {
  Tile* tile = TileOf(credential);
  Field* field = tile != nullptr ? tile->Find(id) : nullptr;
  if (field == nullptr) return;
  field->text = text;
  Redraw();
}

void LogonUi::OnFieldState(ICredentialProviderCredential* credential, DWORD id,
                           std::optional<CREDENTIAL_PROVIDER_FIELD_STATE> state,
                           std::optional<CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE> interactive) {
  Tile* tile = TileOf(credential);
  Field* field = tile != nullptr ? tile->Find(id) : nullptr;
  if (field == nullptr) return;
  // The sink passes one of the two; the absent one keeps its value.
  if (state) field->state = *state;
  if (interactive) field->interactive = *interactive;
  Redraw();
}

void LogonUi::OnCredentialsChanged(std::size_t provider) {
  // Counted before the checks, so WaitForCredentialsChanged notices a change even when the tiles
  // are not read again.
  ++changes_seen_;
  if (provider >= providers_.size() || finished_) return;
  RefreshTiles();
}

}  // namespace torven::platform::logonui
