// The layout every own tile shares: the 13 fields with their labels and
// types, each tile kind's field states, its submit-button neighbour and its
// bitmap. The provider copies the descriptors at set-up; each tile copies
// its kind's states.
#pragma once

#include <array>
#include <cstdint>

#include "platform/credential_provider.h"

namespace torven::tiles {

inline constexpr std::uint32_t kFieldCount = 13;

// Field ids.
enum Field : std::uint32_t {
  kImage = 0,
  kCaption = 1,
  kMessage = 2,
  kSubMessage = 3,
  kUserName = 4,
  kPassword = 5,
  kSubmit = 6,
  kDomain = 7,
  kGuidDomain = 8,
  kGroupName = 9,
};

// Tile kinds: 0 ID and finger, 1 finger, 2 ID and password, 3 emergency
// password, 5 lock-out (4 makes no tile).
enum Kind : std::int32_t {
  kKindIdAndFinger = 0,
  kKindFinger = 1,
  kKindIdAndPassword = 2,
  kKindEmergency = 3,
  kKindNone = 4,
  kKindLock = 5,
};

struct FieldState {
  com::CREDENTIAL_PROVIDER_FIELD_STATE state;
  com::CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE interactive;
};

using FieldStates = std::array<FieldState, kFieldCount>;
using FieldDescriptors = std::array<com::CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR, kFieldCount>;

// The static descriptor table (labels are static texts: copy before use).
const FieldDescriptors& DescriptorTable();

// The field states of tile kind 0, 1, 2, 3 or 5; kind 1 shows its group
// field only in group mode.
FieldStates StatesOfKind(std::int32_t kind, bool group_mode);

// GetSubmitButtonValue's neighbour of field 6 for the kind.
std::uint32_t SubmitNeighbourOfKind(std::int32_t kind, bool group_mode);

// The bitmap resource id of the kind (10102 + kind for 0..2, 10105, 10106).
std::uint32_t BitmapOfKind(std::int32_t kind);

}  // namespace torven::tiles
