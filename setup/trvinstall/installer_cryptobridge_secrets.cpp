// The security wrapper's secrets as the installer ships them: the text and
// the one-byte mask its settings key password is made from, and the text
// that completes every application's secret key value. Every installation
// that must read the same settings and records carries the same values.
#include "setup/trvinstall/installer_payloads.h"

namespace torven::platform::tools {
namespace {

template <std::size_t N>
constexpr std::array<std::uint8_t, N - 1> TextBytes(const char (&text)[N]) {
  std::array<std::uint8_t, N - 1> bytes{};
  for (std::size_t i = 0; i + 1 < N; ++i) bytes[i] = static_cast<std::uint8_t>(text[i]);
  return bytes;
}

}  // namespace

const std::array<std::uint8_t, 63> kCryptoBridgeSettingsTextPayload =
    TextBytes("BrHk~m)[9gC&>t,ddD0i<51iO:nd[n80>QNF|AbGN%U6m1(Fh<86V;~)Jk:::,K");
const std::array<std::uint8_t, 1> kCryptoBridgeSettingsMaskPayload{0xFD};
const std::array<std::uint8_t, 32> kCryptoBridgeSecretKeySuffixPayload = TextBytes(")f(Z&]d<{.Qx^J.Chc/zVr:}.N={*JI4");

}  // namespace torven::platform::tools
