// The rows of the main window's list of enrolled fingers: one per record of
// the user database, the twelve cell texts of its columns held in wiping
// strings, and their sort.
//
// Columns 8 to 11 are hidden (width 0) and carry what later commands need
// of a row without reading the database again. Column 9 would carry the
// person's Windows password; it stays empty in every row, so no password
// lies in the list where any reader of its cells could fetch it. A command
// that needs the password reads the record by its ID (column 8).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/userdb/trv_db_record.h"
#include "common/wiping/secure_string.h"

namespace torven::useradmin {

enum ListColumn : int {
  kColumnPersonName = 0,
  kColumnAccount,
  kColumnDomain,
  kColumnRights,
  kColumnFinger,
  kColumnVerification,    // 1:1 authentication allowed: "○" or "×"
  kColumnIdentification,  // usable for 1:N authentication: "○" or "×"
  kColumnComment,
  kColumnRecordId,
  kColumnWindowsPassword,  // always empty
  kColumnDirectoryName,    // "1" for a domain named with a dot (Active Directory), else "0"
  kColumnSecurityLevel,
  kColumnCount
};

// The first of the hidden columns: from here on to the last, width 0.
inline constexpr int kFirstHiddenColumn = kColumnRecordId;

// A column's header (a string id) and its width in pixels.
struct ListColumnSpec {
  std::uint32_t header;
  int width;
};
extern const std::array<ListColumnSpec, kColumnCount> kListColumns;

// The record ID rides along as a number too (column 8 shows it), so the
// commands that act on selected rows never parse a cell.
struct ListRow {
  std::array<SecureString, kColumnCount> cells;
  std::uint16_t record_id = 0;
};

// The row of `record`. `identification_usable` false marks column 6 "×"
// (the filter option judged the stored template unusable for 1:N).
ListRow MakeListRow(const TrvDbRecord& record, bool identification_usable);

// Turns the sort direction of `column` (0..11) around and gives the new
// one: true for descending. The directions are the process's, shared by
// every main window, and all ascending (0) at start, so a column's first
// click sorts descending.
bool FlipSortDirection(int column);

// Sorts `rows` by the text of `column`, compared by UTF-16 code units:
// a quicksort whose pivot is the middle row (equal texts keep no order).
void SortRows(std::span<ListRow> rows, int column, bool descending);

}  // namespace torven::useradmin
