/*
 * Carries out one account command per run and turns its outcome into an exit status.
 * RunTrvaccounts() answers --help, refuses unknown options and commands, prepares the machine root
 * and hands the words to Run(), which checks them by the rules of that one command and calls the
 * platform's account functions. A wrong command line found on the way is thrown as Usage and
 * caught in RunTrvaccounts(), while a refusal by the platform comes back as a value and is printed
 * where it happens.
 */
#include "platform/tools/trvaccounts_cli.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>

#include "platform/accounts.h"
#include "platform/secure_bytes.h"
#include "platform/text.h"
#include "platform/tools/tool_messages.h"

namespace torven::platform::tools {
namespace {

// Read in both directions, by ParseFlags() from word to bit and by FlagWords() from bit to word.
// The order of the rows is the order in which FlagWords() prints them. The 5 must grow with the
// rows, and kUsage repeats the words by hand.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 5> kFlagNames{{
    {"disabled", kAccountDisabled},
    {"locked", kAccountLockedOut},
    {"expired", kAccountPasswordExpired},
    {"must-change", kAccountMustChangePassword},
    {"no-interactive", kAccountNoInteractiveLogon},
}};

// Thrown for a wrong command line from any depth below Run(); RunTrvaccounts() prints "what" after
// the program's name and returns kExitUsage.
struct Usage {
  std::string what;
};

std::u16string Wide(std::string_view text) { return text::Utf8ToUtf16Lossy(text); }

// "DOMAIN\NAME" or a local "NAME".
std::pair<std::u16string, std::u16string> SplitName(std::string_view name) {
  // The first backslash divides: "CORP\alice" gives "CORP" and "alice", and "A\B\C" gives "A" and
  // "B\C". Neither part is checked here for being empty.
  const auto slash = name.find('\\');
  if (slash == std::string_view::npos) return {std::u16string(kLocalAccountDomain), Wide(name)};
  return {Wide(name.substr(0, slash)), Wide(name.substr(slash + 1))};
}

// Takes words off the front of the list and ORs in the flag of each, so a repeated word changes
// nothing. An empty list gives 0 like "none", but "none" counts only as the whole list: in
// "none,locked" it is an unknown flag and throws.
std::uint32_t ParseFlags(std::string_view list) {
  if (list == "none") return 0;
  std::uint32_t flags = 0;
  while (!list.empty()) {
    const auto comma = list.find(',');
    const std::string_view word = list.substr(0, comma);
    bool known = false;
    for (const auto& [name, flag] : kFlagNames) {
      if (word == name) {
        flags |= flag;
        known = true;
      }
    }
    if (!known) throw Usage{"unknown account flag '" + std::string(word) + "'"};
    // Without a comma this was the last word, and the empty rest ends the loop. A comma at the
    // very end leaves an empty rest too and is accepted; an empty word between two commas throws
    // above.
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
  }
  return flags;
}

// Gives words that ParseFlags() reads back: kAccountDisabled with kAccountMustChangePassword
// becomes "disabled,must-change". Bits without a row in kFlagNames are left out, so a value of
// such bits alone reads "none", as 0 does.
std::string FlagWords(std::uint32_t flags) {
  std::string words;
  for (const auto& [name, flag] : kFlagNames) {
    if ((flags & flag) != 0) words += (words.empty() ? "" : ",") + std::string(name);
  }
  return words.empty() ? "none" : words;
}

// The command's words after its name: positional ones, then --options
// (an option listed in `switches` takes no value).
struct Words {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;

  // The first of several options of one name wins. A switch is stored with an empty value, so
  // callers ask for it with has_value() and not by its text.
  std::optional<std::string> Option(std::string_view name) const {
    for (const auto& [key, value] : options) {
      if (key == name) return value;
    }
    return std::nullopt;
  }
};

