/*
 * Exercises the certificate store through its public calls and also looks at the files it leaves
 * on disk. Certificates are added to a named store under a temporary machine root, then looked up
 * by issuer and serial, by subject text or by enumeration. The tests also pin down the folder
 * layout, the allowed names, the administrator check, the handling of private keys and what
 * readers see while other threads write.
 */
#include "platform/cert_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "tests/platform/crypto/sample_certificates.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform::crypto {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// Each test gets a fresh machine root and runs as the machine's
// administrator unless it says otherwise.
class CertStoreTest : public torven::testing::MachineRootTest {
 protected:
  void SetUp() override { SetCertStoreAdminForTesting(true); }
  // Clearing the override matters because it is set through a free function and would otherwise
  // outlast this test.
  void TearDown() override { SetCertStoreAdminForTesting(std::nullopt); }

  // A gtest ASSERT can only be used in a function that returns void, so a failed open is reported
  // with EXPECT here.
  static CertStore OpenStore(std::string_view name) {
    auto store = CertStore::Open(name);
    EXPECT_TRUE(store) << std::hex << store.error();
    return std::move(store).value();
  }

  // The name is used exactly as given, so callers must pass the upper-case form that the store
  // uses for its folder.
  fs::path StoreFolder(std::string_view name) const { return root() / "certstore" / name; }

  const Certificate root_cert_ = testing::LoadSample(testing::kRootCertPem);
  // This sample carries its private key, so adding it writes a key file beside the certificate.
  const Certificate device_ = testing::DeviceWithKey();
};

TEST_F(CertStoreTest, AddThenFindByIssuerAndSerial) {
  const CertStore store = OpenStore("ROOT");
  ASSERT_TRUE(store.Add(root_cert_));
  ASSERT_TRUE(store.Add(device_));

  const auto found = store.FindByIssuerAndSerial(device_.IssuerDer(), device_.SerialNumber());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Der(), device_.Der());

  // The root's serial C0FFEE01 is stored with a leading zero byte; a caller
  // may leave it off.
  const std::vector<std::uint8_t> bare_serial = {0xC0, 0xFF, 0xEE, 0x01};
  const auto root_found = store.FindByIssuerAndSerial(root_cert_.IssuerDer(), bare_serial);
  ASSERT_TRUE(root_found);
  EXPECT_EQ(root_found->Der(), root_cert_.Der());

  // This differs from the device's serial, 10 01, only in the last byte, so a loose comparison
  // would be caught.
  const std::vector<std::uint8_t> other_serial = {0x10, 0x02};
  EXPECT_EQ(store.FindByIssuerAndSerial(device_.IssuerDer(), other_serial).error(), kCryptENotFound);
  // The serial is right but the device's subject is not its issuer: both parts have to match.
  EXPECT_EQ(store.FindByIssuerAndSerial(device_.SubjectDer(), device_.SerialNumber()).error(), kCryptENotFound);
}

TEST_F(CertStoreTest, FindsBySubjectIgnoringCase) {
  const CertStore store = OpenStore("MY");
  ASSERT_TRUE(store.Add(root_cert_));
  ASSERT_TRUE(store.Add(device_));
  // The search text may be any part of the subject, here the end of the common name in another
  // case.
  EXPECT_EQ(store.FindBySubject("device 0001")->Der(), device_.Der());
  EXPECT_EQ(store.FindBySubject("TEST ROOT")->Der(), root_cert_.Der());
  // These bytes occur in the device's organisation, not in its common name, so the whole subject
  // is searched.
  EXPECT_EQ(store.FindBySubject("\xE8\xA9\xA6\xE9\xA8\x93")->Der(), device_.Der());  // UTF-8 text
  EXPECT_EQ(store.FindBySubject("Device 0002").error(), kCryptENotFound);
}

TEST_F(CertStoreTest, NamesAreCaseInsensitiveAndStayInsideTheStoreFolder) {
  ASSERT_TRUE(OpenStore("root").Add(root_cert_));
  // Names are folded to upper case, which is why "root", "Root" and "ROOT" all reach the
  // certificate added above.
  EXPECT_EQ(OpenStore("Root").Name(), "ROOT");
  EXPECT_TRUE(OpenStore("ROOT").FindBySubject("Torven Test Root"));
  EXPECT_TRUE(fs::is_directory(StoreFolder("ROOT")));
  // Spaces and inner dots are allowed; only a leading dot is among the refused names below.
  EXPECT_TRUE(OpenStore("Trusted Publisher.2").Enumerate()->empty());

  // One character over the limit: 64 is the longest name accepted, as the last check of this test
  // shows.
  const std::string too_long(65, 'A');
  // The explicit length 3 keeps the zero byte inside the name; built from a plain literal, the
  // view would end at "a".
  const std::string_view bad_names[] = {"", "..", ".", "../ROOT", "a/b", "/etc", ".hidden", "a\\b",
                                        std::string_view("a\0b", 3), "caf\xC3\xA9", too_long};
  for (const std::string_view bad : bad_names) {
    EXPECT_EQ(CertStore::Open(bad).error(), kEInvalidArg) << bad;
  }
  EXPECT_TRUE(CertStore::Open(std::string(64, 'A')));
}

