// HRESULTs with the values Windows gives them: callers compare them, show
// them and store them, so the numbers are binding.
#pragma once

#include <cstdint>

#include "platform/result.h"

namespace torven::com {

using HRESULT = std::int32_t;

// The top bit marks failure, which makes the signed value negative. S_FALSE is 1 and so counts as
// success; code that must tell it from S_OK has to compare the value itself.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Failure codes do not fit a positive int32, so the cast keeps their bits and changes the sign:
// 0x80004005 becomes -2147467259.
constexpr HRESULT MakeHresult(std::uint32_t value) { return static_cast<HRESULT>(value); }

// 0x80070000 | code for a Win32 error number; 0 stays S_OK.
constexpr HRESULT HRESULT_FROM_WIN32(std::uint32_t code) {
  // Only the low 16 bits of the code survive: 5 gives 0x80070005, the same value as
  // E_ACCESSDENIED. Pass Win32 numbers here, not HRESULTs, since 0x80004005 would come out as
  // 0x80074005.
  return code == 0 ? 0 : MakeHresult(0x80070000u | (code & 0xFFFFu));
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;

inline constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002);
// Null arguments are not reported uniformly: RegisterClassObject and GetTypeInfoCount return this
// code, while the GUID text functions return E_INVALIDARG.
inline constexpr HRESULT E_POINTER = MakeHresult(0x80004003);
inline constexpr HRESULT E_ABORT = MakeHresult(0x80004004);
inline constexpr HRESULT E_FAIL = MakeHresult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeHresult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = MakeHresult(0x80070005);
inline constexpr HRESULT E_HANDLE = MakeHresult(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057);

// Dispatch (late binding).
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHresult(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHresult(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHresult(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHresult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHresult(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = MakeHresult(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHresult(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHresult(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHresult(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHresult(0x8002000B);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHresult(0x8002000D);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHresult(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHresult(0x8002000F);

// Type libraries.
inline constexpr HRESULT TYPE_E_OUTOFBOUNDS = MakeHresult(0x80028CA1);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHresult(0x8002802B);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = MakeHresult(0x8002801D);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = MakeHresult(0x80029C4A);

// Storage (streams).
inline constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHresult(0x80030001);

// Classes, registration and creation.
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111);
inline constexpr HRESULT REGDB_E_READREGDB = MakeHresult(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = MakeHresult(0x80040151);
// Also the answer for a class that has a key but lacks the entry asked for: ProgIDFromCLSID
// returns it without a ProgID, CreateLocalInstance without a LocalServer32 program.
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHresult(0x80040154);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHresult(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHresult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHresult(0x800401F9);
// This value and the next are also CONNECT_E_NOCONNECTION and CONNECT_E_ADVISELIMIT below. A
// number alone does not say which is meant, and one switch cannot have cases for both names of a
// pair.
inline constexpr HRESULT SELFREG_E_TYPELIB = MakeHresult(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = MakeHresult(0x80040201);

// Local servers and the calls that cross to them.
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = MakeHresult(0x80080005);
// CreateLocalInstance retries on this answer until its deadline, but returns other failure codes
// from the server at once. A server sends it before making any object for the request.
inline constexpr HRESULT CO_E_SERVER_STOPPING = MakeHresult(0x80080008);
// Arises on both sides: a server sends it before hanging up on a malformed request, and a client
// reports it when a reply is too short to hold its 4-byte HRESULT.
inline constexpr HRESULT RPC_E_INVALID_DATA = MakeHresult(0x8001000F);
inline constexpr HRESULT RPC_E_DISCONNECTED = MakeHresult(0x80010108);
// InitializeSecurity returns this once a rule has been set or a class registered, so the access
// rule has to be set first, and only once.
inline constexpr HRESULT RPC_E_TOO_LATE = MakeHresult(0x80010119);

// Connection points.
inline constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHresult(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeHresult(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHresult(0x80040202);

// End of a stream, as Read reports it.
inline constexpr HRESULT kHresultHandleEof = HRESULT_FROM_WIN32(38);  // ERROR_HANDLE_EOF
// Bytes that contradict themselves (a record whose lengths disagree).
inline constexpr HRESULT kHresultInvalidData = HRESULT_FROM_WIN32(13);  // ERROR_INVALID_DATA

// A platform status as an HRESULT.
inline HRESULT HresultFromStatus(platform::Status status) { return HRESULT_FROM_WIN32(status.error()); }

}  // namespace torven::com
