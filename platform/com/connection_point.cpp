/*
 * Keeps the sinks of one event source and connects a caller's sink for the life of an object. A
 * sink enters the list as the source interface it answered with, under one reference that is
 * released when it disconnects or the point is destroyed. The mutex guards the list, and senders
 * of events work from a copy with its own references. The caller's side finds the point through
 * the source's container and later disconnects with the cookie it was given.
 */
#include "platform/com/connection_point.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace torven::com {

ConnectionPoint::~ConnectionPoint() {
  for (IUnknown* sink : sinks_) {
    if (sink != nullptr) sink->Release();
  }
}

HRESULT ConnectionPoint::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IUnknown::kIid || iid == IConnectionPoint::kIid) {
    *object = static_cast<IConnectionPoint*>(this);
    // This lands on the container's count, so a client holding the point keeps the whole object
    // alive.
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (container == nullptr) return E_POINTER;
  container_->AddRef();
  *container = container_;
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (cookie != nullptr) *cookie = 0;
  if (sink == nullptr || cookie == nullptr) return E_POINTER;
  void* connected = nullptr;
  if (FAILED(sink->QueryInterface(iid_, &connected))) return CONNECT_E_CANNOTCONNECT;
  std::lock_guard lock(mutex_);
  // With cookies 1, 2 and 3 out, Unadvise(2) empties position 1; the next sink lands there and
  // gets cookie 2, while 1 and 3 stay valid.
  auto free = std::find(sinks_.begin(), sinks_.end(), nullptr);
  if (free == sinks_.end()) {
    if (sinks_.size() >= std::numeric_limits<DWORD>::max()) {
      static_cast<IUnknown*>(connected)->Release();
      return CONNECT_E_ADVISELIMIT;
    }
    free = sinks_.insert(sinks_.end(), nullptr);
  }
  *free = static_cast<IUnknown*>(connected);
  *cookie = static_cast<DWORD>(free - sinks_.begin()) + 1;
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  IUnknown* sink = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (cookie == 0 || cookie > sinks_.size() || sinks_[cookie - 1] == nullptr) return CONNECT_E_NOCONNECTION;
    sink = std::exchange(sinks_[cookie - 1], nullptr);
  }
  sink->Release();  // outside the lock: the sink may call back
  return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (connections == nullptr) return E_POINTER;
  *connections = nullptr;
  return E_NOTIMPL;
}

std::vector<ComPtr<IUnknown>> ConnectionPoint::Sinks() const {
  std::lock_guard lock(mutex_);
  std::vector<ComPtr<IUnknown>> sinks;
  for (IUnknown* sink : sinks_) {
    if (sink != nullptr) sinks.emplace_back(sink);
  }
  return sinks;
}

SinkAdvice::SinkAdvice(IUnknown* source, REFIID events, IUnknown* sink) {
  if (source == nullptr || sink == nullptr) return;
  ComPtr<IConnectionPointContainer> container;
  if (FAILED(source->QueryInterface(IConnectionPointContainer::kIid, container.ReceiveVoid()))) return;
  if (FAILED(container->FindConnectionPoint(events, point_.Receive()))) return;
  // Cookie 0 means not connected, as Advise counts from 1, so the destructor then has nothing to
  // undo.
  if (FAILED(point_->Advise(sink, &cookie_))) cookie_ = 0;
}

SinkAdvice::~SinkAdvice() {
  if (cookie_ != 0) point_->Unadvise(cookie_);
}

}  // namespace torven::com