TEST_F(CertStoreTest, OnlyAnAdministratorMayAdd) {
  // Replaces the override from SetUp. Opening and enumerating still work without administrator
  // rights, and only Add is refused.
  SetCertStoreAdminForTesting(false);
  const CertStore store = OpenStore("ROOT");
  EXPECT_EQ(store.Add(root_cert_).error(), kErrorAccessDenied);
  const auto all = store.Enumerate();
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->empty());
  // The refusal must come before anything is written, so not even a temporary file may remain.
  EXPECT_TRUE(fs::is_empty(StoreFolder("ROOT")));
}

TEST_F(CertStoreTest, ReportsAStoreFolderThatIsGone) {
  const CertStore store = OpenStore("ROOT");
  // The store object outlives its folder. Add must report the missing path and not recreate it,
  // while enumeration treats it as an empty store.
  fs::remove_all(StoreFolder("ROOT"));
  EXPECT_EQ(store.Add(root_cert_).error(), kErrorPathNotFound);
  const auto all = store.Enumerate();
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->empty());
}

TEST_F(CertStoreTest, KeepsThePrivateKeyPrivate) {
  const CertStore store = OpenStore("MY");
  ASSERT_TRUE(store.Add(device_));
  const std::string base = "C7E92B5E15EA01E6F030217B5D8A9C31DCC83B7D";  // the device's thumbprint
  struct stat key_info {};
  ASSERT_EQ(::stat((StoreFolder("MY") / (base + ".key")).c_str(), &key_info), 0);
  // The mask strips the file type bits from st_mode, leaving the permissions: read and write for
  // the owner and nothing for anyone else.
  EXPECT_EQ(key_info.st_mode & 0777, 0600u);
  EXPECT_TRUE(fs::exists(StoreFolder("MY") / (base + ".cer")));

  // Adding the certificate again without its key keeps the key.
  ASSERT_TRUE(store.Add(testing::LoadSample(testing::kDeviceCertPem)));
  const auto found = store.FindBySubject("Device 0001");
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->HasPrivateKey());
  // Signing shows that the key read back from disk really works, beyond merely being reported as
  // present.
  const auto signed_message = SignMessage(*found, kOidSha256, Bytes("from the store"));
  ASSERT_TRUE(signed_message);
  EXPECT_TRUE(VerifyMessageSignature(*signed_message));
}

TEST_F(CertStoreTest, EnumerationSkipsFilesThatAreNotCertificates) {
  const CertStore store = OpenStore("CA");
  ASSERT_TRUE(store.Add(device_));
  ASSERT_TRUE(store.Add(root_cert_));
  // The name has the form of a real entry, forty hex digits and .cer, so only parsing the contents
  // can rule it out.
  std::ofstream(StoreFolder("CA") / "0000000000000000000000000000000000000000.cer") << "not a certificate";
  std::ofstream(StoreFolder("CA") / "notes.txt") << "hello";
  // A key file that does not belong to its certificate is left alone.
  const std::string root_base = "BD7C683AFE11E3E62B0815BB62531E648448116C";
  // The device's key is placed under the root's thumbprint. The root must still be listed, but
  // without a key.
  std::ofstream(StoreFolder("CA") / (root_base + ".key")) << testing::kDeviceKeyPem;

  const auto all = store.Enumerate();
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].Der(), root_cert_.Der());  // ordered by thumbprint: BD7C... before C7E9...
  EXPECT_FALSE((*all)[0].HasPrivateKey());
  EXPECT_EQ((*all)[1].Der(), device_.Der());
  EXPECT_TRUE((*all)[1].HasPrivateKey());
  EXPECT_TRUE(fs::exists(StoreFolder("CA") / "0000000000000000000000000000000000000000.cer"));
}

TEST_F(CertStoreTest, EachMachineRootHasItsOwnStores) {
  ASSERT_TRUE(OpenStore("ROOT").Add(root_cert_));
  {
    // Redirects the machine root until the end of this block; afterwards the first root, with its
    // certificate, is in effect again.
    torven::testing::ScopedMachineRoot other_machine;
    const CertStore other = OpenStore("ROOT");
    EXPECT_TRUE(other.Enumerate()->empty());
    EXPECT_EQ(other.FindBySubject("Torven").error(), kCryptENotFound);
  }
  EXPECT_TRUE(OpenStore("ROOT").FindBySubject("Torven"));
}

TEST_F(CertStoreTest, ConcurrentAddsAndReadsSeeWholeCertificates) {
  const CertStore store = OpenStore("ROOT");
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Threads 0 and 2 write the root and threads 1 and 3 the device, so each certificate has two
      // writers competing for the same files.
      const Certificate& mine = t % 2 == 0 ? root_cert_ : device_;
      for (int i = 0; i < 20; ++i) {
        if (!store.Add(mine)) ++failures;
        // Another thread rewriting the same certificate must never leave it
        // half written (a file that does not parse is skipped).
        const auto all = store.Enumerate();
        // This thread has already added its certificate and nobody removes any, so its absence
        // means that a reader met a missing or partly written file.
        if (!all || std::none_of(all->begin(), all->end(), [&](const Certificate& c) { return c.Der() == mine.Der(); })) {
          ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(store.Enumerate()->size(), 2u);
  // Two certificates and the device's key; no temporary file left behind.
  const auto files = std::distance(fs::directory_iterator(StoreFolder("ROOT")), fs::directory_iterator());
  EXPECT_EQ(files, 3);
}

}  // namespace
}  // namespace torven::platform::crypto
