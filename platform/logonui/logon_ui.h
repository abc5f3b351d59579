// LogonUI: the host of credential providers for one logon, unlock or
// password change, as Windows starts it. It reads the registered providers
// and filters (the subkeys of kProvidersKey and kFiltersKey under HKLM),
// lets each filter decide which providers show, creates the
// rest by CLSID, sets the scenario, advises, and lists their tiles. A
// person (or a script) selects a tile, types and submits; the tile's
// serialization is checked (package, provider class, packed structure) and
// handed to the LSA, and the tile's ReportResult text is shown. A
// provider's CredentialsChanged may come from any thread: it is queued to
// LogonUI's own thread and the tiles are read again there.
//
// Single-threaded apart from that: every call below is made on the thread
// that started the LogonUi.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/credential_provider.h"
#include "platform/logonui/event_sinks.h"
#include "platform/lsa.h"
#include "platform/result.h"
#include "platform/ui/picture.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::logonui {

inline constexpr char16_t kProvidersKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\Credential Providers";
inline constexpr char16_t kFiltersKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\Credential Provider Filters";

// LogonUI's window, the whole screen.
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

struct Field {
  com::DWORD id = 0;
  com::CREDENTIAL_PROVIDER_FIELD_TYPE type = com::CPFT_INVALID;
  std::u16string label;
  std::u16string text;
  com::CREDENTIAL_PROVIDER_FIELD_STATE state = com::CPFS_HIDDEN;
  com::CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE interactive = com::CPFIS_NONE;
  std::shared_ptr<const ui::Picture> picture;  // a tile image's bitmap, null when it gave none
};

struct Tile {
  std::size_t provider = 0;  // index into the shown providers
  com::ComPtr<com::ICredentialProviderCredential> credential;
  std::vector<Field> fields;
  // The field with `id`, or null.
  Field* Find(com::DWORD id);
  const Field* Find(com::DWORD id) const;
};

// What the LSA answered the last submission, and the text shown for it.
struct Submission {
  lsa::NTSTATUS status = lsa::STATUS_SUCCESS;
  lsa::NTSTATUS substatus = lsa::STATUS_SUCCESS;
};

class LogonUi {
 public:
  // Starts LogonUI for `scenario` (logon, unlock or change password) on
  // the calling thread: its window, the providers and their tiles. 87 for
  // another scenario.
  static Result<std::unique_ptr<LogonUi>> Start(com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario);
  ~LogonUi();
  LogonUi(const LogonUi&) = delete;
  LogonUi& operator=(const LogonUi&) = delete;

  // --- What a person does. Each handles what the step caused (Settle).
  // Selects tile `index` (87 past the end); a tile that asks for auto-logon
  // is submitted at once.
  Status Select(std::size_t index);
  // Types `text` into field `id` of the selected tile; 1168 without a
  // selected tile, or the tile's refusal as 87.
  Status Type(com::DWORD id, std::u16string_view text);
  // Presses the selected tile's submit button; 1168 without one.
  Status Submit();
  // Presses a key chord (ui::kMod* bits and a virtual key): a hot key takes
  // it, else the window in front.
  void PressKeys(std::uint32_t modifiers, std::uint32_t key);
  // The machine suspends or resumes; another program takes the foreground
  // and goes, leaving none.
  void Suspend();
  void Resume();
  void LoseForeground();
  // Handles what has reached LogonUI's thread, letting the other threads
  // with windows catch up first, until nothing more arrives.
  void Settle();
  // Settles until a provider says its tiles changed, or `ms` pass on the
  // injectable clock; true when one did.
  bool WaitForCredentialsChanged(std::uint32_t ms);

  // --- What is on the screen.
  com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario() const { return scenario_; }
  const std::vector<Tile>& tiles() const { return tiles_; }
  std::optional<std::size_t> selected() const { return selected_; }
  const std::u16string& status_text() const { return status_text_; }
  com::CREDENTIAL_PROVIDER_STATUS_ICON status_icon() const { return status_icon_; }
  // The LSA's answer to the latest submission, if any.
  const std::optional<Submission>& last_submission() const { return last_submission_; }
  // True once a logon, unlock or change succeeded: this LogonUI's work is done.
  bool finished() const { return finished_; }
  // The class ids of the providers shown, in order.
  std::vector<com::CLSID> ProviderClasses() const;
  ui::WindowHandle window() const { return window_; }
  // Draws the screen (passwords as bullets) to a PNG file.
  Status SaveScreen(const std::filesystem::path& path) const;

  // For the sinks: a tile changed a field, or a provider's tiles changed.
  void OnFieldString(com::ICredentialProviderCredential* credential, com::DWORD id, std::u16string_view text);
  void OnFieldState(com::ICredentialProviderCredential* credential, com::DWORD id,
                    std::optional<com::CREDENTIAL_PROVIDER_FIELD_STATE> state,
                    std::optional<com::CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE> interactive);
  void OnCredentialsChanged(std::size_t provider);

 private:
  struct Provider {
    com::CLSID clsid;
    com::ComPtr<com::ICredentialProvider> object;
  };

  explicit LogonUi(com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario) : scenario_(scenario) {}
  Status Open();
  void LoadProviders();
  // Reads every tile of every provider again, then selects the default and
  // submits it when its provider asks for auto-logon.
  void RefreshTiles();
  void ReleaseTiles();
  // Selects tile `index`; submits it when the tile asks for auto-logon, or
  // when `submit` says LogonUI was asked to.
  Status SelectTile(std::size_t index, bool submit);
  void ReadTile(Tile& tile, const std::vector<Field>& descriptors);
  Tile* TileOf(com::ICredentialProviderCredential* credential);
  void Show(std::u16string_view text, com::CREDENTIAL_PROVIDER_STATUS_ICON icon);
  // Checks a finished tile's serialization and hands it to the LSA.
  void HandToLsa(Tile& tile, const com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION& serialization);
  void Redraw();

  const com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario_;
  ui::WindowHandle window_ = 0;
  lsa::LSA_HANDLE lsa_ = 0;
  std::vector<Provider> providers_;
  std::vector<Tile> tiles_;
  std::optional<std::size_t> selected_;
  std::u16string status_text_;
  com::CREDENTIAL_PROVIDER_STATUS_ICON status_icon_ = com::CPSI_NONE;
  std::optional<Submission> last_submission_;
  // The pictures the screen's controls show by handle, kept until they go.
  std::vector<std::shared_ptr<const ui::Picture>> screen_pictures_;
  bool finished_ = false;
  std::uint64_t changes_seen_ = 0;
  com::ComPtr<ProviderEventSink> provider_events_;
  com::ComPtr<CredentialEventSink> credential_events_;
};

}  // namespace torven::platform::logonui
