// Ids of the administration's strings, which its satellite resource module
// holds; the program's code reads them through the resource chain
// (platform/ui/resource_chain.h). Ids with the low 16 bits in
// 0xF000..0xFFFE are the program's own messages.
#pragma once

#include <array>
#include <cstdint>

namespace torven::useradmin {

// Start-up and end of the program.
inline constexpr std::uint32_t kIdsInitializationFailed = 61952;     // the application could not be initialised
inline constexpr std::uint32_t kIdsErrorOccurred = 61953;            // an error occurred (error boxes with a code)
inline constexpr std::uint32_t kIdsLogSettingsUnreadable = 61955;    // the log output settings could not be read
inline constexpr std::uint32_t kIdsRestartToApplyMethod = 61967;     // method changed, restart now?
inline constexpr std::uint32_t kIdsRunningInOtherSession = 61985;    // another user runs the program; it ends
inline constexpr std::uint32_t kIdsStartupPreprocessing = 62981;     // event: start-up pre-processing
inline constexpr std::uint32_t kIdsEndProcessing = 62997;            // event: end-of-program processing
inline constexpr std::uint32_t kIdsEndedNormally = 62998;            // ended normally
inline constexpr std::uint32_t kIdsNotAdministrator = 63489;         // the user has no administrator rights
inline constexpr std::uint32_t kIdsServerProductInstalled = 63494;   // cannot start: authentication server installed

// The start-up authentication (the gate before the main window) and the
// emergency password's input.
inline constexpr std::uint32_t kIdsItemsNotEntered = 61975;          // some items are not entered
inline constexpr std::uint32_t kIdsFilterConditionMatched = 61988;   // the filter condition matched
inline constexpr std::uint32_t kIdsIdAndFingerVeinTab = 62525;       // tab caption: ID and finger vein
inline constexpr std::uint32_t kIdsFingerVeinTab = 62526;            // tab caption: finger vein
inline constexpr std::uint32_t kIdsStartupAuthentication = 62982;    // event category: start-up authentication
inline constexpr std::uint32_t kIdsStartupAuthSucceeded = 62993;     // succeeded, followed by %s
inline constexpr std::uint32_t kIdsNotRecognised = 62994;            // not recognised or vein authentication failed
inline constexpr std::uint32_t kIdsAccountLine = 63002;              // logon destination, user name, registrant (%s %s %s)
inline constexpr std::uint32_t kIdsEmergencyAuthentication = 63005;  // event category: emergency password authentication
inline constexpr std::uint32_t kIdsFilterWarningContinued = 63014;   // matched the filter, went on (fc:%08x)
inline constexpr std::uint32_t kIdsFilterRejected = 63015;           // matched the filter (fc:%08x)
inline constexpr std::uint32_t kIdsFingersExcluded = 63016;          // %d enrolled fingers matched the filter
inline constexpr std::uint32_t kIdsLogonToListFailed = 63488;        // the logon-to list could not be filled
inline constexpr std::uint32_t kIdsEmergencyAuthFailed = 63493;      // emergency password authentication failed

// The main window: its list's column headers, the rights and marks its
// cells show, and the questions on exit.
inline constexpr std::uint32_t kIdsColumnRegistrantName = 201;
inline constexpr std::uint32_t kIdsColumnUserName = 202;
inline constexpr std::uint32_t kIdsColumnLogonTo = 203;
inline constexpr std::uint32_t kIdsColumnRights = 204;
inline constexpr std::uint32_t kIdsColumnFinger = 205;
inline constexpr std::uint32_t kIdsColumnVerification = 206;    // 1:1 authentication
inline constexpr std::uint32_t kIdsColumnIdentification = 207;  // 1:N authentication
inline constexpr std::uint32_t kIdsColumnRemarks = 208;
inline constexpr std::uint32_t kIdsColumnRecordNumber = 209;
inline constexpr std::uint32_t kIdsColumnWindowsPassword = 210;
inline constexpr std::uint32_t kIdsColumnDirectoryName = 211;  // Active Directory designation
inline constexpr std::uint32_t kIdsColumnSecurityLevel = 212;
inline constexpr std::uint32_t kIdsConfirmExit = 61961;            // exit?
inline constexpr std::uint32_t kIdsNoUsableAdministrator = 61989;  // no administrator finger usable; exit anyway?
inline constexpr std::uint32_t kIdsGeneralUser = 62464;
inline constexpr std::uint32_t kIdsAdministrator = 62465;
inline constexpr std::uint32_t kIdsMarkYes = 62517;  // "○"
inline constexpr std::uint32_t kIdsMarkNo = 62518;   // "×"

// The main window's commands: deletion, practice authentication, the beep
// setting, and the event entries' categories; the toolbar's tool tips have
// the ids of its buttons' commands.
inline constexpr std::uint32_t kIdsLastAdministrator = 61962;       // would delete the last administrator; stopped
inline constexpr std::uint32_t kIdsConfirmDelete = 61963;           // delete the selected finger information?
inline constexpr std::uint32_t kIdsPracticeSucceeded = 61972;       // authentication with the specified user succeeded
inline constexpr std::uint32_t kIdsPracticeFailed = 61973;          // authentication with the specified user failed
inline constexpr std::uint32_t kIdsFingerDeletion = 62988;          // event category: deletion of finger information
inline constexpr std::uint32_t kIdsBeepSetting = 63006;             // event category: beep setting
inline constexpr std::uint32_t kIdsPracticeAuthentication = 63007;  // event category: practice authentication
inline constexpr std::uint32_t kIdsTipNewUser = 32771;
inline constexpr std::uint32_t kIdsTipAddFinger = 32772;
inline constexpr std::uint32_t kIdsTipChangeFinger = 32773;
inline constexpr std::uint32_t kIdsTipDeleteFinger = 32774;
inline constexpr std::uint32_t kIdsTipEmergencyPassword = 32775;

// Enrolment through the capture and matching manager.
inline constexpr std::uint32_t kIdsKeepFilteredFinger = 61986;  // filter warned: register this finger anyway?

// The logon-to list: put directly after the computer name.
inline constexpr std::uint32_t kIdsThisComputerSuffix = 62475;  // "(this computer)"

// Finger names, by finger position 0..9.
inline constexpr std::uint32_t kIdsRightThumb = 62481;
inline constexpr std::uint32_t kIdsRightIndexFinger = 62482;
inline constexpr std::uint32_t kIdsRightMiddleFinger = 62483;
inline constexpr std::uint32_t kIdsRightRingFinger = 62484;
inline constexpr std::uint32_t kIdsRightLittleFinger = 62485;
inline constexpr std::uint32_t kIdsLeftThumb = 62486;
inline constexpr std::uint32_t kIdsLeftIndexFinger = 62487;
inline constexpr std::uint32_t kIdsLeftMiddleFinger = 62488;
inline constexpr std::uint32_t kIdsLeftRingFinger = 62489;
inline constexpr std::uint32_t kIdsLeftLittleFinger = 62490;
inline constexpr std::array<std::uint32_t, 10> kIdsFingerNames = {
    kIdsRightThumb,       kIdsRightIndexFinger, kIdsRightMiddleFinger, kIdsRightRingFinger, kIdsRightLittleFinger,
    kIdsLeftThumb,        kIdsLeftIndexFinger,  kIdsLeftMiddleFinger,  kIdsLeftRingFinger,  kIdsLeftLittleFinger};

}  // namespace torven::useradmin
