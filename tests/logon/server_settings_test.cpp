#include "logon/common/server/mhub_base.h"

#include <gtest/gtest.h>

#include "logon/common/server/network_auth_settings.h"
#include "platform/accounts.h"
#include "sim/utility_service/http_stand_in.h"
#include "tests/logon/support/settings_server_fixture.h"
#include "tests/logon/support/test_pki.h"

namespace torven {
namespace {

using com::HRESULT_FROM_WIN32;
using testing::kGinaKey;
using testing::kSuiteRoot;

const std::u16string kProviderKey = std::u16string(kSuiteRoot) + u"\\Provider\\ModalHub.NetworkAuthenticationProvider";
const std::u16string kFilterKey = std::u16string(kSuiteRoot) + u"\\Filter";
constexpr std::u16string_view kOldKey = u"1111111111111111111111111111111111111111";
constexpr char kNewKey[] = "0123456789abcdef0123456789abcdef01234567";

// The base text already holds one server with both URLs and ends in a newline, so extra starts on
// its own line. Cases that need another server list write their text in full.
std::string Settings(std::string_view extra) {
  return std::string(
             "returnCode = 0\nauthenticationMode = 5\npkMode = 1\nsequentialMode = 1\nuseAlgorithm = 2\n"
             "filterOption = 1\nserver = https://s1/auth https://s1/pk\n") +
         std::string(extra);
}

class ServerSettingsTest : public testing::SettingsServerTest {
 protected:
  ServerSettingsTest() { SetText(kSuiteRoot, u"EMKEY", kOldKey); }

  // Nothing the fetch writes has been written.
  void ExpectNothingStored() {
    // These test for presence, not for zero: a missing value gives nullopt. The check therefore
    // holds only in a test where no earlier fetch has stored anything.
    EXPECT_FALSE(Dword(kGinaKey, u"LOGON_MODE_MASK"));
    EXPECT_FALSE(Dword(kFilterKey, u"Enable"));
    EXPECT_FALSE(Dword(kProviderKey, u"VERIFY_CERT"));
    EXPECT_EQ(Text(kSuiteRoot, u"EMKEY"), kOldKey);
  }

