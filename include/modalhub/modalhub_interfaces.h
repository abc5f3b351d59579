// The framework's 23 interfaces, each from one description (see
// platform/com/interface_description.h): the description declares the
// interface in vtable order and makes its type-library table, with the
// DISPIDs other deliverables and scripts bind to. IMHubAuthenticationProvider
// is described by no library and is called through its vtable only.
#pragma once

#include "include/modalhub/modalhub_ids.h"
#include "platform/com/interface_description.h"
#include "platform/com/stream.h"

namespace torven::modalhub {

using com::BSTR;
using com::BYTE;
using com::HRESULT;
using com::IDispatch;
using com::IStream;
using com::IUnknown;
using com::LONG;
using com::LONGLONG;
using com::ULONG;
using com::VARIANT;
using com::VARIANT_BOOL;

// The descriptions below pass these types only as pointers, so a declared name is enough. It lets
// one description mention another interface wherever that one is defined.
struct IMHubAccount;
struct IMHubPerson;
struct IMHubCredential;
struct IMHubDispatchCollection;
struct IMHubMatchResult;
struct IMHubVersion;
struct IMHubModalityProvider;
struct IMHubVxInputData;
struct IMHubVxMonitorData;
struct IMHubVxProcData;

// Value objects (ModalHubLib).

#define MHUB_IMHubAccount(X)                              \
  X(PROPGET, DomainName, 1, RETVAL, BSTR* pVal)           \
  X(PROPPUT, DomainName, 1, NORETVAL, BSTR newVal)        \
  X(PROPGET, AccountName, 2, RETVAL, BSTR* pVal)          \
  X(PROPPUT, AccountName, 2, NORETVAL, BSTR newVal)       \
  X(PROPGET, Password, 3, RETVAL, BSTR* pVal)             \
  X(PROPPUT, Password, 3, NORETVAL, BSTR newVal)          \
  X(PROPGET, Authority, 4, RETVAL, LONG* pVal)            \
  X(PROPPUT, Authority, 4, NORETVAL, LONG newVal)
// Each PROPGET/PROPPUT pair shares one DISPID, as Automation tells a read from a write by the
// invoke flags, but takes two vtable slots, the getter first. Four properties therefore add eight
// slots. Compiled callers depend on the slot order and late-bound callers on the DISPIDs, so
// neither may change under the same IID.
TORVEN_COM_DUAL_INTERFACE(IMHubAccount, IDispatch, kModalHubLibId, MHUB_IMHubAccount, 0x039356FA, 0xFB69, 0x47F9, 0x9D, 0x51, 0x68, 0xA7, 0x53, 0x03, 0x73, 0x8E);

// PersonID is a 64-bit LONGLONG while SecurityLevel is a 32-bit LONG. A late-bound caller that
// squeezes the ID into a LONG loses the upper half of large values.
#define MHUB_IMHubPerson(X)                               \
  X(PROPGET, PersonID, 1, RETVAL, LONGLONG* pVal)         \
  X(PROPPUT, PersonID, 1, NORETVAL, LONGLONG newVal)      \
  X(PROPGET, Name, 2, RETVAL, BSTR* pVal)                 \
  X(PROPPUT, Name, 2, NORETVAL, BSTR newVal)              \
  X(PROPGET, SecurityLevel, 3, RETVAL, LONG* pVal)        \
  X(PROPPUT, SecurityLevel, 3, NORETVAL, LONG newVal)     \
  X(PROPGET, Comment, 4, RETVAL, BSTR* pVal)              \
  X(PROPPUT, Comment, 4, NORETVAL, BSTR newVal)
TORVEN_COM_DUAL_INTERFACE(IMHubPerson, IDispatch, kModalHubLibId, MHUB_IMHubPerson, 0xE26F6A53, 0x3421, 0x4A79, 0xA3, 0xD2, 0x76, 0x03, 0xEC, 0x61, 0x2C, 0x28);

// The content can move in three forms: Body as a VARIANT, Serialize/Deserialize over a stream, and
// GetPackedData/PutPackedData as one VARIANT. The packed pair are methods with DISPIDs of their
// own, 7 and 8, not two halves of a property, so they are invoked as methods. A VARIANT passed by
// value stays the caller's under COM rules, and an implementation that keeps it has to copy it.
#define MHUB_IMHubCredential(X)                             \
  X(PROPGET, ID, 1, RETVAL, LONGLONG* pVal)                 \
  X(PROPPUT, ID, 1, NORETVAL, LONGLONG newVal)              \
  X(PROPGET, Type, 2, RETVAL, BSTR* pVal)                   \
  X(PROPPUT, Type, 2, NORETVAL, BSTR newVal)                \
  X(PROPGET, Purpose, 3, RETVAL, BYTE* pVal)                \
  X(PROPPUT, Purpose, 3, NORETVAL, BYTE newVal)             \
  X(PROPGET, Body, 4, RETVAL, VARIANT* pVal)                \
  X(PROPPUT, Body, 4, NORETVAL, VARIANT newVal)             \
  X(METHOD, Serialize, 5, NORETVAL, IStream* pStream)       \
  X(METHOD, Deserialize, 6, NORETVAL, IStream* pStream)     \
  X(METHOD, GetPackedData, 7, RETVAL, VARIANT* pVal)        \
  X(METHOD, PutPackedData, 8, NORETVAL, VARIANT varVal)
TORVEN_COM_DUAL_INTERFACE(IMHubCredential, IDispatch, kModalHubLibId, MHUB_IMHubCredential, 0xC9FFBF2D, 0xB92B, 0x4DDB, 0x9C, 0xCE, 0x94, 0xF2, 0x4F, 0xB5, 0x52, 0x18);

// Derives from IDispatch and not from IMHubCredential, so there is no C++ conversion between the
// two. Code holding one asks for the other with QueryInterface.
#define MHUB_IMHubFingerTemplate(X)                       \
  X(PROPGET, fingerPosition, 1, RETVAL, LONG* pVal)       \
  X(PROPPUT, fingerPosition, 1, NORETVAL, LONG newVal)
TORVEN_COM_DUAL_INTERFACE(IMHubFingerTemplate, IDispatch, kModalHubLibId, MHUB_IMHubFingerTemplate,
                          0x138865AB, 0x357C, 0x4BCA, 0x9A, 0x34, 0x27, 0x0F, 0xAB, 0x95, 0x6B, 0x40);

// Two DISPIDs here are fixed by Automation: 0 marks Item as the default member, so a script can
// write collection(n), and -4 is the enumerator that For Each asks for. Renumbering either breaks
// those script forms while compiled callers go on working. Elements enter as IDispatch pointers
// and leave inside a VARIANT, so a reader needs QueryInterface to get back to a typed interface.
#define MHUB_IMHubDispatchCollection(X)                                  \
  X(PROPGET, Count, 1, RETVAL, LONG* pVal)                               \
  X(PROPGET, Item, 0, RETVAL, LONG nIndex, VARIANT* retVal)              \
  X(PROPGET, _NewEnum, -4, RETVAL, IUnknown** retVal)                    \
  X(METHOD, AddItem, 2, NORETVAL, IDispatch* Item)                       \
  X(METHOD, Append, 3, NORETVAL, IMHubDispatchCollection* pSrc)          \
  X(METHOD, Clear, 4, NORETVAL)
TORVEN_COM_DUAL_INTERFACE(IMHubDispatchCollection, IDispatch, kModalHubLibId, MHUB_IMHubDispatchCollection,
                          0x2351AD68, 0xD5BB, 0x496A, 0x8E, 0x32, 0x07, 0xB5, 0x32, 0x09, 0x61, 0x79);

// Both members are getters that hand out interface pointers. By COM rules each returned pointer
// carries a reference that the caller releases. With no setter, a client cannot change the pair
// through this interface.
#define MHUB_IMHubMatchResult(X)                               \
  X(PROPGET, Account, 1, RETVAL, IMHubAccount** pVal)          \
  X(PROPGET, Person, 2, RETVAL, IMHubPerson** pVal)
TORVEN_COM_DUAL_INTERFACE(IMHubMatchResult, IDispatch, kModalHubLibId, MHUB_IMHubMatchResult, 0x010D59C3, 0xC0A9, 0x42BA, 0x8F, 0x9A, 0x0A, 0x57, 0xA8, 0x84, 0x79, 0x70);

// Read only. The two version numbers are separate unsigned values, so a comparison has to look at
// Major before Minor: 1.10 is above 1.9, which comparing them as decimal text would get wrong.
#define MHUB_IMHubVersion(X)                        \
  X(PROPGET, Name, 1, RETVAL, BSTR* pVal)           \
  X(PROPGET, GUID, 2, RETVAL, BSTR* pVal)           \
  X(PROPGET, Major, 3, RETVAL, ULONG* pVal)         \
  X(PROPGET, Minor, 4, RETVAL, ULONG* pVal)
TORVEN_COM_DUAL_INTERFACE(IMHubVersion, IDispatch, kModalHubLibId, MHUB_IMHubVersion, 0x4D66011D, 0x87EA, 0x4D5F, 0x88, 0x31, 0x82, 0x1B, 0x31, 0x00, 0x2C, 0xCD);

// Read only, and an object of its own, apart from the HRESULT a call returns. Being an IDispatch,
// it can be stored as an element of IMHubDispatchCollection.
#define MHUB_IMHubError(X)                              \
  X(PROPGET, Description, 1, RETVAL, BSTR* pVal)        \
  X(PROPGET, Number, 2, RETVAL, LONG* pVal)             \
  X(PROPGET, Source, 3, RETVAL, BSTR* pVal)
TORVEN_COM_DUAL_INTERFACE(IMHubError, IDispatch, kModalHubLibId, MHUB_IMHubError, 0xB80A1250, 0x8B2D, 0x4149, 0xA4, 0x4C, 0xE8, 0x4C, 0xB8, 0x1F, 0x5A, 0xE9);

// Sign-on data (ModalHubLib).

#define MHUB_IMHubVxInputData(X)                                          \
  X(PROPGET, Count, 10, RETVAL, LONG* pVal)                               \
  X(PROPGET, ControlID, 11, RETVAL, LONG nIndex, BSTR* pVal)              \
  X(PROPGET, ControlData, 12, RETVAL, LONG nIndex, BSTR* pVal)            \
  X(METHOD, Append, 21, NORETVAL, BSTR ControlID, BSTR ControlData)       \
  X(METHOD, RemoveAt, 22, NORETVAL, LONG nIndex, LONG nCount)
// A table of rows read column by column: ControlID and ControlData with the same nIndex belong
// together, and Append takes both values at once so that the columns cannot get out of step.
// DISPIDs jump from 12 to 21 but the vtable has no gap, so Append is simply the fourth slot this
// interface adds.
TORVEN_COM_DUAL_INTERFACE(IMHubVxInputData, IDispatch, kModalHubLibId, MHUB_IMHubVxInputData, 0x095D571E, 0xD646, 0x4862, 0xBE, 0x37, 0x66, 0x43, 0xF7, 0x28, 0x48, 0x27);

// Numbered like IMHubVxInputData, with 10 for Count, 11 upward for columns, 21 for Append and 22
// for RemoveAt, but with a single LONG column.
#define MHUB_IMHubVxMonitorData(X)                                        \
  X(PROPGET, Count, 10, RETVAL, LONG* pVal)                               \
  X(PROPGET, WindowMessage, 11, RETVAL, LONG nIndex, LONG* pVal)          \
  X(METHOD, Append, 21, NORETVAL, LONG WindowMessage)                     \
  X(METHOD, RemoveAt, 22, NORETVAL, LONG nIndex, LONG nCount)
TORVEN_COM_DUAL_INTERFACE(IMHubVxMonitorData, IDispatch, kModalHubLibId, MHUB_IMHubVxMonitorData,
                          0x50508F3F, 0xD297, 0x47B2, 0x83, 0x9B, 0x4C, 0x53, 0x1D, 0x9E, 0xCD, 0xC8);

// The same table shape with three columns. DISPIDs have meaning only within one interface: 12 is
// ControlType here and ControlData in IMHubVxInputData, so an ID looked up on one must not be
// reused on the other.
#define MHUB_IMHubVxProcData(X)                                                        \
  X(PROPGET, Count, 10, RETVAL, LONG* pVal)                                            \
  X(PROPGET, ControlID, 11, RETVAL, LONG nIndex, BSTR* pVal)                           \
  X(PROPGET, ControlType, 12, RETVAL, LONG nIndex, LONG* pVal)                         \
  X(PROPGET, ControlLabel, 13, RETVAL, LONG nIndex, BSTR* pVal)                        \
  X(METHOD, Append, 21, NORETVAL, BSTR ControlID, LONG ControlType, BSTR ControlLabel) \
  X(METHOD, RemoveAt, 22, NORETVAL, LONG nIndex, LONG nCount)
TORVEN_COM_DUAL_INTERFACE(IMHubVxProcData, IDispatch, kModalHubLibId, MHUB_IMHubVxProcData, 0x1A125F38, 0xD8A5, 0x48C1, 0x9C, 0x6E, 0x93, 0x4F, 0xA8, 0x80, 0x14, 0x41);

// MonitorData and ProcData have getters only, so a client cannot put another object in their
// place; the interfaces they return have Append and RemoveAt for changing the rows. AutoLogon is a
// VARIANT_BOOL, whose true value is -1, so test it against zero and not against 1. The appID has
// the same 64-bit type as the appID argument of GetVxInputData.
#define MHUB_IMHubVxMasterData(X)                                   \
  X(PROPGET, appID, 1, RETVAL, LONGLONG* pVal)                      \
  X(PROPPUT, appID, 1, NORETVAL, LONGLONG newVal)                   \
  X(PROPGET, AppType, 2, RETVAL, LONG* pVal)                        \
  X(PROPPUT, AppType, 2, NORETVAL, LONG newVal)                     \
  X(PROPGET, AppName, 3, RETVAL, BSTR* pVal)                        \
  X(PROPPUT, AppName, 3, NORETVAL, BSTR newVal)                     \
  X(PROPGET, AppPath, 4, RETVAL, BSTR* pVal)                        \
  X(PROPPUT, AppPath, 4, NORETVAL, BSTR newVal)                     \
  X(PROPGET, ClassName, 5, RETVAL, BSTR* pVal)                      \
  X(PROPPUT, ClassName, 5, NORETVAL, BSTR newVal)                   \
  X(PROPGET, WindowText, 6, RETVAL, BSTR* pVal)                     \
  X(PROPPUT, WindowText, 6, NORETVAL, BSTR newVal)                  \
  X(PROPGET, AutoLogon, 7, RETVAL, VARIANT_BOOL* pVal)              \
  X(PROPPUT, AutoLogon, 7, NORETVAL, VARIANT_BOOL newVal)           \
  X(PROPGET, ButtonID, 8, RETVAL, BSTR* pVal)                       \
  X(PROPPUT, ButtonID, 8, NORETVAL, BSTR newVal)                    \
  X(PROPGET, MonitorData, 11, RETVAL, IMHubVxMonitorData** pVal)    \
  X(PROPGET, ProcData, 21, RETVAL, IMHubVxProcData** pVal)
TORVEN_COM_DUAL_INTERFACE(IMHubVxMasterData, IDispatch, kModalHubLibId, MHUB_IMHubVxMasterData,
                          0xA102F72F, 0x25F1, 0x4D5F, 0xA9, 0x2A, 0xB5, 0xF0, 0xD4, 0x89, 0x9D, 0x4F);

// Modality providers (ModalHubLib).

#define MHUB_IMHubModalityProvider(X)                                                                      \
  X(METHOD, GetVersion, 1, RETVAL, IMHubVersion** ppVersion)                                               \
  X(METHOD, Close, 2, NORETVAL)                                                                            \
  X(METHOD, VerifyAccount, 3, RETVAL, BSTR domain, BSTR Account, LONG operationType, VARIANT* result,       \
    IMHubMatchResult** matched)                                                                            \
  X(METHOD, IdentifyAccount, 4, RETVAL, LONG identityType, LONG operationType, VARIANT* result,            \
    IMHubDispatchCollection** matchedAccount)                                                              \
  X(PROPGET, Errors, 5, RETVAL, IMHubDispatchCollection** ppErrors)                                        \
  X(METHOD, OnChangePasswordNotify, 6, RETVAL, BSTR domain, BSTR Account, BSTR oldPassword,                \
    BSTR newPassword, LONG* result)                                                                        \
  X(METHOD, GroupIdentifyAccount, 7, RETVAL, BSTR group, LONG identityType, LONG operationType,            \
    VARIANT* result, IMHubDispatchCollection** matchedAccount)                                             \
  X(METHOD, GetVxMasterData, 11, RETVAL, BSTR domain, BSTR Account, BSTR guid, LONG* useAlgorithm,         \
    IMHubDispatchCollection** masterData)                                                                  \
  X(METHOD, GetVxInputData, 12, RETVAL, LONGLONG appID, BSTR domain, BSTR Account, LONG operationType,     \
    VARIANT* result, IMHubVxInputData** inputData)                                                         \
  X(METHOD, GetVxAutoInputData, 13, RETVAL, LONGLONG appID, BSTR domain, BSTR Account,                     \
    LONG operationType, VARIANT* result, IMHubVxInputData** inputData)                                     \
  X(METHOD, SequentialIdentifyAccount, 14, RETVAL, LONG groupType, BSTR group, LONG nominationType,        \
    BSTR nominationName, LONG identityType, LONG operationType, VARIANT* result,                           \
    IMHubDispatchCollection** matchedAccount)                                                              \
  X(METHOD, Initialize, 15, NORETVAL, BSTR bstrUuid)                                                       \
  X(PROPPUT, EnableEvaluation, 21, NORETVAL, LONG newVal)                                                  \
  X(PROPGET, EvaluationCode, 22, RETVAL, ULONG* pVal)                                                      \
  X(PROPGET, NumOfExclusion, 23, RETVAL, LONG* pVal)                                                       \
  X(PROPPUT, ShowAuthStatus, 31, NORETVAL, LONG newVal)
// RETVAL makes the last parameter the value a script sees. VerifyAccount thus evaluates to the
// IMHubMatchResult, while the VARIANT result before it remains an ordinary by-reference argument.
// The outcome comes in three parts: the HRESULT for the call, the VARIANT, and the returned
// object. Vtable order follows the list and not the gaps in the DISPIDs, so EnableEvaluation (21)
// comes directly after Initialize (15). EnableEvaluation and ShowAuthStatus can be set but not
// read back.
TORVEN_COM_DUAL_INTERFACE(IMHubModalityProvider, IDispatch, kModalHubLibId, MHUB_IMHubModalityProvider,
                          0x2DA1E7E4, 0x8F5A, 0x4327, 0xB3, 0xB9, 0x36, 0x93, 0x96, 0xF0, 0x8F, 0xCA);

// An empty description for interfaces that add nothing to their base. It still takes X because the
// interface macros expect a description they can apply to a member macro.
#define MHUB_NO_MEMBERS(X)
// Has exactly the vtable of IMHubModalityProvider and differs only by its IID. An object has to
// answer QueryInterface for this IID as well as the base one, or clients asking for the narrower
// type are turned away.
TORVEN_COM_DUAL_INTERFACE(IMHubBaseModalityProvider, IMHubModalityProvider, kModalHubLibId, MHUB_NO_MEMBERS,
                          0xA67F7885, 0xECCE, 0x4C2E, 0x8D, 0xA8, 0x8C, 0xD0, 0xD0, 0x89, 0x7C, 0xFA);

// The new object comes back as the general IMHubModalityProvider. A caller that wants a member of
// a derived interface, such as RetryCount of ITorvenModalityProvider, has to query for that
// interface first.
#define MHUB_IMHubModalityProviderFactory(X) \
  X(METHOD, CreateModalityProvider, 1, RETVAL, BSTR modalityProviderID, IMHubModalityProvider** modalityProvider)
TORVEN_COM_DUAL_INTERFACE(IMHubModalityProviderFactory, IDispatch, kModalHubLibId,
                          MHUB_IMHubModalityProviderFactory, 0xCD36F4D8, 0x5F94, 0x4111, 0x99, 0xF1, 0xF0, 0xC1, 0xF5, 0x05, 0x22, 0x6D);

// The source interface of device adapters; sinks are told through Invoke.
#define MHUB_IMHubDeviceAdapterEvent(X) X(METHOD, Progress, 1, NORETVAL, LONG nComplete)
// As delivery goes through Invoke, a sink depends on DISPID 1 with one LONG argument, not on the
// vtable slot of Progress. Changing the number or the argument silently cuts off existing sinks.
TORVEN_COM_DUAL_INTERFACE(IMHubDeviceAdapterEvent, IDispatch, kModalHubLibId, MHUB_IMHubDeviceAdapterEvent,
                          0x947DD0A4, 0x700B, 0x4B35, 0x9F, 0x46, 0x5F, 0x9B, 0xA1, 0x21, 0x88, 0x88);

// Adapters and authentication providers (VeinModalityLib, LocalAuthStoreLib).

#define MHUB_IMHubProvider(X)                                          \
  X(METHOD, GetVersion, 1, RETVAL, IMHubVersion** ppVersion)           \
  X(METHOD, Open, 2, NORETVAL)                                         \
  X(METHOD, Close, 3, NORETVAL)                                        \
  X(PROPGET, Errors, 4, RETVAL, IMHubDispatchCollection** pVal)
// Common base of the device adapters and the authentication providers. IMHubModalityProvider has
// similar members but is no relative, and its numbers differ: DISPID 2 is Open here and Close
// there, and Errors is 4 here and 5 there. Look DISPIDs up for the interface in hand. A member
// added here would shift the slots of every derived interface.
TORVEN_COM_DUAL_INTERFACE(IMHubProvider, IDispatch, kVeinModalityLibId, MHUB_IMHubProvider, 0x22DC732B, 0x9423, 0x4A7E, 0x85, 0xE6, 0xC4, 0x15, 0x6F, 0xEB, 0x37, 0xB7);

// Numbers start at 0x0B (11), clear of the inherited 1 to 4, because a derived dual interface
// shares one DISPID space with its base. GetCredentialEx is NORETVAL since it fills two
// credentials and a call can have only one return value; both are by-reference arguments.
// VerifyMatch compares two credentials and answers with a flag, whereas IdentifyMatch takes a
// whole collection and returns another. EnableEvaluation is 0x33 (51) here but 21 on
// IMHubModalityProvider.
#define MHUB_IMHubDeviceAdapter(X)                                                                          \
  X(METHOD, GetCredential, 0x0B, RETVAL, LONG Purpose, IMHubCredential** ppCredential)                      \
  X(METHOD, GetCredentialEx, 0x0C, NORETVAL, LONG lPurposeEnroll, LONG lPurposeAuth,                        \
    IMHubCredential** ppCredentialEnroll, IMHubCredential** ppCredentialAuth)                               \
  X(METHOD, VerifyMatch, 0x0D, RETVAL, IMHubCredential* referencedCredential,                               \
    IMHubCredential* storedCredential, LONG matchLevel, VARIANT_BOOL* matched)                              \
  X(METHOD, IdentifyMatch, 0x0E, RETVAL, IMHubCredential* referencedCredential,                             \
    IMHubDispatchCollection* population, LONG identityType, LONG maxCandidates,                             \
    IMHubDispatchCollection** candidates)                                                                   \
  X(METHOD, OnComplete, 0x15, NORETVAL, LONG Purpose, HRESULT result_code)                                  \
  X(METHOD, Initialize, 0x16, NORETVAL, BSTR bstrUuid)                                                      \
  X(METHOD, WaitForDetectFinger, 0x1F, NORETVAL, LONG timeout)                                              \
  X(METHOD, CancelWaitForDetectFinger, 0x20, NORETVAL)                                                      \
  X(METHOD, EvaluateTemplate, 0x29, RETVAL, IMHubCredential* credential, LONG* clearness)                   \
  X(PROPPUT, EnableEvaluation, 0x33, NORETVAL, LONG newVal)                                                 \
  X(PROPGET, EvaluationCode, 0x34, RETVAL, ULONG* pVal)                                                     \
  X(PROPGET, NumOfExclusion, 0x35, RETVAL, LONG* pVal)
// The twelve slots added here follow the four of IMHubProvider, so a pointer to this interface
// also serves as an IMHubProvider pointer without adjustment.
TORVEN_COM_DUAL_INTERFACE(IMHubDeviceAdapter, IMHubProvider, kVeinModalityLibId, MHUB_IMHubDeviceAdapter,
                          0x0D086354, 0x3DA8, 0x4048, 0x8B, 0x90, 0x34, 0x02, 0x8D, 0xD6, 0x6D, 0x54);

// 0x12D is 301, well above the adapter's highest DISPID of 0x35 (53), so the base can gain members
// without a clash.
#define MHUB_IQ410DeviceAdapter(X)                              \
  X(PROPGET, ServerMode, 0x12D, RETVAL, VARIANT_BOOL* pVal)     \
  X(PROPPUT, ServerMode, 0x12D, NORETVAL, VARIANT_BOOL newVal)
TORVEN_COM_DUAL_INTERFACE(IQ410DeviceAdapter, IMHubDeviceAdapter, kVeinModalityLibId, MHUB_IQ410DeviceAdapter,
                          0x95CCAB40, 0xAA7E, 0x460C, 0x98, 0x90, 0xA4, 0xB6, 0x66, 0x02, 0xDF, 0x85);

// Adds an IID and no members, so what sets it apart from IMHubDeviceAdapter is only the answer to
// QueryInterface.
TORVEN_COM_DUAL_INTERFACE(IAutoTorvenDeviceAdapter, IMHubDeviceAdapter, kVeinModalityLibId, MHUB_NO_MEMBERS,
                          0x10143A85, 0x9DBA, 0x47AB, 0x83, 0xCA, 0x54, 0x07, 0xA8, 0x4C, 0x4E, 0x00);

// 0x65 is 101, above the base's highest DISPID of 31. Both accessors use it, which makes
// RetryCount one read-write property.
#define MHUB_ITorvenModalityProvider(X)                      \
  X(PROPGET, RetryCount, 0x65, RETVAL, ULONG* pVal)          \
  X(PROPPUT, RetryCount, 0x65, NORETVAL, ULONG newVal)
// Belongs to the VeinModalityLib library although its base belongs to ModalHubLib. A change to the
// base therefore reaches this interface across the library boundary.
TORVEN_COM_DUAL_INTERFACE(ITorvenModalityProvider, IMHubModalityProvider, kVeinModalityLibId,
                          MHUB_ITorvenModalityProvider, 0x2EACAEF8, 0x9505, 0x4934, 0x81, 0x7F, 0x4E, 0x03, 0xA1, 0xC9, 0xD0, 0x30);

// Offers only what IMHubProvider has: version, Open, Close and Errors. The account calls are on
// IMHubAuthenticationProvider, a sibling with the same base, so a pointer to one cannot be cast to
// the other and QueryInterface is needed.
TORVEN_COM_DUAL_INTERFACE(IFileAuthenticationProvider, IMHubProvider, kLocalAuthStoreLibId, MHUB_NO_MEMBERS,
                          0x7CA92210, 0xF6FE, 0x4F92, 0x8E, 0xF1, 0x63, 0x34, 0xCE, 0x62, 0xFE, 0xA1);

// Authentication providers as the modality provider base calls them. No
// library describes this interface: it has no DISPIDs and is reached
// through its vtable only.
struct IMHubAuthenticationProvider : IMHubProvider {
  // Written by hand because no description generates this interface. The IID is the only way to
  // ask an object for it, so both sides have to be built with the same value.
  static constexpr com::IID kIid{0x4046FA8D, 0x6641, 0x474A, {0x83, 0x1A, 0x93, 0xCD, 0x04, 0x59, 0x9D, 0xA6}};

