/*
 * Lists the user database or adds one record to it from the command line. RunTrvdb answers help
 * and unknown options first, then hands over to List or Add, and DatabaseReachable checks the
 * setup before either opens a TrvDbFile. Add settles its options, the template file and the
 * password before it takes the write lock, and holds that lock from choosing the record number to
 * storing the record. Bad input ends in Usage with kExitUsage, a failing database in Fail with
 * kExitFailed.
 */
#include "common/userdb/trvdb/trvdb_cli.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include "common/userdb/db_layout.h"
#include "common/userdb/trv_db_file.h"
#include "platform/crypto.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/tools/tool_messages.h"

namespace torven::userdb {
namespace {

namespace tools = platform::tools;
using platform::Win32Error;

constexpr char kUsage[] =
    "usage: trvdb list\n"
    "       trvdb add --account NAME --person NAME --template FILE [--domain NAME] [--level 1-5]\n"
    "                 [--identify-only] [--authority N] [--finger N] [--comment TEXT]\n"
    "  The folder is the `path` setting, the key comes from the `GUID` setting.\n"
    "  add reads the account's password from the first line of standard input; the\n"
    "  template's credential ID is set to the new record number.\n";

// Text that is not well-formed UTF-16 still prints, in lossy form, so one odd record cannot stop a
// listing.
std::string Utf8(std::u16string_view text) { return platform::text::Utf16ToUtf8Lossy(text); }

// Puts the codes that mean something particular for this database into its own terms, with the
// number in brackets; the rest get the general text of DescribeError.
std::string Describe(Win32Error code) {
  switch (code) {
    case platform::kErrorPathNotFound: return "the database folder setting `path` is missing or not absolute (3)";
    case platform::kErrorAccessDenied: return "the database is not a private regular file of its owner (5)";
    case platform::kErrorBadFormat: return "the database's header or a record is malformed (11)";
    case kErrorBadLength: return "there is no database (24)";
    case platform::crypto::kNteBadData:
      return "the database and its backup are damaged, or not of this installation's key (0x80090005)";
    default: return tools::DescribeError(code);
  }
}

// Why the database cannot be reached, which the database itself tells only
// as 3: the `path` setting, then its folder. Nothing when both are in order.
std::optional<std::string> LocationProblem() {
  namespace registry = platform::registry;
  // Shared by the messages below, so that each names the exact key to look at.
  const std::string setting = "the database folder setting `path` of HKLM\\" + Utf8(kLocationKey);
  auto key = registry::Key::Open(registry::Hive::kLocalMachine, std::u16string_view(kLocationKey),
                                 registry::Access::kRead);
  if (!key) return "cannot read " + setting + ": " + tools::DescribeError(key.error());
  auto value = key->GetString(std::u16string_view(kLocationValue));
  if (!value) return "cannot read " + setting + ": " + tools::DescribeError(value.error());
  // The empty test must come first, since front() has no meaning on an empty string. The value is
  // shown in quotes so that an empty one can be seen.
  if (value->empty() || value->front() != u'/') return setting + " is not an absolute path: '" + Utf8(*value) + "'";
  const std::filesystem::path folder(Utf8(*value));
  std::error_code error;
  const auto status = std::filesystem::status(folder, error);
  // A folder that does not exist can set the error too; it is let through here because the
  // exists() check below words that case better.
  if (error && error != std::errc::no_such_file_or_directory) {
    return "cannot reach the database folder " + folder.string() + ": " + error.message();
  }
  if (!std::filesystem::exists(status)) return "the database folder " + folder.string() + " does not exist";
  if (!std::filesystem::is_directory(status)) return "the database folder " + folder.string() + " is not a folder";
  return std::nullopt;
}

// Whether the machine root and the database folder are there to be read,
// telling on `err` why not. Nothing is made: both commands only read the
// setup, which is the installer's to make.
bool DatabaseReachable(std::ostream& err) {
  if (!tools::PrepareMachineRoot("trvdb", tools::RootUse::kRead, err)) return false;
  const auto problem = LocationProblem();
  if (problem) err << "trvdb: " << *problem << '\n';
  return !problem;
}

int Fail(std::ostream& err, const std::string& what, Win32Error code) {
  err << "trvdb: " << what << ": " << Describe(code) << '\n';
  return tools::kExitFailed;
}

int Usage(std::ostream& err, const std::string& problem) {
  err << "trvdb: " << problem << '\n' << kUsage;
  return tools::kExitUsage;
}

// Counts first, sizes the buffer by the count and then reads. An empty database skips the read and
// prints "0 records".
int List(std::ostream& out, std::ostream& err) {
  TrvDbFile file;
  std::uint16_t count = 0;
  if (const Win32Error error = file.CountRecords(&count); error != 0) return Fail(err, "cannot count", error);
  std::vector<TrvDbRecord> records(count);
  if (count != 0) {
    if (const Win32Error error = file.FindRecords(nullptr, nullptr, records, &count); error != 0) {
      return Fail(err, "cannot read", error);
    }
  }
  // Nothing goes to `out` until both calls have succeeded, so a failed listing leaves only the
  // message on `err`.
  out << count << (count == 1 ? " record\n" : " records\n");
  for (std::uint16_t i = 0; i < count; ++i) {
    const TrvDbRecord& r = records[i];
    // The security level is shown only for a record with verification on; Add stores 0 there for
    // the others.
    out << "record " << r.recordId << ": account \"" << Utf8(r.accountName.Text()) << "\", domain \""
        << Utf8(r.domainName.Text()) << "\", person \"" << Utf8(r.personName.Text()) << "\", "
        << (r.verifyEnabled != 0 ? "verify at level " + std::to_string(r.securityLevel) : std::string("identify only"))
        << ", authority " << r.authority << ", finger " << r.fingerPosition << ", comment \""
        << Utf8(r.comment.Text()) << "\", template " << r.templateBlob.size() << " bytes\n";
  }
  return tools::kExitOk;
}

// Takes decimal digits only, and the whole text must be used up: "12" gives 12, while "", "-1",
// "5x" and "70000" (beyond 16 bits) give nothing.
std::optional<std::uint16_t> Number(const std::string& text) {
  std::uint16_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The options of `add` as given ("--identify-only" takes no value).
std::optional<std::map<std::string, std::string>> Options(std::span<const std::string> args, std::string& problem) {
  // An option given twice keeps its last value, as the later assignment replaces the earlier one.
  std::map<std::string, std::string> options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--identify-only") {
      options[args[i]] = "";
      continue;
    }
    static const std::string_view kNames[] = {"--account", "--person",    "--template", "--domain",
                                         "--level",   "--authority", "--finger",   "--comment"};
    // A known option in last place has no value to follow it, so it is refused here before args[i
    // + 1] could read past the end.
    if (std::find(std::begin(kNames), std::end(kNames), args[i]) == std::end(kNames) || i + 1 == args.size()) {
      problem = "unknown option or missing value: " + args[i];
      return std::nullopt;
    }
    options[args[i]] = args[i + 1];
    // Steps over the value, which would otherwise be looked up as an option itself.
    ++i;
  }
  // Only presence is checked here; an empty account name gets this far and is turned down in
  // FillRecord.
  for (const char* required : {"--account", "--person", "--template"}) {
    if (!options.contains(required)) {
      problem = std::string("missing ") + required;
      return std::nullopt;
    }
  }
  return options;
}

// The converted copy is wiped: it may be the password.
template <class Text>
bool AssignUtf8(Text& field, std::string_view utf8) {
  auto text = platform::text::Utf8ToUtf16(utf8);
  // Bad UTF-8 and a text too large for the field both come out as false, so callers have to name
  // both causes in one message.
  const bool assigned = text && field.Assign(*text);
  if (text) platform::SecureWipe(text->data(), text->size() * sizeof(char16_t));
  return assigned;
}

// The record of `options` (all but its number); a problem in words.
std::optional<std::string> FillRecord(const std::map<std::string, std::string>& options, TrvDbRecord& record) {
  // Returns a copy. Where an error message asks for a number option again with the fallback "",
  // that fallback never shows, because the defaults used for parsing are all valid.
  auto value = [&](const char* name, const char* fallback) {
    const auto found = options.find(name);
    return found == options.end() ? std::string(fallback) : found->second;
  };
  // The fields count bytes of UTF-16 with a terminator, so an account name may have 255 units
  // ((255 + 1) * 2 = 512), a domain 511, a person name 81 and a comment 127. The default domain
  // has the same text as kLocalDomain.
  if (!AssignUtf8(record.accountName, value("--account", "")) || !AssignUtf8(record.domainName, value("--domain", "\\localhost\\")) ||
      !AssignUtf8(record.personName, value("--person", "")) || !AssignUtf8(record.comment, value("--comment", ""))) {
    return "a text is too long or not UTF-8";
  }
  if (value("--account", "").empty()) return "--account NAME is empty";
  const auto level = Number(value("--level", "3"));
  // The level is checked even with --identify-only, which then stores 0 instead of it: "--level 9
  // --identify-only" is still refused.
  if (!level || *level < 1 || *level > 5) return "--level takes 1 to 5, not '" + value("--level", "") + "'";
  const auto authority = Number(value("--authority", "0"));
  if (!authority) return "--authority takes a number 0 to 65535, not '" + value("--authority", "") + "'";
  const auto finger = Number(value("--finger", "0"));
  if (!finger) return "--finger takes a number 0 to 65535, not '" + value("--finger", "") + "'";
  const bool verify = !options.contains("--identify-only");
  record.verifyEnabled = verify ? 1 : 0;
  record.securityLevel = verify ? *level : 0;
  record.authority = *authority;
  record.fingerPosition = *finger;
  std::ifstream file(value("--template", ""), std::ios::binary);
  if (!file) return "cannot open the template file";
  record.templateBlob.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  // At least 8 bytes are needed for the credential ID that Add writes. The upper limit keeps the
  // item length within 16 bits even with every text field full: 512 + 1024 + 164 + 512 + 256 =
  // 2468, which with the fixed 22 leaves 63045 bytes for the template.
  if (record.templateBlob.size() < 8 || record.templateBlob.size() > 0xFFFF - 22 - 2468) {
    return "the template file is not a stored finger template";
  }
  return std::nullopt;
}

// Checks everything the caller supplied before touching the database, so a usage mistake is
// reported ahead of a setup problem and never while the lock is held.
int Add(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err) {
  std::string problem;
  const auto options = Options(args, problem);
  if (!options) return Usage(err, problem);
  TrvDbRecord record;
  if (const auto bad = FillRecord(*options, record)) return Usage(err, *bad);
  platform::SecureString password;
  std::getline(in, password);
  // Input with CR LF line ends leaves the CR behind, and it would otherwise become part of the
  // password.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  // Both answers are noted first and the plain text is wiped before either complaint can return.
  // An empty password needs its own test, because an empty text fits the field.
  const bool fits = AssignUtf8(record.password, std::string_view(password));
  const bool empty = password.empty();
  platform::SecureWipe(password.data(), password.size());
  if (empty) return Usage(err, "the password (the first line of standard input) is empty");
  if (!fits) return Usage(err, "the password is too long or not UTF-8");
  if (!DatabaseReachable(err)) return tools::kExitFailed;

  // The number goes into the template before the record is added under it.
  auto lock = TrvDbFile::WriteLock::Acquire();
  // The lock lives until Add returns. Releasing it earlier would let another writer take the same
  // number between NextRecordId and AddRecord.
  if (!lock) return Fail(err, "cannot take the database's write lock", lock.error());
  TrvDbFile file;
  std::uint16_t id = 0;
  if (const Win32Error error = file.NextRecordId(&id); error != 0) return Fail(err, "cannot read", error);
  // The result can be ignored: FillRecord has already refused templates under 8 bytes.
  SetTemplateCredentialId(record.templateBlob, id);
  // Nothing here sets recordId, so the number printed below is the one AddRecord left in the
  // record.
  if (const Win32Error error = file.AddRecord(&record); error != 0) return Fail(err, "cannot add", error);
  out << "added record " << record.recordId << '\n';
  return tools::kExitOk;
}

}  // namespace

int RunTrvdb(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err) {
  if (const auto answered = tools::AnswerHelpOrUnknownOption(
          "trvdb", args, kUsage,
          {"--account", "--person", "--template", "--domain", "--level", "--identify-only", "--authority", "--finger",
           "--comment"},
          out, err)) {
    return *answered;
  }
  if (args.empty()) return Usage(err, "no command");
  // List relies on this check having been made, while Add makes its own after reading its input.
  if (args[0] == "list" && args.size() == 1) return DatabaseReachable(err) ? List(out, err) : tools::kExitFailed;
  if (args[0] == "add") return Add(args.subspan(1), in, out, err);
  return Usage(err, "unknown command: " + args[0]);
}

}  // namespace torven::userdb
