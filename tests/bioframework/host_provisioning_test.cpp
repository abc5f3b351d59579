// The installer stand-in's provisioning of host programs for the security
// wrapper, in this process and through trvinstall's command line, and a
// second process (the demo program) that finds its settings through the
// registry and encrypts and decrypts a record.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>

#include "bioframework/cryptobridge/settings_layout.h"
#include "platform/cert_store.h"
#include "tests/platform/crypto/sample_certificates.h"
#include "platform/registry.h"
#include "setup/trvinstall/trvinstall_cli.h"
#include "platform/tools/tool_messages.h"
#include "tests/bioframework/cryptobridge_fixture.h"

namespace torven::testing {
namespace {

namespace registry = platform::registry;
namespace tools = platform::tools;

// Adds the trvinstall command line to the wrapper fixture. Both output streams are members so that
// a test can inspect the text of its latest run.
class HostProvisioningTest : public WrapperTest {
 protected:
  int Trvinstall(std::vector<std::string> args) {
    // Both streams are emptied first, so a message found afterwards belongs to this run and not to
    // an earlier one in the same test.
    out_.str({});
    err_.str({});
    return tools::RunTrvinstall(args, out_, err_);
  }
  // The order of this list matters: ARefusedRequestWritesNothing replaces values by index, with
  // the secret key at 5 and the wrapper path at 7. New options belong at the end.
  std::vector<std::string> ProvisionArgs(const std::string& host, const std::string& admin = kAdministratorText) {
    return {"--provision", host,          "--admin-text", admin, "--secret-key",
            kSecretKeyText, "--wrapper", NV_CRYPTO_BRIDGE_MODULE};
  }
  std::ostringstream out_;
  std::ostringstream err_;
};

// Calls the provisioning function directly, without the command line, then loads the wrapper as
// the provisioned host to see that the settings work.
TEST_F(HostProvisioningTest, ReportsEveryStepAndLeavesAHostThatMayWorkWithRecords) {
  tools::HostProvisioning request;
  request.host = "HostA";
  request.administrator_text = kAdministratorText;
  request.secret_key = kSecretKeyText;
  request.cipher = NVCB_CIPHER_3DES;
  request.wrapper = NV_CRYPTO_BRIDGE_MODULE;
  std::vector<tools::ProvisioningStep> steps;
  ASSERT_TRUE(tools::ProvisionHostProgram(request, steps));

  std::vector<std::string> calls;
  for (const auto& step : steps) calls.push_back(step.call);
  // Compares names and order together, so a step that is added, dropped or moved fails here.
  EXPECT_EQ(calls, (std::vector<std::string>{"protected settings of the security wrapper",
                                              "NvSettingInfo1 (administrator text)",
                                              std::string("load ") + NV_CRYPTO_BRIDGE_MODULE,
                                              "NvBioSPI_RestrictBSPFunction (mode 4)",
                                              "NvBioSPI_InitSecretKey (3DES)", "NvBioSPI_InitVerifyParameter",
                                              "NvBioSPI_InitIdentifyParameter"}));
  // The note is "written" because this machine had no administrator text yet; a later host with
  // the same text gets "kept" instead.
  EXPECT_EQ(steps[1].note, "written");
  for (const auto& step : steps) EXPECT_EQ(step.result, 0u) << step.call;

  LoadAs("HostA");
  // Mode 4 is the one the RestrictBSPFunction step above set up for this host.
  EXPECT_EQ(wrapper().CheckMode(0x4), 0u);
  std::vector<std::uint8_t> data(512, 0x5A);
  const BioAPI_BIR input = RecordOver(data);
  // The zeroed output has no buffer, so the call reports the length it needs and succeeds.
  BioAPI_BIR query{};
  ASSERT_EQ(wrapper().EncryptBIR(&input, &query), 0u);
  // 3DES works in 8-byte blocks, and padding adds a whole block when the data already fits: 512 +
  // 8 = 520.
  EXPECT_EQ(query.BiometricData.Length, 520u);
}

TEST_F(HostProvisioningTest, InstallsACertificateWithItsKeyAndNamesItForSigningAndChallenges) {
  namespace samples = platform::crypto::testing;
  // Lets this process act as an administrator of the certificate store. The setting is an override
  // outside the fixture object, so the last line of the test takes it back.
  platform::crypto::SetCertStoreAdminForTesting(true);
  const auto write = [&](const char* name, std::string_view text) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned and read by trvinstall.
    std::ofstream(root() / name, std::ios::binary) << text;
    return (root() / name).string();
  };
  std::vector<std::string> args = ProvisionArgs("HostA");
  // A path that was never written makes the run fail, and the same host can still be provisioned
  // by the run that follows.
  args.insert(args.end(), {"--certificate", (root() / "missing.pem").string()});
  EXPECT_EQ(Trvinstall(args), tools::kExitFailed) << "a certificate file that is not there";