  // The credential and the adapter travel together because the comparison calls, VerifyMatch and
  // IdentifyMatch, are members of the adapter. The matched flag is separate from the HRESULT, so a
  // caller has to check both: a call can succeed without a match.
  virtual HRESULT VerifyAccount(BSTR domain, BSTR account, IMHubCredential* credential,
                                IMHubDeviceAdapter* adapter, LONG operationType, VARIANT_BOOL* matched,
                                IMHubMatchResult** result) = 0;
  // Names no account, so the answer is a collection and not a single result. The identityType that
  // IMHubModalityProvider::IdentifyAccount takes has no counterpart here.
  virtual HRESULT IdentifyAccount(IMHubCredential* credential, IMHubDeviceAdapter* adapter, LONG operationType,
                                  VARIANT_BOOL* matched, IMHubDispatchCollection** matches) = 0;
  // Takes the same five parameters in the same order as the method of this name on
  // IMHubModalityProvider, so a call can be passed on unchanged. The result value is reported
  // apart from the HRESULT.
  virtual HRESULT OnChangePasswordNotify(BSTR domain, BSTR account, BSTR oldPassword, BSTR newPassword,
                                         LONG* result) = 0;
  // IdentifyAccount with a group name in front; the other parameters keep their order.
  virtual HRESULT GroupIdentifyAccount(BSTR group, IMHubCredential* credential, IMHubDeviceAdapter* adapter,
                                       LONG operationType, VARIANT_BOOL* matched,
                                       IMHubDispatchCollection** matches) = 0;
  // Has two outputs, the useAlgorithm value and the collection. It takes no credential, unlike
  // GetVxInputData below.
  virtual HRESULT GetVxMasterData(BSTR domain, BSTR account, BSTR guid, LONG* useAlgorithm,
                                  IMHubDispatchCollection** masterData) = 0;
  // Receives a credential but no adapter, so the adapter's matching calls cannot be reached
  // through the arguments as they can in VerifyAccount.
  virtual HRESULT GetVxInputData(LONGLONG appID, BSTR domain, BSTR account, LONG operationType,
                                 IMHubCredential* credential, VARIANT_BOOL* matched,
                                 IMHubVxInputData** inputData) = 0;
  // The same request without a credential. The matched flag is still an output and has to be read
  // before inputData is relied on.
  virtual HRESULT GetVxAutoInputData(LONGLONG appID, BSTR domain, BSTR account, LONG operationType,
                                     VARIANT_BOOL* matched, IMHubVxInputData** inputData) = 0;
  // The parameter order differs from IMHubModalityProvider's method of this name: credential,
  // adapter and operationType come first here, groupType comes first there. As operationType,
  // groupType and nominationType are all LONG, swapping them compiles without a warning. The
  // values first, second, third and status are outputs that the other interface does not have.
  virtual HRESULT SequentialIdentifyAccount(IMHubCredential* credential, IMHubDeviceAdapter* adapter,
                                            LONG operationType, LONG groupType, BSTR group, LONG nominationType,
                                            BSTR nominationName, LONGLONG* first, LONGLONG* second,
                                            LONGLONG* third, LONG* status, IMHubDispatchCollection** matches) = 0;
  // The last slot of the vtable. New methods belong after it, since inserting one earlier would
  // make callers built against the old order land in the wrong function.
  virtual HRESULT put_ShowAuthStatus(LONG newVal) = 0;

 protected:
  // Protected so that nobody can delete an object through this interface; its lifetime is governed
  // by AddRef and Release. It is also non-virtual on purpose of layout: a virtual destructor would
  // add vtable entries that the COM contract does not have.
  ~IMHubAuthenticationProvider() = default;
};

}  // namespace torven::modalhub
