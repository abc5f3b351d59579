// RemoteSensorClient.dll's one export. The add-in's state is made when the
// library is loaded (its event-log writer) and stopped when it is unloaded.
#include "remotesensor/client/relay_client.h"

namespace {

// Library load and unload: the state lives between them.
struct LibraryLifetime {
  LibraryLifetime() { (void)torven::remotesensor::client::RelayClient(); }
};
const LibraryLifetime library_lifetime;

}  // namespace

extern "C" __attribute__((visibility("default"))) int VirtualChannelEntry(
    torven::platform::CHANNEL_ENTRY_POINTS* entry_points) {
  return torven::remotesensor::client::RelayClient().VirtualChannelEntry(entry_points);
}
