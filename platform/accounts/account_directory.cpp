// SIDs of domains and accounts, the name and SID look-ups both ways, the
// group memberships and the domain controllers, as the system's code asks
// them of Windows.
#include "platform/accounts/account_directory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "platform/accounts/account_database.h"
#include "platform/accounts/account_store.h"
#include "platform/accounts/domains.h"
#include "platform/crypto.h"
#include "platform/sqlite/statement.h"
#include "platform/text.h"

namespace torven::platform {
namespace {

using accounts::AccountDomain;
using accounts::Identity;
using sqlite::Statement;

// Size of the two arrays below. They are indexed by the numeric value of an AccountCall, so this
// must stay above the largest one.
constexpr std::size_t kAccountCalls = 7;
// How many more times each call is to fail. All start at zero, so nothing fails until
// FailAccountCallForTesting sets a count.
std::array<std::atomic<int>, kAccountCalls> g_failures_left{};
std::array<std::atomic<Win32Error>, kAccountCalls> g_failure_errors{};

// Has to equal kBuiltinGroupDomain: GiveIdentity writes membership rows under that constant, and
// GroupsOf is asked for them under this one.
constexpr std::u16string_view kBuiltin = u"BUILTIN";

using accounts::Utf8;
using accounts::Wide;

bool Same(std::u16string_view a, std::u16string_view b) { return text::EqualsIgnoringAsciiCase(a, b); }

// Expects a name as stored, not as a caller typed it; typed names go through ResolveDomain first.
bool IsLocal(std::u16string_view stored_domain) { return stored_domain == kLocalAccountDomain; }

// Names that map without the store.
struct WellKnownName {
  std::u16string_view domain;
  std::u16string_view name;
  // An accessor, called when an entry matches or is compared, so the constexpr table holds no Sid
  // itself.
  const Sid& (*sid)();
  SidNameUse use;
};
// Searched from the top, first match wins. Everyone has an empty domain, so "Everyone" and
// "\Everyone" match it but "BUILTIN\Everyone" doesn't.
constexpr WellKnownName kWellKnownNames[] = {
    {u"", u"Everyone", EveryoneSid, SidNameUse::kWellKnownGroup},
    {kBuiltin, kBuiltin, BuiltinDomainSid, SidNameUse::kDomain},
    {kBuiltin, u"Administrators", AdministratorsSid, SidNameUse::kAlias},
    {kBuiltin, u"Users", UsersSid, SidNameUse::kAlias},
};

// Every domain's global groups.
struct GlobalGroup {
  std::u16string_view name;
  std::uint32_t rid;
};
constexpr GlobalGroup kGlobalGroups[] = {{u"Domain Admins", kDomainAdminsRid}, {u"Domain Users", kDomainUsersRid}};

// The result points into the constant table, so it stays valid, and its name has the canonical
// spelling whatever case was asked for.
const GlobalGroup* FindGlobalGroup(std::u16string_view name) {
  for (const GlobalGroup& group : kGlobalGroups) {
    if (Same(group.name, name)) return &group;
  }
  return nullptr;
}

// "DOMAIN\name" split at the first '\'; no domain when there is none.
struct SplitName {
  std::optional<std::u16string_view> domain;
  std::u16string_view name;
};
// Both parts are views into `text`, which must outlive them. "CORP\bob" gives "CORP" and "bob",
// and "A\b\c" gives "A" and "b\c". "\bob" gives an empty domain, which is not the same as none: it
// is looked up as a domain, while a bare "bob" is searched for in several.
SplitName Split(std::u16string_view text) {
  const auto slash = text.find(u'\\');
  if (slash == std::u16string_view::npos) return {std::nullopt, text};
  return {text.substr(0, slash), text.substr(slash + 1)};
}

bool IsThisComputer(const char16_t* system) { return system == nullptr || *system == u'\0'; }

Result<Sid> MachineSid(sqlite::Database& db) {
  auto select = Statement::Prepare(db, "SELECT value FROM machine WHERE name = 'sid'");
  if (!select) return Result<Sid>::Error(select.error());
  auto row = select->Step();
  if (!row) return Result<Sid>::Error(row.error());
  // A missing row and text that doesn't parse end alike in kErrorInvalidData. No SID is made up
  // here, since a fresh one would disagree with the SIDs already handed out.
  std::optional<Sid> sid = *row ? Sid::FromText(Wide(select->Text(0))) : std::nullopt;
  if (!sid) return Result<Sid>::Error(kErrorInvalidData);
  return *sid;
}

// A SID for a domain stored without one: S-1-5-21 and three numbers from a
// hash of the machine SID and the domain's name, so it stays the same.
Result<Sid> DerivedDomainSid(const Sid& machine, std::u16string_view name) {
  std::vector<std::uint8_t> input(machine.bytes().begin(), machine.bytes().end());
  // Domain names compare without regard to ASCII case, so "corp" and "CORP" must hash alike. Only
  // a to z are changed, which leaves multi-byte UTF-8 sequences intact.
  std::string upper = Utf8(name);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; });
  input.insert(input.end(), upper.begin(), upper.end());
  auto digest = crypto::Hash::Digest(crypto::AlgId::kSha256, input);
  if (!digest) return Result<Sid>::Error(digest.error());
  std::uint32_t subs[4] = {21, 0, 0, 0};
  // The first 12 of the digest's 32 bytes become the last three numbers. Changing the hash, the
  // order of its input or this slice would change the SID of every domain that relies on
  // derivation.
  std::memcpy(&subs[1], digest->data(), 12);
  return *Sid::Make(5, subs);
}

