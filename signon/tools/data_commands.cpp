/*
 * Runs list, add and remove on the calling user's registrations. RunData checks the command word,
 * takes the per-user lock, loads the files into a CVxData and passes it on to List, Add or Remove,
 * which work on that object in memory. RunData alone saves, and only when the command succeeded
 * and the data reports a change, so an add that stops at a bad value line writes nothing. The lock
 * is declared before the data and so is let go after the save.
 */
#include "signon/tools/data_commands.h"

#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/mutex.h"
#include "platform/text.h"
#include "platform/tools/tool_messages.h"
#include "signon/data/fill_vocabulary.h"

namespace torven::signon {
namespace {

namespace tools = platform::tools;
using platform::text::Utf16ToUtf8Lossy;
using platform::text::Utf8ToUtf16Lossy;

constexpr std::uint32_t kLockWaitMs = 30000;

// Formats the code as unsigned, so a negative failure value keeps its bit pattern: -2147024891
// gives 0x80070005. Ten characters and the NUL fit the buffer.
std::string HresultText(com::HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(hr));
  return text;
}

// Held while a command reads, changes and writes the files.
class UserDataLock {
 public:
  // The name carries the effective user id, for example TrvSignonData-1000, so commands of
  // different users do not wait for each other. Gives nothing, after writing the reason to err,
  // when the mutex cannot be made or the wait does not end in holding it.
  static std::optional<UserDataLock> Acquire(std::ostream& err) {
    auto mutex = platform::Mutex::Create("TrvSignonData-" + std::to_string(::geteuid()));
    if (!mutex) {
      err << "trvsignon: cannot lock the data files: " << tools::DescribeError(mutex.error()) << '\n';
      return std::nullopt;
    }
    const platform::WaitResult waited = (*mutex)->Wait(kLockWaitMs);
    // An abandoned mutex, whose holder ended without releasing it, counts as acquired; refusing it
    // would make one crashed command fail the next.
    if (waited != platform::WaitResult::kSignalled && waited != platform::WaitResult::kAbandoned) {
      err << "trvsignon: another command holds the data files\n";
      return std::nullopt;
    }
    return UserDataLock(std::move(*mutex));
  }
  // Moving empties the source's pointer, so the destructor of a moved-from lock releases nothing
  // and the mutex is released once.
  UserDataLock(UserDataLock&&) = default;
  ~UserDataLock() {
    if (mutex_) (void)mutex_->Release();
  }

