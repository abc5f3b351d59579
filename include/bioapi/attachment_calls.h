/*
 * The per-attachment calls: one list, so that the application interface
 * (BioAPI_<name>), the provider interface (BioSPI_<name>) and the framework's
 * dispatch are declared from the same parameter lists and cannot drift apart.
 *
 * X(name, slot, parameters, arguments): `slot` is the call's place in the
 * provider entry table; `parameters` is the parenthesised parameter list
 * (attachment handle first) and `arguments` the names in the same order.
 *
 * The calls of the "copying" list hand provider memory back to the caller;
 * the framework copies it (see the dispatch code). The others pass every
 * argument through unchanged.
 */
#ifndef TORVEN_INCLUDE_BIOAPI_ATTACHMENT_CALLS_H_
#define TORVEN_INCLUDE_BIOAPI_ATTACHMENT_CALLS_H_

#include <stdint.h>

#include "bioapi/bioapi_types.h"

/* Each entry hands results out through a record that itself holds pointers, so copying only the
   outer record would still leave the caller pointing at provider memory. OutputData and Payload
   carry a Data pointer, a BIR carries two such blocks, and Candidates is an array whose elements
   each point to a separate UUID or index. An entry moved to the plain list would break the rule
   that callers release these blocks with BioAPI_Free. AdaptedBIR and AuditData are integer handles
   and the other results are plain numbers, so they need no such copy. Entries have no separator
   between them, so X must supply its own semicolon or comma. */
#define TORVEN_BIOAPI_COPYING_CALLS(X)                                                                         \
  X(ControlUnit, 2,                                                                                            \
    (BioAPI_HANDLE BSPHandle, BioAPI_UNIT_ID UnitId, uint32_t ControlCode, const BioAPI_DATA* InputData,       \
     BioAPI_DATA* OutputData),                                                                                 \
    (BSPHandle, UnitId, ControlCode, InputData, OutputData))                                                   \
  X(GetBIRFromHandle, 4, (BioAPI_HANDLE BSPHandle, BioAPI_BIR_HANDLE Handle, BioAPI_BIR* BIR),                \
    (BSPHandle, Handle, BIR))                                                                                  \
  X(VerifyMatch, 12,                                                                                           \
    (BioAPI_HANDLE BSPHandle, BioAPI_FMR MaxFMRRequested, const BioAPI_INPUT_BIR* ProcessedBIR,               \
     const BioAPI_INPUT_BIR* ReferenceTemplate, BioAPI_BIR_HANDLE* AdaptedBIR, BioAPI_BOOL* Result,           \
     BioAPI_FMR* FMRAchieved, BioAPI_DATA* Payload),                                                           \
    (BSPHandle, MaxFMRRequested, ProcessedBIR, ReferenceTemplate, AdaptedBIR, Result, FMRAchieved, Payload))  \
  X(IdentifyMatch, 13,                                                                                         \
    (BioAPI_HANDLE BSPHandle, BioAPI_FMR MaxFMRRequested, const BioAPI_INPUT_BIR* ProcessedBIR,               \
     const BioAPI_IDENTIFY_POPULATION* Population, uint32_t TotalNumberOfTemplates, BioAPI_BOOL Binning,      \
     uint32_t MaxNumberOfResults, uint32_t* NumberOfResults, BioAPI_CANDIDATE** Candidates, int32_t Timeout), \
    (BSPHandle, MaxFMRRequested, ProcessedBIR, Population, TotalNumberOfTemplates, Binning,                   \
     MaxNumberOfResults, NumberOfResults, Candidates, Timeout))                                                \
  X(Verify, 15,                                                                                                \
    (BioAPI_HANDLE BSPHandle, BioAPI_FMR MaxFMRRequested, const BioAPI_INPUT_BIR* ReferenceTemplate,          \
     BioAPI_BIR_SUBTYPE Subtype, BioAPI_BIR_HANDLE* AdaptedBIR, BioAPI_BOOL* Result, BioAPI_FMR* FMRAchieved, \
     BioAPI_DATA* Payload, int32_t Timeout, BioAPI_BIR_HANDLE* AuditData),                                    \
    (BSPHandle, MaxFMRRequested, ReferenceTemplate, Subtype, AdaptedBIR, Result, FMRAchieved, Payload,        \
     Timeout, AuditData))                                                                                      \
  X(Identify, 16,                                                                                              \
    (BioAPI_HANDLE BSPHandle, BioAPI_FMR MaxFMRRequested, BioAPI_BIR_SUBTYPE Subtype,                         \
     const BioAPI_IDENTIFY_POPULATION* Population, uint32_t TotalNumberOfTemplates, BioAPI_BOOL Binning,      \
     uint32_t MaxNumberOfResults, uint32_t* NumberOfResults, BioAPI_CANDIDATE** Candidates, int32_t Timeout,  \
     BioAPI_BIR_HANDLE* AuditData),                                                                            \
    (BSPHandle, MaxFMRRequested, Subtype, Population, TotalNumberOfTemplates, Binning, MaxNumberOfResults,    \
     NumberOfResults, Candidates, Timeout, AuditData))

