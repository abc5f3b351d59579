// The SOAP client's transport: one HTTP/1.0 POST of a SOAP envelope, as the
// settings web service expects it (Content-Type text/xml; charset=utf-8,
// the quoted SOAPAction, user agent "VCSoapClient"). No redirects, no proxy.
//
// The service's settings rewrite security settings of this machine, so its
// answer must come from the server named: a URL on another host must be
// https, its certificate chain verified against the machine's "ROOT" store
// and its host name checked; plain http is accepted for a loopback host only.
// A URL refused by these rules ends the call before a byte is sent.
//
// Failures are WinINet error numbers (their texts are in "wininet.dll"):
// 12005 a URL that does not parse, 12006 a scheme other than these (or http
// to another host), 12002 time-out, 12007 name not resolved, 12029 no
// connection, 12030 connection ended, 12038 certificate not issued for the
// host, 12040 a redirect from https to http (no redirect is followed; this
// one is named since it would leave TLS), 12045 chain not trusted, 12175
// other TLS failure, 12152 an answer over kMaxAnswerBytes.
//
// Every call has a deadline on the injectable clock (platform/clock.h): the
// transfer is cut with 12002 once the clock reaches it, whatever the server
// still sends.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace torven::logon {

inline constexpr platform::Win32Error kErrorInternetTimeout = 12002;
inline constexpr platform::Win32Error kErrorInternetInvalidUrl = 12005;
inline constexpr platform::Win32Error kErrorInternetUnrecognizedScheme = 12006;
inline constexpr platform::Win32Error kErrorInternetNameNotResolved = 12007;
inline constexpr platform::Win32Error kErrorInternetCannotConnect = 12029;
inline constexpr platform::Win32Error kErrorInternetConnectionAborted = 12030;
inline constexpr platform::Win32Error kErrorInternetCertCommonNameInvalid = 12038;
inline constexpr platform::Win32Error kErrorInternetHttpsToHttpOnRedirect = 12040;
inline constexpr platform::Win32Error kErrorInternetInvalidCa = 12045;
inline constexpr platform::Win32Error kErrorHttpInvalidServerResponse = 12152;
inline constexpr platform::Win32Error kErrorInternetSecureFailure = 12175;

struct TransportTimeouts {
  std::chrono::milliseconds connect{5000};
  // A fetch ends at this time after it began.
  std::chrono::milliseconds fetch{15000};
  // An upload pass, every pending file together, ends at this time after it
  // began: it runs while the logon screen waits. A minute sends a log file
  // at its size limit (20 MB, 27 MB as Base64) over a link of 4 Mbit/s;
  // what a pass leaves stays listed for the next one.
  std::chrono::milliseconds upload{60000};
  // An upload also ends when nothing has moved for this long.
  std::chrono::milliseconds stall{15000};
};

// When a call must have ended: a time on the injectable clock's monotonic
// milliseconds (platform::clock::MonotonicMs).
struct TransferDeadline {
  std::uint64_t monotonic_ms = 0;
  // `time` from now.
  static TransferDeadline After(std::chrono::milliseconds time);
};

enum class TransferKind { kFetch, kUpload };

struct HttpAnswer {
  long status = 0;
  std::string body;
};

// Checks `url` against the rules above without sending anything.
platform::Win32Error CheckServiceUrl(std::string_view url);

// POSTs `envelope` to `url` with the SOAPAction `action` (already quoted),
// ending by `deadline`.
platform::Result<HttpAnswer> PostSoap(std::string_view url, std::string_view action, std::string_view envelope,
                                      TransferKind kind, const TransportTimeouts& timeouts, TransferDeadline deadline);

}  // namespace torven::logon
