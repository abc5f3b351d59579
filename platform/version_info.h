// Version blocks and the Windows version test: our stand-ins for the
// system's version calls.
//
// Every program and module the build makes carries a version block (its
// tree: platform/version/version_block.h) in its resource file
// (platform/ui/resource_file.h), which sits in the file's
// ui::kResourceSectionName ELF section; a data module is a resource file
// itself. The block is read from the file alone, never by loading it, so
// asking a file's version runs none of its code. A name without a folder
// means that file in the machine root's modules folder, as a module's load
// does (platform/module_loader.h); a path with a folder is used as given.
//
// The Windows version this machine claims is a machine setting: the
// REG_DWORD values CurrentMajorVersionNumber, CurrentMinorVersionNumber and
// CurrentServicePackMajor under HKLM kWindowsVersionKey; a missing or
// unreadable one counts as Windows 6.1 with service pack 0.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform {

// ERROR_RESOURCE_TYPE_NOT_FOUND: no version section or block.
inline constexpr Win32Error kErrorVersionBlockMissing = 1813;
// ERROR_RESOURCE_LANG_NOT_FOUND: a truncated or inconsistent one.
inline constexpr Win32Error kErrorVersionBlockDamaged = 1815;
inline constexpr Win32Error kErrorOldWinVersion = 1150;

// The version block of a whole file's bytes: an ELF file's resource section's
// block, or a data module's. Errors: 1813 when the bytes hold no version
// section or block, 1815 when the headers, the section, its resource file or
// the block's tree are truncated or inconsistent.
TORVEN_PLATFORM_API Result<std::vector<std::uint8_t>> ReadVersionBlock(std::span<const std::uint8_t> file);

// GetFileVersionInfoSizeW: the block's size, reading the file only (never
// loading it); 0 with LastWin32Error(): 2 no file, 1813 no version section
// or block, 1815 a truncated or inconsistent one. *handle (may be null) := 0.
TORVEN_PLATFORM_API std::uint32_t GetFileVersionInfoSizeW(const char16_t* file, std::uint32_t* handle);
// GetFileVersionInfoW: copies the block (at most `length` bytes; a shorter
// copy says its own length in its root, so that VerQueryValueW stays inside
// it); false + last error as above, 87 for a null `data`, 122 for a `length`
// below the root's 6-byte header.
TORVEN_PLATFORM_API bool GetFileVersionInfoW(const char16_t* file, std::uint32_t handle, std::uint32_t length,
                                             void* data);
// VerQueryValueW on a copied block: "\" (VS_FIXEDFILEINFO), "\VarFileInfo\Translation"
// (pairs of uint16 language, code page), "\StringFileInfo\0411fde9\FileVersion" (the
// text, *length in characters with the terminator). *buffer points into
// `block`. false when missing, or when a node on the way is inconsistent;
// below StringFileInfo also for anything but a text with its terminator.
TORVEN_PLATFORM_API bool VerQueryValueW(const void* block, const char16_t* sub_block, void** buffer,
                                        std::uint32_t* length);
struct VS_FIXEDFILEINFO { std::uint32_t dwSignature, dwStrucVersion, dwFileVersionMS, dwFileVersionLS,
  dwProductVersionMS, dwProductVersionLS, dwFileFlagsMask, dwFileFlags, dwFileOS, dwFileType,
  dwFileSubtype, dwFileDateMS, dwFileDateLS; };

// VerifyVersionInfoW against the Windows version this machine claims (a
// machine setting; default 6.1, service pack 0).
inline constexpr char16_t kWindowsVersionKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
struct OSVERSIONINFOEXW { std::uint32_t dwOSVersionInfoSize, dwMajorVersion, dwMinorVersion, dwBuildNumber,
  dwPlatformId; char16_t szCSDVersion[128]; std::uint16_t wServicePackMajor, wServicePackMinor, wSuiteMask;
  std::uint8_t wProductType, wReserved; };
inline constexpr std::uint32_t kVerMinorVersion = 0x1, kVerMajorVersion = 0x2, kVerServicePackMajor = 0x20;
inline constexpr std::uint8_t kVerEqual = 1, kVerGreater = 2, kVerGreaterEqual = 3, kVerLess = 4, kVerLessEqual = 5;
// The mask with `condition` for each field of `type` (3 bits per field).
TORVEN_PLATFORM_API std::uint64_t VerSetConditionMask(std::uint64_t mask, std::uint32_t type, std::uint8_t condition);
// true when it holds; false with LastWin32Error() 1150 (ERROR_OLD_WIN_VERSION) when not, 87 bad arguments
// (no info, no or another field than the three above, a field without a condition).
// The fields compare as one version, major first: a later field decides only
// when the earlier ones are equal, so major 6 minor 1 greater-or-equal holds for 7.0.
TORVEN_PLATFORM_API bool VerifyVersionInfoW(OSVERSIONINFOEXW* info, std::uint32_t type_mask,
                                            std::uint64_t condition_mask);

}  // namespace torven::platform
