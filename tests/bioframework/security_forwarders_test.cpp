// The framework's twelve NvBioAPI_* exports: each reaches the security
// wrapper that NvBioAPI.dll imports (the same copy the process uses) and
// answers exactly what the wrapper answers.
#include <gtest/gtest.h>

#include <cstring>

#include "bioframework/nvbioapi/security_forwarders.h"
#include "tests/bioframework/cryptobridge_fixture.h"

namespace torven::testing {
namespace {

// Holds the framework module next to the wrapper that the base fixture loads, so a test can call
// the same function through either one.
class SecurityForwardersTest : public WrapperTest {
 protected:
  // Loads the framework (and with it the wrapper) as host program `host`.
  void LoadFrameworkAs(const std::string& host) {
    Wrapper& loaded = LoadAs(host);  // the wrapper first, so the host identity applies to it
    auto framework = platform::Module::Load(NV_BIOAPI_MODULE);
    ASSERT_TRUE(framework) << platform::Module::LastLoadError();
    framework_ = std::move(*framework);
    (void)loaded;
  }
  // A derived destructor runs before its base's, so the framework is released while the base
  // fixture and its wrapper still exist.
  ~SecurityForwardersTest() override { framework_.reset(); }
  // Valid only after LoadFrameworkAs has succeeded; before that there is no module to dereference.
  platform::Module& framework() { return *framework_; }

 private:
  std::unique_ptr<platform::Module> framework_;
};

TEST_F(SecurityForwardersTest, AdministrationThroughTheFrameworkReachesTheWrapperInThisProcess) {
  Provision("HostA");
  LoadFrameworkAs("HostA");
  auto restrict_functions = TORVEN_WRAPPER_EXPORT(framework(), NvBioAPI_RestrictBSPFunction);
  auto init_secret_key = TORVEN_WRAPPER_EXPORT(framework(), NvBioAPI_InitSecretKey);
  auto delete_parameter = TORVEN_WRAPPER_EXPORT(framework(), NvBioAPI_DeleteParameter);
  ASSERT_NE(restrict_functions, nullptr);

  // The mode is allowed at first, so the refusal two lines below can only come from the
  // restriction made through the framework.
  ASSERT_EQ(wrapper().CheckMode(0x4), 0u);
  EXPECT_EQ(restrict_functions("HostA", 3, 0, kAdministratorText), 0u);
  EXPECT_EQ(wrapper().CheckMode(0x4), 0x08000806u) << "the wrapper's cache saw the framework's call";
  EXPECT_EQ(init_secret_key("HostA", NVCB_CIPHER_3DES, "aB3defg", kAdministratorText), 0x08000806u);
  // The last three calls each fail for a different reason and give a different code, which shows
  // that the framework passes the wrapper's code on and does not replace it with a general one.
  EXPECT_EQ(restrict_functions("HostA", 9, 0, kAdministratorText), 0x08000809u);
  EXPECT_EQ(delete_parameter("NeverProvisioned"), 0x0800080Fu);
  EXPECT_EQ(delete_parameter(nullptr), 0x08000805u);
}

TEST_F(SecurityForwardersTest, EveryForwarderAnswersWhatItsWrapperExportAnswers) {
  LoadFrameworkAs("HostA");
  platform::Module& fw = framework();
  // This is the wrapper module the fixture already loaded, not a second copy, so both sides of
  // each comparison run against the same state.
  platform::Module& cb = *wrapper().module;
  NvBioSPI_CHALLENGE_PARAM challenge{};
  challenge.ChallengeType = NVCB_CHALLENGE_KEYED_HASH;
  std::strcpy(challenge.KeyText, "key");
  CERT_ISSUER_SERIAL_NUMBER certificate{};
  BioAPI_UUID uuid{};
  BioAPI_BIR record{};
  NvBioSPI_VERIFY_CHALLENGE_RESULT verify{};
  NvBioSPI_IDENTIFY_CHALLENGE_RESULT identify{};

// Compares the two answers with each other and not with a fixed code. The arguments are expanded
// twice and the language leaves open which call runs first, so a new row needs arguments for which
// one call does not change the answer of the other. The forwarder's name is printed on failure
// because the rows share one macro.
#define TORVEN_EXPECT_FORWARDS(forwarder, target, ...)                                 \
  EXPECT_EQ(TORVEN_WRAPPER_EXPORT(fw, forwarder)(__VA_ARGS__),                         \
            TORVEN_WRAPPER_EXPORT(cb, target)(__VA_ARGS__))                            \
      << #forwarder
  TORVEN_EXPECT_FORWARDS(NvBioAPI_InitSecretKey, NvBioSPI_InitSecretKey, "HostA", 0x660E, "aB3defg", "admin");
  // The empty host name makes this row compare how both sides answer an unusual argument.
  TORVEN_EXPECT_FORWARDS(NvBioAPI_RestrictBSPFunction, NvBioSPI_RestrictBSPFunction, "", 4, 0, "admin");
  TORVEN_EXPECT_FORWARDS(NvBioAPI_InitVerifyParameter, NvBioSPI_InitVerifyParameter, "HostA", -1, 3, 10, 1, challenge,
                         "admin");
  TORVEN_EXPECT_FORWARDS(NvBioAPI_InitIdentifyParameter, NvBioSPI_InitIdentifyParameter, "HostA", -1, 3, 10, 1,
                         challenge, "admin");
  TORVEN_EXPECT_FORWARDS(NvBioAPI_DeleteParameter, NvBioSPI_DeleteParameter, "HostA");
  TORVEN_EXPECT_FORWARDS(NvBioAPI_SetEndUserParameter, NvBioSPI_SetEndUserParameter, "HostA", &certificate);
  TORVEN_EXPECT_FORWARDS(NvBioAPI_VerifyBSP, NvBioSPI_VerifyBSP, &uuid, "digest");
  TORVEN_EXPECT_FORWARDS(NvBioAPI_VerifyChallenge, NvBioSPI_VerifyChallenge, "aB3defg", &verify);
  TORVEN_EXPECT_FORWARDS(NvBioAPI_IdentifyChallenge, NvBioSPI_IdentifyChallenge, "aB3defg", &identify);
  // The target name follows the wrapper's own spelling, which differs from the forwarder's.
  TORVEN_EXPECT_FORWARDS(NvBioAPI_InitCertificate, NvBioSPI_InitCerfificate, "HostA", &certificate, "admin");
  TORVEN_EXPECT_FORWARDS(NvBioAPI_VerifyReferenceBIR, NvBioSPI_VerifyReferenceBIR, &record);
  TORVEN_EXPECT_FORWARDS(NvBioAPI_DigitalSignBIR, NvBioSPI_DigitalSignBIR, &record, &record);
#undef TORVEN_EXPECT_FORWARDS
}

}  // namespace
}  // namespace torven::testing
