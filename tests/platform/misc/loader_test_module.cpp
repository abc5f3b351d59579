// The module the loader tests load: one exported function and one exported
// variable, so both a code and a data address can be traced to this file,
// and a DllMain that notes each call in TRV_TEST_MODULE_EVENTS (the module
// is gone after its detach, so it tells the process) and refuses to attach
// while TRV_TEST_MODULE_REFUSE is set.
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" {

__attribute__((visibility("default"))) int TrvTestModuleAnswer() { return 42; }

__attribute__((visibility("default"))) int trv_test_module_counter = 7;

__attribute__((visibility("default"))) std::int32_t DllMain(void* instance, std::uint32_t reason, void*) {
  const char* before = std::getenv("TRV_TEST_MODULE_EVENTS");
  std::string events = before != nullptr ? before : "";
  events += (reason == 1 ? "attach " : "detach ") + std::to_string(instance != nullptr) + ";";
  setenv("TRV_TEST_MODULE_EVENTS", events.c_str(), 1);
  return reason == 1 && std::getenv("TRV_TEST_MODULE_REFUSE") != nullptr ? 0 : 1;
}
}
