/*
 * Checks the finger template through its two COM faces: its own interface for the position, and
 * the credential interface for the ID, the stored bytes and late binding. The tests set values
 * through either face and then compare whole serialized forms, which show the credential's fields
 * and the position together. They create objects by class id and so need the registered servers of
 * the fixture; the last test runs without that registration and creates the template directly.
 */
#include <gtest/gtest.h>

#include "include/modalhub/modalhub_ids.h"
#include "modalhub/ModalHub/credential/finger_template.h"
#include "platform/com/creation.h"
#include "tests/modalhub/byte_form_helpers.h"
#include "tests/support/modalhub_servers_fixture.h"

namespace torven::MHub {
namespace {

using com::ComPtr;
using modalhub::IMHubCredential;
using modalhub::IMHubFingerTemplate;
using testing::Bytes;
using testing::Serialized;
using testing::StreamOf;

using FingerTemplateTest = testing::ModalHubServersTest;

ComPtr<IMHubFingerTemplate> NewTemplate() {
  ComPtr<IMHubFingerTemplate> made;
  EXPECT_EQ(com::CoCreateInstance(modalhub::CLSID_MHubFingerTemplate, nullptr, com::CLSCTX_ALL,
                                  IMHubFingerTemplate::kIid, made.ReceiveVoid()),
            com::S_OK);
  return made;
}

// Both pointers lead to the same object, so an ID set through this face and a position set through
// the other end up in one stored form.
ComPtr<IMHubCredential> CredentialFace(const ComPtr<IMHubFingerTemplate>& finger) {
  ComPtr<IMHubCredential> face;
  EXPECT_EQ(finger.As(&face), com::S_OK);
  return face;
}

TEST_F(FingerTemplateTest, TheStoredFormIsTheInnerCredentialFollowedByThePosition) {
  ComPtr<IMHubFingerTemplate> finger = NewTemplate();
  ComPtr<IMHubCredential> face = CredentialFace(finger);
  // Starts at -1, so the 0 expected next must have been written by the getter.
  com::LONG position = -1;
  EXPECT_EQ(finger->get_fingerPosition(&position), com::S_OK);
  EXPECT_EQ(position, 0);
  ASSERT_EQ(finger->put_fingerPosition(3), com::S_OK);
  ASSERT_EQ(face->put_ID(12), com::S_OK);

  ComPtr<IMHubCredential> plain;
  ASSERT_EQ(com::CoCreateInstance(modalhub::CLSID_MHubCredential, nullptr, com::CLSCTX_ALL, IMHubCredential::kIid,
                                  plain.ReceiveVoid()),
            com::S_OK);
  ASSERT_EQ(plain->put_ID(12), com::S_OK);
  // The expectation comes from a plain credential with the same ID, so the test pins only what the
  // template adds and does not depend on the credential's own layout.
  Bytes expected = Serialized(plain.get());
  // Position 3 as four bytes, lowest first.
  expected.insert(expected.end(), {0x03, 0x00, 0x00, 0x00});
  const Bytes stored = Serialized(face.get());
  EXPECT_EQ(stored, expected);

  // Body and the packed data are the inner credential's, without a position.
  com::Variant body, plain_body;
  EXPECT_EQ(face->get_Body(body.get()), com::S_OK);
  EXPECT_EQ(plain->get_Body(plain_body.get()), com::S_OK);
  EXPECT_EQ(testing::BytesOf(*body.get()), testing::BytesOf(*plain_body.get()));

  ComPtr<IMHubFingerTemplate> copy = NewTemplate();
  ASSERT_EQ(CredentialFace(copy)->Deserialize(StreamOf(stored).get()), com::S_OK);
  EXPECT_EQ(copy->get_fingerPosition(&position), com::S_OK);
  EXPECT_EQ(position, 3);
  // Storing the copy again gives identical bytes, so the credential part was restored along with
  // the position.
  EXPECT_EQ(Serialized(CredentialFace(copy).get()), stored);
}

TEST_F(FingerTemplateTest, AFailedDeserializeKeepsTheInnerCredentialAndThePosition) {
  ComPtr<IMHubFingerTemplate> source = NewTemplate();
  ASSERT_EQ(source->put_fingerPosition(7), com::S_OK);
  ASSERT_EQ(CredentialFace(source)->put_ID(99), com::S_OK);
  const Bytes stored = Serialized(CredentialFace(source).get());

  ComPtr<IMHubFingerTemplate> finger = NewTemplate();
  ASSERT_EQ(finger->put_fingerPosition(2), com::S_OK);
  const Bytes before = Serialized(CredentialFace(finger).get());
  // Short by the position only, then inside the credential.
  for (std::size_t cut : {std::size_t{1}, std::size_t{10}}) {
    SCOPED_TRACE(cut);
    // Cutting 1 byte leaves three of the position's four, so the credential part is complete and
    // must still not be taken over. Cutting 10 removes the position and six bytes of the
    // credential.
    EXPECT_EQ(CredentialFace(finger)->Deserialize(StreamOf(Bytes(stored.begin(), stored.end() - cut)).get()),
              com::kHresultHandleEof);
    EXPECT_EQ(Serialized(CredentialFace(finger).get()), before);
  }
}

TEST_F(FingerTemplateTest, LateBindingReachesTheCredentialFaceOnly) {
  ComPtr<IMHubFingerTemplate> finger = NewTemplate();
  ComPtr<com::IDispatch> dispatch;
  ASSERT_EQ(finger.As(&dispatch), com::S_OK);
  com::OLECHAR id[] = u"ID";
  com::OLECHAR position[] = u"fingerPosition";
  com::LPOLESTR names[] = {id, position};
  com::DISPID dispid = 0;
  // Each name is asked for in a call of its own, so the unknown one cannot affect the result for
  // the known one.
  EXPECT_EQ(dispatch->GetIDsOfNames(com::GUID_NULL, &names[0], 1, 0, &dispid), com::S_OK);
  EXPECT_EQ(dispid, 1);
  EXPECT_EQ(dispatch->GetIDsOfNames(com::GUID_NULL, &names[1], 1, 0, &dispid), com::DISP_E_UNKNOWNNAME);

  com::DISPPARAMS none{nullptr, nullptr, 0, 0};
  com::Variant result;
  // Invokes the dispid found above. No ID was set on this template, so the value is the initial
  // -1, held as a 64-bit integer and therefore read from llVal.
  ASSERT_EQ(dispatch->Invoke(1, com::GUID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, result.get(), nullptr, nullptr),
            com::S_OK);
  EXPECT_EQ(result->vt, com::VT_I8);
  EXPECT_EQ(result->llVal, -1);
}

// Without ModalHub registered the inner credential cannot be made, and
// neither can the template.
class UnregisteredFingerTemplateTest : public testing::MachineRootTest {};

TEST_F(UnregisteredFingerTemplateTest, CreationFailsWithTheInnerCredentialsError) {
  ComPtr<IMHubFingerTemplate> finger;
  // Created directly, not by class id: with nothing registered, CoCreateInstance would fail before
  // the template's own code ran, and the inner credential's error would not be tested.
  EXPECT_EQ(com::ComObject<CMHubFingerTemplate>::Create(&finger), com::REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(finger);
}

}  // namespace
}  // namespace torven::MHub
