// A machine with the relay table imported and the relay provider attached
// to this process, on the console; EnterRemoteSession() moves the process
// into a remote session of the stand-in with a scripted client PC on
// "VCNRBSP" (or none).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>

#include "bioapi/biospi.h"
#include "platform/remote_desktop/session_host.h"
#include "platform/session.h"
#include "remotesensor/server/relay_state.h"
#include "tests/remotesensor/server/scripted_client_pc.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::testing {

inline constexpr BioAPI_UUID kX64Provider = {0xe4, 0x1a, 0x93, 0x57, 0x67, 0xdf, 0x44, 0xd5,
                                             0x80, 0xe3, 0x64, 0x93, 0x5d, 0x21, 0xb6, 0x42};
inline constexpr char kX64ProviderText[] = "{e41a9357-67df-44d5-80e3-64935d21b642}";
inline constexpr BioAPI_UUID kX86Provider = {0x85, 0xb4, 0x48, 0xbf, 0x36, 0xa6, 0x48, 0x43,
                                             0xb3, 0x4b, 0xbc, 0xdf, 0xef, 0x45, 0xd1, 0xd7};

// What the framework's handlers saw.
struct FrameworkSpy {
  std::atomic<int> events{0};
  std::atomic<BioAPI_UNIT_ID> last_unit{0};
  std::atomic<BioAPI_EVENT> last_event{0};
};
FrameworkSpy& Spy();

class RelayServerTest : public MachineRootTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Imports the relay's setup file, as the setup program does.
  static void ImportRelayTable();

  // Moves this process into a new remote session, with a client PC unless
  // `with_client` is false.
  void EnterRemoteSession(bool with_client = true);

  // BioSPI_BSPLoad with the spy's handlers.
  static BioAPI_RETURN Load(const BioAPI_UUID& uuid = kX64Provider);

  // Values of the relay key, and the key's removal.
  static void SetRelayDword(std::string_view name, std::uint32_t value);
  static void SetRelayString(std::string_view name, std::string_view value);
  static void RemoveRelayKey();
  // Points the relay table's entry named `uuid_text` ("{e41a9357-...}") at `path`.
  static void SetProviderPath(std::string_view uuid_text, std::string_view path);

  static remotesensor::CVCLink& link() { return remotesensor::RelayState()->link; }

  std::unique_ptr<platform::remote_desktop::SessionHost> host_;
  std::optional<platform::ScopedSession> session_;
  std::unique_ptr<ScriptedClientPc> client_;
};

}  // namespace torven::testing
