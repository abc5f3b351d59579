// The multi-modal framework's demo program: run by the demo stage after
// the three servers are registered. Later stages add commands.
//
//   modalhub_demo resolve      ModalHub.Credential and its .1 form to CLSIDs
//   modalhub_demo errors       error objects for a few numbers, with their texts
//   modalhub_demo late-bound   an error's Description, late-bound and through the vtable
//   modalhub_demo credential   a ModalHub.Credential's type and byte forms, late-bound by ProgID
//   modalhub_demo collection   a ModalHub.DispatchCollection of accounts and persons, enumerated
//   modalhub_demo enrol ...    a finger enrolled at the simulated sensor and stored (see enrolment_demo.h)
//   modalhub_demo logon ...    a finger verified or identified, or a password change (see logon_demo.h)
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/version_error/mhub_error.h"
#include "include/modalhub/modalhub_ids.h"
#include "platform/com/creation.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid_text.h"
#include "platform/com/safearray.h"
#include "platform/text.h"
#include "platform/tools/tool_messages.h"
#include "tests/modalhub/demo/enrolment_demo.h"
#include "tests/modalhub/demo/logon_demo.h"

namespace {

using namespace torven;
using com::HRESULT;

std::string Utf8(std::u16string_view text) { return platform::text::Utf16ToUtf8Lossy(text); }

// The text with its line end shown as such, so each error stays one line.
std::string OneLine(std::u16string_view text) {
  // Works on the UTF-8 bytes, which is sound because the bytes of a multi-byte character are all
  // 0x80 or above and cannot be mistaken for CR or LF. A text ending in CR LF gains the four
  // visible characters \r\n.
  std::string line;
  for (char c : Utf8(text)) {
    if (c == '\r') {
      line += "\\r";
    } else if (c == '\n') {
      line += "\\n";
    } else {
      line += c;
    }
  }
  return line;
}

// Prints each name's line before testing its HRESULT, so a failed lookup is still shown with its
// code; the loop then stops with 1.
int Resolve() {
  for (const char16_t* prog_id : {u"ModalHub.Credential", u"ModalHub.Credential.1"}) {
    com::CLSID clsid{};
    const HRESULT hr = com::CLSIDFromString(prog_id, &clsid);
    // A GUID's text is 32 hex digits, 4 hyphens and 2 braces, 38 characters, and the terminator
    // makes 39.
    char16_t text[39] = u"";
    com::StringFromGUID2(clsid, text, 39);
    std::printf("%-24s -> %s (0x%08X)\n", Utf8(prog_id).c_str(), Utf8(text).c_str(), static_cast<unsigned>(hr));
    if (com::FAILED(hr)) return 1;
  }
  return 0;
}

// Makes one error object for each number and prints what the object says about itself. The Win32
// rows carry their code in the low 16 bits: 0x80070837 ends in 0x0837, which is 2103, and
// 0x80072EFD in 0x2EFD, which is 12029.
int Errors() {
  const struct {
    std::uint32_t number;
    const char* what;
  } numbers[] = {
      {0x80004005, "E_FAIL, from the system"},
      {0x80070837, "HRESULT_FROM_WIN32(2103), from netmsg.dll"},
      {0x80072EFD, "HRESULT_FROM_WIN32(12029), from wininet.dll"},
      {61441, "a suite number, from SharedText.dll"},
  };
  for (const auto& row : numbers) {
    com::ComPtr<modalhub::IMHubError> error;
    // The cast makes numbers such as 0x80004005 negative, as a LONG holds them; casting back to
    // unsigned for printing restores the same eight digits.
    const HRESULT hr = MHub::Error::CreateFromNumber(modalhub::CLSID_TorvenModalityProvider,
                                                     static_cast<com::LONG>(row.number), error.Receive());
    if (com::FAILED(hr)) return 1;
    com::Bstr source, description;
    com::LONG number = 0;
    // Read back from the object and not taken from the table, so the printed line shows the number
    // the error really holds.
    error->get_Number(&number);
    error->get_Source(source.Receive());
    error->get_Description(description.Receive());
    std::printf("0x%08X  %s\n  Source: %s\n  Description: \"%s\"\n", static_cast<unsigned>(number), row.what,
                Utf8(source.view()).c_str(), OneLine(description.view()).c_str());
  }
  return 0;
}

// Reads one property of one object in two ways so that the printed lines can be compared. Returns
// 1 only if the object cannot be made or has no IDispatch; the HRESULTs of the two reads are
// printed and do not affect the exit code.
int LateBoundError() {
  com::ComPtr<modalhub::IMHubError> error;
  if (com::FAILED(MHub::Error::Create(61441, u"modalhub_demo", u"made outside ModalHub", error.Receive()))) return 1;
  com::ComPtr<com::IDispatch> dispatch;
  if (com::FAILED(error.As(&dispatch))) return 1;
  // A property read without arguments still needs a DISPPARAMS, here with both counts zero.
  com::DISPPARAMS none{nullptr, nullptr, 0, 0};
  com::Variant result;
  const HRESULT late = dispatch->Invoke(1, com::GUID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, result.get(),
                                        nullptr, nullptr);
  // bstrVal is looked at only after a success. The temporary string behind c_str() lives until the
  // end of the full expression, so printf can still read it.
  std::printf("late-bound Description (DISPID 1): 0x%08X%s\n", static_cast<unsigned>(late),
              com::SUCCEEDED(late) ? (" \"" + Utf8(com::BstrView(result->bstrVal)) + "\"").c_str() : "");
  com::Bstr text;
  const HRESULT early = error->get_Description(text.Receive());
  std::printf("vtable get_Description:            0x%08X \"%s\"\n", static_cast<unsigned>(early),
              Utf8(text.view()).c_str());
  return 0;
}


// An object of a ModalHub class reached as a scripting client reaches it:
// made by ProgID, its members called by name through IDispatch.
class LateBound {
 public:
  // Prints its own message on failure, so callers need only test the optional and give up. Asking
  // for IDispatch at once means that an object which cannot be late-bound is already refused here.
  static std::optional<LateBound> Create(const char16_t* prog_id) {
    com::CLSID clsid{};
    com::ComPtr<com::IDispatch> object;
    if (com::FAILED(com::CLSIDFromProgID(prog_id, &clsid)) ||
        com::FAILED(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_ALL, com::IDispatch::kIid,
                                          object.ReceiveVoid()))) {
      std::printf("cannot create %s\n", Utf8(prog_id).c_str());
      return std::nullopt;
    }
    return LateBound(std::move(object));
  }
  // Also wraps an object that was not made by ProgID, such as an item handed out by the
  // collection's enumerator.
  explicit LateBound(com::ComPtr<com::IDispatch> object) : object_(std::move(object)) {}

