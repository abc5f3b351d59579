// VaultrixMsg.dll's face: its seven C entry points, as their callers bind
// them by name through the module loader ("VaultrixMsg.dll" in the
// installed modules' folder).
//
// Wide texts are UTF-16; ANSI texts are the process's ANSI code page, UTF-8
// here. A user SID is a SID in its binary form (platform::Sid::bytes()), or
// null for none. Nothing is kept of any argument.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/com/bstr.h"
#include "platform/module_loader.h"
#include "platform/result.h"
#include "platform/ui/window.h"

namespace torven::signon {

namespace vxmsg {
using BOOL = std::int32_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using HRESULT = std::int32_t;
using HWND = platform::ui::WindowHandle;
using PSID = const void*;
using LPCWSTR = const char16_t*;
using LPCSTR = const char*;
}  // namespace vxmsg

extern "C" {
// The text of a message id in a new BSTR the caller frees with
// SysFreeString; the empty string when there is none (null only when memory
// runs out).
using VXGetMessageFunction = com::BSTR (*)(vxmsg::DWORD id);
// MessageBoxW with the caption "<caption> [<id as %08x>]" and the id's text,
// followed by an empty line and the detail when one is given; what the box
// returns (the button pressed, 0 when none could be shown).
using VXMessageBoxWFunction = int (*)(vxmsg::HWND owner, vxmsg::DWORD id, vxmsg::LPCWSTR caption, vxmsg::UINT type,
                                      vxmsg::LPCWSTR detail);
// The same for ANSI caption and detail (a text that does not convert counts
// as none).
using VXMessageBoxAFunction = int (*)(vxmsg::HWND owner, vxmsg::DWORD id, vxmsg::LPCSTR caption, vxmsg::UINT type,
                                      vxmsg::LPCSTR detail);
// One event-log entry: TRUE when it was written.
using VXLogEventWFunction = vxmsg::BOOL (*)(vxmsg::LPCWSTR text, vxmsg::WORD type, vxmsg::WORD category,
                                           vxmsg::PSID user);
// An error entry naming the source file, line and function.
using VXErrorLogWFunction = vxmsg::BOOL (*)(vxmsg::LPCSTR source_file, vxmsg::LPCSTR function, int line,
                                           vxmsg::DWORD id, vxmsg::LPCWSTR detail);
// A sign-on's authentication-log entry (type 4 or 0 a success).
using VXAutoLogWFunction = vxmsg::BOOL (*)(vxmsg::HRESULT hr, vxmsg::LPCWSTR name, vxmsg::LPCWSTR registrant,
                                          vxmsg::LPCWSTR remark, vxmsg::LPCWSTR detail, vxmsg::WORD type,
                                          vxmsg::PSID user, vxmsg::WORD category);
// The same under the caller's head message.
using VXAutoSpecifiedLogWFunction = vxmsg::BOOL (*)(vxmsg::HRESULT hr, vxmsg::DWORD head, vxmsg::LPCWSTR name,
                                                   vxmsg::LPCWSTR registrant, vxmsg::LPCWSTR remark,
                                                   vxmsg::LPCWSTR detail, vxmsg::WORD type, vxmsg::PSID user,
                                                   vxmsg::WORD category);
}

// The loaded library and its entry points, valid while it lives.
struct VaultrixMsgLibrary {
  std::unique_ptr<platform::Module> module;
  VXGetMessageFunction VXGetMessage = nullptr;
  VXMessageBoxWFunction VXMessageBoxW = nullptr;
  VXMessageBoxAFunction VXMessageBoxA = nullptr;
  VXLogEventWFunction VXLogEventW = nullptr;
  VXErrorLogWFunction VXErrorLogW = nullptr;
  VXAutoLogWFunction VXAutoLogW = nullptr;
  VXAutoSpecifiedLogWFunction VXAutoSpecifiedLogW = nullptr;
};

// Loads the library from `path` ("VaultrixMsg.dll": the installed one) and
// binds the seven names: the loader's error, or 127 when one is missing.
platform::Result<VaultrixMsgLibrary> LoadVaultrixMsg(const std::filesystem::path& path = "VaultrixMsg.dll");

}  // namespace torven::signon
