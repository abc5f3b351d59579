/*
 * Exercises ModalHub's COM value objects: a person, an account, three index-based lists and two
 * objects that contain others. The simple objects are built straight from their implementation
 * classes and need no registration, while the last test creates by CLSID and so runs on the
 * servers fixture. Small helpers check the HRESULT of a creation or a text getter and hand back
 * the value, which lets a test state the expected text alone. Calls that should fail go to the
 * interface directly, because the helpers accept nothing but S_OK.
 */
#include <gtest/gtest.h>

#include <string>

#include "include/modalhub/modalhub_ids.h"
#include "modalhub/ModalHub/values/account.h"
#include "modalhub/ModalHub/values/person.h"
#include "modalhub/ModalHub/values/sign_on_lists.h"
#include "platform/com/creation.h"
#include "tests/support/modalhub_servers_fixture.h"

namespace torven::MHub {
namespace {

using com::ComPtr;
using com::HRESULT;
using com::LONG;
using namespace modalhub;

// A failed creation is reported but does not stop the test, so the caller may get an empty pointer
// back.
template <class I>
ComPtr<I> Make(const com::CLSID& clsid) {
  ComPtr<I> made;
  EXPECT_EQ(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_ALL, I::kIid, made.ReceiveVoid()), com::S_OK);
  return made;
}

// Bypasses CoCreateInstance, so neither a CLSID nor a registry entry is involved. The word
// template before Create is required because ComObject<Impl> depends on a template parameter.
template <class I, class Impl>
ComPtr<I> MakeDirect() {
  ComPtr<I> made;
  EXPECT_EQ(com::ComObject<Impl>::template Create<I>(&made), com::S_OK);
  return made;
}

template <class I>
std::u16string Text(I* object, HRESULT (I::*getter)(com::BSTR*)) {
  com::Bstr text;
  EXPECT_EQ((object->*getter)(text.Receive()), com::S_OK);
  return std::u16string(text.view());
}

template <class I>
std::u16string TextAt(I* object, HRESULT (I::*getter)(LONG, com::BSTR*), LONG index) {
  com::Bstr text;
  EXPECT_EQ((object->*getter)(index, text.Receive()), com::S_OK);
  return std::u16string(text.view());
}

TEST(PersonAccountTest, NewObjectsAreEmptyAndKeepWhatTheyAreGiven) {
  ComPtr<IMHubPerson> person = MakeDirect<IMHubPerson, Person>();
  // The start values differ from the expected 0, so a getter that returned S_OK without writing
  // would be noticed.
  com::LONGLONG id = -1;
  LONG level = -1;
  EXPECT_EQ(person->get_PersonID(&id), com::S_OK);
  EXPECT_EQ(person->get_SecurityLevel(&level), com::S_OK);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(Text(person.get(), &IMHubPerson::get_Name), u"");
  EXPECT_EQ(Text(person.get(), &IMHubPerson::get_Comment), u"");
  // 0x123456789 needs 33 bits; an id cut to 32 bits on the way would come back as 0x23456789.
  EXPECT_EQ(person->put_PersonID(0x123456789), com::S_OK);
  EXPECT_EQ(person->get_PersonID(&id), com::S_OK);
  EXPECT_EQ(id, 0x123456789);
  EXPECT_EQ(person->get_SecurityLevel(nullptr), com::E_POINTER);

  ComPtr<IMHubAccount> account = MakeDirect<IMHubAccount, Account>();
  LONG authority = -1;
  EXPECT_EQ(account->get_Authority(&authority), com::S_OK);
  EXPECT_EQ(authority, 0);
  // A setter takes the text up to its first NUL.
  com::Bstr name(std::u16string_view(u"alice\0tail", 10));
  // The Bstr holds ten characters: five of "alice", the NUL and four of "tail". The length had to
  // be given, since a view made from the literal alone would already end at the NUL.
  EXPECT_EQ(account->put_AccountName(name.get()), com::S_OK);
  EXPECT_EQ(Text(account.get(), &IMHubAccount::get_AccountName), u"alice");
  com::Bstr password(u"s3cret");
  EXPECT_EQ(account->put_Password(password.get()), com::S_OK);
  EXPECT_EQ(Text(account.get(), &IMHubAccount::get_Password), u"s3cret");
  // A null BSTR is a valid value here and clears the stored password; it is not refused as a null
  // out pointer is.
  EXPECT_EQ(account->put_Password(nullptr), com::S_OK);
  EXPECT_EQ(Text(account.get(), &IMHubAccount::get_Password), u"");
  EXPECT_EQ(account->get_Authority(nullptr), com::E_POINTER);
}

TEST(SignOnListsTest, RemoveAtTakesWholeRangesInsideTheListOnly) {
  // The list holds three entries, so a range is valid while index + count is at most 3. {1, 2}
  // ends exactly there, and {3, 0} removes nothing just past the last entry. {2, 2} would reach 4
  // and is refused whole: entry 30 stays, although it lies inside the range.
  const struct {
    LONG index;
    LONG count;
    HRESULT expected;
    std::vector<LONG> left;
  } cases[] = {
      {0, 1, com::S_OK, {20, 30}},
      {1, 2, com::S_OK, {10}},
      {3, 0, com::S_OK, {10, 20, 30}},
      {2, 2, com::E_INVALIDARG, {10, 20, 30}},
      {-1, 1, com::E_INVALIDARG, {10, 20, 30}},
      {0, -1, com::E_INVALIDARG, {10, 20, 30}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(::testing::Message() << "RemoveAt(" << row.index << ", " << row.count << ")");
    // Each row gets a fresh list, so a removal cannot change the start of the next row.
    ComPtr<IMHubVxMonitorData> monitor = MakeDirect<IMHubVxMonitorData, VxMonitorData>();
    for (LONG message : {10, 20, 30}) ASSERT_EQ(monitor->Append(message), com::S_OK);
    EXPECT_EQ(monitor->RemoveAt(row.index, row.count), row.expected);
    LONG count = -1;
    // This must be an ASSERT: the count sizes the vector below, and a leftover -1 would turn into
    // a huge unsigned size.
    ASSERT_EQ(monitor->get_Count(&count), com::S_OK);
    std::vector<LONG> left(static_cast<std::size_t>(count));
    // Reading from 0 again shows that later entries move down: after RemoveAt(0, 1), index 0 gives
    // 20.
    for (LONG i = 0; i < count; ++i) EXPECT_EQ(monitor->get_WindowMessage(i, &left[static_cast<std::size_t>(i)]), com::S_OK);
    EXPECT_EQ(left, row.left);
  }
}

TEST(SignOnListsTest, EntriesAreReadByIndexFromZero) {
  ComPtr<IMHubVxProcData> process = MakeDirect<IMHubVxProcData, VxProcData>();
  com::Bstr user(u"edtUser"), user_label(u"User"), ok(u"btnOK");
  ASSERT_EQ(process->Append(user.get(), 1, user_label.get()), com::S_OK);
  // A null label is accepted and later reads as empty text.
  ASSERT_EQ(process->Append(ok.get(), 4, nullptr), com::S_OK);
  LONG type = 0;
  EXPECT_EQ(process->get_ControlType(1, &type), com::S_OK);
  EXPECT_EQ(type, 4);
  EXPECT_EQ(TextAt(process.get(), &IMHubVxProcData::get_ControlID, 0), u"edtUser");
  EXPECT_EQ(TextAt(process.get(), &IMHubVxProcData::get_ControlLabel, 1), u"");
  com::Bstr label;
  // With two entries, 2 is the first index past the end.
  EXPECT_EQ(process->get_ControlLabel(2, label.Receive()), com::TYPE_E_OUTOFBOUNDS);
  EXPECT_EQ(process->get_ControlType(-1, &type), com::TYPE_E_OUTOFBOUNDS);
  EXPECT_EQ(process->get_ControlType(0, nullptr), com::E_POINTER);

  ComPtr<IMHubVxInputData> input = MakeDirect<IMHubVxInputData, VxInputData>();
  com::Bstr password(u"pa55");
  ASSERT_EQ(input->Append(user.get(), password.get()), com::S_OK);
  EXPECT_EQ(TextAt(input.get(), &IMHubVxInputData::get_ControlData, 0), u"pa55");
  EXPECT_EQ(input->RemoveAt(0, 1), com::S_OK);
  LONG count = -1;
  EXPECT_EQ(input->get_Count(&count), com::S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(input->get_ControlData(0, label.Receive()), com::TYPE_E_OUTOFBOUNDS);
}

// The objects that contain others make them by CLSID, so ModalHub is registered.
using ContainingObjectsTest = testing::ModalHubServersTest;

TEST_F(ContainingObjectsTest, AMatchResultAndMasterDataHandOutTheirOwnObjects) {
  ComPtr<IMHubMatchResult> result = Make<IMHubMatchResult>(CLSID_MHubMatchResult);
  ComPtr<IMHubAccount> account, again;
  ASSERT_EQ(result->get_Account(account.Receive()), com::S_OK);
  ASSERT_EQ(result->get_Account(again.Receive()), com::S_OK);
  // Equal pointers mean that the result keeps one account and hands out that one, so a change made
  // through one reference is seen through the other.
  EXPECT_EQ(account.get(), again.get());
  LONG authority = -1;
  EXPECT_EQ(account->get_Authority(&authority), com::S_OK);
  EXPECT_EQ(authority, 0);
  EXPECT_EQ(Text(account.get(), &IMHubAccount::get_DomainName), u"");
  ComPtr<IMHubPerson> person;
  EXPECT_EQ(result->get_Person(person.Receive()), com::S_OK);
  EXPECT_TRUE(person);
  EXPECT_EQ(result->get_Account(nullptr), com::E_POINTER);

  ComPtr<IMHubVxMasterData> master = Make<IMHubVxMasterData>(CLSID_MHubVxMasterData);
  com::LONGLONG app_id = -1;
  LONG app_type = -1;
  // -1 is VARIANT_TRUE, the opposite of the value expected below.
  com::VARIANT_BOOL auto_logon = -1;
  EXPECT_EQ(master->get_appID(&app_id), com::S_OK);
  EXPECT_EQ(master->get_AppType(&app_type), com::S_OK);
  EXPECT_EQ(master->get_AutoLogon(&auto_logon), com::S_OK);
  EXPECT_EQ(app_id, 0);
  EXPECT_EQ(app_type, 0);
  EXPECT_EQ(auto_logon, 0);
  ComPtr<IMHubVxMonitorData> monitor, monitor_again;
  ASSERT_EQ(master->get_MonitorData(monitor.Receive()), com::S_OK);
  ASSERT_EQ(master->get_MonitorData(monitor_again.Receive()), com::S_OK);
  EXPECT_EQ(monitor.get(), monitor_again.get());
  ComPtr<IMHubVxProcData> process;
  EXPECT_EQ(master->get_ProcData(process.Receive()), com::S_OK);
  EXPECT_TRUE(process);
}

}  // namespace
}  // namespace torven::MHub
