/*
 * Posts one SOAP envelope with curl and returns the HTTP status and body, or an error number.
 * PostSoap checks the address and the deadline before it sets anything up, runs the transfer, and
 * then judges the outcome in a fixed order: deadline, curl error, redirect to plain http, answer.
 * The callbacks work through pointers to its local roots, body and deadline watch, so these must
 * live until the transfer has ended. An HTTP error status is not a failure here; it reaches the
 * caller in the answer.
 */
#include "logon/common/server/http_transport.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <vector>

#include "logon/common/server/soap_messages.h"
#include "platform/cert_store.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace torven::logon {
namespace {

using platform::Win32Error;

// One overload for each kind of curl object, so CurlPtr picks the matching release call by type.
struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  void operator()(char* text) const { curl_free(text); }
};
template <class T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

// curl's global setup has to come before its other calls. CheckServiceUrl runs this, and PostSoap
// calls CheckServiceUrl before it makes a handle.
void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string UrlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return {};
  // curl allocated the text, so it must go back through curl_free; the returned string is copied
  // from it first.
  CurlPtr<char> owned(text);
  return text;
}

bool HasScheme(CURLU* url, std::string_view scheme) {
  return platform::text::EqualsIgnoringAsciiCase(UrlPart(url, CURLUPART_SCHEME), scheme);
}

// `url` parsed, or null when it does not parse.
CurlPtr<CURLU> ParseUrl(std::string_view url) {
  // The flag lets an address with a scheme curl does not support parse all the same, so
  // CheckServiceUrl can report the scheme as the trouble instead of calling the whole address
  // invalid.
  CurlPtr<CURLU> parsed(curl_url());
  if (parsed == nullptr ||
      curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return nullptr;
  }
  return parsed;
}

bool IsLoopbackHost(const std::string& host) {
  // curl keeps the brackets around an IPv6 host, hence "[::1]".
  if (platform::text::EqualsIgnoringAsciiCase(host, "localhost") || host == "[::1]") return true;
  // 127.0.0.0/8, in the dotted form curl leaves a numeric host in.
  unsigned a = 0, b = 0, c = 0, d = 0;
  char rest = 0;
  return std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) == 4 && a == 127 && b < 256 && c < 256 &&
         d < 256;
}

// The DER certificates of the machine's "ROOT" store: the only anchors trusted.
std::vector<std::vector<std::uint8_t>> TrustedRoots() {
  std::vector<std::vector<std::uint8_t>> roots;
  auto store = platform::crypto::CertStore::Open("ROOT");
  // Without a readable store the list is empty, so an https server fails verification rather than
  // being checked against other roots.
  if (!store) return roots;
  auto certificates = store->Enumerate();
  if (!certificates) return roots;
  for (const platform::crypto::Certificate& certificate : *certificates) roots.push_back(certificate.Der());
  return roots;
}

// Replaces the TLS context's trust store with the "ROOT" certificates, so no
// other anchor (the host's own bundle included) can vouch for a server.
CURLcode InstallTrustedRoots(CURL*, void* ssl_ctx, void* roots_pointer) {
  const auto& roots = *static_cast<const std::vector<std::vector<std::uint8_t>>*>(roots_pointer);
  X509_STORE* store = X509_STORE_new();
  if (store == nullptr) return CURLE_OUT_OF_MEMORY;
  for (const std::vector<std::uint8_t>& der : roots) {
    // d2i_X509 moves the pointer it is given, so it gets a copy.
    const unsigned char* at = der.data();
    X509* certificate = d2i_X509(nullptr, &at, static_cast<long>(der.size()));
    // A certificate that does not decode is skipped, and the others still count.
    if (certificate == nullptr) continue;
    X509_STORE_add_cert(store, certificate);
    // The store holds its own reference, so this one is given back.
    X509_free(certificate);
  }
  // The context takes over the store and frees it later; it must not be freed here.
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);
  return CURLE_OK;
}

struct Body {
  std::string text;
  bool too_long = false;
};

size_t CollectBody(char* data, size_t size, size_t count, void* body_pointer) {
  auto* body = static_cast<Body*>(body_pointer);
  const size_t length = size * count;
  // Checked before the block is added, so the text never grows past the limit.
  if (body->text.size() + length > soap::kMaxAnswerBytes) {
    body->too_long = true;
    return 0;  // ends the transfer
  }
  body->text.append(data, length);
  return length;
}

Win32Error ErrorOfTransfer(CURL* curl, CURLcode code, bool too_long) {
  // Comes first because curl reports a refused block as a write error, which the switch would turn
  // into an aborted connection.
  if (too_long) return kErrorHttpInvalidServerResponse;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return kErrorInternetTimeout;
    case CURLE_COULDNT_RESOLVE_HOST: return kErrorInternetNameNotResolved;
    case CURLE_COULDNT_CONNECT: return kErrorInternetCannotConnect;
    case CURLE_UNSUPPORTED_PROTOCOL: return kErrorInternetUnrecognizedScheme;
    case CURLE_URL_MALFORMAT: return kErrorInternetInvalidUrl;
    case CURLE_PEER_FAILED_VERIFICATION: {
      long verify = X509_V_OK;
      curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify);
      // A chain that verified failed on the host name: curl checks it itself
      // after the handshake, and leaves the result "unspecified" then.
      const bool name_failed = verify == X509_V_OK || verify == X509_V_ERR_UNSPECIFIED ||
                               verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH;
      return name_failed ? kErrorInternetCertCommonNameInvalid : kErrorInternetInvalidCa;
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT: return kErrorInternetSecureFailure;
    default: return kErrorInternetConnectionAborted;
  }
}

