// The installer's provisioning of a host program for the security wrapper,
// as the product's setup program does it: without it every operation of
// the service provider in that program is refused (0x08000807).
//
//   1. the wrapper's protected settings (the secrets its settings key
//      password and secret key values are made from);
//   2. NvSettingInfo1, the SHA-1 of the administrator text, under the
//      wrapper's root key, when the machine has none yet (an existing one
//      is kept: the wrapper's own calls then check the text against it);
//   3. when a certificate is given: the certificate with its private key
//      into the machine's certificate store "ROOT";
//   4. through the wrapper's administration exports, for the host program:
//      restriction mode 4, the secret key and record cipher, the
//      verification and identification parameters, and, with a
//      certificate, that certificate as the signing and end-user
//      certificate (named by issuer and serial number, the serial least
//      significant byte first as the wrapper stores it).
//
// The wrapper is loaded by path after step 2 (it builds its settings key
// password when it loads) and unloaded at the end. Needs the right to write
// the machine's settings.
//
// Everything that can be known before writing is checked first (the
// request's values by the wrapper's rules, the wrapper module being there,
// the certificate and key readable, the administrator text matching the
// machine's, the right to write), so a refused request writes nothing. When
// a later step fails all the same, an administrator text digest written by
// this run is removed again; what stays is said in the steps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/secure_bytes.h"

namespace torven::platform::tools {

struct HostProvisioning {
  std::string host;  // the program's base name, as the wrapper sees it
  SecureString administrator_text;
  SecureString secret_key;                   // 6 to 32 characters, upper, lower case and a digit
  std::uint32_t cipher = 0x6610;             // record cipher: 0x6610 AES-256 or 0x6603 3DES
  std::int32_t max_fmr = 0x7FFFFFFF;         // ceiling of the false match rate asked for
  std::int32_t failure_limit = 0;            // failed matches before a lock-out (0: none)
  std::int32_t lock_minutes = 0;
  bool disclose_fmr = true;                  // the provider reports achieved rates as measured
  SecureString challenge_key;                // empty: challenges are answered with signatures
  std::filesystem::path certificate;         // PEM or DER; empty: no certificate
  std::filesystem::path certificate_key;     // its private key (PEM or DER), needed for signing
  std::filesystem::path wrapper = "NvCryptoBridge.dll";  // a bare name: the machine's modules folder
};

struct ProvisioningStep {
  std::string call;
  std::uint32_t result = 0;  // a Win32 number for the installer's own steps, else the wrapper's code
  std::string note;          // "kept", "not available in this wrapper", ...
};

// What makes the request impossible, in words naming the option at fault;
// nothing when it may go ahead.
std::optional<std::string> ProvisioningProblem(const HostProvisioning& request);

// Checks the request (87, with the problem as the step's note, when it is
// refused), then runs the steps in order, appending each to `steps`, and
// stops at the first that fails: its result is returned.
Status ProvisionHostProgram(const HostProvisioning& request, std::vector<ProvisioningStep>& steps);

}  // namespace torven::platform::tools
