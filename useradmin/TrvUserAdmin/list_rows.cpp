/*
 * Builds the list's rows from database records and sorts them. MakeListRow turns a record into
 * cell texts and a numeric id, taking words and marks from string resources. FlipSortDirection
 * gives a column's new direction in the form SortRows takes; its flags are the only state kept
 * between calls. SortRows checks its arguments and leaves the work to QuickSort, which swaps whole
 * rows in place, so a row's cells and record id stay together.
 */
#include "useradmin/TrvUserAdmin/list_rows.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "useradmin/resources/useradmin_string_ids.h"
#include "useradmin/utilities/finger_names.h"
#include "useradmin/utilities/messages.h"

namespace torven::useradmin {
namespace {

// How a local account's domain is stored; shown as this computer.
constexpr std::u16string_view kLocalDomain = u"\\localhost\\";

std::u16string Decimal(std::uint32_t number) {
  const std::string digits = std::to_string(number);
  return std::u16string(digits.begin(), digits.end());
}

std::u16string RightsText(std::uint16_t authority) {
  // A value other than 0 and 1 gives an empty cell.
  if (authority == 0) return LoadStringText(kIdsAdministrator);
  if (authority == 1) return LoadStringText(kIdsGeneralUser);
  return {};
}

std::u16string VerificationMark(std::uint16_t flag) {
  if (flag == 1) return LoadStringText(kIdsMarkYes);
  if (flag == 0) return LoadStringText(kIdsMarkNo);
  return {};
}

// The direction flags, one per column, for the whole process.
std::array<std::atomic<int>, kColumnCount>& SortDirections() {
  static std::array<std::atomic<int>, kColumnCount> directions{};
  return directions;
}

void QuickSort(std::span<ListRow> rows, std::ptrdiff_t low, std::ptrdiff_t high, int column, bool descending) {
  const auto before = [descending](std::u16string_view left, std::u16string_view right) {
    return descending ? right < left : left < right;
  };
  // The smaller side is sorted by a call, the larger one by the loop, so
  // the depth stays logarithmic whatever the texts are.
  while (low < high) {
    // A copy, because the swaps below can move the pivot row while its text is still being
    // compared.
    const SecureString pivot = rows[static_cast<std::size_t>(low + (high - low) / 2)].cells[column];
    std::ptrdiff_t i = low;
    std::ptrdiff_t j = high;
    // Both scans stop at a text equal to the pivot, which keeps them inside the range. For the
    // rows b, a sorted ascending the pivot is b: neither scan moves, the rows are swapped, and i =
    // 1, j = 0 end the loop.
    while (i <= j) {
      while (before(rows[static_cast<std::size_t>(i)].cells[column].view(), pivot.view())) ++i;
      while (before(pivot.view(), rows[static_cast<std::size_t>(j)].cells[column].view())) --j;
      if (i <= j) {
        std::swap(rows[static_cast<std::size_t>(i)], rows[static_cast<std::size_t>(j)]);
        ++i;
        --j;
      }
    }
    if (j - low < high - i) {
      QuickSort(rows, low, j, column, descending);
      low = i;
    } else {
      QuickSort(rows, i, high, column, descending);
      high = j;
    }
  }
}

}  // namespace

const std::array<ListColumnSpec, kColumnCount> kListColumns = {{
    {kIdsColumnRegistrantName, 110},
    {kIdsColumnUserName, 90},
    {kIdsColumnLogonTo, 110},
    {kIdsColumnRights, 52},
    {kIdsColumnFinger, 95},
    {kIdsColumnVerification, 52},
    {kIdsColumnIdentification, 52},
    {kIdsColumnRemarks, 110},
    {kIdsColumnRecordNumber, 0},
    {kIdsColumnWindowsPassword, 0},
    {kIdsColumnDirectoryName, 0},
    {kIdsColumnSecurityLevel, 0},
}};

ListRow MakeListRow(const TrvDbRecord& record, bool identification_usable) {
  ListRow row;
  // Kept as stored, because two cells are judged from it: the local domain is shown as this
  // computer and, having no dot, gives "0" in the directory column.
  const std::u16string domain = record.domainName.Text();
  std::u16string finger;
  (void)GetFingerName(record.fingerPosition, finger);  // empty for a position outside 0..9
  const auto set = [&row](ListColumn column, std::u16string_view text) { row.cells[column] = SecureString(text); };
  set(kColumnPersonName, record.personName.Text());
  set(kColumnAccount, record.accountName.Text());
  set(kColumnDomain, domain == kLocalDomain ? LoadStringText(kIdsThisComputerSuffix) : domain);
  set(kColumnRights, RightsText(record.authority));
  set(kColumnFinger, finger);
  set(kColumnVerification, VerificationMark(record.verifyEnabled));
  set(kColumnIdentification, LoadStringText(identification_usable ? kIdsMarkYes : kIdsMarkNo));
  set(kColumnComment, record.comment.Text());
  set(kColumnRecordId, Decimal(record.recordId));
  // kColumnWindowsPassword stays empty: the record's password is never read here.
  set(kColumnDirectoryName, domain.find(u'.') != std::u16string::npos ? u"1" : u"0");
  set(kColumnSecurityLevel, Decimal(record.securityLevel));
  row.record_id = record.recordId;
  return row;
}

bool FlipSortDirection(int column) {
  if (column < 0 || column >= kColumnCount) return false;
  std::atomic<int>& flag = SortDirections()[static_cast<std::size_t>(column)];
  int now = flag.load();
  // A failed exchange loads the current flag into `now`, so the next try flips the value another
  // thread left. After success `now` holds the old value: 0 means the flag became 1, descending.
  while (!flag.compare_exchange_weak(now, now == 0 ? 1 : 0)) {
  }
  return now == 0;
}

void SortRows(std::span<ListRow> rows, int column, bool descending) {
  // The column check guards the cell indexing in QuickSort, which has no check of its own.
  if (column < 0 || column >= kColumnCount || rows.size() < 2) return;
  QuickSort(rows, 0, static_cast<std::ptrdiff_t>(rows.size()) - 1, column, descending);
}

}  // namespace torven::useradmin