  // The flags can be changed because some values are read through a method: GetPackedData is
  // fetched with DISPATCH_METHOD and Body with the default.
  HRESULT Get(const char16_t* name, com::VARIANT* result, com::WORD flags = com::DISPATCH_PROPERTYGET) {
    return Invoke(name, flags, {}, result);
  }
  // IDispatch expects the new value of a property as an argument named DISPID_PROPERTYPUT, hence
  // one argument and one named argument. The VARIANT is passed on as it is; whatever it holds
  // remains the caller's to free.
  HRESULT Put(const char16_t* name, com::VARIANT value) {
    com::DISPID named = com::DISPID_PROPERTYPUT;
    com::DISPPARAMS params{&value, &named, 1, 1};
    return Invoke(name, com::DISPATCH_PROPERTYPUT, params, nullptr);
  }
  HRESULT PutText(const char16_t* name, std::u16string_view text) {
    // A com::Variant and not the bare VARIANT of PutNumber, because the allocated string has to be
    // freed after the call, whereas a VT_I4 owns nothing.
    com::Variant value;
    value->vt = com::VT_BSTR;
    value->bstrVal = com::AllocBstr(text);
    return Put(name, *value.get());
  }
  HRESULT PutNumber(const char16_t* name, com::LONG number) {
    com::VARIANT value;
    value.vt = com::VT_I4;
    value.lVal = number;
    return Put(name, value);
  }
  // Passes one positional argument, so the count of named ones is 0. As with Put, the argument
  // still belongs to the caller afterwards.
  HRESULT Call(const char16_t* name, com::VARIANT argument) {
    // Gives the method somewhere to put a return value, which is then dropped.
    com::Variant ignored;
    return Invoke(name, com::DISPATCH_METHOD, com::DISPPARAMS{&argument, nullptr, 1, 0}, ignored.get());
  }
  // Looks up the name without invoking anything, so it can be used to tell kinds of object apart,
  // as ShowItem does.
  bool Has(const char16_t* name) {
    com::DISPID id = 0;
    return com::SUCCEEDED(IdOf(name, &id));
  }
  com::IDispatch* get() const { return object_.get(); }

