#include "tests/support/json.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace racetrack::testing {

namespace {

constexpr double kLargestExactInteger = 9007199254740992.0;  // 2^53

const char* kind_name(Json::Kind kind) {
  switch (kind) {
    case Json::Kind::kNull: return "null";
    case Json::Kind::kBool: return "a boolean";
    case Json::Kind::kNumber: return "a number";
    case Json::Kind::kString: return "a string";
    case Json::Kind::kArray: return "an array";
    case Json::Kind::kObject: return "an object";
  }
  return "?";
}

[[noreturn]] void wrong_kind(Json::Kind kind, const char* wanted) {
  throw std::runtime_error(std::string("JSON: ") + kind_name(kind) + " where " + wanted +
                           " was wanted");
}

void append_utf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

// Reads one JSON text; every fault names the byte offset where it was found.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Json document() {
    skip_space();
    Json value = parse_value();
    skip_space();
    if (pos_ != text_.size()) fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at byte " + std::to_string(pos_));
  }

  bool at_end() const { return pos_ >= text_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(text_[pos_]); }

  void skip_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
      ++pos_;
    }
  }

  void expect(char c) {
    if (at_end()) fail(std::string("end of text where '") + c + "' was expected");
    if (peek() != static_cast<unsigned char>(c)) fail(std::string("'") + c + "' expected");
    ++pos_;
  }

  void literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) fail("unknown word");
    pos_ += word.size();
  }

  Json parse_value() {
    if (at_end()) fail("end of text where a value was expected");
    switch (peek()) {
      case '{': return parse_object();
      case '[': return parse_array();
      case '"': return Json(parse_string());
      case 't': literal("true"); return Json(true);
      case 'f': literal("false"); return Json(false);
      case 'n': literal("null"); return Json();
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return parse_number();
        fail("unexpected character");
    }
  }

  Json parse_object() {
    ++pos_;  // {
    Json object = Json::object();
    skip_space();
    if (!at_end() && peek() == '}') {
      ++pos_;
      return object;
    }
    for (;;) {
      skip_space();
      if (at_end() || peek() != '"') fail("member name expected");
      std::string key = parse_string();
      skip_space();
      expect(':');
      skip_space();
      object[key] = parse_value();
      skip_space();
      if (!at_end() && peek() == ',') {
        ++pos_;
        continue;
      }
      expect('}');
      return object;
    }
  }

  Json parse_array() {
    ++pos_;  // [
    Json array = Json::array();
    skip_space();
    if (!at_end() && peek() == ']') {
      ++pos_;
      return array;
    }
    for (;;) {
      skip_space();
      array.push_back(parse_value());
      skip_space();
      if (!at_end() && peek() == ',') {
        ++pos_;
        continue;
      }
      expect(']');
      return array;
    }
  }

  bool digit() const { return !at_end() && peek() >= '0' && peek() <= '9'; }

  void digits() {
    if (!digit()) fail("digit expected");
    while (digit()) ++pos_;
  }

  Json parse_number() {
    std::size_t start = pos_;
    if (peek() == '-') ++pos_;
    if (!at_end() && peek() == '0') {
      ++pos_;
    } else {
      digits();
    }
    if (!at_end() && peek() == '.') {
      ++pos_;
      digits();
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      digits();
    }
    double value = 0;
    auto [end, error] = std::from_chars(text_.data() + start, text_.data() + pos_, value);
    if (error != std::errc() || end != text_.data() + pos_) {
      pos_ = start;
      fail("number out of range");
    }
    return Json(value);
  }

  unsigned hex4() {
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) fail("end of text in a \\u escape");
      unsigned char c = peek();
      unsigned digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else fail("hex digit expected");
      code = code * 16 + digit;
      ++pos_;
    }
    return code;
  }

  // A \u escape after its backslash: one code unit, or a surrogate pair as
  // two escapes in a row.
  unsigned unicode_escape() {
    std::size_t start = pos_ - 1;
    ++pos_;  // u
    unsigned code = hex4();
    if (code >= 0xdc00 && code <= 0xdfff) {
      pos_ = start;
      fail("low surrogate without a high one");
    }
    if (code >= 0xd800 && code <= 0xdbff) {
      if (text_.substr(pos_, 2) != "\\u") {
        pos_ = start;
        fail("high surrogate without a low one");
      }
      pos_ += 2;
      unsigned low = hex4();
      if (low < 0xdc00 || low > 0xdfff) {
        pos_ = start;
        fail("high surrogate without a low one");
      }
      code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
    }
    return code;
  }

  // One well-formed UTF-8 sequence of two to four bytes, copied to out.
  void utf8_sequence(std::string& out) {
    unsigned char lead = peek();
    int continuation;
    unsigned char low = 0x80, high = 0xbf;  // bounds of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
      continuation = 1;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      continuation = 2;
      if (lead == 0xe0) low = 0xa0;   // no overlong forms
      if (lead == 0xed) high = 0x9f;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      continuation = 3;
      if (lead == 0xf0) low = 0x90;   // no overlong forms
      if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
    } else {
      fail("malformed UTF-8");
    }
    std::size_t start = pos_;
    for (int i = 1; i <= continuation; ++i) {
      if (start + i >= text_.size()) fail("malformed UTF-8");
      unsigned char c = static_cast<unsigned char>(text_[start + i]);
      if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xbf)) fail("malformed UTF-8");
    }
    out.append(text_.substr(start, continuation + 1));
    pos_ = start + continuation + 1;
  }

  std::string parse_string() {
    ++pos_;  // "
    std::string out;
    for (;;) {
      if (at_end()) fail("end of text in a string");
      unsigned char c = peek();
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c < 0x20) fail("control character in a string");
      if (c >= 0x80) {
        utf8_sequence(out);
        continue;
      }
      if (c != '\\') {
        out += static_cast<char>(c);
        ++pos_;
        continue;
      }
      ++pos_;
      if (at_end()) fail("end of text in a string");
      switch (peek()) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': append_utf8(out, unicode_escape()); continue;
        default: --pos_; fail("unknown escape");
      }
      ++pos_;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

