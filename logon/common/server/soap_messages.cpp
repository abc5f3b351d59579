/*
 * Builds the SOAP request texts and reads the answers with libxml2. Requests are put together as
 * strings, with parameter values escaped on the way in. An answer is parsed, unwrapped from
 * Envelope and Body down to its result element, and then read field by field through a Sequence,
 * which enforces the order. Helpers throw Invalid at the first mismatch, and ReadAnswer turns that
 * into a status, so the exception does not reach callers. Node pointers handed between the helpers
 * belong to the parsed document and are valid only while it lives.
 */
#include "logon/common/server/soap_messages.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/text.h"

namespace torven::logon::soap {
namespace {

constexpr char kEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr char kInstanceNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";

// ---------------------------------------------------------------------------
// Requests

// Runs without a special character are copied whole: a log upload is
// megabytes of Base64, which has none.
void AppendEscaped(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    // Without a special character find_first_of gives npos, which min turns into the end of the
    // text. For "a<b" the first round copies "a" and adds "&lt;", and the second copies "b" and
    // stops.
    const std::size_t special = std::min(text.find_first_of("&<>\"", at), text.size());
    out.append(text, at, special - at);
    if (special == text.size()) break;
    switch (text[special]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += "&quot;"; break;
    }
    at = special + 1;
  }
}

// Only the value is escaped; the name goes in as it is and must be a valid element name.
void AppendParameter(std::string& out, std::string_view name, std::string_view utf8) {
  out.append("<").append(name).append(">");
  AppendEscaped(out, utf8);
  out.append("</").append(name).append(">");
}

// The parameters must be finished XML, since they are inserted unescaped. The default xmlns on the
// operation element also puts them in the service namespace.
std::string Envelope(std::string_view operation, const std::string& parameters) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<soap:Envelope xmlns:soap=\"";
  out.append(kEnvelopeNamespace).append("\"><soap:Body><").append(operation).append(" xmlns=\"");
  out.append(kServiceNamespace).append("\">").append(parameters);
  out.append("</").append(operation).append("></soap:Body></soap:Envelope>");
  return out;
}

// ---------------------------------------------------------------------------
// Answers

struct DocumentDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Document = std::unique_ptr<xmlDoc, DocumentDeleter>;

// Thrown inside the reader only: the answer is not the expected one.
struct Invalid {};

std::string_view NameOf(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

bool IsElement(const xmlNode* node, const char* ns, std::string_view name) {
  // Compares the namespace URI and not the prefix, so the server may choose its own prefixes. An
  // element without a namespace never matches.
  return node->ns != nullptr && std::strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0 &&
         NameOf(node) == name;
}

bool IsBlank(const xmlNode* node) {
  for (const xmlChar* at = node->content; at != nullptr && *at != 0; ++at) {
    if (*at != ' ' && *at != '\t' && *at != '\r' && *at != '\n') return false;
  }
  return true;
}

// The element children of `parent`; blank text and comments between them
// are allowed, anything else is not.
std::vector<xmlNode*> Elements(const xmlNode* parent) {
  std::vector<xmlNode*> elements;
  for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) {
      elements.push_back(child);
    } else if (child->type == XML_COMMENT_NODE || (child->type == XML_TEXT_NODE && IsBlank(child))) {
      continue;
    } else {
      // Reached by non-blank text, CDATA and processing instructions, among others.
      throw Invalid{};
    }
  }
  return elements;
}

// An element without element children counts as 1, so <a><b/></a> is 2.
int Depth(const xmlNode* node) {
  int deepest = 0;
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) deepest = std::max(deepest, Depth(child));
  }
  return deepest + 1;
}

// The text of a simple element: text and CDATA only.
std::string TextOf(const xmlNode* element) {
  std::string text;
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      // Pieces around a comment are joined: 1<!-- x -->2 reads as "12".
      if (child->content != nullptr) text += reinterpret_cast<const char*>(child->content);
    } else if (child->type != XML_COMMENT_NODE) {
      throw Invalid{};
    }
  }
  return text;
}

bool IsNil(const xmlNode* element) {
  // xmlGetNsProp returns an allocated copy, which must be released with xmlFree, and only after
  // the comparison, because the view points into it.
  xmlChar* nil = xmlGetNsProp(element, reinterpret_cast<const xmlChar*>("nil"),
                              reinterpret_cast<const xmlChar*>(kInstanceNamespace));
  if (nil == nullptr) return false;
  const std::string_view value = reinterpret_cast<const char*>(nil);
  const bool is_nil = value == "true" || value == "1";
  xmlFree(nil);
  return is_nil;
}