// The SID of a domain: the machine's for the local accounts, the stored one
// of the primary domain, else derived.
Result<Sid> DomainSid(sqlite::Database& db, const AccountDomain& domain) {
  auto machine = MachineSid(db);
  // Returns the machine's answer for the local accounts and, in the same test, its error for any
  // domain.
  if (!machine || IsLocal(domain.stored_name)) return machine;
  // A stored SID is used only if it parses and has room for one more number, because callers
  // append a RID to it. One that is already at kMaxSubAuthorities falls through to the derived
  // SID.
  if (auto stored = Sid::FromText(domain.sid); stored && stored->sub_authority_count() < Sid::kMaxSubAuthorities) {
    return *stored;
  }
  return DerivedDomainSid(*machine, domain.stored_name);
}

// The texts can stay empty because DomainSid answers for the local accounts before it reads the
// domain's SID.
AccountDomain LocalDomain() { return AccountDomain{std::u16string(kLocalAccountDomain), false, u"", u"", false}; }

// The local accounts, then every domain the machine knows.
std::vector<AccountDomain> AllDomains() {
  // The local accounts come first, so in MapDomainName the computer wins over a domain of the same
  // name.
  std::vector<AccountDomain> domains{LocalDomain()};
  for (AccountDomain& domain : accounts::KnownDomains()) domains.push_back(std::move(domain));
  return domains;
}

// Where to look for an account `split` names: its domain, or the local
// accounts and then the primary domain.
std::vector<AccountDomain> DomainsToSearch(const SplitName& split) {
  const std::u16string computer = accounts::StoredComputerNetBiosName();
  if (split.domain) {
    auto resolved = accounts::ResolveDomain(*split.domain, computer);
    // An unknown domain gives an empty list, not an error, so the callers' loops find nothing and
    // report a missing account.
    return resolved ? std::vector<AccountDomain>{std::move(*resolved)} : std::vector<AccountDomain>{};
  }
  std::vector<AccountDomain> domains{LocalDomain()};
  for (AccountDomain& domain : accounts::KnownDomains()) {
    // Other known domains are left out: a bare "bob" is looked for locally and in the primary
    // domain, while a "bob" elsewhere is found only with its domain in front.
    if (domain.primary) domains.push_back(std::move(domain));
  }
  return domains;
}

using IdentityAnswer = Result<std::optional<Identity>>;

