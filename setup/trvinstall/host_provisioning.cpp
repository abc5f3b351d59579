/*
 * Prepares the machine so that one host program may use the security wrapper. A request is first
 * checked without writing, then protected settings, administrator digest, certificate and wrapper
 * calls follow in that order, because each stage relies on what the earlier ones stored. Each
 * stage appends its outcome to the shared step list before its result is tested, so the list ends
 * with the failing step, or with the digest's removal after it. The digest stage also reports
 * whether it wrote or kept the value, which decides whether a later failure takes it back.
 */
#include "setup/trvinstall/host_provisioning.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "bioframework/cryptobridge/nvcryptobridge.h"
#include "bioframework/cryptobridge/secret_key.h"
#include "bioframework/cryptobridge/text_arguments.h"
#include "platform/cert_store.h"
#include "platform/crypto.h"
#include "platform/machine_root.h"
#include "platform/module_loader.h"
#include "platform/registry.h"
#include "platform/tools/tool_messages.h"
#include "setup/trvinstall/installer.h"

namespace torven::platform::tools {
namespace {

// The wrapper's stored names: its root key, the administrator text's
// digest value and its protected settings.
constexpr char kWrapperRoot[] = "SOFTWARE\\Nortavi\\BioAPI\\CSPWrapper\\WinCrypto";
constexpr char kAdministratorDigest[] = "NvSettingInfo1";
constexpr std::uint32_t kRestrictionModeForKeys = 4;
constexpr char kTrustedStore[] = "ROOT";
// InstallProtectedSettings must know each of these names; one unknown name makes it refuse the
// whole list before writing.
const std::string kWrapperSettings[] = {"CryptoBridgeSettingsText", "CryptoBridgeSettingsMask",
                                        "CryptoBridgeSecretKeySuffix"};

// Hashes the characters alone, without a terminating NUL: a text of 3 characters feeds 3 bytes and
// gives a 20-byte SHA-1 digest. The check and the write both come through here, so their digests
// are comparable.
Result<SecureBytes> DigestOf(std::string_view administrator_text) {
  return crypto::Hash::Digest(
      crypto::AlgId::kSha1,
      {reinterpret_cast<const std::uint8_t*>(administrator_text.data()), administrator_text.size()});
}

// The machine's administrator text digest; nothing when it has none.
Result<std::optional<std::vector<std::uint8_t>>> StoredDigest() {
  using Stored = Result<std::optional<std::vector<std::uint8_t>>>;
  auto root = registry::Key::Open(registry::Hive::kLocalMachine, kWrapperRoot, registry::Access::kRead);
  // A missing root key counts as having no digest, just like a missing value below; other errors
  // are passed on, so an unreadable digest is not mistaken for an absent one.
  if (!root) return root.error() == kErrorFileNotFound ? Stored(std::nullopt) : Stored::Error(root.error());
  std::vector<std::uint8_t> digest(64);
  auto size = static_cast<std::uint32_t>(digest.size());
  const Status read = root->QueryValue(std::string_view(kAdministratorDigest), nullptr, digest.data(), &size);
  if (read.error() == kErrorFileNotFound) return std::optional<std::vector<std::uint8_t>>();
  if (!read) return Stored::Error(read.error());
  // The query replaces the buffer size with the stored size, so a SHA-1 value shrinks the vector
  // from 64 to 20 bytes. Without this the comparison in MachineProblem would see trailing zeros
  // and fail.
  digest.resize(size);
  return std::optional(std::move(digest));
}

// Writes the digest when the root key holds none; "written" or "kept".
Result<std::string> WriteAdministratorDigest(std::string_view administrator_text) {
  auto root = registry::Key::Create(registry::Hive::kLocalMachine, kWrapperRoot, registry::Access::kAll);
  if (!root) return Result<std::string>::Error(root.error());
  std::uint32_t size = 0;
  // With no data buffer the query only asks whether the value exists. An existing digest is not
  // compared here, as MachineProblem has already matched it against the text.
  const Status present = root->QueryValue(std::string_view(kAdministratorDigest), nullptr, nullptr, &size);
  if (present) return std::string("kept");
  if (present.error() != kErrorFileNotFound) return Result<std::string>::Error(present.error());
  auto digest = DigestOf(administrator_text);
  if (!digest) return Result<std::string>::Error(digest.error());
  if (Status written = root->SetValue(std::string_view(kAdministratorDigest), registry::kRegBinary, *digest);
      !written) {
    return Result<std::string>::Error(written.error());
  }
  return std::string("written");
}

// Takes back the digest this run wrote, when a later step failed.
ProvisioningStep RemoveAdministratorDigest() {
  // The key is opened afresh because WriteAdministratorDigest closed its own handle on return.
  // Only the value is deleted; the root key stays, even when this run created it.
  auto root = registry::Key::Open(registry::Hive::kLocalMachine, kWrapperRoot, registry::Access::kAll);
  const Status removed = root ? root->DeleteValue(std::string_view(kAdministratorDigest)) : Status(root.error());
  return {"NvSettingInfo1 removed again (a later step failed)", removed.error(), {}};
}

NvBioSPI_CHALLENGE_PARAM ChallengeOf(const HostProvisioning& request) {
  NvBioSPI_CHALLENGE_PARAM challenge{};
  // An empty key selects signed challenges, and a non-empty one selects the keyed hash with that
  // text as its key.
  challenge.ChallengeType = request.challenge_key.empty() ? NVCB_CHALLENGE_SIGNED : NVCB_CHALLENGE_KEYED_HASH;
  // The structure starts zeroed and at most its size less one is copied, so KeyText stays
  // NUL-terminated. An empty key copies nothing.
  std::memcpy(challenge.KeyText, request.challenge_key.data(),
              std::min(request.challenge_key.size(), sizeof challenge.KeyText - 1));
  return challenge;
}

// The file's bytes, which wipe themselves (a private key among them).
Result<SecureBytes> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // Whatever keeps the file from opening is reported as file not found.
  if (!file) return Result<SecureBytes>::Error(kErrorFileNotFound);
  return SecureBytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The request's certificate with its private key, when it names one.
Result<crypto::Certificate> LoadCertificate(const HostProvisioning& request) {
  using Loaded = Result<crypto::Certificate>;
  auto bytes = ReadWholeFile(request.certificate);
  if (!bytes) return Loaded::Error(bytes.error());
  auto certificate = crypto::Certificate::Parse(*bytes);
  // The parse error is returned as it is; a private key is attached only to a certificate that
  // parsed.
  if (!certificate) return certificate;
  if (!request.certificate_key.empty()) {
    auto key = ReadWholeFile(request.certificate_key);
    if (!key) return Loaded::Error(key.error());
    const Status attached = certificate->AttachPrivateKey(*key);
    if (!attached) return Loaded::Error(attached.error());
  }
  return certificate;
}

// The wrapper module's file: a bare name lies in the machine's modules folder.
std::filesystem::path WrapperFile(const std::filesystem::path& wrapper) {
  // "NvCryptoBridge.dll" has no parent path and is looked up in the modules folder, while
  // "./NvCryptoBridge.dll" has one and stays relative to the current directory.
  return wrapper.has_parent_path() ? wrapper : ModulesFolder() / wrapper;
}

// Length is counted in bytes, so a text with multi-byte characters reaches the limit with fewer
// characters.
bool IsTextArgument(std::string_view text) { return !text.empty() && text.size() <= cryptobridge::kMaxTextArgument; }

// The checks of the request's own values, by the wrapper's rules.
std::optional<std::string> ValueProblem(const HostProvisioning& request) {
  if (!IsTextArgument(request.host)) return "PROGRAM must be 1 to 255 characters";
  if (!IsTextArgument(request.administrator_text)) return "--admin-text must be 1 to 255 characters";
  const std::string_view key(request.secret_key);
  // The upper length is tested here; the shortest length and the required kinds of character are
  // left to CheckKeyTextRules.
  if (key.size() > cryptobridge::kMaxSecretKeyText || !cryptobridge::CheckKeyTextRules(key)) {
    return "--secret-key must be 6 to 32 characters with an upper-case letter, a lower-case letter and a digit";
  }
  if (request.cipher != NVCB_CIPHER_AES256 && request.cipher != NVCB_CIPHER_3DES) {
    return "--cipher must be aes256 (0x6610) or 3des (0x6603)";
  }
  // -1 is the one negative value let through; the two limits below must be 0 or more.
  if (request.max_fmr < -1) return "--max-fmr must be -1 or more";
  if (request.failure_limit < 0) return "--failure-limit must be 0 or more";
  if (request.lock_minutes < 0) return "--lock-minutes must be 0 or more";
  // An empty challenge key is valid, since it selects signatures, so only a given one has its
  // length checked.
  if (!request.challenge_key.empty() && !IsTextArgument(request.challenge_key)) {
    return "--challenge-key must be 1 to 255 characters";
  }
  if (request.certificate.empty() && !request.certificate_key.empty()) return "--certificate-key needs --certificate";
  return std::nullopt;
}

// The checks of the machine: rights, the wrapper module, the certificate,
// and the administrator text it already has.
std::optional<std::string> MachineProblem(const HostProvisioning& request) {
  // Rights come first, so a caller without them gets this answer before any file or registry value
  // is read.
  if (!registry::MayWriteMachineHive()) return "needs root: writing machine settings";
  std::error_code error;
  const std::filesystem::path wrapper = WrapperFile(request.wrapper);
  // The overload with an error code makes an unreachable path count as a missing file instead of
  // throwing.
  if (!std::filesystem::is_regular_file(wrapper, error)) {
    return "the security wrapper module " + wrapper.string() + " is not there (--wrapper names another)";
  }
  if (!request.certificate.empty()) {
    // Loaded only to prove that both files can be read and that the key attaches; the result is
    // dropped and InstallCertificate reads the files again.
    if (auto certificate = LoadCertificate(request); !certificate) {
      return "cannot use --certificate " + request.certificate.string() + " with its key: " +
             DescribeError(certificate.error());
    }
  }
  auto stored = StoredDigest();
  if (!stored) return "cannot read the machine's administrator text: " + DescribeError(stored.error());
  auto digest = DigestOf(request.administrator_text);
  // With no stored digest, any administrator text is accepted. With one, the lengths must match as
  // well as the bytes, and a failure to hash the given text also refuses the request.
  if (*stored && (!digest || !std::ranges::equal(**stored, *digest))) {
    return "the machine already has an administrator text, and --admin-text is not it";
  }
  return std::nullopt;
}

// The certificate added to the store "ROOT".
Result<crypto::Certificate> InstallCertificate(const HostProvisioning& request) {
  using Installed = Result<crypto::Certificate>;
  auto certificate = LoadCertificate(request);
  if (!certificate) return certificate;
  auto store = crypto::CertStore::Open(kTrustedStore);
  if (!store) return Installed::Error(store.error());
  // Once added, the certificate is returned too, because the wrapper calls need its issuer, serial
  // number and subject.
  if (Status added = store->Add(*certificate); !added) return Installed::Error(added.error());
  return certificate;
}

// A certificate's name as the wrapper takes it.
struct CertificateName {
  explicit CertificateName(const crypto::Certificate& certificate)
      : issuer(certificate.IssuerDer()), serial(certificate.SerialNumber()) {
    // Turns the serial number round to put its least significant byte first: 01 A2 03 becomes 03
    // A2 01.
    std::reverse(serial.begin(), serial.end());
  }
  // The result points into this object's vectors, so the object must outlive each call that uses
  // the view.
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
  // Keeps references and a pointer, not copies, so the module, request, certificate and step list
  // must outlive this object.
  WrapperCalls(const Module& wrapper, const HostProvisioning& request, const crypto::Certificate* certificate,
               std::vector<ProvisioningStep>& steps)
      : wrapper_(wrapper), request_(request), certificate_(certificate), steps_(steps) {}

