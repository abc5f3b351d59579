// Where the wrapper keeps its settings, under HKEY_LOCAL_MACHINE:
//
//   SOFTWARE\Nortavi\BioAPI\CSPWrapper\WinCrypto            the root
//       NvSettingInfo1  plain binary: SHA-1 of the administrator text
//       NvSettingInfo2  plain DWORD: the machine number (0..9999) of the settings key password
//       <identity>                                           one key per application
//           NvSettingInfo3.. values of the application
//           UserInfo                                         status every user may write
//
// <identity> is the 28-character base64 application identity. The value
// names and encodings are a stored format shared with other installations:
// never rename or re-encode them.
#pragma once

#include <string>
#include <string_view>

namespace torven::cryptobridge {

inline constexpr char kSettingsRootPath[] = "SOFTWARE\\Nortavi\\BioAPI\\CSPWrapper\\WinCrypto";
inline constexpr char kUserInfoKeyName[] = "UserInfo";

// Values of the root key.
inline constexpr char kAdministratorDigestValue[] = "NvSettingInfo1";  // plain binary, 20 bytes
inline constexpr char kMachineNumberValue[] = "NvSettingInfo2";        // plain DWORD

// Values of an application key (encrypted integers unless noted).
inline constexpr char kSecretKeyValue[] = "NvSettingInfo3";            // encrypted binary, 64 bytes
inline constexpr char kSecretKeySetValue[] = "NvSettingInfo4";
inline constexpr char kCipherValue[] = "NvSettingInfo5";
inline constexpr char kRestrictionModeValue[] = "NvSettingInfo6";
inline constexpr char kMode5MaskValue[] = "NvSettingInfo7";
inline constexpr char kSignerIssuerLengthValue[] = "NvSettingInfo8";
inline constexpr char kSignerIssuerValue[] = "NvSettingInfo9";         // plain binary
inline constexpr char kSignerSerialLengthValue[] = "NvSettingInfo10";
inline constexpr char kSignerSerialValue[] = "NvSettingInfo11";        // plain binary
inline constexpr char kVerifyChallengeTypeValue[] = "NvSettingInfo15";
inline constexpr char kIdentifyChallengeTypeValue[] = "NvSettingInfo16";
inline constexpr char kVerifyFailureLimitValue[] = "NvSettingInfo17";
inline constexpr char kIdentifyFailureLimitValue[] = "NvSettingInfo18";
inline constexpr char kVerifyCeilingValue[] = "NvSettingInfo19";
inline constexpr char kIdentifyCeilingValue[] = "NvSettingInfo20";
inline constexpr char kVerifyLockMinutesValue[] = "NvSettingInfo21";
inline constexpr char kIdentifyLockMinutesValue[] = "NvSettingInfo22";
inline constexpr char kVerifyDisclosureValue[] = "NvSettingInfo23";
inline constexpr char kIdentifyDisclosureValue[] = "NvSettingInfo24";
inline constexpr char kVerifyChallengeKeyValue[] = "NvSettingInfo25";    // encrypted binary
inline constexpr char kIdentifyChallengeKeyValue[] = "NvSettingInfo26";  // encrypted binary
inline constexpr char kVerifyChallengeKeyLengthValue[] = "NvSettingInfo27";
inline constexpr char kIdentifyChallengeKeyLengthValue[] = "NvSettingInfo28";
inline constexpr char kEndUserIssuerLengthValue[] = "NvSettingInfo39";
inline constexpr char kEndUserIssuerValue[] = "NvSettingInfo40";         // plain binary
inline constexpr char kEndUserSerialLengthValue[] = "NvSettingInfo41";
inline constexpr char kEndUserSerialValue[] = "NvSettingInfo42";         // plain binary

// Values of the UserInfo subkey.
inline constexpr char kLastVerifyResultValue[] = "NvSettingInfo12";
inline constexpr char kLastIdentifyCountValue[] = "NvSettingInfo13";
inline constexpr char kLastReferenceDigestValue[] = "NvSettingInfo33";   // encrypted binary, 20 bytes
inline constexpr char kVerifyLockedUntilValue[] = "NvSettingInfo35";     // encrypted 64-bit integer
inline constexpr char kIdentifyLockedUntilValue[] = "NvSettingInfo36";   // encrypted 64-bit integer
inline constexpr char kVerifyFailureCountValue[] = "NvSettingInfo37";
inline constexpr char kIdentifyFailureCountValue[] = "NvSettingInfo38";

inline constexpr std::size_t kSecretKeyValueSize = 64;
inline constexpr std::size_t kAdministratorDigestSize = 20;

// The application key of an identity key name (the identity's 28 characters).
inline std::string ApplicationKeyPath(std::string_view identity_key) {
  return std::string(kSettingsRootPath) + "\\" + std::string(identity_key);
}

}  // namespace torven::cryptobridge