// The account of `domain` that `sql` selects (its parameters bound by `bind`).
template <class Bind>
IdentityAnswer SelectIdentity(sqlite::Database& db, const AccountDomain& domain, std::string_view sql, Bind bind) {
  // `sql` must select domain, name, UPN and RID in that order, since the columns are read by
  // position below.
  auto select = Statement::Prepare(db, sql);
  if (!select) return IdentityAnswer::Error(select.error());
  bind(*select);
  auto row = select->Step();
  if (!row) return IdentityAnswer::Error(row.error());
  // No row is a success with an empty optional, so callers can tell a missing account from a
  // failed query. The domain's SID is worked out only once there is a row.
  if (!*row) return std::optional<Identity>();
  auto domain_sid = DomainSid(db, domain);
  if (!domain_sid) return IdentityAnswer::Error(domain_sid.error());
  const auto sid = domain_sid->WithRid(static_cast<std::uint32_t>(select->Int(3)));
  if (!sid) return IdentityAnswer::Error(kErrorInvalidData);
  return std::optional<Identity>(Identity{Wide(select->Text(0)), Wide(select->Text(1)), Wide(select->Text(2)), *sid});
}

// The inner join leaves out an account that has no RID row, since no SID could be built for it.
// The columns must stay in the order SelectIdentity reads, here and in kSelectByRid.
constexpr std::string_view kSelectByName =
    "SELECT a.domain, a.name, coalesce(a.upn, ''), r.rid FROM accounts a JOIN account_rids r "
    "ON r.domain = a.domain AND r.name = a.name WHERE a.domain = ?1 AND a.name = ?2";
constexpr std::string_view kSelectByRid =
    "SELECT a.domain, a.name, coalesce(a.upn, ''), r.rid FROM accounts a JOIN account_rids r "
    "ON r.domain = a.domain AND r.name = a.name WHERE a.domain = ?1 AND r.rid = ?2";

IdentityAnswer IdentityByName(sqlite::Database& db, const AccountDomain& domain, std::u16string_view name) {
  // The columns ignore ASCII case and the query returns the stored text, so asking for "BOB" can
  // yield an Identity named "bob".
  return SelectIdentity(db, domain, kSelectByName,
                        [&](Statement& s) { s.Bind(1, Utf8(domain.stored_name)).Bind(2, Utf8(name)); });
}

// RIDs are unique across the machine, but the domain is still part of the condition: RID 1005
// given to an account of one domain must not answer for a SID that joins 1005 to another domain's
// SID.
IdentityAnswer IdentityByRid(sqlite::Database& db, const AccountDomain& domain, std::uint32_t rid) {
  return SelectIdentity(db, domain, kSelectByRid, [&](Statement& s) {
    s.Bind(1, Utf8(domain.stored_name)).Bind(2, static_cast<std::int64_t>(rid));
  });
}

// What a name or SID maps to.
struct Mapped {
  Sid sid;
  std::u16string name;
  std::u16string domain;
  SidNameUse use = SidNameUse::kUser;
};
using MappedAnswer = Result<std::optional<Mapped>>;

std::optional<Mapped> MapWellKnownName(const SplitName& split) {
  for (const WellKnownName& known : kWellKnownNames) {
    // Without a domain only the name is compared, so a bare "Users" means BUILTIN\Users.
    if (split.domain && !Same(*split.domain, known.domain)) continue;
    if (Same(split.name, known.name)) {
      return Mapped{known.sid(), std::u16string(known.name), std::u16string(known.domain), known.use};
    }
  }
  return std::nullopt;
}

// A bare domain name: the computer's or one the machine knows.
MappedAnswer MapDomainName(sqlite::Database& db, std::u16string_view name) {
  for (const AccountDomain& domain : AllDomains()) {
    const std::u16string shown = accounts::DomainDisplayName(domain.stored_name);
    // The check for an empty DNS name keeps an empty `name` from matching a domain that has none.
    if (!Same(shown, name) && !(!domain.dns_name.empty() && Same(domain.dns_name, name))) continue;
    auto sid = DomainSid(db, domain);
    if (!sid) return MappedAnswer::Error(sid.error());
    return std::optional<Mapped>(Mapped{*sid, shown, shown, SidNameUse::kDomain});
  }
  return std::optional<Mapped>();
}

