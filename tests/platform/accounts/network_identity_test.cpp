/*
 * Checks the computer name and the list of domain trusts against values written into the machine
 * registry hive. StoreComputerName and StoreTrust write the keys that the calls under test then
 * read, and injected failures stand in for a system that cannot answer. The write switch and both
 * injectors are set through free functions and outlive the fixture object, so its destructor has
 * to put them back before another test runs.
 */
#include "platform/accounts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/registry.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

using registry::Access;
using registry::Hive;
using registry::Key;

class NetworkIdentityTest : public testing::MachineRootTest {
 protected:
  NetworkIdentityTest() { registry::SetMachineWriteAllowedForTesting(true); }
  ~NetworkIdentityTest() override {
    registry::SetMachineWriteAllowedForTesting(std::nullopt);
    FailComputerNameForTesting(0, kSuccess);
    FailDomainTrustsForTesting(std::nullopt);
  }

  static void StoreComputerName(std::u16string_view name) {
    auto key = Key::Create(Hive::kLocalMachine, u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                           Access::kAll);
    // A failed ASSERT leaves only this helper; the calling test carries on and fails later on the
    // name it reads.
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key->SetString(std::u16string_view(u"ComputerName"), name).ok());
  }

  static void StoreTrust(std::u16string_view subkey, const char16_t* netbios, const char16_t* dns,
                         std::uint32_t flags) {
    auto key = Key::Create(Hive::kLocalMachine,
                           u"SYSTEM\\CurrentControlSet\\Services\\Netlogon\\DomainTrusts\\" + std::u16string(subkey),
                           Access::kAll);
    ASSERT_TRUE(key.ok());
    // A null pointer leaves the value out of the key altogether, which is how a test gets a trust
    // without that name.
    if (netbios != nullptr) {
      ASSERT_TRUE(key->SetString(std::u16string_view(u"NetbiosDomainName"), netbios).ok());
    }
    if (dns != nullptr) {
      ASSERT_TRUE(key->SetString(std::u16string_view(u"DnsDomainName"), dns).ok());
    }
    ASSERT_TRUE(key->SetDword(std::u16string_view(u"Flags"), flags).ok());
  }

  static std::u16string ComputerName() {
    char16_t buffer[16] = {};
    // On the way in the size is the room in the buffer, 15 characters and the NUL; on success it
    // comes back as the length without the NUL, so it can build the string.
    std::uint32_t size = 16;
    EXPECT_EQ(GetComputerNameW(buffer, &size), kSuccess);
    return std::u16string(buffer, size);
  }
};

TEST_F(NetworkIdentityTest, ComputerNameIsTheStoredNameInUpperCaseCutTo15) {
  StoreComputerName(u"build-agent-0042-east");
  EXPECT_EQ(ComputerName(), u"BUILD-AGENT-004");

  char16_t small[8] = {};
  std::uint32_t size = 8;
  // On overflow the size means something else: the room needed with the NUL, 15 + 1 = 16.
  EXPECT_EQ(GetComputerNameW(small, &size), kErrorBufferOverflow);
  EXPECT_EQ(size, 16u);
}

TEST_F(NetworkIdentityTest, ComputerNameDefaultsToTheHostsName) {
  char host[256] = {};
  // Passing one byte less than the array leaves the last zero in place, so a cut host name still
  // ends in a NUL.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  std::string expected(host);
  // Without a dot, find gives npos and substr keeps the whole name.
  expected = expected.substr(0, expected.find('.')).substr(0, kMaxComputerNameLength);
  for (char& c : expected) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
  EXPECT_EQ(ComputerName(), std::u16string(expected.begin(), expected.end()));
}

TEST_F(NetworkIdentityTest, InjectedComputerNameFailuresAreCounted) {
  StoreComputerName(u"desk");
  // Two calls fail with code 1 and use the injection up, so the third reads the stored name again.
  FailComputerNameForTesting(2, 1);
  char16_t buffer[16];
  std::uint32_t size = 16;
  EXPECT_EQ(GetComputerNameW(buffer, &size), 1u);
  EXPECT_EQ(GetComputerNameW(buffer, &size), 1u);
  EXPECT_EQ(ComputerName(), u"DESK");
}

TEST_F(NetworkIdentityTest, TrustsComeInStoredOrderFilteredByFlags) {
  std::vector<DomainTrust> trusts;
  EXPECT_EQ(DsEnumerateDomainTrustsW(nullptr, 63, &trusts), kErrorNoSuchDomain);  // stand-alone

  // Stored as 2, 1, 3 to show that the result follows the subkey names and not the order of
  // writing. The mask 0x3 lets flags 0x2 and 0x1 through and drops 0x20.
  StoreTrust(u"2", u"OTHER", nullptr, 0x2);
  StoreTrust(u"1", u"CORP", u"corp.example", 0x1);
  StoreTrust(u"3", u"LAB", u"lab.example", 0x20);
  ASSERT_EQ(DsEnumerateDomainTrustsW(nullptr, 0x3, &trusts), kSuccess);
  ASSERT_EQ(trusts.size(), 2u);
  EXPECT_EQ(trusts[0].netbios_name, u"CORP");
  EXPECT_EQ(trusts[0].dns_name, u"corp.example");
  EXPECT_EQ(trusts[1].netbios_name, u"OTHER");
  EXPECT_FALSE(trusts[1].dns_name.has_value());

  EXPECT_EQ(DsEnumerateDomainTrustsW(u"\\\\elsewhere", 63, &trusts), 1722u);
  // With one argument the number is the error itself; with two, the first is how many calls fail
  // and the second the error. The later injection replaces this one, as the success after two
  // failures shows.
  FailDomainTrustsForTesting(5);
  EXPECT_EQ(DsEnumerateDomainTrustsW(nullptr, 63, &trusts), 5u);
  FailDomainTrustsForTesting(2, 1311);
  EXPECT_EQ(DsEnumerateDomainTrustsW(nullptr, 63, &trusts), 1311u);
  EXPECT_EQ(DsEnumerateDomainTrustsW(nullptr, 63, &trusts), 1311u);
  EXPECT_EQ(DsEnumerateDomainTrustsW(nullptr, 63, &trusts), kSuccess);
}

}  // namespace
}  // namespace torven::platform