// Checks the words after args[0] against one command's rules; plain words and options may mix in
// any order. It returns only with exactly the asked number of plain words, so callers may index
// "positional" up to that count without a test.
Words ParseWords(const std::vector<std::string>& args, std::size_t positional,
                 std::initializer_list<std::string_view> valued, std::initializer_list<std::string_view> switches) {
  Words words;
  for (std::size_t at = 1; at < args.size(); ++at) {
    const std::string& word = args[at];
    if (!word.starts_with("--")) {
      words.positional.push_back(word);
      continue;
    }
    const std::string_view name = std::string_view(word).substr(2);
    if (std::find(switches.begin(), switches.end(), name) != switches.end()) {
      words.options.emplace_back(name, "");
    } else if (std::find(valued.begin(), valued.end(), name) != valued.end() && at + 1 < args.size()) {
      // The next word is the value even if it begins with dashes, and ++at keeps the loop from
      // reading it again. A valued option that is the last word falls to the throw below.
      words.options.emplace_back(name, args[++at]);
    } else {
      throw Usage{"unknown or incomplete option '" + word + "'"};
    }
  }
  if (words.positional.size() != positional) throw Usage{"wrong number of arguments for '" + args[0] + "'"};
  return words;
}

// `done` when the change is made, else why `what` could not be done.
int Report(Status status, std::string_view done, const std::string& what, std::ostream& out, std::ostream& err) {
  if (!status) {
    err << "trvaccounts: cannot " << what << ": " << DescribeWriteError(status.error()) << '\n';
    return kExitFailed;
  }
  out << done << '\n';
  return kExitOk;
}

int List(std::ostream& out, std::ostream& err) {
  auto accounts = ListAccounts();
  if (!accounts) {
    err << "trvaccounts: cannot list the accounts: " << DescribeError(accounts.error()) << '\n';
    return kExitFailed;
  }
  for (const Account& account : *accounts) {
    out << text::Utf16ToUtf8Lossy(account.domain) << '\\' << text::Utf16ToUtf8Lossy(account.name) << "\tupn="
        << (account.upn.empty() ? "-" : text::Utf16ToUtf8Lossy(account.upn)) << "\tflags=" << FlagWords(account.flags)
        << '\n';
  }
  return kExitOk;
}

// The password on standard input; a usage error when it is too long or
// holds a NUL, of which nothing more is read.
SecureU16String ReadPassword(std::istream& in) {
  auto password = ReadSecretLine(in);
  if (!password) throw Usage{"the password is " + std::string(kSecretRefused)};
  // Returning *password without the move would copy the secret, since it is the content of an
  // optional and not a local variable of its own.
  return std::move(*password);
}

// The longest account name, in UTF-16 units, the platform takes (UNLEN).
constexpr std::size_t kMaxAccountNameLength = 256;

// Whether `domain` is this computer's own accounts', its primary domain or
// a domain it trusts (by NetBIOS name, as accounts name their domain).
bool KnownDomain(std::u16string_view domain) {
  // The local domain is compared exactly, the others without regard to ASCII case. A primary
  // domain that cannot be read is passed over and the trusts are still asked; if those cannot be
  // read, the domain counts as unknown.
  if (domain == kLocalAccountDomain) return true;
  if (const auto primary = QueryPrimaryDomain(); primary && text::EqualsIgnoringAsciiCase(primary->name, domain)) {
    return true;
  }
  std::vector<DomainTrust> trusts;
  if (DsEnumerateDomainTrustsW(nullptr, ~0u, &trusts) != kSuccess) return false;
  return std::any_of(trusts.begin(), trusts.end(), [&](const DomainTrust& trust) {
    return trust.netbios_name && text::EqualsIgnoringAsciiCase(*trust.netbios_name, domain);
  });
}

// A refused logon is this command's answer, so it goes to "out" just as a success does; the exit
// status tells the two apart.
int Logon(const std::string& name, std::istream& in, std::ostream& out) {
  const auto [domain, user] = SplitName(name);
  const SecureU16String password = ReadPassword(in);
  LogonToken token;
  // c_str() carries no length, so a password would end at an embedded NUL; ReadSecretLine() has
  // already refused such a line.
  const Win32Error result =
      LogonUserW(user.c_str(), domain.c_str(), password.c_str(), LOGON32_LOGON_INTERACTIVE, LOGON32_PROVIDER_DEFAULT,
                 &token);
  out << (result == kSuccess ? "logon succeeded" : "logon refused: " + DescribeError(result)) << '\n';
  return result == kSuccess ? kExitOk : kExitFailed;
}