  MHubBase base_;
};

TEST_F(ServerSettingsTest, FetchStoresEverySettingAndSendsTheMachinesIdentity) {
  StartService(
      "returnCode = 0\nauthenticationMode = -1\nemergencyPasswordSynchronous = 1\n"
      "emergencyPassword = 0123456789abcdef0123456789abcdef01234567\npkMode = -2\n"
      "server = https://s1/auth https://s1/pk\nserver = https://s2/auth (nil)\n"
      "sequentialMode = 1\nuseAlgorithm = 2\nfilterOption = 1\n");
  PointAtServer();
  ASSERT_EQ(base_.FetchServerSettings(), com::S_OK);

  // A mode of -1 is stored as the DWORD with the same bits, and pkMode -2 below becomes
  // 0xFFFFFFFE.
  EXPECT_EQ(Dword(kGinaKey, u"LOGON_MODE_MASK"), 0xFFFFFFFFu);
  EXPECT_EQ(Dword(kGinaKey, u"SEQUENTIAL_MODE"), 1u);
  EXPECT_EQ(Dword(kGinaKey, u"USE_ALGORITHM"), 2u);
  EXPECT_EQ(Dword(kFilterKey, u"Enable"), 1u);
  EXPECT_EQ(Dword(kProviderKey, u"VERIFY_CERT"), 0xFFFFFFFEu);
  // The second server has no certificate URL and is left out here, so the two lists differ in
  // length and their positions do not pair up.
  EXPECT_EQ(Multi(kProviderKey, u"CERT_URL_LIST"), std::vector<std::u16string>{u"https://s1/pk"});
  EXPECT_EQ(Multi(kProviderKey, u"SERVER_LIST"), (std::vector<std::u16string>{u"https://s1/auth", u"https://s2/auth"}));
  EXPECT_EQ(Text(kSuiteRoot, u"EMKEY"), u"0123456789abcdef0123456789abcdef01234567");

  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  const sim::HttpRequest& request = requests[0];
  EXPECT_TRUE(request.head.starts_with("POST /UtilityService.asmx HTTP/1.0\r\n")) << request.head;
  EXPECT_EQ(request.Header("Content-Type"), "text/xml; charset=utf-8");
  EXPECT_EQ(request.Header("SOAPAction"), "\"http://quorvex.nortavi.jp/UtilityService/GetSystemSettings3\"");
  EXPECT_EQ(request.Header("User-Agent"), "VCSoapClient");
  EXPECT_NE(request.body.find("<hostName>PC-01</hostName><guidString>{6B1D8F3A-2C4E-4F5B-9A7D-0E3C5B1A9F24}"
                              "</guidString>"),
            std::string::npos)
      << request.body;
}

TEST_F(ServerSettingsTest, StoredValuesFollowTheAnswer) {
  // A nullopt list means that the registry value must be missing after the fetch, not that it is
  // empty.
  struct Case {
    const char* what;
    std::string settings;
    com::HRESULT result;
    std::u16string emkey;
    std::optional<std::vector<std::u16string>> cert_urls, servers;
  };
  const std::vector<std::u16string> s1_pk{u"https://s1/pk"}, s1{u"https://s1/auth"};
  // A new key has to be 40 lower-case hexadecimal digits, which is why 39, 41, an upper-case A and
  // the letter g each give error 13, invalid data. Synchronisation is switched on by -1 just as by
  // 1. The last case has two servers without a service URL, so SERVER_LIST goes while
  // CERT_URL_LIST gets the one URL present, and the fetch still succeeds.
  const Case cases[] = {
      {"no synchronisation keeps the key", Settings(std::string("emergencyPassword = ") + kNewKey), com::S_OK,
       std::u16string(kOldKey), s1_pk, s1},
      {"synchronisation replaces it", Settings(std::string("emergencyPasswordSynchronous = 1\nemergencyPassword = ") + kNewKey),
       com::S_OK, u"0123456789abcdef0123456789abcdef01234567", s1_pk, s1},
      {"nil key with synchronisation: 13 after the rest", Settings("emergencyPasswordSynchronous = 1\nemergencyPassword = (nil)"),
       HRESULT_FROM_WIN32(13), std::u16string(kOldKey), s1_pk, s1},
      {"a key that is no digest is refused", Settings("emergencyPasswordSynchronous = -1\nemergencyPassword = ABC"),
       HRESULT_FROM_WIN32(13), std::u16string(kOldKey), s1_pk, s1},
      {"39 digits are refused", Settings(std::string("emergencyPasswordSynchronous = 1\nemergencyPassword = ") +
                                         std::string(kNewKey, 39)),
       HRESULT_FROM_WIN32(13), std::u16string(kOldKey), s1_pk, s1},
      {"41 digits are refused", Settings(std::string("emergencyPasswordSynchronous = 1\nemergencyPassword = ") +
                                         kNewKey + "8"),
       HRESULT_FROM_WIN32(13), std::u16string(kOldKey), s1_pk, s1},
      {"upper-case digits are refused",
       Settings("emergencyPasswordSynchronous = 1\nemergencyPassword = 0123456789ABCDEF0123456789abcdef01234567"),
       HRESULT_FROM_WIN32(13), std::u16string(kOldKey), s1_pk, s1},
      {"a letter past f is refused",
       Settings("emergencyPasswordSynchronous = 1\nemergencyPassword = 0123456789abcdeg0123456789abcdef01234567"),
       HRESULT_FROM_WIN32(13), std::u16string(kOldKey), s1_pk, s1},
      {"an empty server list deletes both lists", "authenticationMode = 5\npkMode = 1\n", com::S_OK,
       std::u16string(kOldKey), std::nullopt, std::nullopt},
      {"a list without strings leaves the other written",
       "authenticationMode = 5\npkMode = 1\nserver = (nil) (nil)\nserver = (nil) https://p2\n", com::S_OK, std::u16string(kOldKey),
       std::vector<std::u16string>{u"https://p2"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case works in a root of its own, so what the constructor stored has to be written
    // again.
    testing::ScopedMachineRoot root;
    PrepareMachine();
    SetText(kSuiteRoot, u"EMKEY", kOldKey);
    // Old entries make a deleted list differ from one that was never touched.
    SetMulti(kProviderKey, u"SERVER_LIST", {u"old"});
    SetMulti(kProviderKey, u"CERT_URL_LIST", {u"old"});
    StartService(c.settings);
    PointAtServer();
    EXPECT_EQ(MHubBase().FetchServerSettings(), c.result);
    // The modes are stored even where the key is refused with 13: a bad key does not stop the
    // other writes.
    EXPECT_EQ(Dword(kGinaKey, u"LOGON_MODE_MASK"), 5u);
    EXPECT_EQ(Dword(kProviderKey, u"VERIFY_CERT"), 1u);
    EXPECT_EQ(Text(kSuiteRoot, u"EMKEY"), c.emkey);
    EXPECT_EQ(Multi(kProviderKey, u"CERT_URL_LIST"), c.cert_urls);
    EXPECT_EQ(Multi(kProviderKey, u"SERVER_LIST"), c.servers);
  }
}

TEST_F(ServerSettingsTest, StoreNetworkAuthSettingsReportsWhatItCouldNotWrite) {
  SystemInfo3 info;
  EXPECT_EQ(StoreNetworkAuthSettings(info), com::S_FALSE);
  // The first server has neither URL and is skipped. The second gives SERVER_LIST one entry but
  // leaves nothing for CERT_URL_LIST, which is what error 13 reports. FetchServerSettings does not
  // pass this on: an answer with one list empty of strings returns S_OK in the cases above.
  info.servers = {{std::nullopt, std::nullopt}, {u"https://s2", std::nullopt}};
  EXPECT_EQ(StoreNetworkAuthSettings(info), HRESULT_FROM_WIN32(13));
  EXPECT_EQ(Multi(kProviderKey, u"SERVER_LIST"), std::vector<std::u16string>{u"https://s2"});
  EXPECT_FALSE(Multi(kProviderKey, u"CERT_URL_LIST"));
}

TEST_F(ServerSettingsTest, FetchNeedsAServerTheComputerNameAndTheGuid) {
  EXPECT_EQ(base_.FetchServerSettings(), com::S_FALSE);
  StartService(Settings(""));
  PointAtServer();
  platform::FailComputerNameForTesting(1, 8);
  EXPECT_EQ(base_.FetchServerSettings(), HRESULT_FROM_WIN32(8));
  ASSERT_TRUE(platform::registry::Key::Open(platform::registry::Hive::kLocalMachine, kSuiteRoot,
                                            platform::registry::Access::kAll)
                  ->DeleteValue(u"GUID")
                  .ok());
  EXPECT_EQ(base_.FetchServerSettings(), HRESULT_FROM_WIN32(2));
  // The name and the GUID go into the request body, so lacking either ends the fetch before a
  // request is sent.
  EXPECT_TRUE(Requests().empty());
  ExpectNothingStored();
}

std::string Http(int status, std::string_view body) { return sim::XmlReply(status, body).raw; }

// The prolog goes before the root element, the one place where XML allows a DOCTYPE. The prefix i
// is declared for the sake of i:nil in the fields.
std::string Envelope(std::string_view body, std::string_view prolog = "") {
  return std::string(prolog) +
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"><s:Body>" +
         std::string(body) + "</s:Body></s:Envelope>";
}

// The default namespace set on the response element carries over to the fields, so they count as
// qualified unless one resets it with an empty xmlns.
std::string Answer(std::string_view fields) {
  return Envelope(std::string("<GetSystemSettings3Response xmlns=\"http://quorvex.nortavi.jp/UtilityService\">"
                              "<GetSystemSettings3Result>") +
                  std::string(fields) + "</GetSystemSettings3Result></GetSystemSettings3Response>");
}

// The order of elements is checked: kHead, then pkMode and the optional servers, then kTail.
constexpr char kHead[] = "<returnCode>0</returnCode><authenticationMode>5</authenticationMode>"
                         "<emergencyPasswordSynchronous>0</emergencyPasswordSynchronous>";
constexpr char kTail[] = "<sequentialMode>0</sequentialMode><useAlgorithm>0</useAlgorithm><filterOption>1</filterOption>";

TEST_F(ServerSettingsTest, HostileAnswersFailAndStoreNothing) {
  const com::HRESULT invalid = HRESULT_FROM_WIN32(12152);
  std::string deep = "<pkMode>1</pkMode><servers>";
  // Envelope, Body, the response, its result and servers make five levels, so 30 more reach 35,
  // over the limit of 32.
  for (int i = 0; i < 30; ++i) deep += "<ServerInfo>";
  const std::string fault = Envelope("<s:Fault><faultcode>s:Server</faultcode><faultstring>no</faultstring></s:Fault>");
  struct Case {
    const char* what;
    std::string raw;
    com::HRESULT result;
  };
  // Status and content are judged separately: a fault fails even with 200, and a good body fails
  // with 500. The truncated case cuts the finished HTTP reply, which counts as a broken
  // connection, 12030; cut XML shortens the body before Http wraps it, so the fault lies in the
  // XML alone. The offset in kHead + 26 skips its returnCode element (12 + 1 + 13 characters) to
  // make room for 2147483648, one more than an int holds. Likewise 40000 exceeds the 32767 of a
  // short.
  const Case cases[] = {
      {"SOAP fault with 500", Http(500, fault), com::E_FAIL},
      {"SOAP fault with 200", Http(200, fault), com::E_FAIL},
      {"500 with a good body", Http(500, Answer(std::string(kHead) + "<pkMode>1</pkMode>" + kTail)), com::E_FAIL},
      {"truncated", Http(200, Answer(std::string(kHead) + "<pkMode>1</pkMode>" + kTail)).substr(0, 300), HRESULT_FROM_WIN32(12030)},
      {"cut XML", Http(200, Answer(std::string(kHead) + "<pkMode>1</pkMode>" + kTail).substr(0, 300)), invalid},
      {"over 4 MiB", Http(200, Answer(std::string(kHead) + "<pkMode>1</pkMode>" + kTail + std::string(5 << 20, ' '))), invalid},
      {"entity bomb", Http(200, Envelope("&b;", "<!DOCTYPE s:Envelope [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>")), invalid},
      {"short out of range", Http(200, Answer("<returnCode>0</returnCode><authenticationMode>40000</authenticationMode>"
                                              "<emergencyPasswordSynchronous>0</emergencyPasswordSynchronous><pkMode>1</pkMode>" +
                                              std::string(kTail))), invalid},
      {"int out of range", Http(200, Answer(std::string("<returnCode>2147483648</returnCode>") + (kHead + 26) +
                                            "<pkMode>1</pkMode>" + kTail)), invalid},
      {"wrong order", Http(200, Answer(std::string(kHead) + kTail + "<pkMode>1</pkMode>")), invalid},
      {"a number missing", Http(200, Answer(std::string(kHead) + kTail)), invalid},
      {"an extra element", Http(200, Answer(std::string(kHead) + "<pkMode>1</pkMode>" + kTail + "<x>1</x>")), invalid},
      {"nesting over 32", Http(200, Answer(std::string(kHead) + deep)), invalid},
      {"not SOAP", Http(200, "<html>hello</html>"), invalid},
      {"unqualified fields", Http(200, Envelope("<GetSystemSettings3Response xmlns=\"http://quorvex.nortavi.jp/UtilityService\">"
                                                "<GetSystemSettings3Result><returnCode xmlns=\"\">0</returnCode>"
                                                "</GetSystemSettings3Result></GetSystemSettings3Response>")), invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartScripted(c.raw);
    PointAtServer();
    EXPECT_EQ(base_.FetchServerSettings(), c.result);
    ExpectNothingStored();
  }
}

TEST_F(ServerSettingsTest, AWellFormedScriptedAnswerWithNilAndMissingStringsIsRead) {
  // The first server has pkUrl marked nil and the second has no serviceUrl at all; both count as
  // no string, so each server adds to just one list.
  StartScripted(Http(200, Answer(std::string(kHead) +
                                 "<pkMode>1</pkMode><servers><ServerInfo><serviceUrl>https://a</serviceUrl>"
                                 "<pkUrl i:nil=\"true\"/></ServerInfo><ServerInfo><pkUrl>https://p</pkUrl></ServerInfo>"
                                 "</servers>" + kTail)));
  PointAtServer();
  EXPECT_EQ(base_.FetchServerSettings(), com::S_OK);
  EXPECT_EQ(Multi(kProviderKey, u"SERVER_LIST"), std::vector<std::u16string>{u"https://a"});
  EXPECT_EQ(Multi(kProviderKey, u"CERT_URL_LIST"), std::vector<std::u16string>{u"https://p"});
}

TEST_F(ServerSettingsTest, TheServerMustProveItsNameUnlessItIsLoopbackHttp) {
  struct Case {
    const char* what;
    std::string_view cert, key;
    std::u16string_view host;
    com::HRESULT result;
  };
  // 12045 reports an issuer that is not trusted, 12038 a name that does not match. The last case
  // leaves the certificate empty and so gets the fixture's own, which must therefore also cover
  // 127.0.0.1.
  const Case cases[] = {
      {"certificate not in ROOT", testing::kStrangerIssuedCertPem, testing::kStrangerIssuedKeyPem, u"localhost",
       HRESULT_FROM_WIN32(12045)},
      {"certificate for another name", testing::kOtherHostCertPem, testing::kOtherHostKeyPem, u"localhost",
       HRESULT_FROM_WIN32(12038)},
      {"the address it was issued for", {}, {}, u"127.0.0.1", com::S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartTls([](const sim::HttpRequest&) { return sim::XmlReply(200, Answer(std::string(kHead) + "<pkMode>1</pkMode>" + kTail)); },
             c.cert, c.key);
    PointAtServer(c.host);
    EXPECT_EQ(base_.FetchServerSettings(), c.result);
  }
  // Requests are collected across servers, so this 1 belongs to the last case: the two refused
  // servers were dropped before a request was sent.
  EXPECT_EQ(Requests().size(), 1u);

  StartPlain([](const sim::HttpRequest&) { return sim::XmlReply(200, Answer(std::string(kHead) + "<pkMode>3</pkMode>" + kTail)); });
  // A plain server is running now, yet plain http to a host that is not loopback, another scheme
  // and a text that is no URL are turned down.
  for (std::u16string_view url : {u"http://192.0.2.10:4544/UtilityService.asmx", u"ftp://localhost/x", u"not a url"}) {
    SetText(kGinaKey, u"QVX_SERVER", url);
    const com::HRESULT result = base_.FetchServerSettings();
    EXPECT_TRUE(result == HRESULT_FROM_WIN32(12006) || result == HRESULT_FROM_WIN32(12005)) << std::hex << result;
  }
  EXPECT_EQ(Requests().size(), 1u);
  PointAtServer(u"127.0.0.1");
  EXPECT_EQ(base_.FetchServerSettings(), com::S_OK);
  // The plain server answers with pkMode 3, where the TLS one sent 1, so a 3 can only come from
  // this fetch.
  EXPECT_EQ(Dword(kProviderKey, u"VERIFY_CERT"), 3u);
}

// No redirect is followed; one that would leave TLS for plain http (even to
// a loopback host, which the fetch itself may use) is named as such.
TEST_F(ServerSettingsTest, ARedirectIsNotFollowedAndOneToPlainHttpSaysSo) {
  const std::string plain = "http://127.0.0.1:4544/UtilityService.asmx";
  struct Case {
    const char* what;
    std::string status_line, location;
    com::HRESULT result;
  };
  // 12040 is the code for a redirect from https to http. The second case writes the scheme as
  // HTTP, so the comparison must ignore case. The third location has no scheme and stays on https,
  // which leaves the general E_FAIL.
  const Case cases[] = {
      {"302 to plain http", "HTTP/1.0 302 Found", plain, HRESULT_FROM_WIN32(12040)},
      {"301 to plain http, upper-case scheme", "HTTP/1.0 301 Moved Permanently", "HTTP" + plain.substr(4),
       HRESULT_FROM_WIN32(12040)},
      {"307 to another https path", "HTTP/1.0 307 Temporary Redirect", "/Elsewhere.asmx", com::E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartScripted(c.status_line + "\r\nLocation: " + c.location + "\r\nContent-Length: 0\r\n\r\n");
    PointAtServer();
    EXPECT_EQ(base_.FetchServerSettings(), c.result);
    ExpectNothingStored();
  }
  // One request per case: had the 307 been followed, its path on the same server would have added
  // a fourth.
  EXPECT_EQ(Requests().size(), std::size(cases));
}

TEST_F(ServerSettingsTest, AStalledServerIsCutOffAtTheTimeOut) {
  StartTls([](const sim::HttpRequest&) { return sim::HttpReply{.stall = true}; });
  PointAtServer();
  logon::TransportTimeouts timeouts;
  // A short limit keeps the test quick, and it has to be set before the fetch it applies to; 12002
  // is the time-out error.
  timeouts.fetch = std::chrono::milliseconds(200);
  base_.SetTransportTimeouts(timeouts);
  EXPECT_EQ(base_.FetchServerSettings(), HRESULT_FROM_WIN32(12002));
  ExpectNothingStored();
}

}  // namespace
}  // namespace torven
