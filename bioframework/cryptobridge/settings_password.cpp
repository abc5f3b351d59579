/*
 * Turns the machine number, the settings text and the settings mask into the key password. A
 * request first reads the stored number with read access; only a report that the value is absent
 * leads to the creating path, which takes a named mutex, looks again, then draws, writes and reads
 * back. Every step passes its error code up, so no password is built from partial input.
 */
#include "bioframework/cryptobridge/settings_password.h"

#include <limits>
#include <string>

#include "bioframework/cryptobridge/library_constants.h"
#include "bioframework/cryptobridge/reg_ctrl.h"
#include "bioframework/cryptobridge/scramble.h"
#include "bioframework/cryptobridge/settings_layout.h"
#include "platform/crypto.h"
#include "platform/mutex.h"

namespace torven::cryptobridge {
namespace {

namespace registry = platform::registry;
using platform::kErrorFileNotFound;
using platform::Result;

// Serialises the choice of the machine number between processes.
constexpr char kMachineNumberMutex[] = "NvCryptoBridge.MachineNumber";

// A uniform number below kMachineNumberLimit from the CSPRNG.
Result<std::uint32_t> RandomMachineNumber() {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Largest draw that keeps the remainder uniform. With a limit of 10000, kMax % 10000 is 7295, so
  // 7296 values are cut off and kUnbiased is 4294959999: exactly 429496 full runs of 10000. The
  // outer remainder covers a limit that divides 2^32, where nothing needs cutting.
  constexpr std::uint32_t kUnbiased = kMax - (kMax % kMachineNumberLimit + 1) % kMachineNumberLimit;
  for (;;) {
    std::uint32_t drawn = 0;
    if (auto made = platform::crypto::GenRandom({reinterpret_cast<std::uint8_t*>(&drawn), sizeof drawn}); !made) {
      return Result<std::uint32_t>::Error(made.error());
    }
    // A draw above the bound is thrown away and made again, since folding it in would favour the
    // numbers 0 to 7295.
    if (drawn <= kUnbiased) return drawn % kMachineNumberLimit;
  }
}

// Holds a named mutex while it lives (when it could be taken at all).
class MutexHold {
 public:
  explicit MutexHold(platform::Mutex* mutex) : mutex_(mutex) {}
  ~MutexHold() {
    if (mutex_ != nullptr) (void)mutex_->Release();
  }
  // A copy would release the same mutex twice.
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

 private:
  platform::Mutex* mutex_;
};

Result<std::uint32_t> CreateMachineNumber() {
  auto mutex = platform::Mutex::Create(kMachineNumberMutex);
  if (!mutex) return Result<std::uint32_t>::Error(mutex.error());
  const platform::WaitResult taken = (*mutex)->Wait(platform::kInfinite);
  // An abandoned mutex is owned too: its last holder ended without releasing it. The value is read
  // afresh below, so nothing that holder left undone is relied on.
  if (taken != platform::WaitResult::kSignalled && taken != platform::WaitResult::kAbandoned) {
    return Result<std::uint32_t>::Error(platform::kErrorInternal);
  }
  // Declared after the mutex and before the key, so on each return the key object goes first, then
  // the mutex is released, then destroyed.
  MutexHold hold(mutex->get());

  CRegCtrl root;
  if (!root.Open(kSettingsRootPath, false, registry::Access::kAll)) {
    return Result<std::uint32_t>::Error(platform::kErrorAccessDenied);
  }
  // Another process may have chosen it while we waited.
  if (auto number = root.GetDWord(kMachineNumberValue); number || number.error() != kErrorFileNotFound) return number;
  auto chosen = RandomMachineNumber();
  if (!chosen) return chosen;
  if (auto written = root.SetDWord(kMachineNumberValue, *chosen); !written) {
    return Result<std::uint32_t>::Error(written.error());
  }
  return root.GetDWord(kMachineNumberValue);
}

}  // namespace

Result<std::uint32_t> ReadOrCreateMachineNumber() {
  CRegCtrl root;
  if (!root.Open(kSettingsRootPath, false, registry::Access::kRead)) {
    return Result<std::uint32_t>::Error(kErrorFileNotFound);
  }
  auto number = root.GetDWord(kMachineNumberValue);
  if (number || number.error() != kErrorFileNotFound) return number;
  return CreateMachineNumber();
}

Result<CSecureBuffer> BuildSettingsPassword() {
  auto number = ReadOrCreateMachineNumber();
  if (!number) return Result<CSecureBuffer>::Error(number.error());
  // A stored 9999 passes; 10000 would add a fifth digit and is refused.
  if (*number >= kMachineNumberLimit) return Result<CSecureBuffer>::Error(platform::kErrorInvalidData);
  auto text = ReadSettingsText();
  if (!text) return Result<CSecureBuffer>::Error(text.error());
  auto mask = ReadSettingsMask();
  if (!mask) return Result<CSecureBuffer>::Error(mask.error());

  // No zero padding: 42 gives "42" and a 65-byte password. Padding would change the key.
  const std::string digits = std::to_string(*number);
  CSecureBuffer password(digits.data(), digits.size());
  password.Append(text->data(), text->size());
  ScrambleBytes({password.data(), password.size()}, *mask);
  return password;
}

}  // namespace torven::cryptobridge