// The order sets what an ambiguous name means: well-known names first, then a bare domain name,
// then accounts and global groups. If an account is named like the computer, the bare name yields
// the computer's domain, and the account needs its domain in front.
MappedAnswer MapName(sqlite::Database& db, std::u16string_view text) {
  const SplitName split = Split(text);
  if (auto known = MapWellKnownName(split)) return known;
  if (!split.domain) {
    auto domain = MapDomainName(db, split.name);
    // Stops on an error as well as on a hit; only an empty success goes on to the accounts.
    if (!domain || *domain) return domain;
  }
  for (const AccountDomain& domain : DomainsToSearch(split)) {
    auto identity = IdentityByName(db, domain, split.name);
    if (!identity) return MappedAnswer::Error(identity.error());
    const std::u16string shown = accounts::DomainDisplayName(domain.stored_name);
    if (*identity) return std::optional<Mapped>(Mapped{(*identity)->sid, (*identity)->name, shown, SidNameUse::kUser});
    // Reached only when the domain has no such account, so an account hides a global group of the
    // same name. The local accounts have no global groups: a bare "Domain Users" passes them by
    // and is answered by the primary domain.
    const GlobalGroup* group = IsLocal(domain.stored_name) ? nullptr : FindGlobalGroup(split.name);
    if (group == nullptr) continue;
    auto domain_sid = DomainSid(db, domain);
    if (!domain_sid) return MappedAnswer::Error(domain_sid.error());
    // WithRid is dereferenced unchecked, which relies on DomainSid having passed over stored SIDs
    // with no room for a RID.
    return std::optional<Mapped>(
        Mapped{*domain_sid->WithRid(group->rid), std::u16string(group->name), shown, SidNameUse::kGroup});
  }
  return std::optional<Mapped>();
}

MappedAnswer MapSidInDomain(sqlite::Database& db, const AccountDomain& domain, const Sid& sid) {
  auto domain_sid = DomainSid(db, domain);
  if (!domain_sid) return MappedAnswer::Error(domain_sid.error());
  const std::u16string shown = accounts::DomainDisplayName(domain.stored_name);
  if (sid == *domain_sid) return std::optional<Mapped>(Mapped{sid, shown, shown, SidNameUse::kDomain});
  // Without this the index below would be computed from zero minus one.
  if (sid.sub_authority_count() == 0) return std::optional<Mapped>();
  const std::uint32_t rid = sid.sub_authority(sid.sub_authority_count() - 1);
  // Tests membership by rebuilding: the domain's SID plus the last number must give `sid` again.
  // For S-1-5-21-1-2-3-1000 the RID is 1000, and only the domain S-1-5-21-1-2-3 passes;
  // S-1-5-21-1-2-4 doesn't.
  if (domain_sid->WithRid(rid) != sid) return std::optional<Mapped>();
  // Global groups have no row in account_rids, so their RIDs are answered from the table before
  // the accounts are queried. For the local accounts no entry applies.
  for (const GlobalGroup& group : kGlobalGroups) {
    if (!IsLocal(domain.stored_name) && group.rid == rid) {
      return std::optional<Mapped>(Mapped{sid, std::u16string(group.name), shown, SidNameUse::kGroup});
    }
  }
  auto identity = IdentityByRid(db, domain, rid);
  if (!identity) return MappedAnswer::Error(identity.error());
  if (!*identity) return std::optional<Mapped>();
  return std::optional<Mapped>(Mapped{sid, (*identity)->name, shown, SidNameUse::kUser});
}

std::optional<Mapped> MapWellKnownSid(const Sid& sid) {
  for (const WellKnownName& known : kWellKnownNames) {
    if (known.sid() == sid) return Mapped{sid, std::u16string(known.name), std::u16string(known.domain), known.use};
  }
  return std::nullopt;
}

