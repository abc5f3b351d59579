// A small HTTP/1.0 server on loopback, over TLS (OpenSSL) or in the clear,
// for the settings web service's stand-in: each connection carries one
// request, gets one reply, and is closed. Connections are served one after
// another on the server's own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/result.h"

namespace torven::sim {

struct HttpRequest {
  std::string head;  // request line and headers, as received
  std::string body;
  // The value of header `name` (compared without case), or empty.
  std::string Header(std::string_view name) const;
};

struct HttpReply {
  std::string raw;     // sent as it stands: status line, headers, body
  bool stall = false;  // keep the connection open and say nothing
  // When set, `raw` goes out a byte at a time, each once `pace` (given the
  // bytes sent so far) returns true, as from a server that trickles; false
  // or the client hanging up ends the reply.
  std::function<bool(std::size_t sent)> pace;
};

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

struct TlsIdentity {
  std::string certificate_pem;  // the server's certificate (chain)
  std::string key_pem;
};

class HttpStandIn {
 public:
  // Listens on 127.0.0.1:`port` (0: any free port). Without an identity the
  // server speaks plain HTTP.
  static platform::Result<std::unique_ptr<HttpStandIn>> Start(std::uint16_t port, const TlsIdentity* identity,
                                                             HttpHandler handler);
  ~HttpStandIn();
  HttpStandIn(const HttpStandIn&) = delete;
  HttpStandIn& operator=(const HttpStandIn&) = delete;

  std::uint16_t Port() const { return port_; }

 private:
  struct Tls;
  HttpStandIn(int listener, std::uint16_t port, std::unique_ptr<Tls> tls, HttpHandler handler);
  void Serve();
  void ServeConnection(int connection);

  int listener_;
  int stop_[2] = {-1, -1};
  std::uint16_t port_;
  std::unique_ptr<Tls> tls_;
  HttpHandler handler_;
  std::thread thread_;
};

// A reply with status `status` and a text/xml body.
HttpReply XmlReply(int status, std::string_view body);

}  // namespace torven::sim
