// A small COM server for the COM stand-in's tests: a counter with a dual
// interface, events through a connection point, a class whose construction
// fails and a class not served yet.
#pragma once

#include "platform/com/connection_point.h"
#include "platform/com/interface_description.h"
#include "platform/com/type_library.h"

namespace torven::com::sample {

// The ids in this group differ only in their last byte. The registration test spells them out as
// text, where kCounterClass ends in 556602, so both places must change together.
inline constexpr GUID kSampleLibId{0x5A3F0C11, 0x1D2E, 0x4B7A, {0x9C, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x01}};
inline constexpr CLSID kCounterClass{0x5A3F0C11, 0x1D2E, 0x4B7A, {0x9C, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x02}};
inline constexpr CLSID kFailingClass{0x5A3F0C11, 0x1D2E, 0x4B7A, {0x9C, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x03}};
inline constexpr CLSID kLaterClass{0x5A3F0C11, 0x1D2E, 0x4B7A, {0x9C, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x04}};
inline constexpr GUID kSampleAppId{0x5A3F0C11, 0x1D2E, 0x4B7A, {0x9C, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x05}};

// One row for each member: kind, name, number, whether the last parameter is the return value,
// then the parameters. The getter and setter of Count share number 1 because they are one
// property. Echo also ends in an output pointer but is marked NORETVAL.
#define SAMPLE_ISampleCounter_MEMBERS(X)                                        \
  X(PROPGET, Count, 1, RETVAL, LONG* value)                                     \
  X(PROPPUT, Count, 1, NORETVAL, LONG value)                                    \
  X(METHOD, Add, 2, RETVAL, LONG amount, BSTR note, LONG* total)                \
  X(METHOD, Echo, 3, NORETVAL, VARIANT value, VARIANT* copy)                    \
  X(PROPGET, Note, 4, RETVAL, BSTR* note)                                       \
  X(METHOD, Fail, 5, NORETVAL)                                                  \
  X(METHOD, CountOf, 6, RETVAL, ISampleCounter* other, LONG* other_count)       \
  X(METHOD, Flags, 7, NORETVAL, VARIANT_BOOL on, BYTE level, LONGLONG big, ULONG small)
// CountOf takes an ISampleCounter pointer, so the name has to be known before the member list is
// expanded.
struct ISampleCounter;
TORVEN_COM_DUAL_INTERFACE(ISampleCounter, IDispatch, kSampleLibId, SAMPLE_ISampleCounter_MEMBERS, 0x5A3F0C11,
                          0x1D2E, 0x4B7A, 0x9C, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x10);

#define SAMPLE_ISampleEvents_MEMBERS(X) X(METHOD, Changed, 1, NORETVAL, LONG count)
TORVEN_COM_DUAL_INTERFACE(ISampleEvents, IDispatch, kSampleLibId, SAMPLE_ISampleEvents_MEMBERS, 0x5A3F0C11,
                          0x1D2E, 0x4B7A, 0x9C, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x11);

// Expands the same member lists a second time, so the descriptions cannot drift from the
// interfaces declared above.
TORVEN_COM_INTERFACE_INFO(ISampleCounter, nullptr, SAMPLE_ISampleCounter_MEMBERS);
TORVEN_COM_INTERFACE_INFO(ISampleEvents, nullptr, SAMPLE_ISampleEvents_MEMBERS);

inline constexpr const InterfaceInfo* kSampleInterfaces[] = {&ISampleCounterDescription::kInfo,
                                                             &ISampleEventsDescription::kInfo};
// The 1 and 0 are the version: the library is registered under the subkey 1.0, with the title here
// as that key's default value.
inline constexpr TypeLibraryInfo kSampleLibrary{kSampleLibId, u"SampleLib", u"Sample 1.0 Type Library", 1, 0,
                                                kSampleInterfaces};

}  // namespace torven::com::sample