MappedAnswer MapSid(sqlite::Database& db, const Sid& sid) {
  for (const AccountDomain& domain : AllDomains()) {
    auto mapped = MapSidInDomain(db, domain, sid);
    // An error in one domain ends the search too, rather than being passed over as "not found". A
    // SID that fits no domain ends in the empty answer below.
    if (!mapped || *mapped) return mapped;
  }
  return std::optional<Mapped>();
}

// Callers keep the returned shared_ptr in a local for as long as they use the database reference
// taken from it.
Result<std::shared_ptr<sqlite::Database>> Store() {
  return accounts::ConnectAccountDatabase(accounts::AccountDatabasePath());
}

// The group a caller names, as the store keeps it.
struct StoredGroup {
  std::u16string domain;  // "BUILTIN" or the domain's stored name
  std::u16string name;
  bool local = true;
};

// Local groups may be named bare or under BUILTIN, global groups only with their domain:
// "corp\domain users" works and a bare "Domain Users" doesn't. The names returned are the tables'
// spelling, not the caller's.
std::optional<StoredGroup> ParseGroup(std::u16string_view text) {
  const SplitName split = Split(text);
  if (!split.domain || Same(*split.domain, kBuiltin)) {
    for (std::u16string_view local : {std::u16string_view(u"Administrators"), std::u16string_view(u"Users")}) {
      if (Same(split.name, local)) return StoredGroup{std::u16string(kBuiltin), std::u16string(local), true};
    }
    return std::nullopt;
  }
  const GlobalGroup* group = FindGlobalGroup(split.name);
  auto domain = accounts::ResolveDomain(*split.domain, accounts::StoredComputerNetBiosName());
  // A global group under the computer's own name is refused, as only domains have them.
  if (group == nullptr || !domain || IsLocal(domain->stored_name)) return std::nullopt;
  return StoredGroup{domain->stored_name, std::u16string(group->name), false};
}

// Adds (`add`) or removes a membership, with the Windows answers.
Status ChangeMembership(std::u16string_view group_text, std::u16string_view member_domain,
                        std::u16string_view member_name, bool add) {
  const std::optional<StoredGroup> group = ParseGroup(group_text);
  if (!group) return kErrorGroupNotFound;
  // An empty member domain stands for the local accounts.
  const std::u16string domain_text(member_domain.empty() ? kLocalAccountDomain : member_domain);
  return accounts::WriteAccounts([&](sqlite::Database& db) -> Status {
    auto domain = accounts::ResolveDomain(domain_text, accounts::StoredComputerNetBiosName());
    // A global group takes members of its own domain only, while a local group takes accounts of
    // any domain that resolves. A mismatch is answered as an unknown user.
    if (!domain || (!group->local && !Same(domain->stored_name, group->domain))) return kErrorUserNotFound;
    auto member = IdentityByName(db, *domain, member_name);
    if (!member) return member.error();
    if (!*member) return kErrorUserNotFound;
    auto change = Statement::Prepare(db, add ? "INSERT OR IGNORE INTO group_members(group_domain, group_name, "
                                               "member_domain, member_name) VALUES(?1, ?2, ?3, ?4)"
                                             : "DELETE FROM group_members WHERE group_domain = ?1 AND group_name = ?2 "
                                               "AND member_domain = ?3 AND member_name = ?4");
    if (!change) return change.error();
    change->Bind(1, Utf8(group->domain)).Bind(2, Utf8(group->name));
    // Binds the names read from the store, so the membership row is spelt like the account's row
    // whatever the caller typed.
    change->Bind(3, Utf8((*member)->domain)).Bind(4, Utf8((*member)->name));
    if (Status status = change->Run(); !status) return status;
    // The row count replaces a query for existing membership: zero means OR IGNORE met the row
    // already there, or DELETE found none. Adding the same member twice therefore succeeds first
    // and then gives kErrorMemberInAlias or kErrorUserInGroup.
    if (db.Changes() != 0) return {};
    if (add) return group->local ? kErrorMemberInAlias : kErrorUserInGroup;
    return group->local ? kErrorMemberNotInAlias : kErrorUserNotInGroup;
  });
}

