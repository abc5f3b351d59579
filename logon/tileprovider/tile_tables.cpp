/*
 * Answers, for a tile kind, which fields show, which one has the focus, which field the submit
 * button sits beside and which bitmap is drawn. Field ids serve both as descriptor ids and as
 * indexes into the state array, so the enum, the order of the table and kFieldCount must stay in
 * step. The descriptor table is the one shared object and is constant; states are returned by
 * value, so a caller may change its own copy.
 */
#include "logon/tileprovider/tile_tables.h"

#include "platform/ui/tile_pictures.h"

namespace torven::tiles {
namespace {

using namespace com;  // the credential-provider constants

constexpr FieldState kHidden{CPFS_HIDDEN, CPFIS_NONE};
constexpr FieldState kBoth{CPFS_DISPLAY_IN_BOTH, CPFIS_NONE};
constexpr FieldState kSelected{CPFS_DISPLAY_IN_SELECTED_TILE, CPFIS_NONE};
// Shown like kSelected but with the input focus; a tile kind gives it to one field at most.
constexpr FieldState kFocused{CPFS_DISPLAY_IN_SELECTED_TILE, CPFIS_FOCUSED};

// Starting from hidden means a field that a kind does not name, such as the three Dummy ones,
// stays out of sight.
FieldStates AllHidden() {
  FieldStates states;
  states.fill(kHidden);
  return states;
}

}  // namespace

const FieldDescriptors& DescriptorTable() {
  // Built on the first call and shared afterwards. The casts only fit the descriptor's non-const
  // label pointer: the labels are literals and must be neither written to nor freed.
  static const FieldDescriptors table = {{
      {kImage, CPFT_TILE_IMAGE, const_cast<char16_t*>(u"Image"), {}},
      {kCaption, CPFT_LARGE_TEXT, const_cast<char16_t*>(u"Caption"), {}},
      {kMessage, CPFT_SMALL_TEXT, const_cast<char16_t*>(u"Message"), {}},
      {kSubMessage, CPFT_SMALL_TEXT, const_cast<char16_t*>(u"SubMessage"), {}},
      {kUserName, CPFT_EDIT_TEXT, const_cast<char16_t*>(u"UserName"), {}},
      {kPassword, CPFT_PASSWORD_TEXT, const_cast<char16_t*>(u"Password"), {}},
      {kSubmit, CPFT_SUBMIT_BUTTON, const_cast<char16_t*>(u"Submit"), {}},
      {kDomain, CPFT_SMALL_TEXT, const_cast<char16_t*>(u"Domain"), {}},
      {kGuidDomain, CPFT_COMMAND_LINK, const_cast<char16_t*>(u"GuidDomain"), {}},
      {kGroupName, CPFT_EDIT_TEXT, const_cast<char16_t*>(u"GroupName"), {}},
      {10, CPFT_LARGE_TEXT, const_cast<char16_t*>(u"Dummy"), {}},
      {11, CPFT_LARGE_TEXT, const_cast<char16_t*>(u"Dummy"), {}},
      {12, CPFT_LARGE_TEXT, const_cast<char16_t*>(u"Dummy"), {}},
  }};
  return table;
}

FieldStates StatesOfKind(std::int32_t kind, bool group_mode) {
  FieldStates states = AllHidden();
  states[kImage] = kBoth;
  states[kMessage] = kSelected;
  states[kSubmit] = kSelected;
  switch (kind) {
    case kKindIdAndFinger:
      states[kCaption] = kBoth;
      states[kUserName] = kFocused;
      states[kDomain] = kSelected;
      states[kGuidDomain] = kSelected;
      break;
    case kKindFinger:
      states[kCaption] = kBoth;
      // Replaces the plain state set above: this kind shows no user name or password field, so the
      // button takes the focus.
      states[kSubmit] = kFocused;
      if (group_mode) states[kGroupName] = kSelected;
      break;
    case kKindIdAndPassword:
      states[kCaption] = kBoth;
      states[kUserName] = kSelected;
      states[kPassword] = kFocused;
      states[kDomain] = kSelected;
      states[kGuidDomain] = kSelected;
      break;
    case kKindEmergency:
      states[kCaption] = kSelected;
      states[kSubMessage] = kSelected;
      states[kPassword] = kFocused;
      break;
    default:  // the lock-out tile
      states[kCaption] = kSelected;
      break;
  }
  return states;
}

// Each answer is a field that StatesOfKind shows for the same kind and group mode, so the button
// does not end up beside a hidden field. Change the two switches together.
std::uint32_t SubmitNeighbourOfKind(std::int32_t kind, bool group_mode) {
  switch (kind) {
    case kKindIdAndFinger: return kUserName;
    case kKindFinger: return group_mode ? kGroupName : kMessage;
    case kKindIdAndPassword:
    case kKindEmergency: return kPassword;
    default: return kMessage;
  }
}

std::uint32_t BitmapOfKind(std::int32_t kind) {
  switch (kind) {
    case kKindEmergency: return platform::ui::kTileBitmapEmergency;
    // Needs its own case: the sum below would give 10107 for kind 5, while the lock-out bitmap is
    // 10106.
    case kKindLock: return platform::ui::kTileBitmapLock;
    default: return platform::ui::kTileBitmapIdAndFinger + static_cast<std::uint32_t>(kind);
  }
}

}  // namespace torven::tiles
