/*
 * Exercises password protection as a caller meets it: protecting and unprotecting through a size
 * query and a second call, telling protected text from plain, and revealing a password given in
 * either form. The fixture writes a credential key under its own machine root, and everything a
 * test protects depends on that key. Tests provoke failure by altering the text, by writing a new
 * key over the old one or by moving to a root that has no key.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "platform/last_error.h"
#include "platform/lsa.h"
#include "platform/registry.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform::lsa {
namespace {

class CredProtectTest : public testing::MachineRootTest {
 protected:
  // Machine writes are allowed before the key is written, and the destructor withdraws that
  // setting so that it does not carry over into the next test.
  CredProtectTest() {
    registry::SetMachineWriteAllowedForTesting(true);
    EXPECT_TRUE(WriteCredentialKey().ok());
  }
  ~CredProtectTest() override { registry::SetMachineWriteAllowedForTesting(std::nullopt); }

  // Protects through the size query and the second call, as a tile does.
  static std::u16string Protect(const std::u16string& plain) {
    DWORD size = 0;
    // The count passed in includes the terminator, so "pw" is given as 3. A null output makes this
    // the size query: it has to fail and still fill in size.
    EXPECT_FALSE(CredProtectW(0, plain.c_str(), static_cast<DWORD>(plain.size() + 1), nullptr, &size, nullptr));
    EXPECT_EQ(LastWin32Error(), kErrorInsufficientBuffer);
    std::u16string out(size, u'\0');
    CRED_PROTECTION_TYPE type = CredUnprotected;
    EXPECT_TRUE(CredProtectW(0, plain.c_str(), static_cast<DWORD>(plain.size() + 1), out.data(), &size, &type));
    EXPECT_EQ(type, CredUserProtection);
    // The size counts the terminator too. Dropping it leaves a string that compares equal by
    // content and length.
    out.resize(size - 1);
    return out;
  }

  // The plain text, or the error CredUnprotectW leaves.
  static std::variant<std::u16string, Win32Error> Unprotect(const std::u16string& text) {
    DWORD size = 0;
    // The size query is expected to fail for want of a buffer, so only another error ends the
    // helper here. That is how malformed text reports its cause.
    if (!CredUnprotectW(0, text.c_str(), static_cast<DWORD>(text.size() + 1), nullptr, &size) &&
        LastWin32Error() != kErrorInsufficientBuffer) {
      return LastWin32Error();
    }
    std::u16string out(size, u'\0');
    if (!CredUnprotectW(0, text.c_str(), static_cast<DWORD>(text.size() + 1), out.data(), &size)) {
      return LastWin32Error();
    }
    out.resize(size - 1);
    return out;
  }
};

TEST_F(CredProtectTest, ProtectedFormIsMarkedHidesThePasswordAndRoundTrips) {
  const std::u16string plain = u"pässwörd-指静脈";
  const std::u16string protected_text = Protect(plain);
  EXPECT_EQ(protected_text.find(u"p\u00e4ss"), std::u16string::npos);
  EXPECT_NE(Protect(plain), protected_text) << "a fresh nonce every time";

  CRED_PROTECTION_TYPE type = CredUnprotected;
  ASSERT_TRUE(CredIsProtectedW(protected_text.c_str(), &type));
  EXPECT_EQ(type, CredUserProtection);
  // The variable still holds CredUserProtection from the call above, so the next check proves that
  // the call writes the type for plain text as well.
  ASSERT_TRUE(CredIsProtectedW(plain.c_str(), &type));
  EXPECT_EQ(type, CredUnprotected);

  EXPECT_EQ(std::get<std::u16string>(Unprotect(protected_text)), plain);
  SecureU16String revealed;
  ASSERT_EQ(RevealPassword(protected_text, &revealed), STATUS_SUCCESS);
  EXPECT_EQ(std::u16string_view(revealed), plain);
  ASSERT_EQ(RevealPassword(plain, &revealed), STATUS_SUCCESS);
  EXPECT_EQ(std::u16string_view(revealed), plain) << "a plain password is taken as it stands";
}

TEST_F(CredProtectTest, ShortBufferGivesTheSizeNeeded) {
  const std::u16string protected_text = Protect(u"pw");
  // Two units are one too few for p, w and the terminator. The failed call raises size to 3, and
  // the same variable then lets the second call through.
  DWORD size = 2;
  char16_t small[3] = {};
  EXPECT_FALSE(CredUnprotectW(0, protected_text.c_str(), static_cast<DWORD>(protected_text.size() + 1), small, &size));
  EXPECT_EQ(LastWin32Error(), kErrorInsufficientBuffer);
  EXPECT_EQ(size, 3u) << "the text and its terminator";
  EXPECT_TRUE(CredUnprotectW(0, protected_text.c_str(), static_cast<DWORD>(protected_text.size() + 1), small, &size));
  EXPECT_EQ(std::u16string(small), u"pw");
}

TEST_F(CredProtectTest, MalformedOrForeignFormsDoNotUnprotect) {
  const std::u16string good = Protect(u"secret");
  std::u16string tampered = good;
  // Index 10 lies beyond the six characters of the marker, so the text is still recognised as
  // protected. Choosing between A and B makes sure that the character really changes.
  tampered[10] = tampered[10] == u'A' ? u'B' : u'A';
  struct Case {
    const char* name;
    std::u16string text;
    Win32Error expected;
  };
  // Text without the marker or with characters outside Base64 is a bad parameter; text that
  // decodes but does not hold a valid protected form is bad data. Cutting four characters removes
  // one whole Base64 group, so that case still decodes.
  const Case cases[] = {
      {"no marker", u"secret", kErrorInvalidParameter},
      {"marker alone", u"@@TRV1", kErrorInvalidData},
      {"not Base64", u"@@TRV1$$$$", kErrorInvalidParameter},
      {"cut short", good.substr(0, good.size() - 4), kErrorInvalidData},
      {"one character changed", tampered, kErrorInvalidData},
  };
  for (const Case& c : cases) {
    auto result = Unprotect(c.text);
    ASSERT_TRUE(std::holds_alternative<Win32Error>(result)) << c.name;
    EXPECT_EQ(std::get<Win32Error>(result), c.expected) << c.name;
    SecureU16String plain;
    // RevealPassword takes unmarked text for a plain password, so the first case succeeds here
    // although CredUnprotectW refuses it. The other cases share one status whichever Win32 error
    // lies behind them.
    EXPECT_EQ(RevealPassword(c.text, &plain), c.name == std::string("no marker") ? STATUS_SUCCESS
                                                                                  : STATUS_INVALID_PARAMETER)
        << c.name;
  }

  ASSERT_TRUE(WriteCredentialKey().ok());
  EXPECT_EQ(std::get<Win32Error>(Unprotect(good)), kErrorInvalidData) << "another machine's key";
}

TEST_F(CredProtectTest, NoMachineKeyOrNoArgumentsFail) {
  DWORD size = 0;
  // The fixture's key is present for these calls, so their error comes from the arguments alone.
  EXPECT_FALSE(CredProtectW(0, nullptr, 1, nullptr, &size, nullptr));
  EXPECT_EQ(LastWin32Error(), kErrorInvalidParameter);
  EXPECT_FALSE(CredProtectW(0, u"x", 0, nullptr, &size, nullptr));
  EXPECT_EQ(LastWin32Error(), kErrorInvalidParameter);

  testing::ScopedMachineRoot fresh;  // a machine the installer never set up
  // The arguments are valid now (one character and its terminator), so the call gets as far as
  // needing the key, which the new root lacks.
  EXPECT_FALSE(CredProtectW(0, u"x", 2, nullptr, &size, nullptr));
  EXPECT_EQ(LastWin32Error(), kErrorFileNotFound);
}

}  // namespace
}  // namespace torven::platform::lsa