// The groups of `group_domain` ("BUILTIN" for the local ones) that hold
// `member` directly, by name.
Result<std::vector<std::u16string>> GroupsOf(sqlite::Database& db, std::u16string_view group_domain,
                                             const Identity& member) {
  using Answer = Result<std::vector<std::u16string>>;
  // Reads direct memberships only. A local group that an account has through a global group is
  // worked out in GroupSids and doesn't appear here.
  auto select = Statement::Prepare(db,
                                   "SELECT group_name FROM group_members WHERE group_domain = ?1 AND "
                                   "member_domain = ?2 AND member_name = ?3 ORDER BY group_name");
  if (!select) return Answer::Error(select.error());
  select->Bind(1, Utf8(group_domain)).Bind(2, Utf8(member.domain)).Bind(3, Utf8(member.name));
  std::vector<std::u16string> groups;
  for (;;) {
    auto row = select->Step();
    if (!row) return Answer::Error(row.error());
    if (!*row) return groups;
    groups.push_back(Wide(select->Text(0)));
  }
}

// The domain whose controller `server` names ("\\NAME-DC" or "NAME-DC").
std::optional<AccountDomain> DomainOfController(std::u16string_view server) {
  while (!server.empty() && server.front() == u'\\') server.remove_prefix(1);
  for (AccountDomain& domain : accounts::KnownDomains()) {
    // ControllerName starts with two backslashes, and substr(2) drops them because those of
    // `server` were stripped above. "\\CORP-DC" and "CORP-DC" thus both match the stored domain
    // "CORP".
    if (Same(std::u16string_view(accounts::ControllerName(domain.stored_name)).substr(2), server)) {
      return std::move(domain);
    }
  }
  return std::nullopt;
}

Win32Error CopyGroups(Result<std::vector<std::u16string>> found, std::vector<std::u16string>* groups) {
  // On an error the caller's vector is left as it was.
  if (!found) return found.error();
  *groups = std::move(*found);
  return kSuccess;
}

}  // namespace

namespace accounts {

std::optional<Win32Error> InjectedFailure(AccountCall call) {
  const auto index = static_cast<std::size_t>(call);
  int left = g_failures_left[index].load();
  // Each pass tries to claim one failure. When another thread got there first, or the weak
  // exchange fails spuriously, `left` is reloaded and tested again, so the count can't fall below
  // zero. With a count of 2, three calls give two failures and then nothing.
  while (left > 0) {
    if (g_failures_left[index].compare_exchange_weak(left, left - 1)) return g_failure_errors[index].load();
  }
  return std::nullopt;
}

Result<std::optional<Identity>> FindIdentity(sqlite::Database& db, std::u16string_view text) {
  const SplitName split = Split(text);
  for (const AccountDomain& domain : DomainsToSearch(split)) {
    // The text is compared with account names only; a UPN is not tried here. The loop ends at the
    // first hit or error.
    auto identity = IdentityByName(db, domain, split.name);
    if (!identity || *identity) return identity;
  }
  return std::optional<Identity>();
}

std::u16string DomainDisplayName(std::u16string_view stored_domain) {
  // Local accounts are stored under the fixed kLocalAccountDomain, and the computer's name is put
  // in only when shown, so their rows don't depend on it.
  return IsLocal(stored_domain) ? StoredComputerNetBiosName() : std::u16string(stored_domain);
}

std::u16string ControllerName(std::u16string_view stored_domain) {
  // "CORP" becomes "\\CORP-DC". DomainOfController undoes this and counts on the prefix being
  // exactly two characters.
  return u"\\\\" + std::u16string(stored_domain) + u"-DC";
}

Result<std::vector<Sid>> GroupSids(sqlite::Database& db, const Identity& account) {
  using Answer = Result<std::vector<Sid>>;
  std::vector<Sid> sids;
  // The same SID can come from two sides, such as Administrators held directly and through Domain
  // Admins. The first one found keeps its place.
  const auto add = [&](const Sid& sid) {
    if (std::find(sids.begin(), sids.end(), sid) == sids.end()) sids.push_back(sid);
  };
  auto local = GroupsOf(db, kBuiltin, account);
  if (!local) return Answer::Error(local.error());
  // Every name but Administrators is taken as Users, which fits because GiveIdentity and
  // ParseGroup store no other local group. A third one would need its own case here.
  for (const std::u16string& name : *local) add(Same(name, u"Administrators") ? AdministratorsSid() : UsersSid());
  if (IsLocal(account.domain)) return sids;
  std::optional<AccountDomain> domain = ResolveDomain(account.domain, StoredComputerNetBiosName());
  // If the account's domain no longer resolves, its local groups still count.
  if (!domain) return sids;
  auto domain_sid = DomainSid(db, *domain);
  if (!domain_sid) return Answer::Error(domain_sid.error());
  auto global = GroupsOf(db, domain->stored_name, account);
  if (!global) return Answer::Error(global.error());
  for (const std::u16string& name : *global) {
    const GlobalGroup* group = FindGlobalGroup(name);
    if (group == nullptr) continue;
    add(*domain_sid->WithRid(group->rid));
    // Membership in the primary domain's groups carries over to this machine: Domain Admins also
    // gives Administrators and Domain Users also gives Users. Other domains' groups add only their
    // own SID.
    if (domain->primary) add(group->rid == kDomainAdminsRid ? AdministratorsSid() : UsersSid());
  }
  return sids;
}

}  // namespace accounts