  // Makes the calls in a fixed order and stops at the first failure, whose code is returned. The
  // certificate calls come last and are skipped when there is no certificate.
  Status Run() {
    using Restrict = decltype(&NvBioSPI_RestrictBSPFunction);
    using InitSecretKey = decltype(&NvBioSPI_InitSecretKey);
    using InitParameters = decltype(&NvBioSPI_InitVerifyParameter);  // the identification call's type too
    // Both pointers borrow from the request's strings, which stay unchanged while the calls run.
    const char* host = request_.host.c_str();
    const char* admin = request_.administrator_text.c_str();
    Status done = Call<Restrict>("NvBioSPI_RestrictBSPFunction", " (mode 4)", host, kRestrictionModeForKeys, 0u,
                                 admin);
    if (done) {
      done = Call<InitSecretKey>("NvBioSPI_InitSecretKey", CipherNote(), host, request_.cipher,
                                 request_.secret_key.c_str(), admin);
    }
    // Verification and identification get the same limits, disclosure flag and challenge. The test
    // at the top of the loop skips both after an earlier failure, and the second when the first
    // fails.
    for (const char* name : {"NvBioSPI_InitVerifyParameter", "NvBioSPI_InitIdentifyParameter"}) {
      if (!done) break;
      done = Call<InitParameters>(name, "", host, request_.max_fmr, request_.failure_limit, request_.lock_minutes,
                                  Disclosure(), ChallengeOf(request_), admin);
    }
    if (!done || certificate_ == nullptr) return done;
    // A named local keeps the issuer and serial bytes alive for both calls that receive the view.
    CertificateName name(*certificate_);
    const CERT_ISSUER_SERIAL_NUMBER view = name.view();
    const std::string note = " (" + certificate_->SubjectText() + ")";
    done = Call<decltype(&NvBioSPI_InitCerfificate)>("NvBioSPI_InitCerfificate", note, host, &view, admin);
    if (!done) return done;
    // Takes the same certificate name but, unlike the calls before it, no administrator text.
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
    // The template argument comes from decltype of the declared prototype, so the compiler checks
    // the arguments against the wrapper's header even though the export is found by name at run
    // time.
    auto function = reinterpret_cast<Function>(wrapper_.Resolve(name));
    // A missing export is recorded as a failed step with kErrorProcNotFound and is not called
    // through a null pointer.
    const std::uint32_t result = function == nullptr ? kErrorProcNotFound : function(args...);
    steps_.push_back({std::string(name) + detail, result, {}});
    return Status(result);
  }