 private:
  HRESULT IdOf(const char16_t* name, com::DISPID* id) {
    // GetIDsOfNames takes pointers to writable text, so the constant name is copied first.
    std::u16string copy(name);
    com::LPOLESTR names[] = {copy.data()};
    return object_->GetIDsOfNames(com::GUID_NULL, names, 1, 0, id);
  }
  // Looks the name up afresh on each use, and returns the lookup's error for an unknown name
  // without invoking anything. `params` is taken by value because Invoke wants a pointer to a
  // non-const structure.
  HRESULT Invoke(const char16_t* name, com::WORD flags, com::DISPPARAMS params, com::VARIANT* result) {
    com::DISPID id = 0;
    const HRESULT hr = IdOf(name, &id);
    if (com::FAILED(hr)) return hr;
    return object_->Invoke(id, com::GUID_NULL, 0, flags, &params, result, nullptr, nullptr);
  }

  // Holds the wrapper's own reference; get() only lends the pointer, so it may be used no longer
  // than this object or another reference lives.
  com::ComPtr<com::IDispatch> object_;
};

// Copies the data out, so the result stays valid after the variant is cleared. Anything but a byte
// array, or a null array, gives an empty vector. The length is the first dimension's element
// count, which suits one-dimensional arrays only.
std::vector<std::uint8_t> BytesOf(const com::VARIANT& value) {
  if (value.vt != (com::VT_ARRAY | com::VT_UI1) || value.parray == nullptr) return {};
  const auto* data = static_cast<const std::uint8_t*>(value.parray->pvData);
  return {data, data + value.parray->rgsabound[0].cElements};
}

void PrintBytes(const char* what, const std::vector<std::uint8_t>& bytes) {
  std::printf("%s (%zu bytes):", what, bytes.size());
  // Breaks the line before each sixteenth byte, the first included: 20 bytes give a row of 16 and
  // a row of 4.
  for (std::size_t i = 0; i < bytes.size(); ++i) std::printf("%s%02X", i % 16 == 0 ? "\n   " : " ", bytes[i]);
  std::printf("\n");
}

std::vector<std::uint8_t> ShowBytes(LateBound& credential, const char16_t* member, const char* what,
                                    com::WORD flags = com::DISPATCH_PROPERTYGET) {
  com::Variant value;
  const HRESULT hr = credential.Get(member, value.get(), flags);
  // A failure does not return early: the HRESULT is printed, and the value then goes through
  // BytesOf, which gives an empty vector unless it holds a byte array.
  if (com::FAILED(hr)) std::printf("%s: 0x%08X\n", what, static_cast<unsigned>(hr));
  const auto bytes = BytesOf(*value.get());
  PrintBytes(what, bytes);
  return bytes;
}

// Gives "?" when the read fails or the value is no string, so output goes on with a visible mark.
// A length taken from the result is then 1. The text is copied before `value` goes out of scope.
std::u16string TextOf(LateBound& object, const char16_t* member) {
  com::Variant value;
  if (com::FAILED(object.Get(member, value.get())) || value->vt != com::VT_BSTR) return u"?";
  return std::u16string(com::BstrView(value->bstrVal));
}

void ShowType(LateBound& credential) { std::printf("Type: %s\n", Utf8(TextOf(credential, u"Type")).c_str()); }

