// Challenges about the last match result the provider recorded (see
// security_status.h): NvBioSPI_VerifyChallenge and NvBioSPI_IdentifyChallenge
// join the recorded result and the application's challenge text, without
// separators, and answer with a response over that text:
//
//   type 40  HMAC-SHA1 keyed with the 3DES key derived from the
//            application's challenge key text (20 bytes)
//   type 30  an attached PKCS#7 message signed with the application's
//            end-user certificate
//
// Called twice: a null response pointer asks for the response length and
// consumes nothing; a buffer receives the response and the record's fields,
// and consumes the recorded result, so the next challenge answers 0x813
// until the provider records another match. A failure keeps it.
#pragma once

#include "bioframework/cryptobridge/app_context.h"
#include "bioframework/cryptobridge/nvcryptobridge.h"

namespace torven::cryptobridge {

// The longest challenge text (the joined text must fit the record's field).
inline constexpr std::size_t kMaxChallengeText = 213;

BioAPI_RETURN VerifyChallenge(CAppContext& context, const char* challenge, NvBioSPI_VERIFY_CHALLENGE_RESULT* record);
BioAPI_RETURN IdentifyChallenge(CAppContext& context, const char* challenge,
                                NvBioSPI_IDENTIFY_CHALLENGE_RESULT* record);

}  // namespace torven::cryptobridge