  args = ProvisionArgs("HostA");
  args.insert(args.end(), {"--certificate", write("device.pem", samples::kDeviceCertPem), "--certificate-key",
                           write("device.key", samples::kDeviceKeyPem)});
  ASSERT_EQ(Trvinstall(args), tools::kExitOk) << err_.str();
  // The call name has to be spelled exactly as the tool prints it, since the search is for literal
  // text.
  EXPECT_NE(out_.str().find("NvBioSPI_InitCerfificate"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("NvBioSPI_SetEndUserParameter"), std::string::npos);

  // The host signs a record with it and verifies it.
  LoadAs("HostA");
  std::vector<std::uint8_t> data(32, 6);
  const BioAPI_BIR input = RecordOver(data);
  BioAPI_BIR output{};
  auto sign = TORVEN_WRAPPER_EXPORT(*wrapper().module, NvBioSPI_DigitalSignBIR);
  // First of two signing calls: the output has no buffers yet, so this one is made for the length
  // of the security block.
  ASSERT_EQ(sign(&input, &output), 0u);
  // The length must be taken now, because output is replaced as a whole two lines further down.
  std::vector<std::uint8_t> block(output.SecurityBlock.Length);
  std::vector<std::uint8_t> signed_data(data.size());
  output = RecordOver(signed_data);
  // Attached after RecordOver, whose result overwrites the entire record; set earlier, the block
  // would be lost.
  output.SecurityBlock = {static_cast<std::uint32_t>(block.size()), block.data()};
  // The second call has room for the signature, and its output is what gets verified.
  ASSERT_EQ(sign(&input, &output), 0u);
  EXPECT_EQ(TORVEN_WRAPPER_EXPORT(*wrapper().module, NvBioSPI_VerifyReferenceBIR)(&output), 0u);
  platform::crypto::SetCertStoreAdminForTesting(std::nullopt);
}

// The administrator text belongs to the machine and not to one host. HostA stores it, HostB gives
// the same text and finds it kept, and HostC is refused for giving a different one.
TEST_F(HostProvisioningTest, KeepsTheMachinesAdministratorTextAndRefusesAnotherOne) {
  ASSERT_EQ(Trvinstall(ProvisionArgs("HostA")), tools::kExitOk) << err_.str();
  EXPECT_NE(out_.str().find("NvSettingInfo1 (administrator text) -> 0x00000000 (written)"), std::string::npos);

  ASSERT_EQ(Trvinstall(ProvisionArgs("HostB")), tools::kExitOk) << err_.str();
  EXPECT_NE(out_.str().find("(kept)"), std::string::npos);

  EXPECT_EQ(Trvinstall(ProvisionArgs("HostC", "another text")), tools::kExitFailed);
  EXPECT_NE(err_.str().find("the machine already has an administrator text, and --admin-text is not it"),
            std::string::npos)
      << err_.str();
}

TEST_F(HostProvisioningTest, CommandLineRefusesWhatItCannotUse) {
  // Without a --wrapper option, so the errors below are reported although no wrapper was named.
  const std::vector<std::string> base = {"--provision", "HostA", "--admin-text", kAdministratorText,
                                         "--secret-key", kSecretKeyText};
  // Appends to a copy of the base arguments, leaving each case with one bad option in an otherwise
  // usable command line.
  const auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  // The message is a part of the expected error text, searched for and not compared whole.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Values that begin with a dash are still values: "-5" is reported as a bad --failure-limit, not
  // as a missing one. After --provision, however, "--admin-text" is not accepted as the program's
  // name. With both texts missing, --admin-text is the one reported.
  const Case wrong[] = {
      {{"--provision"}, "needs the PROGRAM's name"},
      {{"--provision", "HostA"}, "--admin-text TEXT is missing"},
      {{"--provision", "HostA", "--admin-text", kAdministratorText}, "--secret-key TEXT is missing"},
      {{"--provision", "HostA", "--secret-key", kSecretKeyText}, "--admin-text TEXT is missing"},
      {with({"--cipher", "rot13"}), "bad --cipher 'rot13'"},
      {with({"--max-fmr", "x"}), "bad --max-fmr 'x'"},
      {with({"--failure-limit", "-5"}), "bad --failure-limit '-5': a number of 0 or more"},
      {with({"--lock-minutes", "-1"}), "bad --lock-minutes '-1'"},
      {with({"--disclose-fmr", "2"}), "bad --disclose-fmr '2'"},
      {with({"--bogus", "1"}), "unknown option --bogus"},
      {{"--provision", "HostA", "--admin-text", kAdministratorText, "--secret-key"}, "--secret-key needs a value"},
      {{"--provision", "--admin-text", kAdministratorText, "--secret-key", kSecretKeyText}, "PROGRAM's name"},
  };
  for (const Case& c : wrong) {
    // Mistakes in the command line exit with kExitUsage and print the usage text. Requests that
    // are well formed but refused exit with kExitFailed, as the next test shows.
    EXPECT_EQ(Trvinstall(c.args), tools::kExitUsage) << c.message;
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("\nUsage: trvinstall --provision PROGRAM"), std::string::npos) << err_.str();
  }
}

// What the wrapper would refuse, a missing wrapper and a missing right are
// found before anything is written, so a retry starts from a clean machine.
TEST_F(HostProvisioningTest, ARefusedRequestWritesNothing) {
  // Swaps one value by its position in ProvisionArgs: 5 is the secret key and 7 the wrapper path.
  const auto with = [&](std::size_t index, std::string value) {
    auto args = ProvisionArgs("HostA");
    args[index] = std::move(value);
    return args;
  };
  auto bad_cipher = ProvisionArgs("HostA");
  // A well-formed number that is neither of the two accepted ciphers. It passes the option parser,
  // unlike "rot13" above, and is refused later with kExitFailed.
  bad_cipher.insert(bad_cipher.end(), {"--cipher", "0x660E"});
  struct Case {
    std::vector<std::string> args;
    bool privileged;
    std::string message;
  };
  const Case cases[] = {
      {bad_cipher, true, "--cipher must be aes256 (0x6610) or 3des (0x6603)"},
      {with(5, "weakkey"), true, "--secret-key must be 6 to 32 characters"},
      {with(7, (root() / "NoSuchWrapper.dll").string()), true, "NoSuchWrapper.dll is not there"},
      {ProvisionArgs("HostA"), false, "needs root: writing machine settings"},
  };
  for (const Case& c : cases) {
    // Set for each case, as the last one runs without the right to write machine settings.
    registry::SetMachineWriteAllowedForTesting(c.privileged);
    EXPECT_EQ(Trvinstall(c.args), tools::kExitFailed);
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("; nothing was written"), std::string::npos) << err_.str();
    // The settings key itself must be absent, not just empty, after each refusal.
    EXPECT_EQ(registry::Key::Open(registry::Hive::kLocalMachine, "SOFTWARE\\Nortavi\\BioAPI\\CSPWrapper\\WinCrypto",
                                  registry::Access::kRead)
                  .error(),
              platform::kErrorFileNotFound);
  }
  // The last case left writing forbidden, so the retry needs it allowed again. Had a refused run
  // stored its administrator text, the different text used now would be rejected.
  registry::SetMachineWriteAllowedForTesting(true);
  // A retry with another administrator text now succeeds.
  EXPECT_EQ(Trvinstall(ProvisionArgs("HostA", "another text")), tools::kExitOk) << err_.str();
}

