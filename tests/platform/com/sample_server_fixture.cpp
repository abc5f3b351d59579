/*
 * Calls the sample server's own registration export before each test, with machine writes allowed
 * first, so that creation by class id can find the server. Teardown asks COM to drop idle servers
 * and then removes the write override.
 */
#include "tests/platform/com/sample_server_fixture.h"

#include <dlfcn.h>

#include "platform/com/creation.h"
#include "platform/module_loader.h"
#include "platform/registry.h"

namespace torven::com::sample {

void SampleServerTest::SetUp() {
  platform::registry::SetMachineWriteAllowedForTesting(true);
  ASSERT_EQ(RunExport("DllRegisterServer"), S_OK);
}

void SampleServerTest::TearDown() {
  CoFreeUnusedLibraries();
  platform::registry::SetMachineWriteAllowedForTesting(std::nullopt);
}

HRESULT SampleServerTest::RunExport(const char* name) {
  auto module = platform::Module::Load(TORVEN_SAMPLE_SERVER);
  if (!module) return E_FAIL;
  auto entry = reinterpret_cast<HRESULT (*)()>((*module)->Resolve(name));
  return entry == nullptr ? E_FAIL : entry();
}

bool SampleServerTest::ServerLoaded() {
  // RTLD_NOLOAD yields a handle only when the module is already resident, but that handle counts
  // as a reference; without the dlclose, asking would itself keep the server loaded.
  void* handle = dlopen(TORVEN_SAMPLE_SERVER, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

ComPtr<ISampleCounter> SampleServerTest::NewCounter() {
  ComPtr<ISampleCounter> counter;
  EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_INPROC_SERVER, ISampleCounter::kIid,
                             counter.ReceiveVoid()),
            S_OK);
  return counter;
}

}  // namespace torven::com::sample
