// A finished tile's serialization on its way to the LSA: it must name the
// Negotiate package and the class of the provider that made the tile, and
// its block must hold the structure the scenario calls for (an interactive
// logon at logon, an unlock logon at unlock, a password change in the
// change scenario). Anything else is refused here and never reaches the
// LSA. The LSA's answer goes to the tile's ReportResult, whose text is shown.
#include <span>

#include "platform/com/task_memory.h"
#include "platform/logonui/logon_ui.h"

namespace torven::platform::logonui {
namespace {

using namespace com;

constexpr char16_t kRefusedText[] = u"The credential provider handed over a logon that cannot be used.";

// Whether `block` holds what `scenario` submits.
bool FitsScenario(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, std::span<const std::uint8_t> block) {
  if (scenario == CPUS_CHANGE_PASSWORD) {
    lsa::KerbChangePassword change;
    return lsa::UnpackKerbChangePassword(block, &change) == lsa::STATUS_SUCCESS;
  }
  lsa::KerbLogon logon;
  if (lsa::UnpackKerbLogon(block, &logon) != lsa::STATUS_SUCCESS) return false;
  return logon.message_type ==
         (scenario == CPUS_LOGON ? lsa::KerbInteractiveLogon : lsa::KerbWorkstationUnlockLogon);
}

std::u16string Hex32(std::uint32_t value) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text = u"0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  return text;
}

// What LogonUI says when the tile gives no text of its own.
std::u16string DefaultText(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, lsa::NTSTATUS status) {
  if (status != lsa::STATUS_SUCCESS) return u"The logon was refused (" + Hex32(status) + u").";
  switch (scenario) {
    case CPUS_LOGON: return u"Welcome.";
    case CPUS_UNLOCK_WORKSTATION: return u"This computer is unlocked.";
    default: return u"The password has been changed.";
  }
}

}  // namespace

void LogonUi::HandToLsa(Tile& tile, const CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION& serialization) {
  ULONG package = 0;
  char name[] = "Negotiate";
  const lsa::LSA_STRING negotiate{9, 10, name};
  const std::span<const std::uint8_t> block(serialization.rgbSerialization,
                                            serialization.rgbSerialization == nullptr ? 0 : serialization.cbSerialization);
  if (lsa::LsaLookupAuthenticationPackage(lsa_, &negotiate, &package) != lsa::STATUS_SUCCESS ||
      serialization.ulAuthenticationPackage != package ||
      serialization.clsidCredentialProvider != providers_[tile.provider].clsid || !FitsScenario(scenario_, block)) {
    Show(kRefusedText, CPSI_ERROR);
    return;
  }
  Submission answer;
  if (scenario_ == CPUS_CHANGE_PASSWORD) {
    lsa::NTSTATUS call = lsa::LsaCallAuthenticationPackage(lsa_, package, block.data(),
                                                           static_cast<ULONG>(block.size()), nullptr, nullptr,
                                                           &answer.status);
    if (call != lsa::STATUS_SUCCESS) answer.status = call;
  } else {
    lsa::LUID logon_id{};
    const auto type = scenario_ == CPUS_LOGON ? lsa::Interactive : lsa::Unlock;
    answer.status = lsa::LsaLogonUser(lsa_, type, package, block.data(), static_cast<ULONG>(block.size()),
                                      &logon_id, &answer.substatus);
  }
  last_submission_ = answer;
  finished_ = answer.status == lsa::STATUS_SUCCESS;

  LPWSTR text = nullptr;
  CREDENTIAL_PROVIDER_STATUS_ICON icon = CPSI_NONE;
  tile.credential->ReportResult(static_cast<LONG>(answer.status), static_cast<LONG>(answer.substatus), &text, &icon);
  std::u16string shown = text != nullptr ? std::u16string(text) : std::u16string();
  CoTaskMemFree(text);
  if (shown.empty()) shown = DefaultText(scenario_, answer.status);
  if (icon == CPSI_NONE && answer.status != lsa::STATUS_SUCCESS) icon = CPSI_ERROR;
  Show(shown, icon);
}

}  // namespace torven::platform::logonui
