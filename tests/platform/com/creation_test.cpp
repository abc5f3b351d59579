/*
 * Checks how objects of the sample server are created through the registry, which error each
 * missing piece gives, when the module may be unloaded and how aggregation works. CoCreateInstance
 * finds the class's registration, loads the module it names and asks it for the object. Objects
 * and server locks both keep the module in memory, so tests that look at ServerLoaded release what
 * they hold and call CoFreeUnusedLibraries first.
 */
#include "platform/com/creation.h"

#include <gtest/gtest.h>

#include "platform/com/classes_root.h"
#include "platform/com/guid_text.h"
#include "platform/com/object.h"
#include "platform/com/stream.h"
#include "tests/platform/com/sample_server_fixture.h"

namespace torven::com::sample {
namespace {

using CreationTest = SampleServerTest;

TEST_F(CreationTest, CreatesByClassAndByProgIdThroughTheRegisteredModule) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromString(u"Torven.SampleCounter", &clsid), S_OK);
  ComPtr<ISampleCounter> counter;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ISampleCounter::kIid, counter.ReceiveVoid()), S_OK);
  ASSERT_EQ(counter->put_Count(41), S_OK);
  LONG count = 0;
  EXPECT_EQ(counter->get_Count(&count), S_OK);
  EXPECT_EQ(count, 41);

  // One identity, whichever interface asks.
  ComPtr<IUnknown> identity, again;
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(counter.As(&identity), S_OK);
  ASSERT_EQ(counter.As(&dispatch), S_OK);
  ASSERT_EQ(dispatch.As(&again), S_OK);
  // COM requires that asking for IUnknown gives the same pointer through any interface, as this is
  // how clients compare objects.
  EXPECT_EQ(identity.get(), again.get());
  ComPtr<IStream> none;
  EXPECT_EQ(counter.As(&none), E_NOINTERFACE);
  EXPECT_EQ(none.get(), nullptr);
}

TEST_F(CreationTest, ErrorsNameWhatIsMissing) {
  // Starts as a non-null value that points at nothing, to show that a failed creation sets it to
  // null.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(GUID_NULL, nullptr, CLSCTX_ALL, IUnknown::kIid, &object), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  // The class is registered as an in-process server, so asking only for a local server finds no
  // registration.
  EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_LOCAL_SERVER, IUnknown::kIid, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(kLaterClass, nullptr, CLSCTX_ALL, IUnknown::kIid, &object), CLASS_E_CLASSNOTAVAILABLE);
  // A failing construction step gives its HRESULT and leaves no object behind.
  EXPECT_EQ(CoCreateInstance(kFailingClass, nullptr, CLSCTX_ALL, IUnknown::kIid, &object), E_ACCESSDENIED);
  // An object left over from the failed construction would hold the module, so the unload proves
  // there is none.
  CoFreeUnusedLibraries();
  EXPECT_FALSE(ServerLoaded());

  auto server = CreateClassesRootKey(ClassKeyPath(kCounterClass) + u"\\InprocServer32");
  ASSERT_TRUE(server);
  // The class is still registered but now names a library that does not exist, so the lookup works
  // and the loading fails.
  ASSERT_TRUE(server->SetString(u"", u"NoSuchServer.dll"));
  EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_ALL, IUnknown::kIid, &object), CO_E_DLLNOTFOUND);
}

TEST_F(CreationTest, ObjectsAndServerLocksKeepTheModuleLoaded) {
  ComPtr<ISampleCounter> counter = NewCounter();
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(kCounterClass, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::kIid,
                             factory.ReceiveVoid()),
            S_OK);
  ASSERT_EQ(factory->LockServer(1), S_OK);
  // Factory and counter both go, so that the lock alone is left to hold the module.
  factory.Reset();
  counter.Reset();
  CoFreeUnusedLibraries();
  EXPECT_TRUE(ServerLoaded());  // the server lock holds it

  ASSERT_EQ(CoGetClassObject(kCounterClass, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::kIid,
                             factory.ReceiveVoid()),
            S_OK);
  // The lock belongs to the server and not to the factory that took it, so a second factory can
  // undo it.
  ASSERT_EQ(factory->LockServer(0), S_OK);
  factory.Reset();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(ServerLoaded());
  EXPECT_TRUE(NewCounter());  // and it loads again when needed
}

// An outer object that aggregates a sample counter.
class Outer : public IUnknown {
 public:
  HRESULT Construct() {
    // An aggregated object has to be asked for as IUnknown. What comes back is the inner object's
    // own IUnknown, the one interface that does not pass its calls on to the outer object.
    return CoCreateInstance(kCounterClass, static_cast<IUnknown*>(this), CLSCTX_ALL, IUnknown::kIid,
                            inner_.ReceiveVoid());
  }
  void* FindInterface(REFIID iid) {
    void* found = nullptr;
    // inner_ stays empty until Construct has succeeded, and no counter can be offered before that.
    if (iid == ISampleCounter::kIid && inner_) {
      inner_->QueryInterface(iid, &found);
      static_cast<IUnknown*>(found)->Release();  // the caller adds its own reference
    }
    return found;
  }

 private:
  ComPtr<IUnknown> inner_;
};

TEST_F(CreationTest, AnAggregatedObjectDelegatesToItsOuterObject) {
  ComPtr<IUnknown> outer;
  ASSERT_EQ((ComObject<Outer>::Create(&outer)), S_OK);
  ComPtr<ISampleCounter> counter;
  ASSERT_EQ(outer.As(&counter), S_OK);
  ComPtr<IUnknown> identity;
  ASSERT_EQ(counter.As(&identity), S_OK);
  // The counter interface belongs to the inner object, yet asking it for IUnknown leads to the
  // outer one, so a client sees a single object.
  EXPECT_EQ(identity.get(), outer.get());  // the inner interface answers for the outer object

  void* object = nullptr;
  // Any interface but IUnknown is refused when an outer object is given, as the outer would have
  // no way to control the inner one.
  EXPECT_EQ(CoCreateInstance(kCounterClass, outer.get(), CLSCTX_ALL, ISampleCounter::kIid, &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
}

}  // namespace
}  // namespace torven::com::sample
