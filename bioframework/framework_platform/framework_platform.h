// The framework's seam to the operating system: loading provider modules and
// binding their entry points, testing caller pointers, mutexes, threads and
// the last error's text. Each call turns the platform's answer into a BioAPI
// code, so the rest of the framework deals in codes only. (The registry is
// reached through the registry classes; locks are CSemRWLock.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "bioapi/bioapi_types.h"
#include "platform/module_loader.h"
#include "platform/mutex.h"
#include "platform/thread.h"

namespace torven::bioframework {

// Loads the module at `path` (a bare name means the installed modules'
// folder). 0, or 0x202 when it cannot be loaded (a null or empty path too).
BioAPI_RETURN LoadModule(const char* path, std::unique_ptr<platform::Module>& module);

// Unloads the module. Always 0: unloading cannot fail here.
BioAPI_RETURN FreeModule(std::unique_ptr<platform::Module> module);

// The exported entry point `name`, or null when the module lacks it.
void* ResolveEntry(const platform::Module& module, const char* name);

// Pointer tests: 0, or 0x103 (callers turn it into 0x104 or 0x105). Linux
// has no reliable range probe, so they are null tests; a size of 0 passes.
BioAPI_RETURN IsCallable(const void* code);
BioAPI_RETURN IsReadable(const void* pointer, std::size_t size);
BioAPI_RETURN IsWritable(const void* pointer, std::size_t size);

// Creates (or opens, when the name exists) a mutex not owned by the caller;
// a null name makes a private one. 0, or 0x101.
BioAPI_RETURN CreateNamedMutex(const char* name, std::unique_ptr<platform::Mutex>& mutex);
// 0 once owned (an abandoned mutex counts as acquired); 0x101 when the wait
// fails or times out.
BioAPI_RETURN WaitMutex(platform::Mutex* mutex, std::uint32_t timeout_ms);
// 0, or 0x101 when the caller does not own it.
BioAPI_RETURN ReleaseNamedMutex(platform::Mutex* mutex);
// 0, or 0x101 for a null handle.
BioAPI_RETURN CloseNamedMutex(std::unique_ptr<platform::Mutex> mutex);

using ThreadFunction = void (*)(void* argument);
// Starts `function(argument)` at once on a new thread. With a null `thread`
// the handle is closed at once and the thread runs detached. 0, or 0x101.
BioAPI_RETURN StartThread(ThreadFunction function, void* argument, std::unique_ptr<platform::Thread>* thread);
// Drops the handle; the thread runs on. Always 0.
BioAPI_RETURN CloseThread(std::unique_ptr<platform::Thread> thread);

// Writes at most 7 characters of the calling thread's last error text into
// `buffer`, always NUL-terminated (an empty text when there is none).
void FormatLastErrorText(char (&buffer)[8]);

}  // namespace torven::bioframework
