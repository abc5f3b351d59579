// Visibility of the platform layer's API: it is one shared library for the
// whole process (as the operating system's own libraries are), so injected
// state such as the clock is seen alike by every deliverable loaded into it.
#pragma once

#define TORVEN_PLATFORM_API __attribute__((visibility("default")))