int Tokens(std::ostream& out, std::ostream& err) {
  auto open = OpenLogonTokenCount();
  auto attempts = LogonAttemptCount();
  if (!open || !attempts) {
    err << "trvaccounts: cannot count the tokens: " << DescribeError(open ? attempts.error() : open.error()) << '\n';
    return kExitFailed;
  }
  out << "open tokens: " << *open << ", logon attempts: " << *attempts << '\n';
  return kExitOk;
}

// Expects args[0] to exist. Each branch checks its words before it asks for a change, so a wrong
// command line ends in Usage with no account touched. A command added here must also stand in
// kCommands, or it is refused before it arrives.
int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  const std::string& command = args[0];
  if (command == "list") return ParseWords(args, 0, {}, {}), List(out, err);
  if (command == "tokens") return ParseWords(args, 0, {}, {}), Tokens(out, err);
  if (command == "logon") return Logon(ParseWords(args, 1, {}, {}).positional[0], in, out);
  if (command == "add") {
    const Words words = ParseWords(args, 1, {"upn", "flags"}, {});
    auto [domain, name] = SplitName(words.positional[0]);
    if (name.size() > kMaxAccountNameLength) throw Usage{"an account name is at most 256 characters"};
    // The flags are parsed here, before the password is read, so a wrong list is told without
    // waiting for standard input.
    const Account account{domain, name, Wide(words.Option("upn").value_or("")),
                          ParseFlags(words.Option("flags").value_or("none"))};
    const SecureU16String password = ReadPassword(in);
    if (!KnownDomain(domain)) {
      err << "trvaccounts: cannot add the account " << words.positional[0] << ": the domain "
          << text::Utf16ToUtf8Lossy(domain)
          << " is neither this computer's (.) nor its primary domain nor a trusted one (" << kErrorNoSuchDomain
          << ")\n";
      return kExitFailed;
    }
    return Report(AddAccount(account, std::u16string_view(password.data(), password.size())), "account added",
                  "add the account " + words.positional[0], out, err);
  }
  if (command == "password") {
    // A copy, because the Words it comes from is gone after this statement and a reference into it
    // would dangle.
    const std::string account = ParseWords(args, 1, {}, {}).positional[0];
    const auto [domain, name] = SplitName(account);
    const SecureU16String password = ReadPassword(in);
    return Report(SetAccountPassword(domain, name, std::u16string_view(password.data(), password.size())),
                  "password set", "set the password of " + account, out, err);
  }
  if (command == "flags") {
    const Words words = ParseWords(args, 2, {}, {});
    const auto [domain, name] = SplitName(words.positional[0]);
    return Report(SetAccountFlags(domain, name, ParseFlags(words.positional[1])), "flags set",
                  "set the flags of " + words.positional[0], out, err);
  }
  if (command == "remove") {
    const std::string account = ParseWords(args, 1, {}, {}).positional[0];
    const auto [domain, name] = SplitName(account);
    return Report(RemoveAccount(domain, name), "account removed", "remove the account " + account, out, err);
  }
  if (command == "domain") {
    // Taken before ParseWords(), which is given no option "none" below and would throw. The size
    // test leaves "domain --none CORP" to it, to be refused.
    if (args.size() == 2 && args[1] == "--none") {
      return Report(SetPrimaryDomain(std::nullopt), "no domain", "leave the domain", out, err);
    }
    const Words words = ParseWords(args, 1, {"dns", "sid"}, {"unreachable"});
    const PrimaryDomain domain{Wide(words.positional[0]), Wide(words.Option("dns").value_or("")),
                               Wide(words.Option("sid").value_or(""))};
    return Report(SetPrimaryDomain(domain, words.Option("unreachable").has_value()), "primary domain set",
                  "set the primary domain " + words.positional[0], out, err);
  }
  if (command == "group") {
    const Words words = ParseWords(args, 3, {}, {});
    const std::string& action = words.positional[0];
    const std::string& group = words.positional[1];
    const std::string& member = words.positional[2];
    const auto [domain, name] = SplitName(member);
    if (action == "add") {
      return Report(AddGroupMember(Wide(group), domain, name), "member added",
                    "add " + member + " to the group " + group, out, err);
    }
    if (action == "remove") {
      return Report(RemoveGroupMember(Wide(group), domain, name), "member removed",
                    "remove " + member + " from the group " + group, out, err);
    }
    throw Usage{"group takes add or remove, not '" + action + "'"};
  }
  if (command == "trust") {
    const Words words = ParseWords(args, 1, {"dns", "flags"}, {"unreachable"});
    DomainTrust trust{Wide(words.positional[0]), std::nullopt, 0x20};
    if (auto dns = words.Option("dns")) trust.dns_name = Wide(*dns);
    if (auto flags = words.Option("flags")) {
      // The value must be decimal digits to its end: "34" is taken, while "0x22" stops at the x
      // after a 0 and is refused, as are an empty value and one too large for the field.
      const auto [end, error] = std::from_chars(flags->data(), flags->data() + flags->size(), trust.flags);
      if (error != std::errc{} || end != flags->data() + flags->size()) throw Usage{"--flags takes a number"};
    }
    return Report(AddDomainTrust(trust, words.Option("unreachable").has_value()), "trust added",
                  "add the trust " + words.positional[0], out, err);
  }
  throw Usage{"unknown command '" + command + "'"};
}

