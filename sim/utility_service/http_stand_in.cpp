/*
 * Runs a one-thread loopback server that hands each request it could read to a handler and writes
 * back the reply. Start builds the TLS context, binds the listener and only then makes the object,
 * whose constructor launches Serve. Serve takes one connection at a time, and ServeConnection
 * reads and replies through a Channel that hides whether TLS is in use. The destructor ends the
 * thread through a pipe whose byte is never read, so it stays readable for whichever poll comes
 * next.
 */
#include "sim/utility_service/http_stand_in.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/text.h"

namespace torven::sim {
namespace {

constexpr std::size_t kMaxRequestBytes = 16u << 20;
// Applies to each receive or send, not to a whole request. With one thread for all connections, a
// silent client would otherwise hold up the next one and the destructor's join.
constexpr int kSocketTimeoutSeconds = 5;

// Reads and writes one connection, over TLS or not.
class Channel {
 public:
  // Owns neither argument: ServeConnection frees `ssl` and Serve closes `fd`.
  Channel(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  long Read(char* data, std::size_t size) {
    if (ssl_ != nullptr) return SSL_read(ssl_, data, static_cast<int>(size));
    return ::recv(fd_, data, size, 0);
  }
  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const long sent = ssl_ != nullptr ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                                        : ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

 private:
  int fd_;
  SSL* ssl_;
};

// A character that is not a digit gives 16777217, one over the limit, so ReadRequest refuses it as
// it does a number that is too large. A missing header gives 0. The size test before each
// multiplication keeps `length` from overflowing on a long run of digits.
std::size_t ContentLength(const HttpRequest& request) {
  const std::string value = request.Header("Content-Length");
  std::size_t length = 0;
  for (char digit : value) {
    if (digit < '0' || digit > '9' || length > kMaxRequestBytes) return kMaxRequestBytes + 1;
    length = length * 10 + static_cast<std::size_t>(digit - '0');
  }
  return length;
}

bool ReadRequest(Channel& channel, HttpRequest& request) {
  std::string bytes;
  char block[16384];
  std::size_t head_end = std::string::npos;
  while (head_end == std::string::npos) {
    const long read = channel.Read(block, sizeof block);
    if (read <= 0 || bytes.size() > kMaxRequestBytes) return false;
    bytes.append(block, static_cast<std::size_t>(read));
    head_end = bytes.find("\r\n\r\n");
  }
  // Keeps the line break of the last header, because Header finds a value's end by searching for
  // one; the blank line itself is dropped.
  request.head = bytes.substr(0, head_end + 2);
  request.body = bytes.substr(head_end + 4);
  const std::size_t length = ContentLength(request);
  if (length > kMaxRequestBytes) return false;
  while (request.body.size() < length) {
    const long read = channel.Read(block, sizeof block);
    if (read <= 0) return false;
    request.body.append(block, static_cast<std::size_t>(read));
  }
  // By now the body has at least `length` bytes, so this only cuts off what came after it.
  request.body.resize(length);
  return true;
}

void Trickle(Channel& channel, const HttpReply& reply) {
  for (std::size_t sent = 0; sent < reply.raw.size(); ++sent) {
    if (!reply.pace(sent) || !channel.Write(std::string_view(reply.raw).substr(sent, 1))) return;
  }
}

}  // namespace

struct HttpStandIn::Tls {
  SSL_CTX* context = nullptr;
  ~Tls() { SSL_CTX_free(context); }
};

std::string HttpRequest::Header(std::string_view name) const {
  // Starting at the first line break skips the request line. In "P\r\nA: b\r\n" that break is at
  // 1, so the name runs from 3 to the colon at 4, the value goes up to the break at 7, and " b"
  // loses its blank.
  for (std::size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
    const std::size_t start = at + 2;
    const std::size_t colon = head.find(':', start);
    const std::size_t end = head.find("\r\n", start);
    if (colon == std::string::npos || end == std::string::npos || colon > end) continue;
    if (!platform::text::EqualsIgnoringAsciiCase(std::string_view(head).substr(start, colon - start), name)) continue;
    std::string value = head.substr(colon + 1, end - colon - 1);
    value.erase(0, value.find_first_not_of(' '));
    return value;
  }
  return {};
}

HttpReply XmlReply(int status, std::string_view body) {
  std::string raw = "HTTP/1.0 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
                    "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n";
  raw.append(body);
  return {.raw = raw};
}

platform::Result<std::unique_ptr<HttpStandIn>> HttpStandIn::Start(std::uint16_t port, const TlsIdentity* identity,
                                                                  HttpHandler handler) {
  using Started = platform::Result<std::unique_ptr<HttpStandIn>>;
  // A client that hangs up while a TLS reply is written must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<Tls> tls;
  if (identity != nullptr) {
    tls = std::make_unique<Tls>();
    tls->context = SSL_CTX_new(TLS_server_method());
    BIO* cert_bio = BIO_new_mem_buf(identity->certificate_pem.data(), static_cast<int>(identity->certificate_pem.size()));
    X509* certificate = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
    BIO_free(cert_bio);
    BIO* key_bio = BIO_new_mem_buf(identity->key_pem.data(), static_cast<int>(identity->key_pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    BIO_free(key_bio);
    // The certificate goes in before the key because SSL_CTX_use_PrivateKey checks the key against
    // a certificate already set.
    const bool ready = tls->context != nullptr && certificate != nullptr && key != nullptr &&
                       SSL_CTX_use_certificate(tls->context, certificate) == 1 &&
                       SSL_CTX_use_PrivateKey(tls->context, key) == 1;
    // The context holds its own references once both are set, so the local ones are released on
    // success and failure alike; both free calls accept null.
    X509_free(certificate);
    EVP_PKEY_free(key);
    if (!ready) return Started::Error(platform::kErrorInvalidData);
  }
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return Started::Error(platform::kErrorInternal);
  const int reuse = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t length = sizeof address;
  // getsockname reads back the port the kernel picked when `port` is 0. The socket listens before
  // Start returns, so a client may connect at once.
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener);
    return Started::Error(platform::kErrorAccessDenied);
  }
  return std::unique_ptr<HttpStandIn>(new HttpStandIn(listener, ntohs(address.sin_port), std::move(tls), std::move(handler)));
}

HttpStandIn::HttpStandIn(int listener, std::uint16_t port, std::unique_ptr<Tls> tls, HttpHandler handler)
    : listener_(listener), port_(port), tls_(std::move(tls)), handler_(std::move(handler)) {
  if (::pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
  // Started last, in the body, because Serve uses the listener, the pipe, the TLS context and the
  // handler.
  thread_ = std::thread([this] { Serve(); });
}

HttpStandIn::~HttpStandIn() {
  if (stop_[1] >= 0) (void)::write(stop_[1], "x", 1);
  // The descriptors are closed only after the join, since the thread polls them until it returns.
  thread_.join();
  for (int fd : {listener_, stop_[0], stop_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

void HttpStandIn::Serve() {
  for (;;) {
    pollfd watched[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0 && errno != EINTR) return;
    // Looked at before the listener, so waiting clients do not delay a stop.
    if (watched[1].revents != 0) return;
    if ((watched[0].revents & POLLIN) == 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    const timeval timeout{kSocketTimeoutSeconds, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ServeConnection(connection);
    ::close(connection);
  }
}

void HttpStandIn::ServeConnection(int connection) {
  SSL* ssl = nullptr;
  if (tls_ != nullptr) {
    ssl = SSL_new(tls_->context);
    SSL_set_fd(ssl, connection);
    if (SSL_accept(ssl) != 1) {
      SSL_free(ssl);
      ERR_clear_error();
      return;
    }
  }
  Channel channel(connection, ssl);
  HttpRequest request;
  if (ReadRequest(channel, request)) {
    const HttpReply reply = handler_(request);
    if (reply.stall) {
      // Say nothing until the client gives up or the server stops.
      pollfd watched[2] = {{connection, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      (void)::poll(watched, 2, -1);
    } else if (reply.pace) {
      Trickle(channel, reply);
    } else {
      (void)channel.Write(reply.raw);
    }
  }
  if (ssl != nullptr) {
    // SSL_set_fd does not hand over the descriptor, so freeing `ssl` leaves the connection open
    // for Serve to close.
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
  // OpenSSL's error queue belongs to the thread, so leftovers would carry over into the next
  // connection.
  ERR_clear_error();
}

}  // namespace torven::sim