TEST_F(HostProvisioningTest, ASecondProcessReadsTheSettingsThroughTheRegistry) {
  const std::string demo = SECURITY_WRAPPER_DEMO;
  // Settings are found by program name, so the host provisioned here has to be the demo's file
  // name without its extension.
  const std::string host = std::filesystem::path(demo).stem().string();

  // Runs the demo before it is provisioned. Its error output is merged into the pipe so that the
  // refusal can be read.
  std::FILE* unprovisioned = ::popen((demo + " 2>&1").c_str(), "r");
  ASSERT_NE(unprovisioned, nullptr);
  std::string refused(4096, '\0');
  // Shrinks the string to the bytes actually read, up to 4096, so that the searches do not run
  // over unused zeros.
  refused.resize(std::fread(refused.data(), 1, refused.size(), unprovisioned));
  EXPECT_NE(::pclose(unprovisioned), 0);
  EXPECT_NE(refused.find("NvBioFPI_CheckMode (Capture)"), std::string::npos);
  EXPECT_NE(refused.find("0x08000807"), std::string::npos) << refused;

  // Written by this process and read by the next demo run, so the settings must pass through the
  // registry and cannot come from shared memory.
  Provision(host, NVCB_CIPHER_AES256);
  std::FILE* provisioned = ::popen((demo + " 2>&1").c_str(), "r");
  ASSERT_NE(provisioned, nullptr);
  std::string output(4096, '\0');
  output.resize(std::fread(output.data(), 1, output.size(), provisioned));
  EXPECT_EQ(::pclose(provisioned), 0) << output;
  // AES pads to 16-byte blocks and adds a full one here: 512 + 16 = 528.
  EXPECT_NE(output.find("encrypted record: 528 bytes"), std::string::npos) << output;
  EXPECT_NE(output.find("decrypted record: 512 bytes, header type 0x04, identical"), std::string::npos) << output;
}

}  // namespace
}  // namespace torven::testing
