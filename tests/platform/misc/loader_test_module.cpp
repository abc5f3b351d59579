// The module the loader tests load: one exported function and one exported
// variable, so both a code and a data address can be traced to this file.
extern "C" {

__attribute__((visibility("default"))) int TrvTestModuleAnswer() { return 42; }

__attribute__((visibility("default"))) int trv_test_module_counter = 7;

}
