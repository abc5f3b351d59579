// Wire layouts of the two records that travel as fixed images: the 52-byte
// BIR header image and the 1448-byte unit schema. Both ends build them field
// by field at these offsets, never from a struct's memory (the x64 layout of
// the unit schema differs), so the writer and the reader share one list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bioapi/bioapi_types.h"

namespace torven::remotesensor {

inline constexpr std::size_t kBIRHeaderImageSize = 52;
inline constexpr std::size_t kUnitSchemaWireSize = 1448;

// Calls field(offset, member) for each field of the header image; the
// offsets not named (23, 25, 50-51) are zero padding.
template <class Header, class Field>
void ForEachBIRHeaderField(Header& header, Field&& field) {
  field(0, header.HeaderVersion);
  field(1, header.Type);
  field(2, header.Format.FormatOwner);
  field(4, header.Format.FormatType);
  field(6, header.Quality);
  field(7, header.Purpose);
  field(8, header.FactorsMask);
  field(12, header.ProductID.ProductOwner);
  field(14, header.ProductID.ProductType);
  field(16, header.CreationDTG.Date.Year);
  field(18, header.CreationDTG.Date.Month);
  field(19, header.CreationDTG.Date.Day);
  field(20, header.CreationDTG.Time.Hour);
  field(21, header.CreationDTG.Time.Minute);
  field(22, header.CreationDTG.Time.Second);
  field(24, header.Subtype);
  field(26, header.ExpirationDate.Year);
  field(28, header.ExpirationDate.Month);
  field(29, header.ExpirationDate.Day);
  field(30, header.SBFormat.SecurityFormatOwner);
  field(32, header.SBFormat.SecurityFormatType);
  field(34, header.Index);
}

// Marks, in the unit schema's field list, the zero filler and the two copies
// of the property length (offsets 348 and 1444).
struct Filler {
  std::size_t width;
};
struct PropertyLength {};

// Calls visit(x) for each item of the unit schema in wire order: a member,
// a Filler or a PropertyLength. The property's data block follows the list.
template <class Schema, class Visit>
void ForEachUnitSchemaField(Schema& schema, Visit&& visit) {
  visit(schema.BSPUuid);
  visit(schema.UnitManagerUuid);
  visit(schema.UnitId);
  visit(schema.UnitCategory);
  visit(schema.UnitProperties);
  visit(schema.VendorInformation);
  visit(Filler{3});
  visit(schema.SupportedEvents);
  visit(schema.UnitPropertyID);
  visit(PropertyLength{});
  visit(Filler{4});
  visit(schema.HardwareVersion);
  visit(schema.FirmwareVersion);
  visit(schema.SoftwareVersion);
  visit(schema.HardwareSerialNumber);
  visit(schema.AuthenticatedHardware);
  visit(Filler{3});
  visit(schema.MaxBSPDbSize);
  visit(schema.MaxIdentify);
  visit(PropertyLength{});
}

}  // namespace torven::remotesensor