Win32Error LookupAccountNameW(const char16_t* system, const char16_t* name, Sid* sid, std::u16string* domain,
                              SidNameUse* use) {
  // Arguments are checked before the injected failure, so a malformed call doesn't use one up.
  // `domain` alone may be null.
  if (name == nullptr || sid == nullptr || use == nullptr) return kErrorInvalidParameter;
  if (auto failure = accounts::InjectedFailure(AccountCall::kLookupAccountName)) return *failure;
  if (!IsThisComputer(system)) return kErrorRpcServerUnavailable;
  const SplitName split = Split(name);
  // Tried before the store is opened, so names such as "Everyone" resolve even when the database
  // can't be reached.
  std::optional<Mapped> mapped = MapWellKnownName(split);
  if (!mapped) {
    auto db = Store();
    if (!db) return db.error();
    auto found = MapName(**db, name);
    if (!found) return found.error();
    mapped = std::move(*found);
  }
  // The outputs are written only past this point; a failed call leaves them untouched.
  if (!mapped) return kErrorNoneMapped;
  *sid = mapped->sid;
  if (domain != nullptr) *domain = mapped->domain;
  *use = mapped->use;
  return kSuccess;
}

Win32Error LookupAccountSidW(const char16_t* system, const Sid& sid, std::u16string* name, std::u16string* domain,
                             SidNameUse* use) {
  if (name == nullptr || use == nullptr) return kErrorInvalidParameter;
  if (auto failure = accounts::InjectedFailure(AccountCall::kLookupAccountSid)) return *failure;
  if (!IsThisComputer(system)) return kErrorRpcServerUnavailable;
  // As with names, well-known SIDs are answered without opening the store.
  std::optional<Mapped> mapped = MapWellKnownSid(sid);
  if (!mapped) {
    auto db = Store();
    if (!db) return db.error();
    auto found = MapSid(**db, sid);
    if (!found) return found.error();
    mapped = std::move(*found);
  }
  if (!mapped) return kErrorNoneMapped;
  *name = mapped->name;
  if (domain != nullptr) *domain = mapped->domain;
  *use = mapped->use;
  return kSuccess;
}

Win32Error NetUserGetLocalGroups(const char16_t* server, const char16_t* user, std::uint32_t level,
                                 std::uint32_t /*flags: direct membership only*/,
                                 std::vector<std::u16string>* groups) {
  if (user == nullptr || groups == nullptr) return kErrorInvalidParameter;
  if (auto failure = accounts::InjectedFailure(AccountCall::kNetUserGetLocalGroups)) return *failure;
  if (!IsThisComputer(server)) return kErrorInvalidComputer;
  if (level != 0) return kErrorInvalidLevel;
  auto db = Store();
  if (!db) return db.error();
  // A bare user name means the local account if there is one, else the primary domain's.
  auto account = accounts::FindIdentity(**db, user);
  if (!account) return account.error();
  if (!*account) return kErrorUserNotFound;
  // Domain accounts are asked about too, since a local group can hold them directly.
  return CopyGroups(GroupsOf(**db, kBuiltin, **account), groups);
}

