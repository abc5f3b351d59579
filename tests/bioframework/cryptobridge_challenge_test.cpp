// Challenges about the last recorded match result through the wrapper's
// exports: keyed-hash responses against values computed outside the code
// (python3: hmac over the CryptDeriveKey 3DES key of the key text), signed
// responses checked with the end-user certificate, the two-call size
// protocol, consumption of the recorded result, and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/cert_store.h"
#include "tests/bioframework/cryptobridge_fixture.h"
#include "tests/platform/crypto/sample_certificates.h"

namespace torven::testing {
namespace {

namespace crypto = platform::crypto;
namespace samples = platform::crypto::testing;

constexpr char kChallengeHost[] = "ChallengeHost";
constexpr char kKeyText[] = "Chal7Key";
// Has upper case, lower case and digits, as a challenge text must; the refused texts further down
// each lack one of these.
constexpr char kNonce[] = "Nonce42xY";

// HMAC-SHA1 keyed with the 3DES key CryptDeriveKey makes from SHA-1("Chal7Key"):
// over "1802147" + base64(SHA-1("abc")) + "\n" + kNonce,
const std::vector<std::uint8_t> kVerifyResponse = samples::FromHex("28c590490cf349e741be976223e2e406249fe438");
// over "0" + "70" + kNonce,
const std::vector<std::uint8_t> kNoCandidatesResponse = samples::FromHex("dd76055cf5fe732dbcf45f163ca564aba7058181");
// over "2" "70" "4" "25" "-5" "300" + kNonce.
const std::vector<std::uint8_t> kTwoCandidatesResponse =
    samples::FromHex("bb961e71cc034a68f554a46049f3227c3f52a1f2");

// Each test starts the host with one type of challenge, records a match result and then asks the
// wrapper to prove it. The recorded result lives in the wrapper, so the order of recording and
// asking decides what each call returns.
class WrapperChallengeTest : public WrapperTest {
 protected:
  // Provisions the host, loads the wrapper as it and sets challenges of `type`.
  void StartHost(std::uint32_t type) {
    // The host has to be provisioned before the wrapper is loaded under its name, and the
    // challenge settings follow once it is loaded.
    Provision(kChallengeHost);
    LoadAs(kChallengeHost);
    ASSERT_EQ(wrapper().InitVerifyParameter(kChallengeHost, 0x7FFFFFFF, 0, 0, 1, Challenge(type, kKeyText), kAdministratorText),
              0u);
    ASSERT_EQ(
        wrapper().InitIdentifyParameter(kChallengeHost, 0x7FFFFFFF, 0, 0, 1, Challenge(type, kKeyText), kAdministratorText),
        0u);
  }
  void RecordVerification() {
    std::vector<std::uint8_t> data{'a', 'b', 'c'};
    const BioAPI_BIR reference = RecordOver(data);
    // The response text starts with the result, the quality and the FMR in that order, not in the
    // order of these arguments: 1, 80 and 2147 give "1802147". The data is gone when this method
    // returns, so the wrapper must take its digest during the call.
    ASSERT_EQ(wrapper().UpdateVerifyStatus(1, &reference, 2147, 80), 0u);
  }
  BioAPI_RETURN VerifyChallenge(const char* text, NvBioSPI_VERIFY_CHALLENGE_RESULT* record) {
    return TORVEN_WRAPPER_EXPORT(*wrapper().module, NvBioSPI_VerifyChallenge)(text, record);
  }
  BioAPI_RETURN IdentifyChallenge(const char* text, NvBioSPI_IDENTIFY_CHALLENGE_RESULT* record) {
    return TORVEN_WRAPPER_EXPORT(*wrapper().module, NvBioSPI_IdentifyChallenge)(text, record);
  }
  // Size query, then the response; the response (empty on failure, code in `result`).
  template <class Record, class Call>
  std::vector<std::uint8_t> Answer(Call call, Record& record, BioAPI_RETURN& result) {
    // An empty record has no response buffer, which makes the first call a size query. That call
    // does not consume the recorded result; the second one, with the buffer in place, does.
    record = Record{};
    result = call(kNonce, &record);
    if (result != 0) return {};
    std::vector<std::uint8_t> response(record.ResponseLength);
    record.Response = response.data();
    result = call(kNonce, &record);
    // The buffer is cut to the length actually reported, or emptied on failure, so a comparison
    // never sees leftover zeros.
    response.resize(result == 0 ? record.ResponseLength : 0);
    return response;
  }
  std::vector<std::uint8_t> AnswerVerify(NvBioSPI_VERIFY_CHALLENGE_RESULT& record, BioAPI_RETURN& result) {
    return Answer(
        [&](const char* text, NvBioSPI_VERIFY_CHALLENGE_RESULT* r) { return VerifyChallenge(text, r); }, record,
        result);
  }
  std::vector<std::uint8_t> AnswerIdentify(NvBioSPI_IDENTIFY_CHALLENGE_RESULT& record, BioAPI_RETURN& result) {
    return Answer(
        [&](const char* text, NvBioSPI_IDENTIFY_CHALLENGE_RESULT* r) { return IdentifyChallenge(text, r); }, record,
        result);
  }
};

TEST_F(WrapperChallengeTest, AKeyedHashResponseProvesTheVerificationOnce) {
  StartHost(NVCB_CHALLENGE_KEYED_HASH);
  RecordVerification();
  NvBioSPI_VERIFY_CHALLENGE_RESULT size_query{};
  ASSERT_EQ(VerifyChallenge(kNonce, &size_query), 0u);
  // An HMAC-SHA1 value has 20 bytes.
  EXPECT_EQ(size_query.ResponseLength, 20u);
  EXPECT_EQ(size_query.Challenge[0], 0) << "a size query fills nothing";

  NvBioSPI_VERIFY_CHALLENGE_RESULT record{};
  BioAPI_RETURN result = 0;
  EXPECT_EQ(AnswerVerify(record, result), kVerifyResponse);
  ASSERT_EQ(result, 0u);
  EXPECT_EQ(record.Result, 1);
  EXPECT_EQ(record.FMRAchieved, 2147);
  EXPECT_EQ(record.Quality, 80);
  // The newline after the base64 text belongs to the digest and is part of the hashed text, so
  // leaving it out would change the response.
  EXPECT_STREQ(record.ReferenceDigest, "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=\n");
  EXPECT_STREQ(record.Challenge, kNonce);

  (void)AnswerVerify(record, result);
  // A proof can be fetched once for each recorded match; after that the answer is the same as when
  // nothing was recorded.
  EXPECT_EQ(result, 0x08000813u) << "the recorded result was consumed";
  RecordVerification();
  // The response holds nothing random or time-dependent, which is why it can be compared with a
  // fixed value.
  EXPECT_EQ(AnswerVerify(record, result), kVerifyResponse) << "same result, key and text: same response";
}

TEST_F(WrapperChallengeTest, AFailedChallengeKeepsTheRecordedResult) {
  StartHost(NVCB_CHALLENGE_KEYED_HASH);
  RecordVerification();
  // One byte short of the 20 needed. The call is refused, and the full answer afterwards shows
  // that the refusal did not use up the result.
  std::vector<std::uint8_t> small(19);
  NvBioSPI_VERIFY_CHALLENGE_RESULT record{};
  record.ResponseLength = static_cast<std::uint32_t>(small.size());
  record.Response = small.data();
  EXPECT_EQ(VerifyChallenge(kNonce, &record), 0x08000812u);
  BioAPI_RETURN result = 0;
  EXPECT_EQ(AnswerVerify(record, result), kVerifyResponse);
}

TEST_F(WrapperChallengeTest, UnusableChallengesAndMissingResultsAreRefused) {
  StartHost(NVCB_CHALLENGE_KEYED_HASH);
  NvBioSPI_VERIFY_CHALLENGE_RESULT verify{};
  NvBioSPI_IDENTIFY_CHALLENGE_RESULT identify{};
  EXPECT_EQ(VerifyChallenge(kNonce, &verify), 0x08000813u) << "nothing recorded yet";
  EXPECT_EQ(IdentifyChallenge(kNonce, &identify), 0x08000813u);
  RecordVerification();
  // 3 + 210 = 213 characters is the longest text accepted; one more is refused.
  const std::string longest = "Aa1" + std::string(210, 'x');
  const std::string too_long = longest + "x";
  // The refused texts are, in order: null, empty, 214 characters, no upper case or digit, five
  // characters without a digit, and no lower case.
  const struct {
    const char* text;
    BioAPI_RETURN expected;
  } cases[] = {{nullptr, 0x08000811}, {"", 0x08000811},          {too_long.c_str(), 0x08000811},
               {"abcdefgh", 0x08000811}, {"Abcde", 0x08000811},  {"ABCDEF12", 0x08000811},
               {longest.c_str(), 0}};
  for (const auto& c : cases) {
    NvBioSPI_VERIFY_CHALLENGE_RESULT record{};
    EXPECT_EQ(VerifyChallenge(c.text, &record), c.expected) << (c.text ? c.text : "null");
    // The text is checked before the recorded result: a bad text gets its own code although no
    // identification was recorded, and only the good one gets as far as the missing result.
    EXPECT_EQ(IdentifyChallenge(c.text, &identify), c.expected == 0 ? 0x08000813u : c.expected);
  }
  EXPECT_EQ(VerifyChallenge(kNonce, nullptr), 0x08000811u);
  EXPECT_EQ(IdentifyChallenge(kNonce, nullptr), 0x08000811u);

  // A result recorded for an application whose settings are gone proves nothing.
  ASSERT_EQ(wrapper().DeleteParameter(kChallengeHost), 0u);
  // The verification is still recorded at this point, because the one accepted challenge in the
  // loop was a size query. The refusal therefore comes from the deleted settings and not from an
  // earlier use.
  EXPECT_EQ(VerifyChallenge(kNonce, &verify), 0x08000813u);
}

TEST_F(WrapperChallengeTest, IdentificationResponsesCoverTheCandidatesAsRecorded) {
  StartHost(NVCB_CHALLENGE_KEYED_HASH);
  NvBioSPI_IDENTIFY_CHALLENGE_RESULT record{};
  BioAPI_RETURN result = 0;

  // No candidates is a valid result: a count of 0 with a null array is recorded and answered, with
  // the text "0", "70" and the nonce.
  std::uint32_t none = 0;
  BioAPI_CANDIDATE* no_array = nullptr;
  ASSERT_EQ(wrapper().UpdateIdentifyStatus(&none, &no_array, 70), 0u);
  EXPECT_EQ(AnswerIdentify(record, result), kNoCandidatesResponse);
  EXPECT_EQ(record.NumberOfCandidates, 0);
  EXPECT_EQ(record.Candidates, nullptr);
  EXPECT_EQ(record.Quality, 70);

  // The caller's array is changed after the update, as freeing and reusing
  // it would: the response covers the candidates as they were recorded.
  std::uint32_t count = 2;
  std::uint32_t index = 4;
  // A database candidate enters the text as the first four bytes of its UUID, read as a signed
  // little-endian number: fb ff ff ff is 0xfffffffb, which is -5.
  BioAPI_UUID uuid = {0xfb, 0xff, 0xff, 0xff, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  std::vector<BioAPI_CANDIDATE> candidates(2);
  candidates[0].Type = BioAPI_ARRAY_TYPE;
  // An array candidate enters the text as its index, so this one contributes "4" and then its FMR,
  // "25".
  candidates[0].BIR.BIRInArray = &index;
  candidates[0].FMRAchieved = 25;
  candidates[1].Type = BioAPI_DB_TYPE;
  candidates[1].BIR.BIRInDataBase = &uuid;
  candidates[1].FMRAchieved = 300;
  BioAPI_CANDIDATE* array = candidates.data();
  ASSERT_EQ(wrapper().UpdateIdentifyStatus(&count, &array, 70), 0u);
  // Had the wrapper kept only pointers, the hash would now cover 99, a different UUID number and
  // an FMR of 1, and would not match.
  index = 99;
  uuid[0] = 0;
  candidates[1].FMRAchieved = 1;
  EXPECT_EQ(AnswerIdentify(record, result), kTwoCandidatesResponse);
  EXPECT_EQ(record.NumberOfCandidates, 2);
  // The record returns the address of the caller's own array pointer, not a copy of the
  // candidates, so that variable must outlive the record. Only the response covers the values as
  // recorded.
  EXPECT_EQ(record.Candidates, &array);
  (void)AnswerIdentify(record, result);
  EXPECT_EQ(result, 0x08000813u);

  candidates[1].BIR.BIRInDataBase = nullptr;
  // The value is needed when the result is recorded, so a null one is refused at the update and
  // not at the later challenge.
  EXPECT_EQ(wrapper().UpdateIdentifyStatus(&count, &array, 70), 0x0800081Au) << "a candidate without its value";
}

TEST_F(WrapperChallengeTest, ASignedResponseCarriesTheTextAndTheEndUserCertificate) {
  crypto::SetCertStoreAdminForTesting(true);
  const crypto::Certificate device = samples::DeviceWithKey();
  ASSERT_TRUE(crypto::CertStore::Open("ROOT")->Add(device));
  StartHost(NVCB_CHALLENGE_SIGNED);
  RecordVerification();
  NvBioSPI_VERIFY_CHALLENGE_RESULT record{};
  BioAPI_RETURN result = 0;
  (void)AnswerVerify(record, result);
  // This refusal leaves the verification recorded, which is why the signed answer below needs no
  // second RecordVerification.
  EXPECT_EQ(result, 0x08000812u) << "no end-user certificate named yet";

  std::vector<std::uint8_t> issuer = device.IssuerDer();
  std::vector<std::uint8_t> serial = device.SerialNumber();
  // The certificate gives its serial number with the highest byte first, while
  // CERT_ISSUER_SERIAL_NUMBER holds it lowest byte first.
  std::reverse(serial.begin(), serial.end());
  // Both blobs only point into the two vectors, which must stay unchanged until the call has
  // returned.
  const CERT_ISSUER_SERIAL_NUMBER name{{static_cast<std::uint32_t>(issuer.size()), issuer.data()},
                                       {static_cast<std::uint32_t>(serial.size()), serial.data()}};
  ASSERT_EQ(TORVEN_WRAPPER_EXPORT(*wrapper().module, NvBioSPI_SetEndUserParameter)(kChallengeHost, &name), 0u);
  const std::vector<std::uint8_t> response = AnswerVerify(record, result);
  ASSERT_EQ(result, 0u);
  // The response is a signed message that carries its own content, so one call yields both the
  // signer and the signed text to compare.
  auto verified = crypto::VerifyMessageSignature(response);
  ASSERT_TRUE(verified);
  EXPECT_EQ(verified->signer.GetThumbprint(), device.GetThumbprint());
  // The same pieces as in the keyed-hash case: result 1, quality 80, FMR 2147, the digest with its
  // newline, then the nonce.
  const std::string text = std::string("1802147") + "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=\n" + kNonce;
  EXPECT_EQ(std::string(verified->content.begin(), verified->content.end()), text);
  crypto::SetCertStoreAdminForTesting(std::nullopt);
}

}  // namespace
}  // namespace torven::testing
