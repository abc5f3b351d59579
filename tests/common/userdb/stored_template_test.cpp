// Records added as the enrolment adds them, with finger templates serialized
// by ModalHub's own MHubFingerTemplate: each template read back names its
// record by its credential ID, which identification relies on.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "common/userdb/trv_db_file.h"
#include "include/modalhub/modalhub_ids.h"
#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/creation.h"
#include "tests/common/userdb/user_database_fixture.h"
#include "tests/modalhub/byte_form_helpers.h"
#include "tests/support/modalhub_servers_fixture.h"

namespace torven {
namespace {

using com::ComPtr;
using modalhub::IMHubCredential;
using modalhub::IMHubFingerTemplate;

// Needs both the ModalHub servers, to make real template objects, and a user database to store
// them in.
class StoredTemplateTest : public testing::ModalHubServersTest {
 protected:
  void SetUp() override {
    testing::ModalHubServersTest::SetUp();
    // Built here and not in the constructor, so that the base class has finished its own setup
    // before the database is placed under its root.
    database_.emplace(root());
  }

  static ComPtr<IMHubFingerTemplate> NewTemplate() {
    ComPtr<IMHubFingerTemplate> made;
    EXPECT_EQ(com::CoCreateInstance(modalhub::CLSID_MHubFingerTemplate, nullptr, com::CLSCTX_ALL,
                                    IMHubFingerTemplate::kIid, made.ReceiveVoid()),
              com::S_OK);
    return made;
  }

  // Under the write lock: the next number into the template's ID, then add.
  static std::uint16_t Enrol(std::u16string_view account, com::LONG finger) {
    // The lock is held until the function returns. The number is read first and used by AddRecord
    // later; without the lock another writer could take it in between, and the template would name
    // someone else's record.
    auto lock = TrvDbFile::WriteLock::Acquire();
    EXPECT_TRUE(lock.ok());
    TrvDbFile file;
    std::uint16_t id = 0;
    EXPECT_EQ(file.NextRecordId(&id), 0u);
    ComPtr<IMHubFingerTemplate> stored = NewTemplate();
    ComPtr<IMHubCredential> credential;
    // Two interfaces of one object: the finger is set through the template, the ID through the
    // credential. Both must be set before serializing, as the stored bytes are made from them.
    EXPECT_EQ(stored.As(&credential), com::S_OK);
    EXPECT_EQ(stored->put_fingerPosition(finger), com::S_OK);
    EXPECT_EQ(credential->put_ID(id), com::S_OK);
    const testing::Bytes blob = testing::Serialized(credential.get());
    TrvDbRecord record = testing::MakeRecord(account);
    record.templateBlob.assign(blob.begin(), blob.end());
    EXPECT_EQ(file.AddRecord(&record), 0u);
    // AddRecord fills in the number, so the caller sees the one really stored.
    return record.recordId;
  }

 private:
  std::optional<testing::UserDatabaseSetup> database_;
};

TEST_F(StoredTemplateTest, EachTemplateReadBackNamesItsRecord) {
  // Numbers start at 0 in an empty database and rise by one for each record, whatever the account.
  EXPECT_EQ(Enrol(u"taro", 2), 0);
  EXPECT_EQ(Enrol(u"taro", 3), 1);
  EXPECT_EQ(Enrol(u"hanako", 7), 2);

  std::vector<TrvDbRecord> records(3);
  ASSERT_EQ(TrvDbFile().ReadAllRecords(records), 0u);
  const com::LONG fingers[] = {2, 3, 7};
  for (std::size_t i = 0; i < records.size(); ++i) {
    // A new object for each record, so no value can be left over from the one before.
    ComPtr<IMHubFingerTemplate> read = NewTemplate();
    ComPtr<IMHubCredential> credential;
    ASSERT_EQ(read.As(&credential), com::S_OK);
    const testing::Bytes blob(records[i].templateBlob.begin(), records[i].templateBlob.end());
    ASSERT_EQ(credential->Deserialize(testing::StreamOf(blob).get()), com::S_OK);
    // 0 is a valid ID, so the start value is -1 and a getter that wrote nothing would be noticed.
    com::LONGLONG id = -1;
    com::LONG finger = -1;
    EXPECT_EQ(credential->get_ID(&id), com::S_OK);
    EXPECT_EQ(read->get_fingerPosition(&finger), com::S_OK);
    EXPECT_EQ(id, records[i].recordId);
    EXPECT_EQ(finger, fingers[i]);
  }
}

}  // namespace
}  // namespace torven
