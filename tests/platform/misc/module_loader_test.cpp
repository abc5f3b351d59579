/*
 * Loads a real shared library through Module::Load and follows it from lookup to unloading. Most
 * tests first copy the built module into a folder under the test's own root, load it by bare name
 * or path, and then check the exports, the error codes or whether the library is still resident.
 * The working directory, the environment and the pretended host program are process-wide, so the
 * tests that change them also put them back or clear them.
 */
#include "platform/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/host.h"
#include "platform/last_error.h"
#include "platform/machine_root.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kModuleName = "TrvTestModule.dll";
// A global, so its address lies in the test program's own data and not in a library or on a stack.
int g_program_data = 0;

// Runs the test from another working directory, restoring the old one after.
class ScopedCurrentDirectory {
 public:
  // The old directory is saved in the initializer, before the body changes it.
  explicit ScopedCurrentDirectory(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  // Runs on an early return from a failed ASSERT as well, so later tests don't inherit the
  // directory.
  ~ScopedCurrentDirectory() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

// The tests count on ModulesFolder() being the "modules" folder under root(); the path cases spell
// it that way.
class ModuleLoaderTest : public torven::testing::MachineRootTest {
 protected:
  // Copies the built test module to `folder` (a fresh file each test, so no
  // two tests share a loaded copy).
  static fs::path PlaceModule(const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(TORVEN_TEST_MODULE, folder / kModuleName, fs::copy_options::overwrite_existing);
    return folder / kModuleName;
  }

  static int CallAnswer(const Module& module) {
    auto* answer = reinterpret_cast<int (*)()>(module.Resolve("TrvTestModuleAnswer"));
    // -1 stands for a missing export, so the comparison with 42 fails cleanly instead of calling
    // through null.
    return answer != nullptr ? answer() : -1;
  }
};

TEST_F(ModuleLoaderTest, BareNameIsLoadedFromTheModulesFolder) {
  const fs::path installed = PlaceModule(ModulesFolder());
  auto module = Module::Load(kModuleName);
  ASSERT_TRUE(module) << module.error() << " " << Module::LastLoadError();
  EXPECT_EQ((*module)->path(), installed);
  EXPECT_EQ(CallAnswer(**module), 42);
}

TEST_F(ModuleLoaderTest, BareNameIsNeverSearchedInTheCurrentDirectory) {
  const fs::path here = root() / "work";
  PlaceModule(here);
  ScopedCurrentDirectory in_here(here);
  // Cleared first, so the code read after the load must have been set by that load.
  SetLastWin32Error(kSuccess);

  auto bare = Module::Load(kModuleName);
  EXPECT_EQ(bare.error(), kErrorModNotFound);
  EXPECT_EQ(LastWin32Error(), kErrorModNotFound);
  EXPECT_NE(Module::LastLoadError().find(kModuleName), std::string::npos) << Module::LastLoadError();

  // Naming the folder is the caller's explicit choice.
  auto explicit_path = Module::Load(std::string("./") + kModuleName);
  ASSERT_TRUE(explicit_path) << Module::LastLoadError();
  EXPECT_EQ(CallAnswer(**explicit_path), 42);
}

TEST_F(ModuleLoaderTest, PathFormsAndFailures) {
  const fs::path installed = PlaceModule(ModulesFolder());
  {
    std::ofstream garbage(ModulesFolder() / "Garbage.dll");
    garbage << "MZ this is not a library";
  }
  struct Case {
    std::string path;
    Win32Error expected;
  };
  const Case cases[] = {
      {"", kErrorModNotFound},
      {"Missing.dll", kErrorModNotFound},
      {(root() / "modules").string() + "\\" + kModuleName, kSuccess},  // `\` is a folder separator
      {"..\\modules\\" + std::string(kModuleName), kErrorModNotFound},  // relative to the working directory
      {(root() / "elsewhere" / kModuleName).string(), kErrorModNotFound},
      {(root() / "modules").string(), kErrorModNotFound},  // a folder
      {std::string(kModuleName) + std::string(1, '\0') + "x", kErrorModNotFound},
      {"Garbage.dll", kErrorBadFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The result lives for one pass only, so a module loaded by one case isn't held into the next.
    auto module = Module::Load(c.path);
    // Also read after a successful load, where error() must be kSuccess.
    EXPECT_EQ(module.error(), c.expected) << Module::LastLoadError();
    if (!module) {
      EXPECT_EQ(LastWin32Error(), c.expected);
      EXPECT_FALSE(Module::LastLoadError().empty());
    } else {
      EXPECT_EQ((*module)->path(), installed);
    }
  }
}

TEST_F(ModuleLoaderTest, ResolvesExportsAndReportsMissingOnes) {
  PlaceModule(ModulesFolder());
  auto module = Module::Load(kModuleName);
  ASSERT_TRUE(module) << Module::LastLoadError();
  EXPECT_EQ(CallAnswer(**module), 42);
  auto* counter = static_cast<int*>((*module)->Resolve("trv_test_module_counter"));
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(*counter, 7);

  for (const char* missing : {"NoSuchExport", "", static_cast<const char*>(nullptr)}) {
    // All three names expect the same code, so without this reset the later passes could succeed
    // on a stale one.
    SetLastWin32Error(kSuccess);
    EXPECT_EQ((*module)->Resolve(missing), nullptr);
    EXPECT_EQ(LastWin32Error(), kErrorProcNotFound);
  }
  // Without the module-instance export it hands out no resources.
  EXPECT_EQ(ModuleResources(**module), nullptr);
}

TEST_F(ModuleLoaderTest, UnloadsWhenTheLastHolderGoes) {
  const fs::path installed = PlaceModule(ModulesFolder());
  auto first = Module::Load(kModuleName);
  // Loaded by full path while the first holder came by bare name; both must count as holders of
  // one library.
  auto second = Module::Load(installed);
  ASSERT_TRUE(first && second) << Module::LastLoadError();
  first->reset();
  EXPECT_EQ(CallAnswer(**second), 42);  // still loaded for the other holder
  second->reset();
  // RTLD_NOLOAD returns a handle only if the library is already resident and never loads it, so
  // null proves it was unloaded.
  EXPECT_EQ(dlopen(installed.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(ModuleLoaderTest, DllMainHearsOfTheFirstLoadAndTheLastUnloadOnly) {
  const fs::path installed = PlaceModule(ModulesFolder());
  const auto events = [] {
    const char* text = std::getenv("TRV_TEST_MODULE_EVENTS");
    return std::string(text != nullptr ? text : "");
  };
  // Events pile up in the process environment, and earlier tests that loaded the module may have
  // left some.
  unsetenv("TRV_TEST_MODULE_EVENTS");
  {
    // Limited to this block, because the loads that follow must be accepted.
    torven::testing::ScopedEnvironment refuse("TRV_TEST_MODULE_REFUSE", "1");
    auto refused = Module::Load(installed);
    EXPECT_EQ(refused.error(), kErrorDllInitFailed);
    EXPECT_EQ(dlopen(installed.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "a refused module is unloaded";
  }
  auto first = Module::Load(kModuleName);
  auto second = Module::Load(installed);
  ASSERT_TRUE(first && second) << Module::LastLoadError();
  first->reset();
  second->reset();
  // The refused load leaves the first "attach 1;" and no detach. Loading twice adds one attach,
  // the first reset adds nothing, and the second adds the detach. Each 1 means DllMain got a
  // non-null instance.
  EXPECT_EQ(events(), "attach 1;attach 1;detach 1;");
  unsetenv("TRV_TEST_MODULE_EVENTS");
}

TEST_F(ModuleLoaderTest, ModulePathOfTracesAnAddressToItsFile) {
  PlaceModule(ModulesFolder());
  auto module = Module::Load(kModuleName);
  ASSERT_TRUE(module) << Module::LastLoadError();

  for (const char* symbol : {"TrvTestModuleAnswer", "trv_test_module_counter"}) {
    auto path = ModulePathOf((*module)->Resolve(symbol));
    ASSERT_TRUE(path) << symbol;
    EXPECT_EQ(*path, (*module)->path()) << symbol;
  }

  auto platform = ModulePathOf(reinterpret_cast<const void*>(&HostProgramPath));
  ASSERT_TRUE(platform);
  EXPECT_EQ(platform->filename(), "libtorven_platform.so");

  ScopedHostProgram pretend("/opt/torven/bin/TrvUserAdmin.exe");
  // The address belongs to the main executable, which is reported under its pretended path, not
  // its real one.
  auto program = ModulePathOf(&g_program_data);
  ASSERT_TRUE(program);
  EXPECT_EQ(*program, "/opt/torven/bin/TrvUserAdmin.exe");

  // A stack address is valid memory but belongs to no loaded file, so it fails just as null does.
  int on_stack = 0;
  EXPECT_EQ(ModulePathOf(&on_stack).error(), kErrorModNotFound);
  EXPECT_EQ(ModulePathOf(nullptr).error(), kErrorModNotFound);
}

}  // namespace
}  // namespace torven::platform
