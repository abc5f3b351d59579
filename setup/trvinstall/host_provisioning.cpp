#include "setup/trvinstall/host_provisioning.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "bioframework/cryptobridge/nvcryptobridge.h"
#include "platform/cert_store.h"
#include "platform/crypto.h"
#include "platform/module_loader.h"
#include "platform/registry.h"
#include "setup/trvinstall/installer.h"

namespace torven::platform::tools {
namespace {

// The wrapper's stored names: its root key, the administrator text's
// digest value and its protected settings.
constexpr char kWrapperRoot[] = "SOFTWARE\\Nortavi\\BioAPI\\CSPWrapper\\WinCrypto";
constexpr char kAdministratorDigest[] = "NvSettingInfo1";
constexpr std::uint32_t kRestrictionModeForKeys = 4;
constexpr char kTrustedStore[] = "ROOT";
const std::string kWrapperSettings[] = {"CryptoBridgeSettingsText", "CryptoBridgeSettingsMask",
                                        "CryptoBridgeSecretKeySuffix"};

// Writes the digest when the root key holds none; "written" or "kept".
Result<std::string> WriteAdministratorDigest(std::string_view administrator_text) {
  auto root = registry::Key::Create(registry::Hive::kLocalMachine, kWrapperRoot, registry::Access::kAll);
  if (!root) return Result<std::string>::Error(root.error());
  std::uint32_t size = 0;
  const Status present = root->QueryValue(std::string_view(kAdministratorDigest), nullptr, nullptr, &size);
  if (present) return std::string("kept");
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
  challenge.ChallengeType = request.challenge_key.empty() ? NVCB_CHALLENGE_SIGNED : NVCB_CHALLENGE_KEYED_HASH;
  std::memcpy(challenge.KeyText, request.challenge_key.data(),
              std::min(request.challenge_key.size(), sizeof challenge.KeyText - 1));
  return challenge;
}

// The file's bytes, which wipe themselves (a private key among them).
Result<SecureBytes> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Result<SecureBytes>::Error(kErrorFileNotFound);
  return SecureBytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The request's certificate with its key, added to the store "ROOT".
Result<crypto::Certificate> InstallCertificate(const HostProvisioning& request) {
  using Installed = Result<crypto::Certificate>;
  auto bytes = ReadWholeFile(request.certificate);
  if (!bytes) return Installed::Error(bytes.error());
  auto certificate = crypto::Certificate::Parse(*bytes);
  if (!certificate) return certificate;
  if (!request.certificate_key.empty()) {
    auto key = ReadWholeFile(request.certificate_key);
    if (!key) return Installed::Error(key.error());
    const Status attached = certificate->AttachPrivateKey(*key);
    if (!attached) return Installed::Error(attached.error());
  }
  auto store = crypto::CertStore::Open(kTrustedStore);
  if (!store) return Installed::Error(store.error());
  if (Status added = store->Add(*certificate); !added) return Installed::Error(added.error());
  return certificate;
}

// A certificate's name as the wrapper takes it.
struct CertificateName {
  explicit CertificateName(const crypto::Certificate& certificate)
      : issuer(certificate.IssuerDer()), serial(certificate.SerialNumber()) {
    std::reverse(serial.begin(), serial.end());
  }
  CERT_ISSUER_SERIAL_NUMBER view() {
    return {{static_cast<std::uint32_t>(issuer.size()), issuer.data()},
            {static_cast<std::uint32_t>(serial.size()), serial.data()}};
  }
  std::vector<std::uint8_t> issuer;
  std::vector<std::uint8_t> serial;
};

// The calls made through the loaded wrapper.
class WrapperCalls {
 public:
  WrapperCalls(const Module& wrapper, const HostProvisioning& request, const crypto::Certificate* certificate,
               std::vector<ProvisioningStep>& steps)
      : wrapper_(wrapper), request_(request), certificate_(certificate), steps_(steps) {}

  Status Run() {
    using Restrict = decltype(&NvBioSPI_RestrictBSPFunction);
    using InitSecretKey = decltype(&NvBioSPI_InitSecretKey);
    using InitParameters = decltype(&NvBioSPI_InitVerifyParameter);  // the identification call's type too
    const char* host = request_.host.c_str();
    const char* admin = request_.administrator_text.c_str();
    Status done = Call<Restrict>("NvBioSPI_RestrictBSPFunction", " (mode 4)", host, kRestrictionModeForKeys, 0u,
                                 admin);
    if (done) {
      done = Call<InitSecretKey>("NvBioSPI_InitSecretKey", CipherNote(), host, request_.cipher,
                                 request_.secret_key.c_str(), admin);
    }
    for (const char* name : {"NvBioSPI_InitVerifyParameter", "NvBioSPI_InitIdentifyParameter"}) {
      if (!done) break;
      done = Call<InitParameters>(name, "", host, request_.max_fmr, request_.failure_limit, request_.lock_minutes,
                                  Disclosure(), ChallengeOf(request_), admin);
    }
    if (!done || certificate_ == nullptr) return done;
    CertificateName name(*certificate_);
    const CERT_ISSUER_SERIAL_NUMBER view = name.view();
    const std::string note = " (" + certificate_->SubjectText() + ")";
    done = Call<decltype(&NvBioSPI_InitCerfificate)>("NvBioSPI_InitCerfificate", note, host, &view, admin);
    if (!done) return done;
    return Call<decltype(&NvBioSPI_SetEndUserParameter)>("NvBioSPI_SetEndUserParameter", note, host, &view);
  }

 private:
  std::uint8_t Disclosure() const { return request_.disclose_fmr ? 1 : 0; }

  std::string CipherNote() const {
    return request_.cipher == NVCB_CIPHER_AES256 ? " (AES-256)" : request_.cipher == NVCB_CIPHER_3DES ? " (3DES)" : "";
  }

  // Calls export `name` and records the step.
  template <class Function, class... Args>
  Status Call(const char* name, const std::string& detail, Args... args) {
    auto function = reinterpret_cast<Function>(wrapper_.Resolve(name));
    const std::uint32_t result = function == nullptr ? kErrorProcNotFound : function(args...);
    steps_.push_back({std::string(name) + detail, result, {}});
    return Status(result);
  }

  const Module& wrapper_;
  const HostProvisioning& request_;
  const crypto::Certificate* certificate_;
  std::vector<ProvisioningStep>& steps_;
};

}  // namespace

Status ProvisionHostProgram(const HostProvisioning& request, std::vector<ProvisioningStep>& steps) {
  const Status settings = InstallProtectedSettings(kWrapperSettings);
  steps.push_back({"protected settings of the security wrapper", settings.error(), {}});
  if (!settings) return settings;

  auto digest = WriteAdministratorDigest(request.administrator_text);
  steps.push_back({"NvSettingInfo1 (administrator text)", digest.error(), digest ? *digest : std::string()});
  if (!digest) return digest.error();

  std::optional<crypto::Certificate> certificate;
  if (!request.certificate.empty()) {
    auto installed = InstallCertificate(request);
    steps.push_back({"certificate " + request.certificate.string() + " into the store " + kTrustedStore,
                     installed.error(), installed ? installed->SubjectText() : std::string()});
    if (!installed) return installed.error();
    certificate = std::move(*installed);
  }

  auto wrapper = Module::Load(request.wrapper);
  steps.push_back({"load " + request.wrapper.string(), wrapper.error(), wrapper ? "" : Module::LastLoadError()});
  if (!wrapper) return wrapper.error();
  return WrapperCalls(**wrapper, request, certificate ? &*certificate : nullptr, steps).Run();
}

}  // namespace torven::platform::tools
