/*
 * Wraps one nlohmann value, checking its kind or the key or index before each read, so that a
 * mismatch surfaces as std::runtime_error with a readable message. Text enters through parse() and
 * leaves through dump(), both of which turn the library's own exceptions into that type. Reads
 * copy the inner value into a new Json through of(), while set(), push_back() and erase() change
 * the value held here.
 */
#include "tests/support/json.h"

#include <cmath>
#include <stdexcept>

namespace racetrack::testing {

namespace {

using Value = nlohmann::ordered_json;

[[noreturn]] void wrong_kind(const Value& value, const char* wanted) {
  throw std::runtime_error(std::string("JSON: ") + value.type_name() + " where " + wanted +
                           " was wanted");
}

}  // namespace

Json::Json(std::initializer_list<Member> members) : value_(Value::object()) {
  for (const Member& m : members) set(m.first, m.second);
}

Json Json::of(Value value) {
  Json json;
  json.value_ = std::move(value);
  return json;
}

// Appending one by one keeps {"a", 1} the array ["a",1]; the library's own brace initialisation
// could take such pairs for object members.
Json Json::array(std::initializer_list<Json> elements) {
  Json array = of(Value::array());
  for (const Json& element : elements) array.push_back(element);
  return array;
}

Json Json::object(std::initializer_list<Member> members) { return Json(members); }

Json Json::parse(std::string_view text) {
  try {
    return of(Value::parse(text.begin(), text.end()));
  } catch (const Value::parse_error& e) {
    throw std::runtime_error(std::string("JSON: ") + e.what());
  }
}

std::string Json::dump() const {
  try {
    return value_.dump();
  } catch (const Value::type_error& e) {  // a string that is not UTF-8
    throw std::runtime_error(std::string("JSON: ") + e.what());
  }
}

bool Json::as_bool() const {
  if (!value_.is_boolean()) wrong_kind(value_, "a boolean");
  return value_.get<bool>();
}

double Json::as_double() const {
  if (!value_.is_number()) wrong_kind(value_, "a number");
  return value_.get<double>();
}

int Json::as_int() const {
  double n = as_double();
  // The range is checked before the cast, since converting an out-of-range double to int is
  // undefined. 3.0 passes as 3, while 2.5 differs from its truncation 2 and throws.
  if (n != std::trunc(n) || n < -2147483648.0 || n > 2147483647.0) {
    throw std::runtime_error("JSON: " + dump() + " where an int was wanted");
  }
  return static_cast<int>(n);
}

std::string Json::as_string() const {
  if (!value_.is_string()) wrong_kind(value_, "a string");
  return value_.get<std::string>();
}

std::vector<Json> Json::as_array() const {
  if (!value_.is_array()) wrong_kind(value_, "an array");
  std::vector<Json> elements;
  elements.reserve(value_.size());
  for (const Value& element : value_) elements.push_back(of(element));
  return elements;
}

std::size_t Json::size() const {
  // The library would answer 0 for null and 1 for a string or number, so those kinds are refused
  // first.
  if (!value_.is_array() && !value_.is_object()) wrong_kind(value_, "an array or an object");
  return value_.size();
}

Json Json::operator[](std::size_t index) const {
  if (!value_.is_array()) wrong_kind(value_, "an array");
  if (index >= value_.size()) {
    throw std::runtime_error("JSON: no element " + std::to_string(index) + " in an array of " +
                             std::to_string(value_.size()));
  }
  return of(value_[index]);
}

Json Json::operator[](std::string_view key) const { return of(member(key)); }

// The reference points into value_, so callers copy it with of() before anything can change the
// object.
const Value& Json::member(std::string_view key) const {
  if (!value_.is_object()) wrong_kind(value_, "an object");
  auto found = value_.find(key);
  if (found == value_.end()) {
    throw std::runtime_error("JSON: no member \"" + std::string(key) + "\"");
  }
  return *found;
}

bool Json::contains(std::string_view key) const {
  return value_.is_object() && value_.find(key) != value_.end();
}

Json Json::value(std::string_view key, Json fallback) const {
  return contains(key) ? of(member(key)) : fallback;
}

// The fallback covers only a missing key: a member that is present but null still throws in
// as_string().
std::string Json::value(std::string_view key, std::string fallback) const {
  return contains(key) ? of(member(key)).as_string() : fallback;
}

// Without this overload a literal fallback would be ambiguous, as it converts equally well to Json
// and to std::string.
std::string Json::value(std::string_view key, const char* fallback) const {
  return value(key, std::string(fallback));
}

void Json::set(std::string_view key, Json member) {
  if (value_.is_null()) value_ = Value::object();
  if (!value_.is_object()) wrong_kind(value_, "an object");
  value_[std::string(key)] = std::move(member.value_);
}

void Json::push_back(Json element) {
  if (value_.is_null()) value_ = Value::array();
  if (!value_.is_array()) wrong_kind(value_, "an array");
  value_.push_back(std::move(element.value_));
}

// On a value that is not an object contains() is false, so this does nothing, where set() would
// throw.
void Json::erase(std::string_view key) {
  if (contains(key)) value_.erase(std::string(key));
}

}  // namespace racetrack::testing