void write_string(std::string& out, const std::string& s) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void write_number(std::string& out, double n) {
  char buffer[32];
  std::to_chars_result written;
  if (!std::isfinite(n)) {
    out += "null";
    return;
  }
  if (n == std::trunc(n) && std::fabs(n) <= kLargestExactInteger) {
    written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(n));
  } else {
    written = std::to_chars(buffer, buffer + sizeof buffer, n);
  }
  out.append(buffer, written.ptr);
}

void write(std::string& out, const Json& value) {
  switch (value.kind()) {
    case Json::Kind::kNull: out += "null"; break;
    case Json::Kind::kBool: out += value.as_bool() ? "true" : "false"; break;
    case Json::Kind::kNumber: write_number(out, value.as_double()); break;
    case Json::Kind::kString: write_string(out, value.as_string()); break;
    case Json::Kind::kArray: {
      out += '[';
      bool first = true;
      for (const Json& element : value.as_array()) {
        if (!first) out += ',';
        first = false;
        write(out, element);
      }
      out += ']';
      break;
    }
    case Json::Kind::kObject: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.as_object()) {
        if (!first) out += ',';
        first = false;
        write_string(out, key);
        out += ':';
        write(out, member);
      }
      out += '}';
      break;
    }
  }
}

}  // namespace

Json::Json(std::initializer_list<Member> members) : kind_(Kind::kObject) {
  for (const Member& m : members) (*this)[m.first] = m.second;
}

Json Json::array(std::initializer_list<Json> elements) {
  Json array;
  array.kind_ = Kind::kArray;
  array.array_.assign(elements.begin(), elements.end());
  return array;
}

Json Json::object(std::initializer_list<Member> members) {
  Json object(members);
  return object;
}