// A number of type Int (xsd short or int): optional blanks around an
// optional sign and digits; out of range is not a number of that type.
template <class Int>
Int NumberOf(const xmlNode* element) {
  if (IsNil(element)) throw Invalid{};
  const std::string text = TextOf(element);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) throw Invalid{};
  // from_chars does not take a plus sign, so it is skipped by hand. "+-5" must then be refused
  // here, or it would read as -5. For " +12 " begin is at index 2 and end at 4, which gives 12.
  const bool plus = text[first] == '+';
  const char* begin = text.data() + first + (plus ? 1 : 0);
  if (plus && *begin == '-') throw Invalid{};
  const char* end = text.data() + text.find_last_not_of(" \t\r\n") + 1;
  Int value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value);
  // The stop test refuses trailing characters, as in "12x"; the error test refuses 40000 for a
  // 16-bit type.
  if (error != std::errc() || stop != end || begin == end) throw Invalid{};
  return value;
}

// The children of one element read in order against the expected sequence.
class Sequence {
 public:
  explicit Sequence(const xmlNode* parent) : elements_(Elements(parent)) {}

  // The next element when it has this name (service namespace), else null.
  const xmlNode* Optional(std::string_view name) {
    // The position moves only on a match, so a missing optional element leaves the current one for
    // the next call. An element out of order is therefore never skipped: it fails a later Required
    // or End.
    if (at_ < elements_.size() && IsElement(elements_[at_], kServiceNamespace, name)) return elements_[at_++];
    return nullptr;
  }
  const xmlNode* Required(std::string_view name) {
    const xmlNode* element = Optional(name);
    if (element == nullptr) throw Invalid{};
    return element;
  }
  template <class Int>
  Int Number(std::string_view name) {
    return NumberOf<Int>(Required(name));
  }
  // A string that may be left out or nil.
  std::optional<std::u16string> String(std::string_view name) {
    const xmlNode* element = Optional(name);
    // Left out and nil both give nullopt, while an empty element gives an empty string. Text that
    // fails the UTF-8 conversion makes the whole answer invalid.
    if (element == nullptr || IsNil(element)) return std::nullopt;
    std::optional<std::u16string> text = platform::text::Utf8ToUtf16(TextOf(element));
    if (!text) throw Invalid{};
    return text;
  }
  void End() const {
    // Must be the last call on a Sequence; without it, extra elements at the end would go
    // unnoticed.
    if (at_ != elements_.size()) throw Invalid{};
  }

 private:
  std::vector<xmlNode*> elements_;
  std::size_t at_ = 0;
};

Document Parse(std::string_view answer) {
  // The size test also keeps the length within int for the cast below. The search looks at raw
  // bytes, so it refuses "<!DOCTYPE" even inside a comment or CDATA.
  if (answer.size() > kMaxAnswerBytes || answer.find("<!DOCTYPE") != std::string_view::npos) throw Invalid{};
  xmlInitParser();
  // No DTD loading, no entity substitution, no network.
  Document doc(xmlReadMemory(answer.data(), static_cast<int>(answer.size()), nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  // Catches a DOCTYPE that the byte search cannot see, such as one in a UTF-16 answer.
  if (doc == nullptr || doc->intSubset != nullptr || doc->extSubset != nullptr) throw Invalid{};
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root == nullptr || Depth(root) > kMaxAnswerDepth) throw Invalid{};
  return doc;
}

// The <operation>Result element of an answer; kFault for a SOAP fault.
std::optional<const xmlNode*> ResultElement(const xmlDoc* doc, std::string_view operation) {
  const xmlNode* root = xmlDocGetRootElement(doc);
  if (!IsElement(root, kEnvelopeNamespace, "Envelope")) throw Invalid{};
  std::vector<xmlNode*> parts = Elements(root);
  std::size_t at = 0;
  if (at < parts.size() && IsElement(parts[at], kEnvelopeNamespace, "Header")) ++at;
  // Body must be the last part: with a Header, at is 1 and there must be 2 parts. The count is
  // tested first, so parts[at] is not touched when the envelope is empty.
  if (at + 1 != parts.size() || !IsElement(parts[at], kEnvelopeNamespace, "Body")) throw Invalid{};
  std::vector<xmlNode*> body = Elements(parts[at]);
  if (body.size() != 1) throw Invalid{};
  // A fault is a well-formed answer, so it is told apart from Invalid by an empty optional.
  if (IsElement(body[0], kEnvelopeNamespace, "Fault")) return std::nullopt;
  if (!IsElement(body[0], kServiceNamespace, std::string(operation) + "Response")) throw Invalid{};
  Sequence response(body[0]);
  const xmlNode* result = response.Required(std::string(operation) + "Result");
  response.End();
  return result;
}

std::vector<ServerInfo> ReadServers(const xmlNode* servers) {
  std::vector<ServerInfo> list;
  // A missing, nil or empty array gives the same empty list.
  if (servers == nullptr || IsNil(servers)) return list;
  for (const xmlNode* entry : Elements(servers)) {
    if (!IsElement(entry, kServiceNamespace, "ServerInfo")) throw Invalid{};
    Sequence fields(entry);
    ServerInfo info;
    info.serviceUrl = fields.String("serviceUrl");
    info.pkUrl = fields.String("pkUrl");
    fields.End();
    list.push_back(std::move(info));
  }
  return list;
}

template <class Read>
AnswerStatus ReadAnswer(std::string_view answer, std::string_view operation, Read read) {
  try {
    // The document must outlive read, which gets a pointer into it. Callbacks therefore copy what
    // they keep.
    const Document doc = Parse(answer);
    const std::optional<const xmlNode*> result = ResultElement(doc.get(), operation);
    if (!result) return AnswerStatus::kFault;
    read(*result);
    return AnswerStatus::kOk;
  } catch (const Invalid&) {
    return AnswerStatus::kInvalidAnswer;
  } catch (const std::bad_alloc&) {
    // Running out of memory while reading is reported like a malformed answer.
    return AnswerStatus::kInvalidAnswer;
  }
}

}  // namespace

