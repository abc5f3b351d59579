// A credential's stored finger template as trvdb add takes it: for the
// tests and the demo that enrol at the simulated sensor.
#pragma once

#include <filesystem>

#include "include/modalhub/modalhub_interfaces.h"

namespace torven::vein::testing {

// Writes the finger template of `credential` at finger `position` to `file`;
// false when the credential has no such form or the file cannot be written.
bool WriteStoredTemplate(modalhub::IMHubCredential& credential, com::LONG position, const std::filesystem::path& file);

}  // namespace torven::vein::testing
