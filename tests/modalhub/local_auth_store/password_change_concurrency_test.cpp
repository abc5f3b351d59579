// Password changes of one account racing each other: each compares the old
// password and writes under the database's write lock, so exactly one wins
// and the others see the password it wrote.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/userdb/trv_db_file.h"
#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/creation.h"
#include "tests/common/userdb/user_database_fixture.h"
#include "tests/support/modalhub_servers_fixture.h"

namespace torven {
namespace {

using com::Bstr;
using com::ComPtr;
using modalhub::IMHubAuthenticationProvider;

// Four threads, each with a provider of its own, ask to change one account's password from the
// same old value, and two counters record how the calls end. The account has two records, so the
// stored result also shows whether the winner changed both. They are read after the threads have
// joined. The database is built under the base fixture's root and is removed before that fixture
// is torn down.
class PasswordChangeConcurrencyTest : public testing::ModalHubServersTest {
 protected:
  void SetUp() override {
    testing::ModalHubServersTest::SetUp();
    database_.emplace(root());
  }
  void TearDown() override {
    database_.reset();
    testing::ModalHubServersTest::TearDown();
  }

 private:
  std::optional<testing::UserDatabaseSetup> database_;
};

TEST_F(PasswordChangeConcurrencyTest, OneOfRacingChangesWinsAndNoneIsLost) {
  for (int finger = 0; finger < 2; ++finger) {
    TrvDbRecord record = testing::MakeRecord(u"alice");
    ASSERT_TRUE(record.password.Assign(u"old"));
    ASSERT_EQ(TrvDbFile().AddRecord(&record), 0u);
  }
  constexpr int kChangers = 4;
  std::atomic<int> won{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> changers;
  for (int i = 0; i < kChangers; ++i) {
    changers.emplace_back([&, i] {
      ComPtr<IMHubAuthenticationProvider> provider;
      // A failed ASSERT leaves only this thread's lambda. Its call is then counted neither as won
      // nor as refused, and the totals below do not add up.
      ASSERT_EQ(com::CreateInstanceByProgId(u"ModalHub.FileAuthenticationProvider", com::CLSCTX_ALL,
                                            IMHubAuthenticationProvider::kIid, provider.ReceiveVoid()),
                com::S_OK);
      const Bstr domain(u"\\localhost\\");
      const Bstr account(u"alice");
      const Bstr old_password(u"old");
      // Gives each thread its own password, new0 to new3, so equal passwords in both records can
      // only come from one and the same change.
      const Bstr new_password(u"new" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
      com::LONG result = -1;
      const com::HRESULT hr = provider->OnChangePasswordNotify(domain.get(), account.get(), old_password.get(),
                                                               new_password.get(), &result);
      if (hr == com::S_OK) ++won;
      // Counts a refusal only if the HRESULT and the result code agree, so another kind of failure
      // is not mistaken for one.
      if (hr == com::HRESULT_FROM_WIN32(1326) && result == 1326) ++refused;
    });
  }
  for (std::thread& changer : changers) changer.join();
  EXPECT_EQ(won.load(), 1);
  EXPECT_EQ(refused.load(), kChangers - 1);

  std::vector<TrvDbRecord> records(2);
  ASSERT_EQ(TrvDbFile().ReadAllRecords(records), 0u);
  EXPECT_NE(records[0].password.Text(), u"old");
  EXPECT_EQ(records[0].password.Text(), records[1].password.Text());
}

}  // namespace
}  // namespace torven
