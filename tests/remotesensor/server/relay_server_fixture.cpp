/*
 * Sets up the surroundings in which the relay's tests call its entry points: the registry table, a
 * simulated remote session and the handlers that a load passes in. SetUp allows machine-wide
 * registry writes, imports the table and only then attaches the relay. A test may then enter a
 * remote session, where a scripted client PC answers requests, and change the table through the
 * setters. TearDown detaches the relay before it removes the client and the session.
 */
#include "tests/remotesensor/server/relay_server_fixture.h"

#include <fstream>
#include <sstream>

#include "platform/registry.h"
#include "platform/tools/reg_file.h"
#include "platform/tools/reg_transfer.h"
#include "remotesensor/settings/relay_registry.h"

namespace torven::testing {
namespace {

namespace registry = platform::registry;

// The unusual result lets a test tell this handler's answer from a plain zero.
BioAPI_RETURN SpyEventHandler(const BioAPI_UUID*, BioAPI_UNIT_ID unit, const BioAPI_UNIT_SCHEMA*, BioAPI_EVENT event) {
  Spy().last_unit = unit;
  Spy().last_event = event;
  ++Spy().events;
  return 0x77;
}
BioAPI_RETURN SpyBfpEnumeration(BioAPI_BFP_SCHEMA**, uint32_t*) { return 0; }
BioAPI_RETURN SpyMemoryFree(void*) { return 0; }

registry::Key RelayKey() {
  return registry::Key::Create(registry::Hive::kLocalMachine, remotesensor::kRBSPRootKeyPath, registry::Access::kAll)
      .value();
}

}  // namespace

FrameworkSpy& Spy() {
  // One spy serves the whole process, because the handlers are plain functions with no context
  // argument. It outlives each test, so SetUp clears its event count.
  static FrameworkSpy spy;
  return spy;
}

void RelayServerTest::SetUp() {
  registry::SetMachineWriteAllowedForTesting(true);
  ImportRelayTable();
  Spy().events = 0;
  ASSERT_TRUE(remotesensor::RelayProcessAttach());
}

void RelayServerTest::ImportRelayTable() {
  std::ifstream file(RELAY_REG_FILE);
  std::stringstream text;
  text << file.rdbuf();
  platform::tools::RegFileError error;
  auto parsed = platform::tools::ParseRegFile(text.str(), &error);
  ASSERT_TRUE(parsed.ok()) << error.message;
  ASSERT_TRUE(platform::tools::ImportRegFile(*parsed, &error).ok()) << error.message;
}

void RelayServerTest::TearDown() {
  // The relay goes first, while the client and host it may still be linked to exist.
  remotesensor::RelayProcessDetach();
  client_.reset();
  session_.reset();
  host_.reset();
  registry::SetMachineWriteAllowedForTesting(std::nullopt);
}

void RelayServerTest::EnterRemoteSession(bool with_client) {
  auto host = platform::remote_desktop::SessionHost::Create();
  ASSERT_TRUE(host);
  host_ = std::move(*host);
  session_.emplace(host_->session_id());
  // Without a client the session is remote but client_ stays null.
  if (!with_client) return;
  auto connection = platform::remote_desktop::ClientConnection::Connect(host_->client_socket_path(), {"VCNRBSP"});
  ASSERT_TRUE(connection);
  client_ = std::make_unique<ScriptedClientPc>(std::move(*connection));
}

BioAPI_RETURN RelayServerTest::Load(const BioAPI_UUID& uuid) {
  // Passes all three handlers, since a remote load is refused if one is null.
  return BioSPI_BSPLoad(&uuid, SpyEventHandler, SpyBfpEnumeration, SpyMemoryFree);
}

void RelayServerTest::SetRelayDword(std::string_view name, std::uint32_t value) {
  ASSERT_TRUE(RelayKey().SetDword(name, value).ok());
}

void RelayServerTest::SetRelayString(std::string_view name, std::string_view value) {
  ASSERT_TRUE(RelayKey().SetString(name, value).ok());
}

void RelayServerTest::RemoveRelayKey() {
  auto parent = registry::Key::Open(registry::Hive::kLocalMachine, "Software\\NORTAVI\\BioAPI\\RBSP",
                                    registry::Access::kAll);
  ASSERT_TRUE(parent);
  // Deletes the provider entries below the key too; ImportRelayTable brings the table back.
  ASSERT_TRUE(parent->DeleteTree("NvRBSP").ok());
}

void RelayServerTest::SetProviderPath(std::string_view uuid_text, std::string_view path) {
  // Each provider is a subkey named by its UUID text, created here if the table has none.
  auto provider = registry::Key::Create(registry::Hive::kLocalMachine,
                                        std::string(remotesensor::kRBSPRootKeyPath) + "\\" + std::string(uuid_text),
                                        registry::Access::kAll);
  ASSERT_TRUE(provider);
  ASSERT_TRUE(provider->SetString("Path", path).ok());
}

}  // namespace torven::testing
