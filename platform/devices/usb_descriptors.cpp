// Wire forms of the USB descriptors a driver reads with GET_DESCRIPTOR.
#include <algorithm>

#include "platform/usb.h"

namespace torven::platform::usb {
namespace {

// Turns descriptor structures into the byte layout of the USB standard, with 16-bit values low
// byte first. The device descriptor has a fixed 18 bytes. The configuration is one block in which
// each interface is followed by its own endpoints, and its total length is filled in once
// everything has been appended.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

std::array<std::uint8_t, 18> EncodeDeviceDescriptor(const DeviceDescriptor& d) {
  auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
  auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
  return {18,
          kDescriptorTypeDevice,
          lo(d.bcd_usb),
          hi(d.bcd_usb),
          d.device_class,
          d.device_subclass,
          d.device_protocol,
          d.max_packet_size0,
          lo(d.id_vendor),
          hi(d.id_vendor),
          lo(d.id_product),
          hi(d.id_product),
          lo(d.bcd_device),
          hi(d.bcd_device),
          d.manufacturer_index,
          d.product_index,
          d.serial_number_index,
          d.num_configurations};
}

std::vector<std::uint8_t> EncodeConfigurationDescriptor(const ConfigurationDescriptor& c) {
  constexpr std::uint8_t kInterfaceType = 4;
  constexpr std::uint8_t kEndpointType = 5;
  // Alternate settings belong to one interface, so only setting 0 counts: interface 0 with
  // settings 0 and 1 gives a count of 1, though both are written out below.
  const auto interface_count = std::count_if(c.interfaces.begin(), c.interfaces.end(),
                                             [](const InterfaceDescriptor& i) { return i.alternate_setting == 0; });
  // Bytes 2 and 3 hold the place of the total length, unknown until the loop ends.
  std::vector<std::uint8_t> out{9, kDescriptorTypeConfiguration, 0, 0, static_cast<std::uint8_t>(interface_count),
                                c.value, 0, c.attributes, c.max_power};
  for (const InterfaceDescriptor& i : c.interfaces) {
    out.insert(out.end(), {9, kInterfaceType, i.number, i.alternate_setting,
                           static_cast<std::uint8_t>(i.endpoints.size()), i.interface_class, i.interface_subclass,
                           i.interface_protocol, 0});
    for (const EndpointDescriptor& e : i.endpoints) {
      out.insert(out.end(), {7, kEndpointType, e.address, e.attributes});
      PutU16(out, e.max_packet_size);
      out.push_back(0);  // bInterval: unused for bulk
    }
  }
  // One interface with two endpoints gives 9 + 9 + 2 * 7 = 32, stored as 0x20, 0x00.
  const auto total = static_cast<std::uint16_t>(out.size());
  out[2] = static_cast<std::uint8_t>(total & 0xFF);
  out[3] = static_cast<std::uint8_t>(total >> 8);
  return out;
}

}  // namespace torven::platform::usb
