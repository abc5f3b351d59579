/*
 * Checks how a system GINA's exports are bound into a table of entries, and when the result counts
 * as usable. Each row sets the answer Negotiate will give, binds from a FakeLibrary that exports a
 * chosen set of names, then counts the entries that are not null. The answer and the refusal are
 * globals because Negotiate is reached through a bare function pointer, so they must be set before
 * BindSystemGina is called.
 */
#include "logon/gina/system_gina.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace torven::gina {
namespace {

wlx::DWORD g_answer = 0;
bool g_refuse = false;

// Writes the version even when it refuses, which is why the refusal row can still check it.
wlx::BOOL Negotiate(wlx::DWORD, wlx::DWORD* answer) {
  *answer = g_answer;
  return g_refuse ? wlx::kFalse : wlx::kTrue;
}
// Its signature fits none of the entries it fills, so its address may be counted but never called.
void AnyEntry() {}

// A system GINA that exports the names it is given.
class FakeLibrary final : public SystemGinaLibrary {
 public:
  explicit FakeLibrary(std::set<std::string> names) : names_(std::move(names)) {}
  void* Resolve(const char* name) const override {
    if (!names_.contains(name)) return nullptr;
    return std::string(name) == "WlxNegotiate" ? reinterpret_cast<void*>(&Negotiate)
                                               : reinterpret_cast<void*>(&AnyEntry);
  }

 private:
  std::set<std::string> names_;
};

std::set<std::string> AllNames() { return {std::begin(wlx::kWlxExportNames), std::end(wlx::kWlxExportNames)}; }

std::set<std::string> Without(std::set<std::string> names, const char* name) {
  names.erase(name);
  return names;
}

// Reads the table as 21 bare pointers. The assertion stops the build if an entry is added or
// removed, since the copy and the expected counts would then be wrong.
int BoundCount(const SystemGina& gina) {
  void* entries[21];
  static_assert(sizeof(entries) == sizeof(SystemGina));
  std::memcpy(entries, &gina, sizeof(entries));
  int bound = 0;
  for (void* entry : entries) bound += entry != nullptr;
  return bound;
}

TEST(SystemGinaTest, TheAnsweredVersionDecidesWhatIsBoundAndWhetherTheGinaServes) {
  struct Case {
    const char* what;
    wlx::DWORD winlogon;
    wlx::DWORD answer;
    std::set<std::string> names;
    bool refuse;
    wlx::BOOL expected;
    int bound;
  };
  // There are 12 common entries; 1.2 adds 2, 1.3 adds 4 and 1.4 adds 3, giving 14, 18 and 21. The
  // answer decides, not Winlogon's version: offered 1.4 and answered 1.2, 14 are bound. A refusal
  // leaves just the 12. Without WlxReconnectNotify 19 are bound, not 20, so binding stops at the
  // first missing entry.
  const Case cases[] = {
      {"1.0", wlx::kWlxVersion1_0, wlx::kWlxVersion1_0, AllNames(), false, wlx::kTrue, 12},
      {"1.2", wlx::kWlxVersion1_4, wlx::kWlxVersion1_2, AllNames(), false, wlx::kTrue, 14},
      {"1.3", wlx::kWlxVersion1_3, wlx::kWlxVersion1_3, AllNames(), false, wlx::kTrue, 18},
      {"1.4", wlx::kWlxVersion1_4, wlx::kWlxVersion1_4, AllNames(), false, wlx::kTrue, 21},
      {"an answer above 1.4", wlx::kWlxVersion1_4, 0x10005, AllNames(), false, wlx::kFalse, 21},
      {"a refusal", wlx::kWlxVersion1_4, wlx::kWlxVersion1_4, AllNames(), true, wlx::kFalse, 12},
      {"a common entry missing", wlx::kWlxVersion1_0, wlx::kWlxVersion1_0, Without(AllNames(), "WlxShutdown"), false,
       wlx::kFalse, 11},
      {"1.0 needs no later entry", wlx::kWlxVersion1_0, wlx::kWlxVersion1_0,
       Without(AllNames(), "WlxStartApplication"), false, wlx::kTrue, 12},
      {"a 1.4 entry missing", wlx::kWlxVersion1_4, wlx::kWlxVersion1_4, Without(AllNames(), "WlxReconnectNotify"),
       false, wlx::kFalse, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_answer = c.answer;
    g_refuse = c.refuse;
    SystemGina gina;
    wlx::DWORD answered = 0;
    EXPECT_EQ(BindSystemGina(FakeLibrary(c.names), c.winlogon, &answered, gina), c.expected);
    EXPECT_EQ(BoundCount(gina), c.bound);
    // The row with 11 lacks a common entry, so no negotiated version is expected of it.
    if (c.bound > 11) {
      EXPECT_EQ(answered, c.answer);
    }
  }
}

}  // namespace
}  // namespace torven::gina
