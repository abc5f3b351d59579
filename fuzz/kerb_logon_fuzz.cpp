// Fuzz target of the LSA stand-in's reading of a packed Kerberos logon (and
// password change) and of a protected password, as LogonUI hands them over
// from a provider.
// Any bytes unpack to STATUS_SUCCESS or STATUS_INVALID_PARAMETER, never
// read outside the block, and what unpacks packs again to a block that
// unpacks to the same fields. The strings' text is then revealed (a
// protected form decoded and decrypted), which also only fails cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/lsa.h"
#include "platform/registry.h"

namespace {

using namespace torven::platform::lsa;

// A machine root of its own with the protection key written once.
void SetUpMachine() {
  static const bool ready = [] {
    std::string root = (std::filesystem::temp_directory_path() / "kerb_logon_fuzz.XXXXXX").string();
    if (mkdtemp(root.data()) == nullptr) return false;
    setenv("TORVEN_ROOT", root.c_str(), 1);
    torven::platform::registry::SetMachineWriteAllowedForTesting(true);
    return WriteCredentialKey().ok();
  }();
  if (!ready) std::abort();
}

bool Same(const KerbLogon& a, const KerbLogon& b) {
  return a.message_type == b.message_type && a.domain == b.domain && a.user == b.user && a.password == b.password;
}

bool Same(const KerbChangePassword& a, const KerbChangePassword& b) {
  return a.domain == b.domain && a.account == b.account && a.old_password == b.old_password &&
         a.new_password == b.new_password;
}

// The same bytes as a password change: read cleanly, and what reads packs
// back to the same fields.
void CheckChange(const std::vector<std::uint8_t>& block) {
  KerbChangePassword change;
  const NTSTATUS status = UnpackKerbChangePassword(block, &change);
  if (status == STATUS_INVALID_PARAMETER) return;
  if (status != STATUS_SUCCESS) std::abort();
  auto repacked = PackKerbChangePassword(change);
  KerbChangePassword again;
  if (!repacked || UnpackKerbChangePassword(*repacked, &again) != STATUS_SUCCESS || !Same(change, again)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SetUpMachine();
  const std::vector<std::uint8_t> block(data, data + size);  // exact bounds for ASan
  CheckChange(block);
  KerbLogon logon;
  const NTSTATUS status = UnpackKerbLogon(block, &logon);
  if (status == STATUS_INVALID_PARAMETER) return 0;
  if (status != STATUS_SUCCESS) std::abort();

  auto repacked = PackKerbLogon(logon);
  KerbLogon again;
  if (!repacked || UnpackKerbLogon(*repacked, &again) != STATUS_SUCCESS || !Same(logon, again)) std::abort();

  torven::platform::SecureU16String plain;
  const NTSTATUS revealed = RevealPassword(logon.password, &plain);
  if (revealed != STATUS_SUCCESS && revealed != STATUS_INVALID_PARAMETER) std::abort();
  return 0;
}
