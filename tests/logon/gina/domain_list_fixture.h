// The domain list's tests: a drop-down list as a plain vector, and a
// machine that belongs to CORP (trusting EAST and WEST) or to no domain.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "logon/gina/domain_list.h"
#include "platform/accounts.h"
#include "tests/logon/gina/gina_fixture.h"

namespace torven::gina {

// The thread and the test take turns with it, never at once.
class FakeListBox final : public DomainListBox {
 public:
  void Reset() override {
    entries.clear();
    selected = -1;
    ++resets;
  }
  bool Add(std::u16string_view text, std::uintptr_t data) override {
    if (text == refused) return false;
    entries.push_back({std::u16string(text), data});
    return true;
  }
  std::optional<Entry> Selected() const override {
    if (selected < 0) return std::nullopt;
    return entries[static_cast<std::size_t>(selected)];
  }
  bool SelectExact(std::u16string_view text) override {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].text == text) {
        selected = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }
  void SelectFirst() override { selected = entries.empty() ? -1 : 0; }

  std::vector<std::u16string> Texts() const {
    std::vector<std::u16string> texts;
    for (const auto& entry : entries) texts.push_back(entry.text);
    return texts;
  }

  std::vector<Entry> entries;
  int selected = -1;
  int resets = 0;
  std::u16string refused;
};

constexpr std::u16string_view kComputerKey = u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
constexpr std::u16string_view kCacheKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\DomainCache";
inline const std::u16string kComputerEntry = u"PC01 (このコンピューター)";

class DomainListTest : public testing::GinaTest {
 protected:
  DomainListTest() { SetText(kComputerKey, u"ComputerName", u"pc01"); }
  ~DomainListTest() override { platform::FailDomainTrustsForTesting(std::nullopt); }

  // A member of CORP trusting EAST and WEST, with Winlogon's cache of
  // WEST and CORP.
  void JoinDomain() {
    ASSERT_TRUE(platform::SetPrimaryDomain(platform::PrimaryDomain{u"CORP", u"corp.example", u"S-1-5-21-1-2-3"}).ok());
    for (const auto* name : {u"CORP", u"EAST", u"WEST"}) {
      ASSERT_TRUE(platform::AddDomainTrust({std::u16string(name), std::nullopt, 0x3}).ok());
    }
    SetText(kCacheKey, u"WEST", u"west.example");
    SetText(kCacheKey, u"CORP", u"");
  }

  DomainNameLists lists;
  FakeListBox box;
};

}  // namespace torven::gina