// Shows a new credential's forms, changes its type and shows the packed form again, then tries to
// set a shortened body. The exit code reports whether that attempt left Body as it was.
int CredentialForms() {
  auto credential = LateBound::Create(u"ModalHub.Credential");
  if (!credential) return 1;
  ShowType(*credential);
  // Kept for two later uses: as the source of the shortened body and as the value to compare with
  // at the end.
  const auto body = ShowBytes(*credential, u"Body", "Body");
  ShowBytes(*credential, u"GetPackedData", "Packed data", com::DISPATCH_METHOD);

  const char16_t* finger_vein = u"{E41A9357-67DF-44D5-80E3-64935D21B642}";
  std::printf("\nType = %s: 0x%08X\n", Utf8(finger_vein).c_str(),
              static_cast<unsigned>(credential->PutText(u"Type", finger_vein)));
  ShowType(*credential);
  ShowBytes(*credential, u"GetPackedData", "Packed data", com::DISPATCH_METHOD);

  const std::size_t cut = body.size() - 20;
  com::Variant truncated;
  truncated->vt = com::VT_ARRAY | com::VT_UI1;
  // Creates a one-dimensional byte array with lower bound 0, the layout BytesOf reads; the copy
  // below fills it directly through pvData.
  truncated->parray = com::SafeArrayCreateVector(com::VT_UI1, 0, static_cast<com::ULONG>(cut));
  std::copy(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut), static_cast<std::uint8_t*>(truncated->parray->pvData));
  std::printf("\nBody = its first %zu bytes: 0x%08X\n", cut,
              static_cast<unsigned>(credential->Put(u"Body", *truncated.get())));
  // Body is read again from the object, because the HRESULT of the attempt is only printed. The
  // comparison alone decides between 0 and 1, whatever code the put returned.
  const auto after = ShowBytes(*credential, u"Body", "Body");
  std::printf("unchanged: %s\n", after == body ? "yes" : "NO");
  return after == body ? 0 : 1;
}

// Gives nullopt both when the object cannot be made and when any of its four properties cannot be
// set, so a partly filled account is never returned.
std::optional<LateBound> NewAccount(std::u16string_view domain, std::u16string_view name, std::u16string_view password,
                                    com::LONG authority) {
  auto account = LateBound::Create(u"ModalHub.Account");
  // Testing `account` first keeps the puts from using an empty optional; a failed Create then
  // falls through to the return below, still empty.
  if (account && (com::FAILED(account->PutText(u"DomainName", domain)) ||
                  com::FAILED(account->PutText(u"AccountName", name)) ||
                  com::FAILED(account->PutText(u"Password", password)) ||
                  com::FAILED(account->PutNumber(u"Authority", authority)))) {
    return std::nullopt;
  }
  return account;
}

// Follows the same rule as NewAccount: either both properties are set or nothing is returned.
std::optional<LateBound> NewPerson(std::u16string_view name, com::LONG level) {
  auto person = LateBound::Create(u"ModalHub.Person");
  if (person && (com::FAILED(person->PutText(u"Name", name)) || com::FAILED(person->PutNumber(u"SecurityLevel", level)))) {
    return std::nullopt;
  }
  return person;
}

HRESULT AddItem(LateBound& collection, LateBound& item) {
  // A bare VARIANT that only borrows the item's pointer. No reference is added for it, so it must
  // not be cleared: that would release a reference never taken. `item` keeps the object alive
  // during the call.
  com::VARIANT argument;
  argument.vt = com::VT_DISPATCH;
  argument.pdispVal = item.get();
  return collection.Call(u"AddItem", argument);
}

void ShowItem(LateBound item) {
  // The enumerator hands out plain IDispatch objects, so the kind is found by asking for a name:
  // whatever has AccountName is printed as an account, everything else as a person.
  if (item.Has(u"AccountName")) {
    std::printf("  account %s\\%s, password of %zu characters, authority %s\n",
                Utf8(TextOf(item, u"DomainName")).c_str(), Utf8(TextOf(item, u"AccountName")).c_str(),
                TextOf(item, u"Password").size(), [&] {
                  // The lambda reads the number while the argument list is being built; the string
                  // it returns lives until printf is done. The password is again given by length
                  // only.
                  com::Variant authority;
                  item.Get(u"Authority", authority.get());
                  return std::to_string(authority->lVal);
                }().c_str());
  } else {
    com::Variant level;
    item.Get(u"SecurityLevel", level.get());
    std::printf("  person \"%s\", security level %d\n", Utf8(TextOf(item, u"Name")).c_str(),
                static_cast<int>(level->lVal));
  }
}