Win32Error NetUserGetGroups(const char16_t* server, const char16_t* user, std::uint32_t level,
                            std::vector<std::u16string>* groups) {
  if (user == nullptr || groups == nullptr) return kErrorInvalidParameter;
  if (auto failure = accounts::InjectedFailure(AccountCall::kNetUserGetGroups)) return *failure;
  if (level != 0) return kErrorInvalidLevel;
  // With no server the question is about the local accounts; a controller's name switches it to
  // that controller's domain.
  std::optional<AccountDomain> domain = LocalDomain();
  if (!IsThisComputer(server)) {
    domain = DomainOfController(server);
    if (!domain) return kErrorInvalidComputer;
    if (domain->unreachable) return kErrorRpcServerUnavailable;
  }
  const SplitName split = Split(user);
  if (split.domain) {
    auto named = accounts::ResolveDomain(*split.domain, accounts::StoredComputerNetBiosName());
    // A domain written in front of the user must be the one the server answers for, or the user
    // counts as unknown.
    if (!named || !Same(named->stored_name, domain->stored_name)) return kErrorUserNotFound;
  }
  auto db = Store();
  if (!db) return db.error();
  auto account = IdentityByName(**db, *domain, split.name);
  if (!account) return account.error();
  if (!*account) return kErrorUserNotFound;
  // Local accounts have no global groups, so the answer is an empty list. It comes after the
  // look-up, so that an unknown user still gets kErrorUserNotFound.
  if (IsLocal(domain->stored_name)) {
    groups->clear();
    return kSuccess;
  }
  return CopyGroups(GroupsOf(**db, domain->stored_name, **account), groups);
}

Win32Error DsGetDcNameW(const char16_t* computer, const char16_t* domain_name, std::uint32_t /*flags*/,
                        DomainControllerInfo* info) {
  if (info == nullptr) return kErrorInvalidParameter;
  if (auto failure = accounts::InjectedFailure(AccountCall::kDsGetDcName)) return *failure;
  if (!IsThisComputer(computer)) return kErrorRpcServerUnavailable;
  // No domain name asks for the primary domain. A machine that has none falls out of the loop with
  // kErrorNoSuchDomain.
  const bool primary_wanted = domain_name == nullptr || *domain_name == u'\0';
  for (const AccountDomain& domain : accounts::KnownDomains()) {
    const bool named = primary_wanted ? domain.primary
                                      : Same(domain.stored_name, domain_name) ||
                                            (!domain.dns_name.empty() && Same(domain.dns_name, domain_name));
    if (!named) continue;
    // The first matching domain decides: if it is unreachable the search ends here, without trying
    // later ones.
    if (domain.unreachable) return kErrorNoSuchDomain;
    info->controller_name = accounts::ControllerName(domain.stored_name);
    info->domain_name = domain.dns_name.empty() ? domain.stored_name : domain.dns_name;
    // Each domain is reported as the root of its own forest.
    info->forest_name = info->domain_name;
    return kSuccess;
  }
  return kErrorNoSuchDomain;
}

Status AddGroupMember(std::u16string_view group, std::u16string_view member_domain, std::u16string_view member_name) {
  return ChangeMembership(group, member_domain, member_name, true);
}

Status RemoveGroupMember(std::u16string_view group, std::u16string_view member_domain,
                         std::u16string_view member_name) {
  return ChangeMembership(group, member_domain, member_name, false);
}

void FailAccountCallForTesting(AccountCall call, int count, Win32Error error) {
  const auto index = static_cast<std::size_t>(call);
  // The error is stored before the count, so a thread that sees the new count also reads the new
  // error.
  g_failure_errors[index] = error;
  g_failures_left[index] = count;
}

}  // namespace torven::platform
