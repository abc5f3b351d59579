// Shared fixture of the security wrapper's suites: a fresh machine root
// whose machine settings this process may write, with the installer's
// protected settings in place, and helpers that provision host programs
// through the installer stand-in and load NvCryptoBridge.dll afresh as a
// given host program (the wrapper reads the host's settings when it loads,
// so each load sees the registry as it is then).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bioframework/cryptobridge/nvcryptobridge.h"
#include "platform/host.h"
#include "platform/module_loader.h"
#include "setup/trvinstall/host_provisioning.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::testing {

inline constexpr char kAdministratorText[] = "The administrator's text 1";
inline constexpr char kSecretKeyText[] = "Vein5Secret";

// A challenge of this type with the key text's bytes (as many as fit,
// terminated only if the text is shorter than the field).
inline NvBioSPI_CHALLENGE_PARAM Challenge(std::uint32_t type, std::string_view key = {}) {
  NvBioSPI_CHALLENGE_PARAM challenge{};
  challenge.ChallengeType = type;
  std::memcpy(challenge.KeyText, key.data(), std::min(key.size(), sizeof challenge.KeyText));
  return challenge;
}

// Binds an export of `module` by name with the type of its declaration.
#define TORVEN_WRAPPER_EXPORT(module, name) reinterpret_cast<decltype(&name)>((module).Resolve(#name))

// The wrapper's exports this suite calls, bound from one loaded copy.
struct Wrapper {
  explicit Wrapper(std::unique_ptr<platform::Module> loaded);

  std::unique_ptr<platform::Module> module;
  decltype(&NvBioSPI_InitSecretKey) InitSecretKey;
  decltype(&NvBioSPI_RestrictBSPFunction) RestrictBSPFunction;
  decltype(&NvBioSPI_DeleteParameter) DeleteParameter;
  decltype(&NvBioFPI_EncryptBIR) EncryptBIR;
  decltype(&NvBioFPI_DecryptBIR) DecryptBIR;
  decltype(&NvBioFPI_CheckMode) CheckMode;
  decltype(&NvBioSPI_InitVerifyParameter) InitVerifyParameter;
  decltype(&NvBioSPI_InitIdentifyParameter) InitIdentifyParameter;
  decltype(&NvBioFPI_VerifySecurityStatas) VerifySecurityStatas;
  decltype(&NvBioFPI_UpdateVerifyStatus) UpdateVerifyStatus;
  decltype(&NvBioFPI_IdentifySecurityStatas) IdentifySecurityStatas;
  decltype(&NvBioFPI_UpdateIdentifyStatus) UpdateIdentifyStatus;
};

class WrapperTest : public MachineRootTest {
 protected:
  WrapperTest();
  ~WrapperTest() override;

  // Provisions `host` through the installer (mode 4, secret key, cipher);
  // fails the test when the installer fails.
  void Provision(const std::string& host, std::uint32_t cipher = NVCB_CIPHER_AES256,
                 const std::string& secret_key = kSecretKeyText);
  // Unloads any loaded copy, then loads the wrapper as host program `host`.
  Wrapper& LoadAs(const std::string& host);
  void Unload();
  Wrapper& wrapper() { return *wrapper_; }

 private:
  std::unique_ptr<platform::ScopedHostProgram> host_;
  std::unique_ptr<Wrapper> wrapper_;
};

// A record over `data` (which it does not own), flagged processed.
BioAPI_BIR RecordOver(std::vector<std::uint8_t>& data);

}  // namespace torven::testing