std::string SoapAction(std::string_view operation) {
  return std::string("\"") + kServiceNamespace + "/" + std::string(operation) + "\"";
}

std::string GetSystemSettings3Request(std::u16string_view host_name, std::u16string_view guid_string) {
  std::string parameters;
  AppendParameter(parameters, "hostName", platform::text::Utf16ToUtf8Lossy(host_name));
  AppendParameter(parameters, "guidString", platform::text::Utf16ToUtf8Lossy(guid_string));
  return Envelope("GetSystemSettings3", parameters);
}

RequestFrame UploadLogFileFrame() {
  const std::string whole = Envelope("UploadLogFile", "<clientLog></clientLog>");
  // Splitting a complete envelope keeps the frame in step with Envelope. The head ends with
  // <clientLog> and the tail starts with </clientLog>.
  const std::size_t split = whole.find("</clientLog>");
  return {whole.substr(0, split), whole.substr(split)};
}

std::string UploadLogFileRequest(std::string_view client_log) {
  RequestFrame frame = UploadLogFileFrame();
  // The reserve leaves no room for escapes, so it is exact for Base64; other text may make the
  // string grow again.
  frame.head.reserve(frame.head.size() + client_log.size() + frame.tail.size());
  AppendEscaped(frame.head, client_log);
  return frame.head + frame.tail;
}

AnswerStatus ReadGetSystemSettings3Answer(std::string_view answer, SystemInfo3& info) {
  return ReadAnswer(answer, "GetSystemSettings3", [&](const xmlNode* result) {
    Sequence fields(result);
    // Filled as a local and moved to info only after End, so an answer that fails halfway leaves
    // the caller's info unchanged.
    SystemInfo3 read;
    // These reads must stay in the order of the message's elements, because each takes the next
    // one. Only emergencyPassword and servers may be missing.
    read.returnCode = fields.Number<std::int32_t>("returnCode");
    read.authenticationMode = fields.Number<std::int16_t>("authenticationMode");
    read.emergencyPasswordSynchronous = fields.Number<std::int16_t>("emergencyPasswordSynchronous");
    read.emergencyPassword = fields.String("emergencyPassword");
    read.pkMode = fields.Number<std::int16_t>("pkMode");
    read.servers = ReadServers(fields.Optional("servers"));
    read.sequentialMode = fields.Number<std::int16_t>("sequentialMode");
    read.useAlgorithm = fields.Number<std::int16_t>("useAlgorithm");
    read.filterOption = fields.Number<std::int16_t>("filterOption");
    fields.End();
    info = std::move(read);
  });
}

AnswerStatus ReadUploadLogFileAnswer(std::string_view answer, std::int32_t& result) {
  // The number is passed on unjudged: kOk means that it was readable, not that the upload
  // succeeded.
  return ReadAnswer(answer, "UploadLogFile", [&](const xmlNode* element) { result = NumberOf<std::int32_t>(element); });
}

}  // namespace torven::logon::soap
