/*
 * Tests the dispatch table that InterceptDispatch puts between Winlogon and the system GINA. A
 * fake Winlogon table with three entries records what reaches it in g_seen. Each test has
 * InterceptDispatch fill a GinaContext from that table, then calls the context's own entries as
 * the system GINA would. The checks compare what came back with what the fake saw, so a call can
 * be followed through both sides. InterceptDispatch has to succeed before an entry is called,
 * which is why the tests assert it first.
 */
#include "logon/gina/dispatch_intercept.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/ui/controls.h"
#include "platform/ui/window.h"

namespace torven::gina {
namespace {

namespace ui = platform::ui;

// What the fake Winlogon's entries saw.
struct Seen {
  int dialog_calls = 0;
  wlx::HWND owner = 0;
  wlx::LPARAM parameter = 0;
  wlx::PVOID context = nullptr;
  int dialog_result = 0;
};
Seen g_seen;

int WinlogonDialogBoxParam(wlx::HANDLE, wlx::HINSTANCE, wlx::PCWSTR, wlx::HWND owner, wlx::DlgProc,
                           wlx::LPARAM parameter) {
  ++g_seen.dialog_calls;
  g_seen.owner = owner;
  g_seen.parameter = parameter;
  return g_seen.dialog_result;
}
void WinlogonSetContextPointer(wlx::HANDLE, wlx::PVOID context) { g_seen.context = context; }
wlx::BOOL WinlogonGetSourceDesktop(wlx::HANDLE, wlx::WlxDesktop**) { return wlx::kTrue; }

class DispatchInterceptTest : public ::testing::Test {
 protected:
  DispatchInterceptTest() {
    // g_seen is a global, so without this reset the calls recorded by one test would still be
    // there in the next.
    g_seen = {};
    winlogon_.WlxDialogBoxParam = WinlogonDialogBoxParam;
    winlogon_.WlxSetContextPointer = WinlogonSetContextPointer;
    winlogon_.WlxGetSourceDesktop = WinlogonGetSourceDesktop;
  }

  // Reads the table as a plain array of pointers and counts those that are not null. This holds
  // only while WlxDispatch is laid out as kWlxDispatchEntries pointers; the memcpy avoids reading
  // the struct through another type.
  static int CountEntries(const wlx::WlxDispatch& table) {
    void* entries[wlx::kWlxDispatchEntries];
    std::memcpy(entries, &table, sizeof(entries));
    int count = 0;
    for (void* entry : entries) count += entry != nullptr;
    return count;
  }