/* A call belongs here only while its results are values written straight into the caller's
   storage: handles, UUIDs, an indicator status, or the record header, which contains no pointers.
   Payload in CreateTemplate and Enroll is const input, unlike the output Payload of Verify, so it
   does not make them copying calls. Slots fill the gaps left by the copying list: 2, 4, 12, 13, 15
   and 16 are there, the rest of 2 to 33 are here, and none repeats. A new call therefore needs a
   number unused in both lists. Every line but the last must end in a backslash, or the list is cut
   short. */
#define TORVEN_BIOAPI_PLAIN_CALLS(X)                                                                           \
  X(FreeBIRHandle, 3, (BioAPI_HANDLE BSPHandle, BioAPI_BIR_HANDLE Handle), (BSPHandle, Handle))               \
  X(GetHeaderFromHandle, 5, (BioAPI_HANDLE BSPHandle, BioAPI_BIR_HANDLE Handle, BioAPI_BIR_HEADER* Header),   \
    (BSPHandle, Handle, Header))                                                                               \
  X(EnableEvents, 6, (BioAPI_HANDLE BSPHandle, BioAPI_EVENT_MASK Events), (BSPHandle, Events))                \
  X(SetGUICallbacks, 7,                                                                                        \
    (BioAPI_HANDLE BSPHandle, BioAPI_GUI_STREAMING_CALLBACK GuiStreamingCallback, void* GuiStreamingCallbackCtx, \
     BioAPI_GUI_STATE_CALLBACK GuiStateCallback, void* GuiStateCallbackCtx),                                   \
    (BSPHandle, GuiStreamingCallback, GuiStreamingCallbackCtx, GuiStateCallback, GuiStateCallbackCtx))         \
  X(Capture, 8,                                                                                                \
    (BioAPI_HANDLE BSPHandle, BioAPI_BIR_PURPOSE Purpose, BioAPI_BIR_SUBTYPE Subtype,                         \
     const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* OutputFormat, BioAPI_BIR_HANDLE* CapturedBIR, int32_t Timeout,   \
     BioAPI_BIR_HANDLE* AuditData),                                                                            \
    (BSPHandle, Purpose, Subtype, OutputFormat, CapturedBIR, Timeout, AuditData))                             \
  X(CreateTemplate, 9,                                                                                         \
    (BioAPI_HANDLE BSPHandle, const BioAPI_INPUT_BIR* CapturedBIR, const BioAPI_INPUT_BIR* ReferenceTemplate, \
     const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* OutputFormat, BioAPI_BIR_HANDLE* NewTemplate,                    \
     const BioAPI_DATA* Payload, BioAPI_UUID* TemplateUUID),                                                   \
    (BSPHandle, CapturedBIR, ReferenceTemplate, OutputFormat, NewTemplate, Payload, TemplateUUID))            \
  X(Process, 10,                                                                                               \
    (BioAPI_HANDLE BSPHandle, const BioAPI_INPUT_BIR* CapturedBIR,                                            \
     const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* OutputFormat, BioAPI_BIR_HANDLE* ProcessedBIR),                  \
    (BSPHandle, CapturedBIR, OutputFormat, ProcessedBIR))                                                      \
  X(ProcessWithAuxBIR, 11,                                                                                     \
    (BioAPI_HANDLE BSPHandle, const BioAPI_INPUT_BIR* CapturedBIR, const BioAPI_INPUT_BIR* AuxiliaryData,     \
     const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* OutputFormat, BioAPI_BIR_HANDLE* ProcessedBIR),                  \
    (BSPHandle, CapturedBIR, AuxiliaryData, OutputFormat, ProcessedBIR))                                       \
  X(Enroll, 14,                                                                                                \
    (BioAPI_HANDLE BSPHandle, BioAPI_BIR_PURPOSE Purpose, BioAPI_BIR_SUBTYPE Subtype,                         \
     const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* OutputFormat, const BioAPI_INPUT_BIR* ReferenceTemplate,         \
     BioAPI_BIR_HANDLE* NewTemplate, const BioAPI_DATA* Payload, int32_t Timeout, BioAPI_BIR_HANDLE* AuditData, \
     BioAPI_UUID* TemplateUUID),                                                                               \
    (BSPHandle, Purpose, Subtype, OutputFormat, ReferenceTemplate, NewTemplate, Payload, Timeout, AuditData,  \
     TemplateUUID))                                                                                            \
  X(Import, 17,                                                                                                \
    (BioAPI_HANDLE BSPHandle, const BioAPI_DATA* InputData, const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* InputFormat, \
     const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* OutputFormat, BioAPI_BIR_PURPOSE Purpose,                        \
     BioAPI_BIR_HANDLE* ConstructedBIR),                                                                       \
    (BSPHandle, InputData, InputFormat, OutputFormat, Purpose, ConstructedBIR))                               \
  X(PresetIdentifyPopulation, 18, (BioAPI_HANDLE BSPHandle, const BioAPI_IDENTIFY_POPULATION* Population),    \
    (BSPHandle, Population))                                                                                   \
  X(DbOpen, 19,                                                                                                \
    (BioAPI_HANDLE BSPHandle, const BioAPI_UUID* DbUuid, BioAPI_DB_ACCESS_TYPE AccessRequest,                 \
     BioAPI_DB_HANDLE* DbHandle, BioAPI_DB_MARKER_HANDLE* MarkerHandle),                                       \
    (BSPHandle, DbUuid, AccessRequest, DbHandle, MarkerHandle))                                                \
  X(DbClose, 20, (BioAPI_HANDLE BSPHandle, BioAPI_DB_HANDLE DbHandle), (BSPHandle, DbHandle))                 \
  X(DbCreate, 21,                                                                                              \
    (BioAPI_HANDLE BSPHandle, const BioAPI_UUID* DbUuid, uint32_t NumberOfRecords,                            \
     BioAPI_DB_ACCESS_TYPE AccessRequest, BioAPI_DB_HANDLE* DbHandle),                                         \
    (BSPHandle, DbUuid, NumberOfRecords, AccessRequest, DbHandle))                                             \
  X(DbDelete, 22, (BioAPI_HANDLE BSPHandle, const BioAPI_UUID* DbUuid), (BSPHandle, DbUuid))                  \
  X(DbSetMarker, 23,                                                                                           \
    (BioAPI_HANDLE BSPHandle, BioAPI_DB_HANDLE DbHandle, const BioAPI_UUID* KeyValue,                         \
     BioAPI_DB_MARKER_HANDLE MarkerHandle),                                                                    \
    (BSPHandle, DbHandle, KeyValue, MarkerHandle))                                                             \
  X(DbFreeMarker, 24, (BioAPI_HANDLE BSPHandle, BioAPI_DB_MARKER_HANDLE MarkerHandle), (BSPHandle, MarkerHandle)) \
  X(DbStoreBIR, 25,                                                                                            \
    (BioAPI_HANDLE BSPHandle, const BioAPI_INPUT_BIR* BIRToStore, BioAPI_DB_HANDLE DbHandle, BioAPI_UUID* BirUuid), \
    (BSPHandle, BIRToStore, DbHandle, BirUuid))                                                                \
  X(DbGetBIR, 26,                                                                                              \
    (BioAPI_HANDLE BSPHandle, BioAPI_DB_HANDLE DbHandle, const BioAPI_UUID* KeyValue,                         \
     BioAPI_BIR_HANDLE* RetrievedBIR, BioAPI_DB_MARKER_HANDLE* MarkerHandle),                                  \
    (BSPHandle, DbHandle, KeyValue, RetrievedBIR, MarkerHandle))                                               \
  X(DbGetNextBIR, 27,                                                                                          \
    (BioAPI_HANDLE BSPHandle, BioAPI_DB_HANDLE DbHandle, BioAPI_DB_MARKER_HANDLE MarkerHandle,                \
     BioAPI_BIR_HANDLE* RetrievedBIR, BioAPI_UUID* BirUuid),                                                   \
    (BSPHandle, DbHandle, MarkerHandle, RetrievedBIR, BirUuid))                                                \
  X(DbDeleteBIR, 28, (BioAPI_HANDLE BSPHandle, BioAPI_DB_HANDLE DbHandle, const BioAPI_UUID* KeyValue),       \
    (BSPHandle, DbHandle, KeyValue))                                                                           \
  X(SetPowerMode, 29, (BioAPI_HANDLE BSPHandle, BioAPI_UNIT_ID UnitId, BioAPI_POWER_MODE PowerMode),          \
    (BSPHandle, UnitId, PowerMode))                                                                            \
  X(SetIndicatorStatus, 30,                                                                                    \
    (BioAPI_HANDLE BSPHandle, BioAPI_UNIT_ID UnitId, BioAPI_INDICATOR_STATUS IndicatorStatus),               \
    (BSPHandle, UnitId, IndicatorStatus))                                                                      \
  X(GetIndicatorStatus, 31,                                                                                    \
    (BioAPI_HANDLE BSPHandle, BioAPI_UNIT_ID UnitId, BioAPI_INDICATOR_STATUS* IndicatorStatus),              \
    (BSPHandle, UnitId, IndicatorStatus))                                                                      \
  X(CalibrateSensor, 32, (BioAPI_HANDLE BSPHandle, int32_t Timeout), (BSPHandle, Timeout))                    \
  X(Cancel, 33, (BioAPI_HANDLE BSPHandle), (BSPHandle))

/* Applies one X to both lists, for uses where the copying distinction does not matter, such as
   declaring prototypes; code that treats the two kinds differently expands the lists separately.
   Expansion runs through the copying calls first, so slots arrive as 2, 4, 12, 13, 15, 16, 3, 5
   and so on; a table built from this must place entries by slot and not by position. The
   parentheses around parameters keep their commas inside one macro argument and then serve as the
   call syntax: pasting BioAPI_ to the name of entry 33 gives BioAPI_Cancel(BioAPI_HANDLE
   BSPHandle). */
#define TORVEN_BIOAPI_ATTACHMENT_CALLS(X) \
  TORVEN_BIOAPI_COPYING_CALLS(X)          \
  TORVEN_BIOAPI_PLAIN_CALLS(X)

#endif /* TORVEN_INCLUDE_BIOAPI_ATTACHMENT_CALLS_H_ */
