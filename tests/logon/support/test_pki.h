// Certificates for the settings service's stand-in in tests: a root that
// tests put into the machine's "ROOT" store, a server certificate it issued
// for localhost (and 127.0.0.1), one it issued for another host name, and a
// localhost certificate from a root that is never trusted.
#pragma once

#include <string_view>

namespace torven::testing {

extern const std::string_view kSettingsRootPem;
extern const std::string_view kLocalhostCertPem;
extern const std::string_view kLocalhostKeyPem;
extern const std::string_view kOtherHostCertPem;
extern const std::string_view kOtherHostKeyPem;
extern const std::string_view kStrangerIssuedCertPem;
extern const std::string_view kStrangerIssuedKeyPem;

}  // namespace torven::testing
