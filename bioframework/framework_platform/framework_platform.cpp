/*
 * Wraps the platform's modules, pointer tests, mutexes, threads and error text in functions that
 * mostly answer with BioAPI codes. Output handles are assigned only after the platform call
 * succeeds, so a failure leaves the caller's old handle in place. Ownership moves through
 * unique_ptr: creating functions fill one, and closing functions take one by value.
 */
#include "bioframework/framework_platform/framework_platform.h"

#include <cstring>
#include <string_view>

#include "platform/last_error.h"
#include "platform/pointer_probe.h"

namespace torven::bioframework {

BioAPI_RETURN LoadModule(const char* path, std::unique_ptr<platform::Module>& module) {
  if (path == nullptr || *path == '\0') return BioAPIERR_BSP_LOAD_FAIL;
  auto loaded = platform::Module::Load(path);
  if (!loaded) return BioAPIERR_BSP_LOAD_FAIL;
  module = std::move(loaded.value());
  return BioAPI_OK;
}

// Taken by value, so the caller has to move its handle in and is left with none. Entry points
// resolved from the module must not be called afterwards.
BioAPI_RETURN FreeModule(std::unique_ptr<platform::Module> module) {
  module.reset();
  return BioAPI_OK;
}

void* ResolveEntry(const platform::Module& module, const char* name) {
  return name == nullptr ? nullptr : module.Resolve(name);
}

BioAPI_RETURN IsCallable(const void* code) {
  return platform::IsCallablePointer(code) ? BioAPI_OK : BioAPIERR_INVALID_POINTER;
}

BioAPI_RETURN IsReadable(const void* pointer, std::size_t size) {
  return platform::IsReadablePointer(pointer, size) ? BioAPI_OK : BioAPIERR_INVALID_POINTER;
}

BioAPI_RETURN IsWritable(const void* pointer, std::size_t size) {
  return platform::IsWritablePointer(pointer, size) ? BioAPI_OK : BioAPIERR_INVALID_POINTER;
}

BioAPI_RETURN CreateNamedMutex(const char* name, std::unique_ptr<platform::Mutex>& mutex) {
  // A string_view must not be built from a null pointer, so a null name becomes an empty view.
  auto created = platform::Mutex::Create(name == nullptr ? std::string_view{} : std::string_view{name});
  if (!created) return BioAPIERR_INTERNAL_ERROR;
  mutex = std::move(created.value());
  return BioAPI_OK;
}

BioAPI_RETURN WaitMutex(platform::Mutex* mutex, std::uint32_t timeout_ms) {
  if (mutex == nullptr) return BioAPIERR_INTERNAL_ERROR;
  const platform::WaitResult result = mutex->Wait(timeout_ms);
  return result == platform::WaitResult::kSignalled || result == platform::WaitResult::kAbandoned
             ? BioAPI_OK
             : BioAPIERR_INTERNAL_ERROR;
}

BioAPI_RETURN ReleaseNamedMutex(platform::Mutex* mutex) {
  // The null test comes first and short-circuits, so Release is never called through a null
  // pointer.
  return mutex != nullptr && mutex->Release().ok() ? BioAPI_OK : BioAPIERR_INTERNAL_ERROR;
}

// Nothing is closed by hand: the parameter's destructor drops the mutex when the call ends.
BioAPI_RETURN CloseNamedMutex(std::unique_ptr<platform::Mutex> mutex) {
  return mutex != nullptr ? BioAPI_OK : BioAPIERR_INTERNAL_ERROR;
}

BioAPI_RETURN StartThread(ThreadFunction function, void* argument, std::unique_ptr<platform::Thread>* thread) {
  if (function == nullptr) return BioAPIERR_INTERNAL_ERROR;
  // Both pointers are captured by value, as this call may return before the thread runs. What the
  // argument points to is not copied and must live until the function has finished with it.
  auto started = platform::Thread::Start([function, argument]() -> std::uint32_t {
    function(argument);
    return 0;
  });
  if (!started) return BioAPIERR_INTERNAL_ERROR;
  if (thread != nullptr) *thread = std::move(started.value());
  return BioAPI_OK;
}

BioAPI_RETURN CloseThread(std::unique_ptr<platform::Thread> thread) {
  thread.reset();
  return BioAPI_OK;
}

void FormatLastErrorText(char (&buffer)[8]) {
  buffer[0] = '\0';
  const std::string_view text = platform::Win32ErrorText(platform::LastWin32Error());
  // The parameter is a reference to an array, so sizeof gives 8, not a pointer's size. A
  // 20-character text is cut to 7, leaving index 7 for the terminator.
  const std::size_t length = text.size() < sizeof buffer - 1 ? text.size() : sizeof buffer - 1;
  // An empty view may carry a null data pointer, which memcpy must not get even for zero bytes.
  if (length != 0) std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  buffer[sizeof buffer - 1] = '\0';
}

}  // namespace torven::bioframework