  wlx::WlxDispatch winlogon_;
  GinaContext context_;
};

// Each version gets a fresh context, so entries filled for one version cannot be counted for the
// next. The count must match the version's own even though the fake sets just three entries, so
// ours are present where Winlogon's are missing. Version 0x10005 is refused and leaves
// dispatchTable null.
TEST_F(DispatchInterceptTest, TheCopyFollowsWinlogonsVersionAndEveryEntryIsOurs) {
  for (const wlx::DWORD version : {wlx::kWlxVersion1_0, wlx::kWlxVersion1_1, wlx::kWlxVersion1_2,
                                   wlx::kWlxVersion1_3, wlx::kWlxVersion1_4}) {
    GinaContext context;
    ASSERT_TRUE(InterceptDispatch(&winlogon_, version, nullptr, context));
    EXPECT_EQ(CountEntries(context.dispatch), static_cast<int>(wlx::WlxDispatchEntryCount(version)));
    EXPECT_EQ(context.dispatchTable, &context.dispatch);
    EXPECT_NE(context.dispatch.WlxDialogBoxParam, winlogon_.WlxDialogBoxParam);
  }
  GinaContext context;
  EXPECT_FALSE(InterceptDispatch(&winlogon_, 0x10005, nullptr, context));
  EXPECT_EQ(context.dispatchTable, nullptr);
}

// The first calls reach the fake: the preset result 7 comes back and the parameter 42 arrives
// unchanged. The later ones have no Winlogon entry behind them and must answer by themselves, with
// kEPointer or 0 depending on the entry; the two without a result must simply return.
TEST_F(DispatchInterceptTest, EntriesForwardOrAnswerTheirMissingResult) {
  ASSERT_TRUE(InterceptDispatch(&winlogon_, wlx::kWlxVersion1_4, nullptr, context_));
  g_seen.dialog_result = 7;
  EXPECT_EQ(context_.dispatch.WlxDialogBoxParam(nullptr, nullptr, wlx::MakeIntResource(2000), 0, nullptr, 42), 7);
  EXPECT_EQ(g_seen.parameter, 42);
  EXPECT_EQ(context_.dispatch.WlxGetSourceDesktop(nullptr, nullptr), wlx::kTrue);

  EXPECT_EQ(context_.dispatch.WlxDialogBoxIndirect(nullptr, nullptr, nullptr, 0, nullptr), wlx::kEPointer);
  EXPECT_EQ(context_.dispatch.WlxChangePasswordNotify(nullptr, nullptr, 0), wlx::kEPointer);
  EXPECT_EQ(context_.dispatch.WlxSetReturnDesktop(nullptr, nullptr), 0);
  EXPECT_EQ(context_.dispatch.WlxQueryTerminalServicesData(nullptr, nullptr, nullptr, nullptr),
            static_cast<wlx::DWORD>(wlx::kEPointer));
  EXPECT_EQ(context_.dispatch.WlxQueryTsLogonCredentials(nullptr), wlx::kEPointer);
  EXPECT_EQ(context_.dispatch.WlxMessageBox(nullptr, 0, nullptr, nullptr, 0), 0);
  context_.dispatch.WlxWin31Migrate(nullptr);
  context_.dispatch.WlxUseCtrlAltDel(nullptr);
}

// The system GINA's pointer stays in systemGinaContext while Winlogon is handed ours. The call
// itself passes a null handle and nothing of ours, so the entry finds context_ through what
// InterceptDispatch set up before.
TEST_F(DispatchInterceptTest, TheSystemGinasContextIsKeptAndWinlogonKeepsOurs) {
  ASSERT_TRUE(InterceptDispatch(&winlogon_, wlx::kWlxVersion1_3, nullptr, context_));
  int system_context = 0;
  context_.dispatch.WlxSetContextPointer(nullptr, &system_context);
  EXPECT_EQ(context_.systemGinaContext, &system_context);
  EXPECT_EQ(g_seen.context, &context_);
}

TEST_F(DispatchInterceptTest, ACancelledChangePasswordDialogCancelsItsHiddenOwner) {
  ASSERT_TRUE(InterceptDispatch(&winlogon_, wlx::kWlxVersion1_0, nullptr, context_));
  // Declared before the window, so it is destroyed after it and the window procedure's reference
  // stays valid to the end.
  std::vector<ui::WParam> commands;
  ui::WindowSpec spec;
  spec.class_name = u"MsginaLogon";
  spec.rect = {0, 0, 100, 100};
  auto owner = ui::CreateWindow(spec,
                                [&](ui::WindowHandle, std::uint32_t message, ui::WParam wparam, ui::LParam) {
                                  if (message == ui::kWmCommand) commands.push_back(wparam);
                                  return ui::LResult{0};
                                });
  ASSERT_TRUE(owner.ok());
  const ui::OwnedWindow window(*owner);
  struct Case {
    const char* what;
    std::uint16_t template_id;
    int result;
    bool visible;
    std::size_t commands;
  };
  const Case cases[] = {
      {"1700 cancelled over a hidden owner", kChangePasswordTemplate, ui::kIdCancel, false, 1},
      {"1700 cancelled over a shown owner", kChangePasswordTemplate, ui::kIdCancel, true, 0},
      {"1700 confirmed", kChangePasswordTemplate, ui::kIdOk, false, 0},
      {"another dialog cancelled", 1500, ui::kIdCancel, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    commands.clear();
    ASSERT_TRUE(ui::ShowWindow(*owner, c.visible).ok());
    g_seen.dialog_result = c.result;
    EXPECT_EQ(context_.dispatch.WlxDialogBoxParam(nullptr, nullptr, wlx::MakeIntResource(c.template_id), *owner,
                                                  nullptr, 0),
              c.result);
    // Stops the case on a wrong count, so commands[0] below is read only when a command did
    // arrive. Only template kChangePasswordTemplate, cancelled over a hidden owner, sends one;
    // changing any one of the three conditions gives none.
    ASSERT_EQ(commands.size(), c.commands);
    if (c.commands) {
      EXPECT_EQ(ui::CommandId(commands[0]), ui::kIdCancel);
    }
  }
}

}  // namespace
}  // namespace torven::gina