  const Module& wrapper_;
  const HostProvisioning& request_;
  // Null when the request names no certificate.
  const crypto::Certificate* certificate_;
  std::vector<ProvisioningStep>& steps_;
};

// Steps 3 and 4: the certificate, then the wrapper's calls.
Status CertificateAndWrapperSteps(const HostProvisioning& request, std::vector<ProvisioningStep>& steps) {
  // Declared before the module so that it outlives the wrapper calls, which hold a pointer to it.
  std::optional<crypto::Certificate> certificate;
  if (!request.certificate.empty()) {
    auto installed = InstallCertificate(request);
    steps.push_back({"certificate " + request.certificate.string() + " into the store " + kTrustedStore,
                     installed.error(), installed ? installed->SubjectText() : std::string()});
    if (!installed) return installed.error();
    certificate = std::move(*installed);
  }

  // Gets the name as requested, not the path from WrapperFile, because the loader itself resolves
  // a bare name to the modules folder.
  auto wrapper = Module::Load(request.wrapper);
  steps.push_back({"load " + request.wrapper.string(), wrapper.error(), wrapper ? "" : Module::LastLoadError()});
  if (!wrapper) return wrapper.error();
  // Run finishes within this statement, while the module handle is still in scope; the exports may
  // not be called after it is released.
  return WrapperCalls(**wrapper, request, certificate ? &*certificate : nullptr, steps).Run();
}

}  // namespace

std::optional<std::string> ProvisioningProblem(const HostProvisioning& request) {
  // The request's own values are judged first, so a malformed request is refused without touching
  // the machine.
  if (auto problem = ValueProblem(request)) return problem;
  return MachineProblem(request);
}

Status ProvisionHostProgram(const HostProvisioning& request, std::vector<ProvisioningStep>& steps) {
  // Checked here even if the caller has already asked ProvisioningProblem, so nothing below runs
  // on an unchecked request.
  if (auto problem = ProvisioningProblem(request)) {
    steps.push_back({"checking the request: nothing written", kErrorInvalidParameter, *problem});
    return kErrorInvalidParameter;
  }
  const Status settings = InstallProtectedSettings(kWrapperSettings);
  steps.push_back({"protected settings of the security wrapper", settings.error(), {}});
  if (!settings) return settings;

  auto digest = WriteAdministratorDigest(request.administrator_text);
  steps.push_back({"NvSettingInfo1 (administrator text)", digest.error(), digest ? *digest : std::string()});
  if (!digest) return digest.error();
  const Status rest = CertificateAndWrapperSteps(request, steps);
  // Only a digest marked "written" is taken back; a "kept" one was there before this run. The
  // removal is its own step and the original failure is still returned, even if the removal fails.
  // Protected settings and an added certificate stay.
  if (!rest && *digest == "written") steps.push_back(RemoveAdministratorDigest());
  return rest;
}

}  // namespace torven::platform::tools
