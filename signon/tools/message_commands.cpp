/*
 * Prints a message's text, or shows its box and answers it. Both commands parse their operands
 * before loading the message library, so a usage error is reported without it. RunBox shows the
 * box on a second thread, because the call returns only once the box is answered; meanwhile the
 * calling thread waits for the window, lets the snapshots finish and presses the leftmost button,
 * after which the result can be read.
 */
#include "signon/tools/message_commands.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/text.h"
#include "platform/tools/tool_messages.h"
#include "platform/ui/message_box.h"
#include "platform/ui/render/window_snapshots.h"
#include "platform/ui/ui_driver.h"
#include "signon/msg/vaultrix_msg.h"
#include "signon/resources/vaultrix_resources.h"

namespace torven::signon {
namespace {

namespace tools = platform::tools;
namespace ui = platform::ui;

// A 32-bit number in decimal, or in hex after "0x".
std::optional<std::uint32_t> ParseNumber(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    // The prefix is cut off because from_chars does not accept it.
    text.remove_prefix(2);
    base = 16;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be the number: "0x10" gives 16, while "12a", "-1", a bare "0x" and
  // 4294967296, one past the 32-bit range, give nothing.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<VaultrixMsgLibrary> LoadLibrary(std::ostream& err) {
  auto library = LoadVaultrixMsg();
  if (!library) {
    err << "trvsignon: VaultrixMsg.dll cannot be used: " << tools::DescribeError(library.error()) << '\n';
    return std::nullopt;
  }
  return std::move(*library);
}

struct BoxWords {
  std::uint32_t id = 0;
  std::optional<std::u16string> detail;
  std::uint32_t type = ui::kMbOk | ui::kMbIconExclamation;
  std::filesystem::path snapshots;
};

// Options may stand before, between or after the positional words, and a repeated one keeps its
// last value. Gives nothing without an ID or --snapshots, with more than two positional words, or
// when an option lacks a usable value.
std::optional<BoxWords> ParseBoxWords(std::span<const std::string> operands) {
  BoxWords words;
  std::vector<std::string_view> positional;
  for (std::size_t at = 0; at < operands.size(); ++at) {
    const std::string_view word = operands[at];
    if (word == "--snapshots" || word == "--type") {
      // Steps onto the option's value, so the loop does not take it for a positional word; word
      // still holds the option's name.
      if (++at == operands.size()) return std::nullopt;
      if (word == "--snapshots") {
        words.snapshots = operands[at];
      } else if (const auto type = ParseNumber(operands[at])) {
        words.type = *type;
      } else {
        return std::nullopt;
      }
    } else {
      positional.push_back(word);
    }
  }
  if (positional.empty() || positional.size() > 2 || words.snapshots.empty()) return std::nullopt;
  const auto id = ParseNumber(positional[0]);
  if (!id) return std::nullopt;
  words.id = *id;
  if (positional.size() == 2) words.detail = platform::text::Utf8ToUtf16Lossy(positional[1]);
  return words;
}

// The box's leftmost shown button: the first a person reads.
ui::WindowHandle FirstButton(ui::WindowHandle box) {
  ui::WindowHandle first = 0;
  int left = 0;
  for (std::uint32_t id = ui::kIdOk; id <= ui::kIdNo; ++id) {
    const auto button = ui::GetWindowInfo(ui::GetDlgItem(box, id));
    if (!button || !button->Visible()) continue;
    // Position decides, not id: with left edges at 180 and 90 the second button wins. Equal
    // positions keep the lower id, and no visible button gives 0.
    if (first == 0 || button->rect.left < left) {
      first = button->handle;
      left = button->rect.left;
    }
  }
  return first;
}

}  // namespace

int RunMessage(std::span<const std::string> operands, std::istream&, std::ostream& out, std::ostream& err) {
  if (operands.size() != 1) return tools::kExitUsage;
  const auto id = ParseNumber(operands[0]);
  if (!id) return tools::kExitUsage;
  const auto library = LoadLibrary(err);
  if (!library) return tools::kExitFailed;
  com::Bstr text;
  *text.Receive() = library->VXGetMessage(*id);
  // Trailing line ends are cut since one is written after the text; a message made of line ends
  // alone counts as having no text.
  std::u16string_view shown = text.view();
  while (!shown.empty() && (shown.back() == u'\n' || shown.back() == u'\r')) shown.remove_suffix(1);
  if (shown.empty()) {
    err << "trvsignon: message " << operands[0] << " has no text\n";
    return tools::kExitFailed;
  }
  out << platform::text::Utf16ToUtf8Lossy(shown) << '\n';
  return tools::kExitOk;
}

int RunBox(std::span<const std::string> operands, std::istream&, std::ostream& out, std::ostream& err) {
  const auto words = ParseBoxWords(operands);
  if (!words) return tools::kExitUsage;
  const auto library = LoadLibrary(err);
  if (!library) return tools::kExitFailed;
  std::error_code made;
  std::filesystem::create_directories(words->snapshots, made);
  if (made) {
    err << "trvsignon: cannot make " << words->snapshots.string() << ": " << made.message() << '\n';
    return tools::kExitFailed;
  }
  const std::u16string title(VaultrixResources().LoadString(kIdsProgramTitle).value_or(u""));
  // Points into words. The thread's lambda refers to this pointer, words, title and library, so
  // all of them are declared before the thread and outlive it.
  const char16_t* detail = words->detail ? words->detail->c_str() : nullptr;
  ui::DialogThread thread(
      [&] { return library->VXMessageBoxW(0, words->id, title.c_str(), words->type, detail); });
  ui::WindowHandle box = 0;
  {
    // Its last look, when it goes, takes the box as it stands.
    ui::WindowSnapshots snapshots(words->snapshots, out);
    box = thread.WaitForWindow();
  }
  // The snapshots' block has ended by now, so the last picture is taken before the press closes
  // the box.
  const ui::WindowHandle button = box != 0 ? FirstButton(box) : 0;
  if (button == 0 || !ui::Press(button).ok()) {
    err << "trvsignon: the box of " << operands[0] << " was not shown (type " << words->type << ")\n";
    return tools::kExitFailed;
  }
  out << "answered: " << thread.Result() << '\n';
  return tools::kExitOk;
}

}  // namespace torven::signon
