// English texts of the Win32 error numbers our layer and its callers report,
// worded as the system's users know them from its own messages.
#include <algorithm>
#include <array>

#include "platform/host/win32_error_texts.h"
#include "platform/last_error.h"

namespace torven::platform {
namespace {

// One entry per number, in ascending order of code, because Win32ErrorText() finds them by binary
// search. A new entry goes between its numeric neighbours, not at the end: 10 would belong between
// 8 and 11. The array's length is deduced from the list, so no count has to be kept in step. The
// texts are views of string literals and stay valid for the whole run; neighbouring literals
// inside one entry join into a single text, so the first one needs its trailing space.
constexpr std::array kErrorTexts{
    ErrorText{0, "The operation completed successfully."},
    ErrorText{1, "Incorrect function."},
    ErrorText{2, "The system cannot find the file specified."},
    ErrorText{3, "The system cannot find the path specified."},
    ErrorText{4, "The system cannot open the file."},
    ErrorText{5, "Access is denied."},
    ErrorText{6, "The handle is invalid."},
    ErrorText{8, "Not enough memory resources are available to process this command."},
    ErrorText{11, "An attempt was made to load a program with an incorrect format."},
    ErrorText{13, "The data is invalid."},
    ErrorText{14, "Not enough memory resources are available to complete this operation."},
    ErrorText{21, "The device is not ready."},
    ErrorText{31, "A device attached to the system is not functioning."},
    ErrorText{32, "The process cannot access the file because it is being used by another process."},
    ErrorText{50, "The request is not supported."},
    ErrorText{86, "The specified network password is not correct."},
    ErrorText{87, "The parameter is incorrect."},
    ErrorText{112, "There is not enough space on the disk."},
    ErrorText{120, "This function is not supported on this system."},
    ErrorText{122, "The data area passed to a system call is too small."},
    ErrorText{126, "The specified module could not be found."},
    ErrorText{127, "The specified procedure could not be found."},
    ErrorText{183, "Cannot create a file when that file already exists."},
    ErrorText{234, "More data is available."},
    ErrorText{258, "The wait operation timed out."},
    ErrorText{259, "No more data is available."},
    ErrorText{288, "Attempt to release mutex not owned by caller."},
    ErrorText{995, "The I/O operation has been aborted because of either a thread exit or an application request."},
    ErrorText{997, "Overlapped I/O operation is in progress."},
    ErrorText{1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    ErrorText{1053, "The service did not respond to the start or control request in a timely fashion."},
    ErrorText{1056, "An instance of the service is already running."},
    ErrorText{1058, "The service cannot be started, either because it is disabled or because it has no enabled devices "
                    "associated with it."},
    ErrorText{1060, "The specified service does not exist as an installed service."},
    ErrorText{1062, "The service has not been started."},
    ErrorText{1067, "The process terminated unexpectedly."},
    ErrorText{1073, "The specified service already exists."},
    ErrorText{1168, "Element not found."},
    ErrorText{1223, "The operation was canceled by the user."},
    ErrorText{1245, "The operation being requested was not performed because the user has not logged on to the "
                    "network. The specified service does not exist."},
    ErrorText{1300, "Not all privileges or groups referenced are assigned to the caller."},
    ErrorText{1311, "There are currently no logon servers available to service the logon request."},
    ErrorText{1313, "A specified privilege does not exist."},
    ErrorText{1314, "A required privilege is not held by the client."},
    ErrorText{1326, "The user name or password is incorrect."},
    ErrorText{1330, "The password for this account has expired."},
    ErrorText{1331, "This user can't sign in because this account is currently disabled."},
    ErrorText{1332, "No mapping between account names and security IDs was done."},
    ErrorText{1355, "The specified domain either does not exist or could not be contacted."},
    ErrorText{1359, "An internal error occurred."},
    ErrorText{1377, "The specified account name is not a member of the group."},
    ErrorText{1378, "The specified account name is already a member of the group."},
    ErrorText{1385, "Logon failure: the user has not been granted the requested logon type at this computer."},
    ErrorText{1460, "This operation returned because the timeout period expired."},
    ErrorText{1500, "The event log file is corrupted."},
    ErrorText{1722, "The RPC server is unavailable."},
    ErrorText{1907, "The user's password must be changed before signing in."},
    ErrorText{1909, "The referenced account is currently locked out and may not be logged on to."},
    ErrorText{2220, "The group name could not be found."},
    ErrorText{2221, "The user name could not be found."},
    ErrorText{2224, "The account already exists."},
    ErrorText{2236, "The user already belongs to this group."},
    ErrorText{2237, "The user does not belong to this group."},
    ErrorText{2351, "This computer name is invalid."},
};

// Orders by number alone and ignores the text. The compile-time check and the lookup both use it,
// so the order that is verified is the order the search relies on.
constexpr bool ByCode(const ErrorText& left, const ErrorText& right) { return left.code < right.code; }
// An entry out of place stops the build instead of making some lookups miss at run time: with 8
// listed before 6, this check fails. Equal neighbours count as sorted, so a number entered twice
// passes, and the lookup would then return the first of the two.
static_assert(std::is_sorted(kErrorTexts.begin(), kErrorTexts.end(), ByCode), "looked up by binary search");

}  // namespace

// Hands out a view of the constant table itself, with no copy, so the span stays valid for the
// whole run and callers may rely on the ascending order.
std::span<const ErrorText> Win32ErrorTexts() noexcept { return kErrorTexts; }

// Gives the text for `code`, or an empty view when the table does not list it; callers tell an
// unknown number by that emptiness, since the listed texts all have words in them. Nothing is
// allocated, in keeping with noexcept, and the view may be kept for as long as the program runs.
std::string_view Win32ErrorText(Win32Error code) noexcept {
  // The probe carries an empty text because ByCode looks only at the number. The search yields the
  // first entry whose code is not below `code`, which need not be a match: 5 lands on its own
  // entry, 7 lands on 8, and 3000 runs past the last entry to end().
  const auto found = std::lower_bound(kErrorTexts.begin(), kErrorTexts.end(), ErrorText{code, {}}, ByCode);
  // The test against end() has to come first, as end() must not be dereferenced. The comparison of
  // codes then rejects a near miss, so 7 gives an empty view and not the text of 8.
  return found != kErrorTexts.end() && found->code == code ? found->text : std::string_view();
}

}  // namespace torven::platform
