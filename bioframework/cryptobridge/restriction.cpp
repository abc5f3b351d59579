/*
 * Stores an application's restriction mode and answers whether an operation is refused under it.
 * RestrictBspFunction writes each number to the registry and then to the cache; CheckMode reads
 * only the cache, so a change takes effect there without reopening the registry.
 */
#include "bioframework/cryptobridge/restriction.h"

#include <array>

#include "bioframework/cryptobridge/administration.h"
#include "bioframework/cryptobridge/nvcryptobridge.h"
#include "bioframework/cryptobridge/reg_ctrl.h"
#include "bioframework/cryptobridge/settings_layout.h"
#include "bioframework/cryptobridge/text_arguments.h"

namespace torven::cryptobridge {
namespace {

// Refused operation bits of modes 0 to 4.
constexpr std::array<std::uint32_t, 5> kRefusedBits{0, 0x1DDC, 0xE00, 0x9DC, 0x800};

}  // namespace

BioAPI_RETURN RestrictBspFunction(CAppContext& context, const char* name, std::uint32_t mode, std::uint32_t mask,
                                  const char* administrator_text) {
  if (BioAPI_RETURN code = CheckTextArguments(
          {{name, NVCB_BAD_APPLICATION_NAME}, {administrator_text, NVCB_BAD_ADMINISTRATOR_TEXT}})) {
    return code;
  }
  // Runs before the mode is checked, so a caller without the right administrator text gets that
  // error even for a bad mode.
  if (BioAPI_RETURN code = BeginAdministration(context, name, administrator_text)) return code;
  if (mode > kHighestMode) return NVCB_BAD_MODE;

  CRegCtrl key;
  if (!key.Open(context.ApplicationKeyPath(), true, platform::registry::Access::kAll)) return NVCB_CANNOT_DO;
  const std::string_view id = context.identity_key();
  if (!key.SetEncryptedInt(kRestrictionModeValue, static_cast<std::int32_t>(mode), context.password())) {
    return NVCB_CANNOT_DO;
  }
  // Cached only after the registry write succeeded, so CheckMode does not act on a mode that was
  // never stored.
  context.caches().Put(id, CachedInt::kRestrictionMode, static_cast<std::int32_t>(mode));
  if (mode != kHighestMode) return BioAPI_OK;

  // The mask is stored as the signed number of its bits.
  if (!key.SetEncryptedInt(kMode5MaskValue, static_cast<std::int32_t>(mask), context.password())) {
    return NVCB_CANNOT_DO;
  }
  // The cast keeps all 32 bits: 0x80000000 is kept as -2147483648 and CheckMode casts it back
  // unchanged.
  context.caches().Put(id, CachedInt::kMode5Mask, static_cast<std::int32_t>(mask));
  return BioAPI_OK;
}

BioAPI_RETURN CheckMode(const CAppContext& host, std::uint32_t operation) {
  const std::string_view id = host.identity_key();
  const auto mode = host.caches().Find(id, CachedInt::kRestrictionMode);
  if (!host.has_identity() || !mode) return NVCB_CANNOT_DO;
  const auto number = static_cast<std::uint32_t>(*mode);
  // A negative cached mode becomes a large unsigned number and is refused here too. This check and
  // the mode 5 branch keep the table index below 5.
  if (number > kHighestMode) return NVCB_NOT_PERMITTED;
  if (number == 0) return NVCB_NOT_RESTRICTED;
  std::uint32_t refused = 0;
  if (number == kHighestMode) {
    const auto mask = host.caches().Find(id, CachedInt::kMode5Mask);
    if (!mask) return NVCB_CANNOT_DO;
    refused = static_cast<std::uint32_t>(*mask);
  } else {
    refused = kRefusedBits[number];
  }
  // One shared bit is enough to refuse. Operation 0x200 is refused in mode 2 (0xE00) but allowed
  // in mode 3 (0x9DC). A mode 5 mask of 0 refuses nothing, yet answers BioAPI_OK where mode 0
  // answers NVCB_NOT_RESTRICTED.
  return (operation & refused) != 0 ? NVCB_NOT_PERMITTED : BioAPI_OK;
}

}  // namespace torven::cryptobridge