// Fills a collection through late binding and then walks it through its enumerator, so the items
// printed at the end come from the collection and not from the local variables.
int Collection() {
  auto collection = LateBound::Create(u"ModalHub.DispatchCollection");
  auto alice = NewAccount(u"TORVEN", u"alice", u"correct horse", 1);
  auto bob = NewAccount(u"TORVEN", u"bob", u"hunter2", 0);
  auto person = NewPerson(u"Alice Example", 3);
  // One test covers all four objects, and it has to come before the table below, which
  // dereferences the optionals.
  if (!collection || !alice || !bob || !person) return 1;
  // Alice's account is in the table twice, as the same object, so that the fourth HRESULT and
  // count show how the collection treats a duplicate. Neither is checked here, only printed.
  const std::pair<const char*, LateBound*> items_added[] = {
      {"alice's account", &*alice}, {"bob's account", &*bob}, {"a person", &*person}, {"alice's account again", &*alice}};
  for (const auto& [what, item] : items_added) {
    const HRESULT hr = AddItem(*collection, *item);
    com::Variant count;
    collection->Get(u"Count", count.get());
    std::printf("AddItem %-22s 0x%08X, Count %d\n", (std::string(what) + ":").c_str(), static_cast<unsigned>(hr),
                static_cast<int>(count->lVal));
  }

  com::Variant enumerator;
  com::DISPPARAMS none{nullptr, nullptr, 0, 0};
  // The enumerator is fetched by COM's reserved DISPID and not by name, so LateBound::Get, which
  // looks names up, is bypassed.
  HRESULT hr = collection->get()->Invoke(com::DISPID_NEWENUM, com::GUID_NULL, 0, com::DISPATCH_PROPERTYGET, &none,
                                         enumerator.get(), nullptr, nullptr);
  com::ComPtr<com::IEnumVARIANT> items;
  // `hr` is used again so that one test below covers both steps; punkVal is touched only when the
  // first has succeeded.
  if (com::SUCCEEDED(hr)) hr = enumerator->punkVal->QueryInterface(com::IEnumVARIANT::kIid, items.ReceiveVoid());
  if (com::FAILED(hr)) return 1;
  std::printf("_NewEnum:\n");
  com::Variant item;
  // Asks for one item at a time. At the end Next returns S_FALSE, which counts as a success code,
  // so the loop compares with S_OK; SUCCEEDED would not stop it.
  while (items->Next(1, item.Receive(), nullptr) == com::S_OK) {
    ShowItem(LateBound(com::ComPtr<com::IDispatch>(item->pdispVal)));
  }
  return 0;
}

}  // namespace

// Answers help and unknown options first, prepares the machine root, and only then runs a command.
// The value returned by the command becomes the exit code.
int main(int argc, char** argv) {
  namespace tools = torven::platform::tools;
  constexpr std::string_view kUsage =
      "usage: modalhub_demo resolve | errors | late-bound | credential | collection\n"
      "       | enrol --firmware-keys FILE --account NAME --person NAME [--sensor SENSOR] [--finger N]\n"
      "               [--position N] [--snapshots DIR]\n"
      "       | logon --firmware-keys FILE --call verify|identify|password [--account NAME] [--finger N]\n"
      "               [--attempts N] [--sensor SENSOR] [--snapshots DIR]\n";
  // An empty optional means there was nothing to answer and the program goes on. The list must
  // name each option that enrol and logon parse, since an option missing from it would be treated
  // as unknown before they see it.
  if (const auto answered = tools::AnswerHelpOrUnknownOption(
          "modalhub_demo", argc, argv, kUsage,
          {"--account", "--attempts", "--call", "--finger", "--firmware-keys", "--person", "--position", "--sensor",
           "--snapshots"},
          std::cout, std::cerr)) {
    return *answered;
  }
  // Done before any command is chosen, so a failure here ends all of them alike with kExitFailed.
  if (!tools::PrepareMachineRoot("modalhub_demo", tools::RootUse::kRead, std::cerr)) return tools::kExitFailed;
  // enrol and logon are tried first because they take further arguments. argv + 2 skips the
  // program's name and the command, leaving just the name and value pairs their parsers expect.
  if (argc >= 2 && std::string_view(argv[1]) == "enrol") {
    return vein::demo::RunEnrolmentDemo(std::vector<std::string>(argv + 2, argv + argc));
  }
  if (argc >= 2 && std::string_view(argv[1]) == "logon") {
    return vein::demo::RunLogonDemo(std::vector<std::string>(argv + 2, argv + argc));
  }
  // The remaining commands take no arguments: with anything but exactly one word the command
  // becomes empty, matches nothing and ends in the usage text. "resolve extra", for example, does
  // not run resolve.
  const std::string_view command = argc == 2 ? argv[1] : "";
  if (command == "resolve") return Resolve();
  if (command == "errors") return Errors();
  if (command == "late-bound") return LateBoundError();
  if (command == "credential") return CredentialForms();
  if (command == "collection") return Collection();
  std::cerr << kUsage;
  return tools::kExitUsage;
}
