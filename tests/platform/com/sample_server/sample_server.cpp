// The sample server's classes and its four exports.
#include <string>

#include "platform/com/class_factory.h"
#include "platform/com/registration.h"
#include "platform/com/server_exports.h"
#include "tests/platform/com/sample_server/sample_interfaces.h"

namespace torven::com::sample {
namespace {

// Only put_Count tells the event sinks about a new count; Add and Flags change count_ silently.
class Counter : public Dual<ISampleCounter>, public IConnectionPointContainer {
 public:
  // ISampleEvents is not listed because the object calls that interface on its sinks and does not
  // implement it.
  void* FindInterface(REFIID iid) {
    return InterfaceFor<ISampleCounter, IDispatch, IConnectionPointContainer>(this, iid);
  }

  HRESULT get_Count(LONG* value) override {
    if (value == nullptr) return E_POINTER;
    *value = count_;
    return S_OK;
  }
  HRESULT put_Count(LONG value) override {
    count_ = value;
    // count_ is stored first, so a sink that reads the count back during the call sees the new
    // value. What a sink returns is ignored, and the setter still succeeds.
    for (const auto& sink : events_.Sinks()) static_cast<ISampleEvents*>(sink.get())->Changed(count_);
    return S_OK;
  }
  HRESULT Add(LONG amount, BSTR note, LONG* total) override {
    // Checked before anything changes, so a refused call leaves count and note as they were.
    if (total == nullptr) return E_POINTER;
    count_ += amount;
    note_ = BstrView(note);
    *total = count_;
    return S_OK;
  }
  HRESULT Echo(VARIANT value, VARIANT* copy) override {
    if (copy == nullptr) return E_POINTER;
    // The caller's output may be uninitialized, and VariantCopy clears its destination first,
    // which would free whatever the stray bytes point to.
    VariantInit(copy);
    return VariantCopy(copy, &value);
  }
  HRESULT get_Note(BSTR* note) override {
    if (note == nullptr) return E_POINTER;
    *note = AllocBstr(note_);
    return *note == nullptr ? E_OUTOFMEMORY : S_OK;
  }
  HRESULT Fail() override { return E_ACCESSDENIED; }
  HRESULT CountOf(ISampleCounter* other, LONG* other_count) override {
    if (other == nullptr) return E_POINTER;
    return other->get_Count(other_count);
  }
  HRESULT Flags(VARIANT_BOOL on, BYTE level, LONGLONG big, ULONG small) override {
    // Only VARIANT_TRUE adds 1. The sum is formed in 64 bits and then narrowed: VARIANT_TRUE, 2, 3
    // and 4 give 10.
    count_ = static_cast<LONG>((on == VARIANT_TRUE ? 1 : 0) + level + big + small);
    return S_OK;
  }

  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
    if (points != nullptr) *points = nullptr;
    return E_NOTIMPL;
  }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    if (iid != ISampleEvents::kIid) return CONNECT_E_NOCONNECTION;
    // The caller releases the pointer it receives, so it needs a reference of its own, although
    // events_ is a member.
    events_.AddRef();
    *point = &events_;
    return S_OK;
  }

 private:
  LONG count_ = 0;
  std::u16string note_;
  ConnectionPoint events_{this, ISampleEvents::kIid};
};

// Has a working factory entry, but Construct refuses, so the failure comes when an object is made
// and not when the class is looked up.
class Failing : public IUnknown {
 public:
  void* FindInterface(REFIID) { return nullptr; }
  HRESULT Construct() { return E_ACCESSDENIED; }
};

HRESULT CounterFactory(REFCLSID, REFIID iid, void** object) { return GetClassFactory<Counter>(iid, object); }
HRESULT FailingFactory(REFCLSID, REFIID iid, void** object) { return GetClassFactory<Failing>(iid, object); }

// The last row has neither an AppID nor a factory: the class is registered but cannot be served.
const ServerClass kClasses[] = {
    {{kCounterClass, u"Torven.SampleCounter", u"SampleCounter Class", &kSampleAppId, kSampleLibId}, &CounterFactory},
    {{kFailingClass, u"Torven.SampleFailing", u"SampleFailing Class", &kSampleAppId, kSampleLibId}, &FailingFactory},
    {{kLaterClass, u"Torven.SampleLater", u"SampleLater Class", nullptr, kSampleLibId}, nullptr},
};

const InterfaceRegistration kInterfaces[] = {
    {ISampleCounter::kIid, u"ISampleCounter", &kSampleLibrary},
    {ISampleEvents::kIid, u"ISampleEvents", &kSampleLibrary},
};

const ServerDescription kServer{{kSampleAppId, u"SampleServer", u"SampleServer.dll"}, kClasses, &kSampleLibrary,
                                kInterfaces};

// Nothing uses this by name; it is a static object, there for what its construction does when the
// server is loaded.
const LibraryPublication kPublication(kSampleLibrary);

}  // namespace
}  // namespace torven::com::sample

TORVEN_COM_SERVER_EXPORTS(torven::com::sample::kServer)
