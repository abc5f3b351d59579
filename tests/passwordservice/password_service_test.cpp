/*
 * Tests the password check of TRVSVC from its caller's side: a client creates ITorvenSvc by
 * ProgID, the request crosses a socket, and the answer is a result code with a VARIANT_BOOL.
 * PasswordServiceTest registers the real program and lets creation start it, either as a service
 * or as a plain local server. InProcessServerTest serves from the test process instead, which
 * gives control over the access rule, the connection slots and the raw bytes sent. Comparing the
 * logon attempt count before and after a call tells whether a refused request got as far as a
 * logon.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "passwordservice/TRVSVC/service_module.h"
#include "passwordservice/TRVSVC/torven_svc_object.h"
#include "passwordservice/interface/torven_svc.h"
#include "platform/accounts.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/classes_root.h"
#include "platform/com/creation.h"
#include "platform/com/local_server.h"
#include "platform/com/variant.h"
#include "platform/com/wire.h"
#include "platform/machine_root.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "tests/support/child_process.h"
#include "tests/support/com_raw_caller.h"
#include "tests/support/machine_root_fixture.h"
#include "tests/support/other_user.h"

namespace torven::trvsvc {
namespace {

// Sanitizer builds make every round slow; the count is not what is tested.
constexpr std::uint32_t kQuickHashIterations = 1000;

using namespace com;
namespace service = platform::service;
using platform::registry::Access;
using platform::registry::Hive;
using platform::registry::Key;

// A machine with TRVSVC registered as its service and local accounts in
// each state; the test process may write machine settings.
class PasswordServiceTest : public testing::MachineRootTest {
 protected:
  // The order matters: machine writes are allowed before registration and account creation need
  // them, and the iteration count is lowered before the first password is stored. Failures use
  // EXPECT because a constructor cannot contain the return that ASSERT makes.
  PasswordServiceTest() {
    platform::registry::SetMachineWriteAllowedForTesting(true);
    platform::SetPasswordHashIterationsForTesting(kQuickHashIterations);
    RegisterTorvenSvcMarshaller();
    // CServiceModule must be given a server, but registering serves nothing through it.
    LocalServer unused;
    EXPECT_TRUE(SUCCEEDED(CServiceModule(unused).RegisterServer(true, TORVEN_TRVSVC)));
    Add(u"alice", u"right", 0);
    Add(u"dora", u"right", platform::kAccountDisabled);
    Add(u"lena", u"right", platform::kAccountLockedOut);
    Add(u"eric", u"right", platform::kAccountPasswordExpired);
    Add(u"mona", u"right", platform::kAccountMustChangePassword);
    Add(u"nils", u"right", platform::kAccountNoInteractiveLogon);
    Add(u"nemo", u"", 0);
    // The one account with a user principal name, which lets a test log on by that name without a
    // domain.
    EXPECT_TRUE(platform::AddAccount({u".", u"upton", u"upton@corp.example", 0}, u"right").ok());
  }
  // The service is stopped while the overrides are still in force. Its result is ignored because a
  // test may have unregistered the service, killed it or never started it. The overrides are not
  // tied to this object and would carry over to later tests if they were not reset.
  ~PasswordServiceTest() override {
    (void)service::StopService(kServiceName);
    platform::registry::SetMachineWriteAllowedForTesting(std::nullopt);
    platform::SetPasswordHashIterationsForTesting(0);
  }

  static void Add(std::u16string_view name, std::u16string_view password, std::uint32_t flags) {
    EXPECT_TRUE(platform::AddAccount({u".", std::u16string(name), u"", flags}, password).ok());
  }

  // CLSCTX_LOCAL_SERVER rules out an in-process object, so calls made through the result cross the
  // wire.
  static HRESULT Create(ComPtr<ITorvenSvc>* object) {
    return CreateInstanceByProgId(kTorvenSvcProgId, CLSCTX_LOCAL_SERVER, ITorvenSvc::kIid, object->ReceiveVoid());
  }

  static std::uint64_t Attempts() { return platform::LogonAttemptCount().value(); }
};

// The password is a view so that it can hold a NUL inside the text and can also tell null data
// from an empty string.
struct CheckCase {
  const char16_t* user;
  const char16_t* domain;  // null: a null BSTR
  std::u16string_view password;
  HRESULT expected;
};

// The expected failures are Windows logon errors in HRESULT form: 0x8007052E holds 0x52E, which is
// 1326, a logon failure. A wrong password and an unknown user both give that code, so a caller
// cannot tell from it whether the account exists. The other codes follow from the state in which
// the fixture added the account, and all of those rows use the right password.
TEST_F(PasswordServiceTest, CreationStartsTheServiceWhichAnswersWithTheLogonsResults) {
  ComPtr<ITorvenSvc> svc;
  ASSERT_EQ(Create(&svc), S_OK);
  EXPECT_EQ(service::QueryServiceStatus(kServiceName)->state, service::ServiceState::kRunning);
  const CheckCase cases[] = {
      {u"alice", u".", u"right", S_OK},
      {u"alice", u"", u"right", S_OK},  // an empty domain finds a local account
      {u"upton@corp.example", nullptr, u"right", S_OK},
      {u"alice", u".", std::u16string_view(u"right\0junk", 10), S_OK},  // checked up to the zero
      {u"nemo", u".", {}, S_OK},                                          // a null BSTR is empty
      {u"alice", u".", u"wrong", MakeHresult(0x8007052E)},
      {u"nobody", u".", u"right", MakeHresult(0x8007052E)},
      {u"dora", u".", u"right", MakeHresult(0x80070533)},
      {u"lena", u".", u"right", MakeHresult(0x80070775)},
      {u"eric", u".", u"right", MakeHresult(0x80070532)},
      {u"mona", u".", u"right", MakeHresult(0x80070773)},
      {u"nils", u".", u"right", MakeHresult(0x80070569)},
  };
  for (const CheckCase& c : cases) {
    // Copying each char16_t into a char keeps the names readable because they are plain ASCII.
    SCOPED_TRACE(std::string(c.user, c.user + std::char_traits<char16_t>::length(c.user)));
    Bstr user(c.user);
    Bstr domain = c.domain == nullptr ? Bstr() : Bstr(c.domain);
    // A view made from {} has null data and becomes a null BSTR; u"" would have given an empty one
    // that is not null.
    Bstr password = c.password.data() == nullptr ? Bstr() : Bstr(c.password);
    // The method takes pointers to BSTRs, so the raw values are laid out in an array. The Bstr
    // objects keep ownership and must live until the call returns.
    BSTR texts[3] = {user.get(), domain.get(), password.get()};
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an answer that was never written
    // fails the check.
    VARIANT_BOOL verified = 7;
    EXPECT_EQ(svc->VerifyTorvenPassword(&texts[0], &texts[1], &texts[2], &verified), c.expected);
    EXPECT_EQ(verified, c.expected == S_OK ? VARIANT_TRUE : VARIANT_FALSE);
    // Holds after failed logons as well as successful ones: a token left open in any row would
    // show here.
    EXPECT_EQ(platform::OpenLogonTokenCount().value(), 0u);
  }
}

TEST_F(PasswordServiceTest, NullPointersAreRefusedBeforeAnyLogonAndLateBindingReachesTheMethod) {
  ComPtr<ITorvenSvc> svc;
  ASSERT_EQ(Create(&svc), S_OK);
  Bstr user(u"alice");
  Bstr domain(u".");
  Bstr password(u"right");
  BSTR texts[3] = {user.get(), domain.get(), password.get()};
  VARIANT_BOOL verified = VARIANT_FALSE;
  // Taken after creation, so the comparison covers just the two refused calls.
  const std::uint64_t before = Attempts();
  // A null pointer to a BSTR is refused, unlike a pointer to a null BSTR, which the table above
  // accepts for domain and password.
  EXPECT_EQ(svc->VerifyTorvenPassword(nullptr, &texts[1], &texts[2], &verified), E_POINTER);
  EXPECT_EQ(svc->VerifyTorvenPassword(&texts[0], &texts[1], &texts[2], nullptr), E_POINTER);
  EXPECT_EQ(Attempts(), before);

  // Written in lower case to show that the lookup ignores case. The cast is needed because the
  // parameter type is not const.
  LPOLESTR name = const_cast<LPOLESTR>(u"verifytorvenpassword");
  DISPID id = 0;
  ASSERT_EQ(svc->GetIDsOfNames(IID{}, &name, 1, 0, &id), S_OK);
  EXPECT_EQ(id, kDispidVerifyTorvenPassword);
  VARIANT args[3];  // last argument first
  for (VARIANT& arg : args) VariantInit(&arg);
  // args[0] is the password, args[1] the domain and args[2] the user. The domain goes by reference
  // and the others by value, and both forms must reach the method. The variants merely borrow
  // their strings, so they are not cleared; the Bstr objects free them.
  args[0].vt = VT_BSTR;
  args[0].bstrVal = texts[2];
  args[1].vt = VT_BSTR | VT_BYREF;
  args[1].pbstrVal = &texts[1];
  args[2].vt = VT_BSTR;
  args[2].bstrVal = texts[0];
  DISPPARAMS params{args, nullptr, 3, 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(svc->Invoke(id, IID{}, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.boolVal, VARIANT_TRUE);
  // A count of 2 leaves out args[2], the user name, and the call is refused for the number of
  // arguments.
  params.cArgs = 2;
  EXPECT_EQ(svc->Invoke(id, IID{}, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), DISP_E_BADPARAMCOUNT);
}

// Four threads with three calls each must give 12 verified answers. A thread whose creation fails
// returns early and leaves the total 3 short, so no check is needed inside the threads.
TEST_F(PasswordServiceTest, ConcurrentCallersAreServedAndAStoppedServerLeavesItsCallersDisconnected) {
  std::vector<std::thread> callers;
  std::atomic<int> verified_count{0};
  for (int i = 0; i < 4; ++i) {
    callers.emplace_back([&] {
      ComPtr<ITorvenSvc> svc;
      if (Create(&svc) != S_OK) return;
      for (int call = 0; call < 3; ++call) {
        Bstr user(u"alice"), domain(u"."), password(u"right");
        BSTR texts[3] = {user.get(), domain.get(), password.get()};
        VARIANT_BOOL verified = VARIANT_FALSE;
        if (svc->VerifyTorvenPassword(&texts[0], &texts[1], &texts[2], &verified) == S_OK) ++verified_count;
      }
    });
  }
  // Joining comes before the count is read and keeps the captured locals alive for as long as the
  // threads use them.
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(verified_count.load(), 12);
  EXPECT_EQ(platform::OpenLogonTokenCount().value(), 0u);

  ComPtr<ITorvenSvc> svc;
  ASSERT_EQ(Create(&svc), S_OK);
  const pid_t pid = service::QueryServiceStatus(kServiceName)->pid;
  // SIGKILL cannot be caught, so the server gets no chance to take leave of its callers. The wait
  // below makes sure that the process has ended before the next call is made.
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  while (!platform::ProcessEnded(pid)) std::this_thread::yield();
  Bstr user(u"alice"), domain(u"."), password(u"right");
  BSTR texts[3] = {user.get(), domain.get(), password.get()};
  // Starts as true, so the expected false must have been written by the failed call itself.
  VARIANT_BOOL verified = VARIANT_TRUE;
  EXPECT_EQ(svc->VerifyTorvenPassword(&texts[0], &texts[1], &texts[2], &verified), RPC_E_DISCONNECTED);
  EXPECT_EQ(verified, VARIANT_FALSE);
}

TEST_F(PasswordServiceTest, RegistrationWritesTheServerTheServiceAndTheEventSourceAndUnregistrationRemovesThem) {
  // Gives one marker for a missing key and a missing value alike, and keeps both apart from a
  // value that exists but is empty.
  auto string_of = [](std::u16string_view path, std::u16string_view name) -> std::u16string {
    auto key = OpenClassesRoot(path, Access::kRead);
    if (!key) return u"<missing>";
    auto value = key->GetString(name);
    return value ? *value : u"<missing>";
  };
  const std::u16string clsid = u"CLSID\\{DE00E5CB-D79D-436A-B4C7-3D26F536641E}";
  const std::u16string app_id = u"AppID\\{9A3D0EB1-7F88-40FC-9B9B-067CBB6B3524}";
  // An empty name addresses the default value of the key, where COM keeps the path of a local
  // server.
  EXPECT_EQ(string_of(clsid + u"\\LocalServer32", u""), std::filesystem::path(TORVEN_TRVSVC).u16string());
  EXPECT_EQ(string_of(clsid, u"AppID"), u"{9A3D0EB1-7F88-40FC-9B9B-067CBB6B3524}");
  EXPECT_EQ(string_of(u"TRVSVC.TorvenSvc\\CurVer", u""), u"TRVSVC.TorvenSvc.1");
  EXPECT_EQ(string_of(app_id, u"LocalService"), u"TRVSVC");
  auto config = service::QueryServiceConfig(kServiceName);
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->start, service::SERVICE_AUTO_START);
  EXPECT_EQ(config->dependencies, std::vector<std::u16string>{u"RPCSS"});
  EXPECT_EQ(config->account, u"LocalSystem");
  auto source = Key::Open(Hive::kLocalMachine, u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\TRVSVC",
                          Access::kRead);
  ASSERT_TRUE(source.ok());
  std::uint32_t types = 0;
  ASSERT_TRUE(source->GetDword(std::u16string_view(u"TypesSupported"), &types).ok());
  // 7 is 1 + 2 + 4: the error, warning and information types of the event log.
  EXPECT_EQ(types, 7u);

  LocalServer unused;
  CServiceModule module(unused);
  // Registers again over the service registration, without unregistering first. The LocalService
  // value has to go, because COM starts the named service and not the program while it is present.
  ASSERT_EQ(module.RegisterServer(false, TORVEN_TRVSVC), S_OK);  // a plain local server
  EXPECT_EQ(string_of(app_id, u"LocalService"), u"<missing>");
  EXPECT_FALSE(module.RegisteredAsService());
  ASSERT_EQ(module.UnregisterServer(), S_OK);
  EXPECT_EQ(string_of(clsid, u""), u"<missing>");
  EXPECT_EQ(service::QueryServiceConfig(kServiceName).error(), service::kErrorServiceDoesNotExist);
  EXPECT_FALSE(Key::Open(Hive::kLocalMachine, u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\TRVSVC",
                         Access::kRead)
                   .ok());
}

TEST_F(PasswordServiceTest, AsAPlainLocalServerTheProgramIsStartedForItsCallerAndEndsWithItsLastObject) {
  LocalServer unused;
  ASSERT_EQ(CServiceModule(unused).RegisterServer(false, TORVEN_TRVSVC), S_OK);
  // The socket carries the class id without braces. Its presence is used below as the sign that
  // the server is running.
  const auto socket = platform::MachineRoot() / "com" / "DE00E5CB-D79D-436A-B4C7-3D26F536641E";
  // The second round shows that the program can be started afresh after it has ended once.
  for (int round = 0; round < 2; ++round) {
    ComPtr<ITorvenSvc> svc;
    ASSERT_EQ(Create(&svc), S_OK);
    // The service entry survives the switch to a plain server, so its status can still be read.
    // Stopped means that the program answering here was not started as the service.
    EXPECT_EQ(service::QueryServiceStatus(kServiceName)->state, service::ServiceState::kStopped);
    Bstr user(u"alice"), domain(u"."), password(u"right");
    BSTR texts[3] = {user.get(), domain.get(), password.get()};
    VARIANT_BOOL verified = VARIANT_FALSE;
    EXPECT_EQ(svc->VerifyTorvenPassword(&texts[0], &texts[1], &texts[2], &verified), S_OK);
    EXPECT_TRUE(std::filesystem::exists(socket));
    // Assigning an empty pointer releases the only object, which is what lets the program end.
    svc = ComPtr<ITorvenSvc>();
    // The server removes its socket as it ends; a server that never ends
    // fails the test by its time-out.
    while (std::filesystem::exists(socket)) std::this_thread::yield();
  }
}

TEST_F(PasswordServiceTest, AnUnprivilegedCallerIsDeniedOverTheWholeRoad) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to another uid";
  {
    // The object is released at the end of this block while the service goes on running. The
    // child's denial therefore cannot come from lacking the right to start it.
    ComPtr<ITorvenSvc> svc;
    ASSERT_EQ(Create(&svc), S_OK);  // starts the service as root
  }
  // Another uid passes through the machine root to the readable machine
  // hive and the service's socket, as the demo lets it; no store is made
  // writable for it.
  testing::LetOthersReachSockets(root());
  const std::uint64_t before = Attempts();
  // The child reports through its exit code: 2 when it could not change its user, 1 when creation
  // gave another result, 0 when it was denied. The user is changed before Create so that the
  // connection is made under the new uid.
  testing::ChildProcess child([](testing::Link&) {
    if (!testing::BecomeNobody()) return 2;
    ComPtr<ITorvenSvc> svc;
    return Create(&svc) == E_ACCESSDENIED ? 0 : 1;
  });
  EXPECT_EQ(child.Join(), 0);
  EXPECT_EQ(Attempts(), before);
}

// The same module in this process, serving from threads, so the test can
// set its rule and speak the wire itself.
class InProcessServerTest : public PasswordServiceTest {
 protected:
  // The base class has just registered the real program as a service. This replaces it with a path
  // that does not exist, so creation succeeds only while a server in this process is listening and
  // cannot start the real one unnoticed.
  InProcessServerTest() {
    LocalServer unused;
    EXPECT_EQ(CServiceModule(unused).RegisterServer(false, u"/nonexistent/TRVSVC"), S_OK);
  }
  // Clears the forced failure that a test may have set, so that it does not reach the next one.
  ~InProcessServerTest() override { FailInitializeSecurityForTesting(S_OK); }
};

TEST_F(InProcessServerTest, ACallerOutsideTheRuleIsDeniedWithoutALogon) {
  LocalServer server;
  // The rule names a uid that is not the test's own, which turns the test process itself into the
  // outsider. It is set before the class is registered, so the class is never offered under a
  // different rule.
  ASSERT_EQ(server.InitializeSecurity(AccessRule{{::geteuid() + 1000}}), S_OK);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(GetClassFactory<TorvenSvc>(IClassFactory::kIid, factory.ReceiveVoid()), S_OK);
  ASSERT_EQ(server.RegisterClassObject(kTorvenSvcClsid, factory.get()), S_OK);
  const std::uint64_t before = Attempts();
  ComPtr<ITorvenSvc> svc;
  EXPECT_EQ(Create(&svc), E_ACCESSDENIED);
  EXPECT_EQ(Attempts(), before);
  // No object was made for the denied caller, so the refusal came before the class factory did its
  // work.
  EXPECT_EQ(server.live_objects(), 0u);
}

TEST_F(InProcessServerTest, AFailedSecuritySetUpStopsTheStartBeforeAnythingIsServed) {
  LocalServer server;
  CServiceModule module(server);
  // The failure must be armed before Start, which is where it takes effect and is passed on
  // unchanged.
  FailInitializeSecurityForTesting(E_FAIL);
  EXPECT_EQ(module.Start(), E_FAIL);
  // Without a socket no caller can connect, so the failed start leaves nothing half open.
  EXPECT_FALSE(std::filesystem::exists(platform::MachineRoot() / "com" / "DE00E5CB-D79D-436A-B4C7-3D26F536641E"));
  ComPtr<ITorvenSvc> svc;
  EXPECT_EQ(Create(&svc), CO_E_SERVER_EXEC_FAILURE);  // its registered program does not exist
}

TEST_F(InProcessServerTest, AnotherUsersIdleConnectionsLeaveRootsChecksServed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to another uid";
  // The child takes the connections as another user and sends 'h' once it holds them. It then
  // keeps them until 'd' arrives. Storing the callers in the vector is what keeps the connections
  // open during that time.
  testing::OtherUser child(root(), [](testing::Link& link) {
    std::vector<std::unique_ptr<testing::RawCaller>> idle;  // as many as the server has slots
    for (std::size_t i = 0; i < kMaxConnections; ++i) {
      idle.push_back(std::make_unique<testing::RawCaller>(kTorvenSvcClsid));
    }
    link.Send('h');
    return link.Receive() == 'd' ? 0 : 1;
  });
  LocalServer server;
  CServiceModule module(server);
  ASSERT_EQ(module.Start(), S_OK);
  // Called after Start has succeeded, so there is a server for the child to connect to.
  child.ServerUp();
  // Waiting for 'h' is essential: an earlier Create might find a free slot and prove nothing.
  ASSERT_EQ(child.link().Receive(), 'h');
  ComPtr<ITorvenSvc> svc;
  // EXPECT with the check below, and not ASSERT, so that a failed creation still leads to the 'd'
  // that lets the child finish.
  EXPECT_EQ(Create(&svc), S_OK);
  if (svc) {
    Bstr user(u"alice"), domain(u"."), password(u"right");
    BSTR texts[3] = {user.get(), domain.get(), password.get()};
    VARIANT_BOOL verified = VARIANT_FALSE;
    EXPECT_EQ(svc->VerifyTorvenPassword(&texts[0], &texts[1], &texts[2], &verified), S_OK);
    EXPECT_EQ(verified, VARIANT_TRUE);
  }
  child.link().Send('d');
  EXPECT_EQ(child.Join(), 0);
}

// A raw connection to the in-process server.
class RawCaller : public testing::RawCaller {
 public:
  RawCaller() : testing::RawCaller(kTorvenSvcClsid) { EXPECT_TRUE(connected()); }
  // Hides the base method of the same name and adds the check. The base has to be named in the
  // call, or this method would call itself without end.
  void SendRaw(const std::vector<std::uint8_t>& bytes) { EXPECT_TRUE(testing::RawCaller::SendRaw(bytes)); }
};

std::vector<std::uint8_t> Frame(const wire::Writer& writer) { return RawCaller::Frame(writer); }

wire::Writer CreateRequest() { return RawCaller::CreateRequest(kTorvenSvcClsid, ITorvenSvc::kIid); }

// Each broken frame goes out on a connection of its own and is answered with RPC_E_INVALID_DATA,
// except the truncated one, which awaits no reply. The server is the same throughout, so the
// normal call at the end shows that none of them harmed it.
TEST_F(InProcessServerTest, BrokenFramesEndOnlyTheirOwnConnectionAndNeverReachTheMethod) {
  LocalServer server;
  CServiceModule module(server);
  ASSERT_EQ(module.Start(), S_OK);
  const std::uint64_t before = Attempts();

  wire::Writer odd_text;  // a call whose user name has an odd byte count
  // A text is sent as a marker byte, a 32-bit byte count and the bytes themselves. A count of 3
  // cannot be a whole number of 16-bit characters.
  odd_text.U8(2).Guid(ITorvenSvc::kIid).U32(kMethodVerifyTorvenPassword).U8(2).U32(3).U8(0).U8(0).U8(0);
  wire::Writer odd_only;  // the same fault in a call that is whole otherwise
  odd_only.U8(2).Guid(ITorvenSvc::kIid).U32(kMethodVerifyTorvenPassword);
  // The counts match the bytes that follow: 2 + 1 for the user name, 2 for the domain and 5 times
  // 2 for the password. The odd length is thus the sole fault, whereas the frame above also ends
  // too early.
  odd_only.U8(2).U32(3).U16(u'a').U8(0);                                    // user name: 3 bytes
  odd_only.U8(2).U32(2).U16(u'.');                                          // domain
  odd_only.U8(2).U32(10).U16(u'r').U16(u'i').U16(u'g').U16(u'h').U16(u't');  // password
  odd_only.U8(1);
  wire::Writer past_frame;  // a text longer than its frame
  // Announces 200 bytes and supplies 2, so trusting the count would mean reading beyond the frame.
  past_frame.U8(2).Guid(ITorvenSvc::kIid).U32(kMethodVerifyTorvenPassword).U8(2).U32(200).U16(u'a');
  wire::Writer unknown_interface;
  // A well-formed GUID that is not the interface of the object.
  unknown_interface.U8(2).Guid(kTrvsvcAppId).U32(0);
  wire::Writer unknown_method;
  unknown_method.U8(2).Guid(ITorvenSvc::kIid).U32(3);
  for (const wire::Writer* call : {&odd_text, &odd_only, &past_frame, &unknown_interface, &unknown_method}) {
    RawCaller caller;
    // An object is created first, so the refusal that follows is due to the call and not to a
    // missing object.
    caller.SendRaw(Frame(CreateRequest()));
    ASSERT_EQ(caller.Reply(), S_OK);
    caller.SendRaw(Frame(*call));
    EXPECT_EQ(caller.Reply(), RPC_E_INVALID_DATA);
    EXPECT_TRUE(caller.Closed());
  }
  {
    RawCaller caller;  // a count over the bound
    // The first four bytes are the frame length, lowest byte first: 0x00100001, or 1048577. One
    // byte of content follows, so the reply shows that the length alone is enough for a refusal
    // and the rest is not waited for.
    caller.SendRaw({0x01, 0x00, 0x10, 0x00, 0x01});
    EXPECT_EQ(caller.Reply(), RPC_E_INVALID_DATA);
    EXPECT_TRUE(caller.Closed());
  }
  {
    RawCaller caller;  // a call before any object
    wire::Writer call;
    call.U8(2).Guid(ITorvenSvc::kIid).U32(kMethodVerifyTorvenPassword);
    caller.SendRaw(Frame(call));
    EXPECT_EQ(caller.Reply(), RPC_E_INVALID_DATA);
  }
  {
    RawCaller caller;  // a truncated frame, then the caller leaves
    // Announces 0x20, or 32, bytes and sends two. The connection closes at the end of the block,
    // while the server is still waiting for the rest.
    caller.SendRaw({0x20, 0x00, 0x00, 0x00, 0x01, 0x02});
  }
  // Covers all the broken frames above at once: not one of them led to a logon.
  EXPECT_EQ(Attempts(), before);

  ComPtr<ITorvenSvc> svc;  // other callers are unaffected
  ASSERT_EQ(Create(&svc), S_OK);
  Bstr user(u"alice"), domain(u"."), password(u"right");
  BSTR texts[3] = {user.get(), domain.get(), password.get()};
  VARIANT_BOOL verified = VARIANT_FALSE;
  EXPECT_EQ(svc->VerifyTorvenPassword(&texts[0], &texts[1], &texts[2], &verified), S_OK);
  EXPECT_EQ(verified, VARIANT_TRUE);
}

}  // namespace
}  // namespace torven::trvsvc
