// Connection points: how an object with events lets sinks connect.
//
// The interfaces are in COM member order. ConnectionPoint is the generic
// point an object embeds (one per source interface): its sinks sit in a
// list whose positions are the cookies, 1-based; a freed position is reused
// by the next Advise. SinkAdvice is the caller's side: a sink connected for
// as long as the advice lives.
#pragma once

#include <mutex>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/hresult.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/export.h"

namespace torven::com {

struct IConnectionPoint;
struct IConnectionPointContainer;

struct CONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
  static constexpr IID kIid{0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

  virtual HRESULT Next(ULONG count, CONNECTDATA* items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnections** clone) = 0;

 protected:
  ~IEnumConnections() = default;
};

struct IConnectionPoint : IUnknown {
  static constexpr IID kIid{0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;

 protected:
  ~IConnectionPoint() = default;
};

struct IEnumConnectionPoints : IUnknown {
  static constexpr IID kIid{0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

  virtual HRESULT Next(ULONG count, IConnectionPoint** items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** clone) = 0;

 protected:
  ~IEnumConnectionPoints() = default;
};

struct IConnectionPointContainer : IUnknown {
  static constexpr IID kIid{0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
  virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

// The generic connection point for source interface `iid`, embedded in the
// object `container` (whose references it shares). Sinks must answer `iid`
// (else CONNECT_E_CANNOTCONNECT); the point holds that interface of each.
// Enumerating connections is not offered (E_NOTIMPL): nothing here needs it.
class TORVEN_PLATFORM_API ConnectionPoint final : public IConnectionPoint {
 public:
  ConnectionPoint(IConnectionPointContainer* container, REFIID iid) : container_(container), iid_(iid) {}
  ~ConnectionPoint();
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return container_->AddRef(); }
  ULONG Release() override { return container_->Release(); }

  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  HRESULT EnumConnections(IEnumConnections** connections) override;

  const IID& iid() const { return iid_; }

  // The connected sinks (each as the source interface, with an added
  // reference), taken at once, so a sink may leave while events go out.
  std::vector<ComPtr<IUnknown>> Sinks() const;

 private:
  IConnectionPointContainer* container_;
  IID iid_;
  mutable std::mutex mutex_;
  std::vector<IUnknown*> sinks_;  // position + 1 is the cookie; null = free
};

// Advises `sink` on `source`'s connection point for `events` while it
// lives, keeping the cookie in between. A source without that point simply
// gets no sink (advised() is false); callers go on without events.
class TORVEN_PLATFORM_API SinkAdvice {
 public:
  SinkAdvice(IUnknown* source, REFIID events, IUnknown* sink);
  ~SinkAdvice();
  SinkAdvice(const SinkAdvice&) = delete;
  SinkAdvice& operator=(const SinkAdvice&) = delete;

  bool advised() const { return cookie_ != 0; }

 private:
  ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

}  // namespace torven::com