Json Json::parse(std::string_view text) { return Parser(text).document(); }

std::string Json::dump() const {
  std::string out;
  write(out, *this);
  return out;
}

bool Json::as_bool() const {
  if (kind_ != Kind::kBool) wrong_kind(kind_, "a boolean");
  return bool_;
}

double Json::as_double() const {
  if (kind_ != Kind::kNumber) wrong_kind(kind_, "a number");
  return number_;
}

int Json::as_int() const {
  double n = as_double();
  if (n != std::trunc(n) || n < -2147483648.0 || n > 2147483647.0) {
    throw std::runtime_error("JSON: " + dump() + " where an int was wanted");
  }
  return static_cast<int>(n);
}

const std::string& Json::as_string() const {
  if (kind_ != Kind::kString) wrong_kind(kind_, "a string");
  return string_;
}

const Json::Array& Json::as_array() const {
  if (kind_ != Kind::kArray) wrong_kind(kind_, "an array");
  return array_;
}

const Json::Object& Json::as_object() const {
  if (kind_ != Kind::kObject) wrong_kind(kind_, "an object");
  return object_;
}

std::size_t Json::size() const {
  if (kind_ == Kind::kArray) return array_.size();
  if (kind_ == Kind::kObject) return object_.size();
  wrong_kind(kind_, "an array or an object");
}

void Json::push_back(Json element) {
  if (kind_ == Kind::kNull) kind_ = Kind::kArray;
  if (kind_ != Kind::kArray) wrong_kind(kind_, "an array");
  array_.push_back(std::move(element));
}

const Json& Json::operator[](std::size_t index) const {
  const Array& elements = as_array();
  if (index >= elements.size()) {
    throw std::runtime_error("JSON: no element " + std::to_string(index) + " in an array of " +
                             std::to_string(elements.size()));
  }
  return elements[index];
}

Json& Json::operator[](std::size_t index) {
  return const_cast<Json&>(std::as_const(*this)[index]);
}

const Json& Json::operator[](std::string_view key) const {
  if (kind_ != Kind::kObject) wrong_kind(kind_, "an object");
  const Json* member = find(key);
  if (member == nullptr) throw std::runtime_error("JSON: no member \"" + std::string(key) + "\"");
  return *member;
}

Json& Json::operator[](std::string_view key) {
  if (kind_ == Kind::kNull) kind_ = Kind::kObject;
  if (kind_ != Kind::kObject) wrong_kind(kind_, "an object");
  if (const Json* member = find(key)) return const_cast<Json&>(*member);
  object_.emplace_back(std::string(key), Json());
  return object_.back().second;
}

bool Json::contains(std::string_view key) const { return find(key) != nullptr; }

Json Json::value(std::string_view key, Json fallback) const {
  const Json* member = find(key);
  return member != nullptr ? *member : fallback;
}

std::string Json::value(std::string_view key, std::string fallback) const {
  const Json* member = find(key);
  return member != nullptr ? member->as_string() : fallback;
}

std::string Json::value(std::string_view key, const char* fallback) const {
  return value(key, std::string(fallback));
}

void Json::erase(std::string_view key) {
  if (kind_ != Kind::kObject) return;
  for (auto it = object_.begin(); it != object_.end(); ++it) {
    if (it->first == key) {
      object_.erase(it);
      return;
    }
  }
}

const Json* Json::find(std::string_view key) const {
  if (kind_ != Kind::kObject) return nullptr;
  for (const Member& m : object_) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

bool operator==(const Json& a, const Json& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Json::Kind::kNull: return true;
    case Json::Kind::kBool: return a.bool_ == b.bool_;
    case Json::Kind::kNumber: return a.number_ == b.number_;
    case Json::Kind::kString: return a.string_ == b.string_;
    case Json::Kind::kArray: return a.array_ == b.array_;
    case Json::Kind::kObject: return a.object_ == b.object_;
  }
  return false;
}

}  // namespace racetrack::testing