// The deadline as curl's progress callback sees it; `passed` tells a cut
// transfer from one the caller's callbacks ended.
struct DeadlineWatch {
  std::uint64_t deadline_ms;
  bool passed = false;
};

// Called by curl whenever data moves and at least once a second while none
// does: ends the transfer once the injectable clock reaches the deadline.
int EndAtDeadline(void* watch_pointer, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* watch = static_cast<DeadlineWatch*>(watch_pointer);
  watch->passed = platform::clock::MonotonicMs() >= watch->deadline_ms;
  // A non-zero result makes curl give up with its callback error; PostSoap looks at `passed`
  // before that code, so the caller sees a time-out.
  return watch->passed ? 1 : 0;
}

// The answer redirects a request made over https to plain http.
bool RedirectsToPlainHttp(CURL* curl, std::string_view url) {
  char* location = nullptr;
  // Redirects are not followed, so curl only reports where one would lead, and null means there
  // was none. The text belongs to the curl handle and is not freed here.
  if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || location == nullptr) return false;
  const CurlPtr<CURLU> from = ParseUrl(url);
  const CurlPtr<CURLU> to = ParseUrl(location);
  return from != nullptr && to != nullptr && HasScheme(from.get(), "https") && HasScheme(to.get(), "http");
}

long Seconds(std::chrono::milliseconds time) {
  // Rounds up to whole seconds: 1000 ms gives 1, 1500 ms gives 2. The minimum of 1 matters because
  // curl reads a limit of 0 as no limit.
  return static_cast<long>(std::max<std::chrono::milliseconds::rep>(1, (time.count() + 999) / 1000));
}

}  // namespace

TransferDeadline TransferDeadline::After(std::chrono::milliseconds time) {
  // A negative time counts as 0, which makes the deadline the present moment, so PostSoap refuses
  // at once.
  const auto ms = std::max<std::chrono::milliseconds::rep>(0, time.count());
  return {platform::clock::MonotonicMs() + static_cast<std::uint64_t>(ms)};
}

Win32Error CheckServiceUrl(std::string_view url) {
  InitialiseCurlOnce();
  const CurlPtr<CURLU> parsed = ParseUrl(url);
  if (parsed == nullptr) return kErrorInternetInvalidUrl;
  if (HasScheme(parsed.get(), "https")) return platform::kSuccess;
  if (HasScheme(parsed.get(), "http") && IsLoopbackHost(UrlPart(parsed.get(), CURLUPART_HOST))) {
    return platform::kSuccess;
  }
  return kErrorInternetUnrecognizedScheme;
}

platform::Result<HttpAnswer> PostSoap(std::string_view url, std::string_view action, std::string_view envelope,
                                      TransferKind kind, const TransportTimeouts& timeouts, TransferDeadline deadline) {
  using Answer = platform::Result<HttpAnswer>;
  if (const Win32Error refused = CheckServiceUrl(url)) return Answer::Error(refused);
  const std::uint64_t now = platform::clock::MonotonicMs();
  // Also protects the subtraction for curl's timer below: the time left is at least 1 ms there, so
  // it neither wraps around nor becomes 0, which curl takes as no time limit.
  if (now >= deadline.monotonic_ms) return Answer::Error(kErrorInternetTimeout);
  CurlPtr<CURL> curl(curl_easy_init());
  if (curl == nullptr) return Answer::Error(platform::kErrorNotEnoughMemory);
  curl_slist* list = nullptr;
  for (const std::string& line :
       {std::string("Content-Type: text/xml; charset=utf-8"), "SOAPAction: " + std::string(action)}) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    // A failed append leaves the old list untouched, and no CurlPtr owns it yet, so it is freed by
    // hand.
    if (grown == nullptr) {
      curl_slist_free_all(list);
      return Answer::Error(platform::kErrorNotEnoughMemory);
    }
    list = grown;
  }
  const CurlPtr<curl_slist> headers(list);
  std::vector<std::vector<std::uint8_t>> roots = TrustedRoots();
  Body body;
  const std::string target(url);
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  // curl keeps only the pointer, so the envelope must stay in place until the transfer ends. The
  // size is passed separately because a string_view need not end in a NUL.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, envelope.data());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "VCSoapClient");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // An empty string switches proxies off, including those named in environment variables.
  curl_easy_setopt(handle, CURLOPT_PROXY, "");
  // Keeps curl from using signals for its time-outs, which matters in a process with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 demands that the certificate names the host; a valid chain alone is not enough.
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, InstallTrustedRoots);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &roots);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
  DeadlineWatch watch{deadline.monotonic_ms};
  // curl calls the progress function only when this is 0; otherwise the deadline callback would
  // not run.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, EndAtDeadline);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &watch);
  // curl's own timer on the same deadline wakes a wait in which nothing
  // moves right on time under the real clock.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(std::min<std::uint64_t>(deadline.monotonic_ms - now, LONG_MAX)));
  // An upload is also cut when it averages less than one byte per second for the stall time, and
  // curl reports that as a time-out.
  if (kind == TransferKind::kUpload) {
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, Seconds(timeouts.stall));
  }
  const CURLcode done = curl_easy_perform(handle);
  if (watch.passed) return Answer::Error(kErrorInternetTimeout);
  if (done != CURLE_OK) return Answer::Error(ErrorOfTransfer(handle, done, body.too_long));
  // A redirect from https to http becomes an error; another redirect is returned as an ordinary
  // answer with its 3xx status.
  if (RedirectsToPlainHttp(handle, url)) return Answer::Error(kErrorInternetHttpsToHttpOnRedirect);
  HttpAnswer answer;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  answer.body = std::move(body.text);
  return answer;
}

}  // namespace torven::logon