constexpr std::string_view kUsage =
    "usage: trvaccounts list | add [DOMAIN\\]NAME [--upn UPN] [--flags LIST] | password [DOMAIN\\]NAME\n"
    "       | flags [DOMAIN\\]NAME LIST | remove [DOMAIN\\]NAME | logon [DOMAIN\\]NAME | tokens\n"
    "       | domain NAME [--dns DNS] [--sid SID] [--unreachable] | domain --none\n"
    "       | trust NAME [--dns DNS] [--flags N] [--unreachable]\n"
    "       | group add|remove GROUP [DOMAIN\\]NAME\n"
    "Passwords are read from standard input. LIST: none, or disabled,locked,expired,must-change,no-interactive\n"
    "GROUP: Administrators, Users, or DOMAIN\\Domain Admins, DOMAIN\\Domain Users\n";

// Looked up before the root is prepared, so a mistyped command creates nothing. A name listed here
// without a branch in Run() ends in the throw there.
constexpr std::string_view kCommands[] = {"list",   "add",    "password", "flags", "remove",
                                          "logon",  "tokens", "domain",   "trust", "group"};

}  // namespace

int RunTrvaccounts(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  if (const auto answered = AnswerHelpOrUnknownOption(
          "trvaccounts", args, kUsage, {"--upn", "--flags", "--dns", "--sid", "--unreachable", "--none"}, out, err)) {
    return *answered;
  }
  if (args.empty() || std::find(std::begin(kCommands), std::end(kCommands), args[0]) == std::end(kCommands)) {
    err << "trvaccounts: " << (args.empty() ? "no command" : "unknown command '" + args[0] + "'") << '\n' << kUsage;
    return kExitUsage;
  }
  // These three fail when the root is missing, for they would find no accounts in a new one; the
  // other commands may create it.
  const bool reads = args[0] == "list" || args[0] == "tokens" || args[0] == "logon";
  if (!PrepareMachineRoot("trvaccounts", reads ? RootUse::kRead : RootUse::kSetUp, err)) return kExitFailed;
  try {
    return Run(args, in, out, err);
  } catch (const Usage& usage) {
    err << "trvaccounts: " << usage.what << '\n';
    return kExitUsage;
  }
}

}  // namespace torven::platform::tools
