/*
 * Sets up a host program's security wrapper in four stages: protected settings, the administrator
 * text's digest in the registry, loading the wrapper module, then the calls into its exports. Each
 * stage appends its outcome to steps whether it worked or not, and the first failure ends the run,
 * so on an error the last entry tells what stopped it. Stages already done are not undone.
 */
#include "platform/tools/host_provisioning.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "bioframework/cryptobridge/nvcryptobridge.h"
#include "platform/crypto.h"
#include "platform/module_loader.h"
#include "platform/registry.h"
#include "platform/tools/installer.h"

namespace torven::platform::tools {
namespace {

// The wrapper's stored names: its root key, the administrator text's
// digest value and its protected settings.
constexpr char kWrapperRoot[] = "SOFTWARE\\Nortavi\\BioAPI\\CSPWrapper\\WinCrypto";
constexpr char kAdministratorDigest[] = "NvSettingInfo1";
constexpr std::uint32_t kRestrictionModeForKeys = 4;
constexpr BioAPI_RETURN kNotAvailable = NVCB_CODE(BioAPIERR_FUNCTION_NOT_SUPPORTED);
const std::string kWrapperSettings[] = {"CryptoBridgeSettingsText", "CryptoBridgeSettingsMask",
                                        "CryptoBridgeSecretKeySuffix"};

// Writes the digest when the root key holds none; "written" or "kept".
Result<std::string> WriteAdministratorDigest(std::string_view administrator_text) {
  auto root = registry::Key::Create(registry::Hive::kLocalMachine, kWrapperRoot, registry::Access::kAll);
  if (!root) return Result<std::string>::Error(root.error());
  std::uint32_t size = 0;
  // Asks for the size alone, with no data buffer, to learn whether the value exists. An existing
  // value is kept without being compared with the given text.
  const Status present = root->QueryValue(std::string_view(kAdministratorDigest), nullptr, nullptr, &size);
  if (present) return std::string("kept");
  // Only a missing value leads on to the write; any other failure is returned, so a value that
  // could not be queried is not overwritten.
  if (present.error() != kErrorFileNotFound) return Result<std::string>::Error(present.error());
  auto digest = crypto::Hash::Digest(
      crypto::AlgId::kSha1,
      {reinterpret_cast<const std::uint8_t*>(administrator_text.data()), administrator_text.size()});
  if (!digest) return Result<std::string>::Error(digest.error());
  if (Status written = root->SetValue(std::string_view(kAdministratorDigest), registry::kRegBinary, *digest);
      !written) {
    return Result<std::string>::Error(written.error());
  }
  return std::string("written");
}

NvBioSPI_CHALLENGE_PARAM ChallengeOf(const HostProvisioning& request) {
  NvBioSPI_CHALLENGE_PARAM challenge{};
  // The key alone decides the type: empty asks for a signed challenge, anything else for a keyed
  // hash.
  challenge.ChallengeType = request.challenge_key.empty() ? NVCB_CHALLENGE_SIGNED : NVCB_CHALLENGE_KEYED_HASH;
  // The structure starts zeroed and at most one byte less than the field is copied, so the text
  // stays null-terminated; a longer key is cut to fit.
  std::memcpy(challenge.KeyText, request.challenge_key.data(),
              std::min(request.challenge_key.size(), sizeof challenge.KeyText - 1));
  return challenge;
}

// The calls made through the loaded wrapper.
class WrapperCalls {
 public:
  WrapperCalls(const Module& wrapper, const HostProvisioning& request, std::vector<ProvisioningStep>& steps)
      : wrapper_(wrapper), request_(request), steps_(steps) {}

  // Makes the calls in order, each only if the one before succeeded or was passed over. The
  // restriction and the secret key are required; the two parameter calls may be answered as not
  // available, and a wrapper lacking verification is still asked for identification.
  Status Run() {
    using Restrict = decltype(&NvBioSPI_RestrictBSPFunction);
    using InitSecretKey = decltype(&NvBioSPI_InitSecretKey);
    using InitParameters = decltype(&NvBioSPI_InitVerifyParameter);  // the identification call's type too
    const char* host = request_.host.c_str();
    const char* admin = request_.administrator_text.c_str();
    // The mode in the step's text is written by hand and must change together with
    // kRestrictionModeForKeys.
    Status done = Call<Restrict>("NvBioSPI_RestrictBSPFunction", " (mode 4)", false, host, kRestrictionModeForKeys,
                                 0u, admin);
    if (done) {
      done = Call<InitSecretKey>("NvBioSPI_InitSecretKey", CipherNote(), false, host, request_.cipher,
                                 request_.secret_key.c_str(), admin);
    }
    for (const char* name : {"NvBioSPI_InitVerifyParameter", "NvBioSPI_InitIdentifyParameter"}) {
      if (!done) break;
      done = Call<InitParameters>(name, "", true, host, request_.max_fmr, request_.failure_limit,
                                  request_.lock_minutes, Disclosure(), ChallengeOf(request_), admin);
    }
    return done;
  }

 private:
  std::uint8_t Disclosure() const { return request_.disclose_fmr ? 1 : 0; }

  std::string CipherNote() const {
    // Another cipher value just gets no note; it is still handed to the wrapper, whose result
    // decides.
    return request_.cipher == NVCB_CIPHER_AES256 ? " (AES-256)" : request_.cipher == NVCB_CIPHER_3DES ? " (3DES)" : "";
  }

  // Calls export `name`; `may_be_missing` lets the wrapper answer "not
  // available" for calls it does not offer yet.
  template <class Function, class... Args>
  Status Call(const char* name, const std::string& detail, bool may_be_missing, Args... args) {
    // The cast is unchecked, so Function has to be the export's exact type; Run takes it from the
    // header's declarations with decltype.
    auto function = reinterpret_cast<Function>(wrapper_.Resolve(name));
    // A missing export counts as a failure even when may_be_missing is set; only the wrapper's own
    // kNotAvailable answer is passed over.
    const std::uint32_t result = function == nullptr ? kErrorProcNotFound : function(args...);
    const bool passed_over = result == kNotAvailable && may_be_missing;
    // The step keeps the wrapper's raw code even for a call passed over, while the caller gets
    // success; the note explains the difference.
    steps_.push_back({std::string(name) + detail, result, passed_over ? "not available in this wrapper" : ""});
    return passed_over ? Status() : Status(result);
  }

  // References only: the module, request and step list must outlive this object, and the request's
  // strings must not change while Run holds pointers into them.
  const Module& wrapper_;
  const HostProvisioning& request_;
  std::vector<ProvisioningStep>& steps_;
};

}  // namespace

Status ProvisionHostProgram(const HostProvisioning& request, std::vector<ProvisioningStep>& steps) {
  const Status settings = InstallProtectedSettings(kWrapperSettings);
  steps.push_back({"protected settings of the security wrapper", settings.error(), {}});
  if (!settings) return settings;

  auto digest = WriteAdministratorDigest(request.administrator_text);
  // The note is "written" or "kept" on success and empty on failure, where the error code speaks
  // for itself.
  steps.push_back({"NvSettingInfo1 (administrator text)", digest.error(), digest ? *digest : std::string()});
  if (!digest) return digest.error();

  auto wrapper = Module::Load(request.wrapper);
  steps.push_back({"load " + request.wrapper.string(), wrapper.error(), wrapper ? "" : Module::LastLoadError()});
  if (!wrapper) return wrapper.error();
  // The local wrapper holds the module until Run has returned, so the functions resolved from it
  // are not used after it is released.
  return WrapperCalls(**wrapper, request, steps).Run();
}

}  // namespace torven::platform::tools