 private:
  explicit UserDataLock(std::unique_ptr<platform::Mutex> mutex) : mutex_(std::move(mutex)) {}
  std::unique_ptr<platform::Mutex> mutex_;
};

std::string_view AppTypeName(std::int32_t type) {
  switch (type) {
    case 1: return "program";
    case 0: return "web";
    default: return "unknown";
  }
}

void List(CVxUserData& user, std::ostream& out) {
  out << "registrant " << Utf16ToUtf8Lossy(user.UserName()) << ": " << user.Registrations().size()
      << " registration(s)\n";
  for (const auto& [key, app] : user.Registrations()) {
    out << app->appID() << '\t' << AppTypeName(app->AppType()) << '\t' << Utf16ToUtf8Lossy(app->AppName()) << '\t'
        << Utf16ToUtf8Lossy(app->AppPath()) << '\n';
    for (const auto& value : app->FillValues()) {
      const std::u16string_view type = GetFillTypeName(value->ControlType());
      out << '\t' << Utf16ToUtf8Lossy(value->ControlID()) << '\t' << Utf16ToUtf8Lossy(type) << '\t'
          << Utf16ToUtf8Lossy(value->ControlLabel()) << '\t' << value->ControlData().GetLength() << " characters\n";
    }
  }
}

// One value line: KEY, TYPE and LABEL up to their tabs, VALUE the rest.
struct ValueLine {
  std::u16string key, label;
  std::int32_t type = kFillUnknown;
  SecureString value;
};

// Cuts the fields at the first three tabs and keeps the rest whole, so a value may itself hold
// tabs. A line with fewer than three tabs, an empty key or an unknown type name gives nothing; an
// empty label or value passes.
std::optional<ValueLine> SplitValueLine(std::u16string_view line) {
  ValueLine parsed;
  std::u16string_view fields[3];
  for (std::u16string_view& field : fields) {
    const std::size_t tab = line.find(u'\t');
    if (tab == std::u16string_view::npos) return std::nullopt;
    field = line.substr(0, tab);
    line.remove_prefix(tab + 1);
  }
  parsed.key = fields[0];
  parsed.type = GetFillTypeCode(fields[1]);
  parsed.label = fields[2];
  parsed.value = SecureString(line);
  if (parsed.key.empty() || parsed.type == kFillUnknown) return std::nullopt;
  return parsed;
}

int Add(const DataCommandSettings& settings, CVxData& data, std::span<const std::string> operands,
        std::istream& in, std::ostream& out, std::ostream& err) {
  if (operands.size() < 2 || operands.size() > 3 || (operands[0] != "program" && operands[0] != "web")) {
    return tools::kExitUsage;
  }
  CVxUserData* user = data.CurrentUser();
  if (user == nullptr) return tools::kExitFailed;
  const std::u16string path = Utf8ToUtf16Lossy(operands[1]);
  const CVxAppData* existing = user->Lookup(path, false);
  // The limit stops only new registrations: with a limit of 10 and 10 held, a new path fails while
  // a known path can still be changed.
  if (existing == nullptr && user->Registrations().size() >= settings.regist_limit) {
    err << "trvsignon: the registrant holds " << settings.regist_limit << " registrations, the most it may\n";
    return tools::kExitFailed;
  }
  CVxAppData app;
  // A change starts from a copy of the existing registration and sets only type, path and, when
  // given, name; a new one also needs an id.
  if (existing != nullptr) app.CopyFrom(*existing);
  if (existing == nullptr) app.SetAppID(user->NextFreeID());
  app.SetAppType(operands[0] == "program" ? 1 : 0);
  app.SetAppPath(path);
  if (operands.size() == 3) app.SetAppName(Utf8ToUtf16Lossy(operands[2]));
  // The second argument is the path the registration was found under, empty for a new one. The
  // values below go into the returned stored registration, not into app.
  CVxAppData* stored = user->AddOrReplace(app, existing != nullptr ? existing->AppPath() : u"");
  // Peeking before each read ends the loop cleanly at the end of input, and empty input means no
  // values. Blank lines are skipped but counted, so the number in a message matches the input
  // line.
  for (int number = 1; in.peek() != std::char_traits<char>::eof(); ++number) {
    const std::optional<platform::SecureU16String> line = tools::ReadSecretLine(in);
    if (!line) {
      err << "trvsignon: value line " << number << " is longer than 256 characters or holds a NUL\n";
      return tools::kExitFailed;
    }
    if (line->empty()) continue;
    std::optional<ValueLine> value = SplitValueLine(std::u16string_view(line->data(), line->size()));
    if (!value) {
      err << "trvsignon: value line " << number << " is not KEY<tab>TYPE<tab>LABEL<tab>VALUE with a known type\n";
      return tools::kExitFailed;
    }
    stored->SetFillValue(value->key, value->label, value->value.view(), value->type,
                         MayRepeatControl(value->type));
    value->value.Wipe();
  }
  out << (existing != nullptr ? "changed " : "added ") << stored->appID() << '\t'
      << Utf16ToUtf8Lossy(stored->AppPath()) << '\n';
  return tools::kExitOk;
}

int Remove(CVxData& data, std::span<const std::string> operands, std::ostream& out, std::ostream& err) {
  if (operands.size() != 1) return tools::kExitUsage;
  CVxUserData* user = data.CurrentUser();
  // A missing user and a path without a registration end in the same message and status.
  if (user == nullptr || !user->Remove(Utf8ToUtf16Lossy(operands[0]))) {
    err << "trvsignon: no registration of " << operands[0] << '\n';
    return tools::kExitFailed;
  }
  out << "removed " << operands[0] << '\n';
  return tools::kExitOk;
}

}  // namespace

DataCommandSettings CallingUserDataSettings() {
  return {ProgramDataFileSettings(), CApplicationSettings::Instance().GetRegistLimit()};
}

int RunData(const DataCommandSettings& settings, std::span<const std::string> operands, std::istream& in,
            std::ostream& out, std::ostream& err) {
  if (operands.empty()) return tools::kExitUsage;
  const std::string& command = operands[0];
  // Usage errors found here return before the lock is taken; add and remove check their own
  // operands later, once the files are loaded.
  if (command != "list" && command != "add" && command != "remove") return tools::kExitUsage;
  if (command == "list" && operands.size() != 1) return tools::kExitUsage;

  const std::optional<UserDataLock> lock = UserDataLock::Acquire(err);
  if (!lock) return tools::kExitFailed;
  const SignonDataFiles files(settings.files);
  CVxData data;
  if (const com::HRESULT loaded = files.Load(data); com::FAILED(loaded)) {
    err << "trvsignon: cannot read the data files: " << HresultText(loaded) << '\n';
    return tools::kExitFailed;
  }
  CVxUserData* user = data.CurrentUser();
  if (user == nullptr) return tools::kExitFailed;
  int status = tools::kExitOk;
  if (command == "list") {
    List(*user, out);
    return status;
  }
  status = command == "add" ? Add(settings, data, operands.subspan(1), in, out, err)
                            : Remove(data, operands.subspan(1), out, err);
  if (status != tools::kExitOk || !data.IsChanged()) return status;
  if (const com::HRESULT saved = files.Save(data); com::FAILED(saved)) {
    err << "trvsignon: cannot write the data files: " << HresultText(saved) << '\n';
    return tools::kExitFailed;
  }
  return status;
}

int RunData(std::span<const std::string> operands, std::istream& in, std::ostream& out, std::ostream& err) {
  return RunData(CallingUserDataSettings(), operands, in, out, err);
}

}  // namespace torven::signon
