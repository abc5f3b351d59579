/*
 * Sets up the lock-out tile from the kind tables and turns its submit into a return to the normal
 * tiles, without sending a logon.
 */
#include "logon/tileprovider/cred_auth_lock.h"

#include "logon/tileprovider/logon_tile_provider.h"

namespace torven {

using com::HRESULT;

HRESULT CredAuthLock::Initialize(LogonTileProvider* provider, CPUS scenario, const TileTexts& texts) {
  set_submit_neighbour(tiles::SubmitNeighbourOfKind(tiles::kKindLock, false));
  set_bitmap_id(tiles::BitmapOfKind(tiles::kKindLock));
  return CredBase::Initialize(provider, scenario, tiles::StatesOfKind(tiles::kKindLock, false), texts);
}

HRESULT CredAuthLock::GetSerialization(CPGSR* response, Serialization*, com::LPWSTR*, CPSI*) {
  if (response == nullptr) return com::E_INVALIDARG;
  *response = com::CPGSR_NO_CREDENTIAL_NOT_FINISHED;
  // The provider is null once it has detached the tile; the submit then does nothing and still
  // succeeds.
  if (LogonTileProvider* owner = provider()) owner->ReturnToNormalTiles();
  return com::S_OK;
}

}  // namespace torven
