/*
 * Sets up the machine state for the wrapper's tests and loads the wrapper as a chosen host
 * program. The constructor opens the machine settings for writing and installs the protected
 * settings; a test then calls Provision for its hosts and LoadAs for the one it plays. LoadAs must
 * come before wrapper(), and after any registry change the wrapper should see at load. Each load
 * replaces the previous copy, so references and export pointers taken from that copy end with it.
 */
#include "tests/bioframework/cryptobridge_fixture.h"

#include <stdexcept>

#include "platform/registry.h"
#include "setup/trvinstall/installer.h"

namespace torven::testing {

// The exports are resolved through the member and not the parameter, which has been moved from.
// This works because module is declared first and so is initialised first.
Wrapper::Wrapper(std::unique_ptr<platform::Module> loaded)
    : module(std::move(loaded)),
      InitSecretKey(TORVEN_WRAPPER_EXPORT(*module, NvBioSPI_InitSecretKey)),
      RestrictBSPFunction(TORVEN_WRAPPER_EXPORT(*module, NvBioSPI_RestrictBSPFunction)),
      DeleteParameter(TORVEN_WRAPPER_EXPORT(*module, NvBioSPI_DeleteParameter)),
      EncryptBIR(TORVEN_WRAPPER_EXPORT(*module, NvBioFPI_EncryptBIR)),
      DecryptBIR(TORVEN_WRAPPER_EXPORT(*module, NvBioFPI_DecryptBIR)),
      CheckMode(TORVEN_WRAPPER_EXPORT(*module, NvBioFPI_CheckMode)),
      InitVerifyParameter(TORVEN_WRAPPER_EXPORT(*module, NvBioSPI_InitVerifyParameter)),
      InitIdentifyParameter(TORVEN_WRAPPER_EXPORT(*module, NvBioSPI_InitIdentifyParameter)),
      VerifySecurityStatas(TORVEN_WRAPPER_EXPORT(*module, NvBioFPI_VerifySecurityStatas)),
      UpdateVerifyStatus(TORVEN_WRAPPER_EXPORT(*module, NvBioFPI_UpdateVerifyStatus)),
      IdentifySecurityStatas(TORVEN_WRAPPER_EXPORT(*module, NvBioFPI_IdentifySecurityStatas)),
      UpdateIdentifyStatus(TORVEN_WRAPPER_EXPORT(*module, NvBioFPI_UpdateIdentifyStatus)) {}

WrapperTest::WrapperTest() {
  platform::registry::SetMachineWriteAllowedForTesting(true);
  EXPECT_TRUE(platform::tools::InstallProtectedSettings().ok());
}

// The wrapper is unloaded here, before the base class destructor runs. The empty value then clears
// the write override.
WrapperTest::~WrapperTest() {
  Unload();
  platform::registry::SetMachineWriteAllowedForTesting(std::nullopt);
}

void WrapperTest::Provision(const std::string& host, std::uint32_t cipher, const std::string& secret_key) {
  platform::tools::HostProvisioning request;
  request.host = host;
  request.administrator_text = kAdministratorText;
  request.secret_key.assign(secret_key.begin(), secret_key.end());
  request.cipher = cipher;
  request.wrapper = NV_CRYPTO_BRIDGE_MODULE;
  std::vector<platform::tools::ProvisioningStep> steps;
  const platform::Status provisioned = platform::tools::ProvisionHostProgram(request, steps);
  ASSERT_TRUE(provisioned) << "step " << steps.back().call << " -> " << std::hex << steps.back().result;
}

void WrapperTest::Unload() {
  // The module goes before the host identity it was loaded under.
  wrapper_.reset();
  host_.reset();
}

Wrapper& WrapperTest::LoadAs(const std::string& host) {
  Unload();
  // The host identity must be in place before the load, because the wrapper reads its host's
  // settings then. Failure throws, since a function returning a reference cannot use a fatal
  // assertion.
  host_ = std::make_unique<platform::ScopedHostProgram>("/opt/torven/bin/" + host);
  auto loaded = platform::Module::Load(NV_CRYPTO_BRIDGE_MODULE);
  if (!loaded) throw std::runtime_error("cannot load the wrapper: " + platform::Module::LastLoadError());
  wrapper_ = std::make_unique<Wrapper>(std::move(*loaded));
  return *wrapper_;
}

// The record points into the vector, so it must be rebuilt after the vector is resized. Empty data
// gives a null pointer.
BioAPI_BIR RecordOver(std::vector<std::uint8_t>& data) {
  BioAPI_BIR record{};
  record.Header.HeaderVersion = 0x20;
  record.Header.Type = BioAPI_BIR_DATA_TYPE_PROCESSED;
  record.Header.Purpose = BioAPI_PURPOSE_VERIFY;
  record.BiometricData = {static_cast<std::uint32_t>(data.size()), data.empty() ? nullptr : data.data()};
  return record;
}

}  // namespace torven::testing
