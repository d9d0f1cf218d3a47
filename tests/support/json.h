#ifndef RACETRACK_TESTS_SUPPORT_JSON_H_
#define RACETRACK_TESTS_SUPPORT_JSON_H_

#include <nlohmann/json.hpp>

#include <cstddef>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace racetrack::testing {

// A JSON value as the tests use it to talk to chromium's DevTools protocol:
// nlohmann's ordered_json (an object keeps its members in the order they were
// added or read) behind the few accessors the tests call.
//
//   Json params = {{"url", url}, {"flatten", true}};  // an object
//   Json list = Json::array({1, "two", nullptr});
//
// A member or an element is read as a copy, which costs little at the sizes
// of the protocol's messages and leaves nothing to dangle. The accessors
// throw std::runtime_error when the value is of another kind or the member
// or element is missing.
class Json {
 public:
  using Member = std::pair<std::string, Json>;

  Json() = default;  // null
  Json(std::nullptr_t) {}
  Json(bool value) : value_(value) {}
  template <typename Number, typename = std::enable_if_t<std::is_arithmetic_v<Number> &&
                                                         !std::is_same_v<Number, bool>>>
  Json(Number value) : value_(value) {}
  Json(const char* value) : value_(value) {}
  Json(std::string value) : value_(std::move(value)) {}
  Json(std::string_view value) : value_(std::string(value)) {}
  // An object of these members, in this order; a later duplicate key replaces
  // the earlier member's value.
  Json(std::initializer_list<Member> members);

  // Assigning to a member or an element read with [] would change a copy, so
  // only a named value can be assigned to (set() changes a member).
  Json(const Json&) = default;
  Json(Json&&) = default;
  Json& operator=(const Json&) & = default;
  Json& operator=(Json&&) & = default;

  static Json array(std::initializer_list<Json> elements = {});
  static Json object(std::initializer_list<Member> members = {});

  // The value of a JSON text: one value, with white space around it allowed.
  // Throws std::runtime_error naming where the first fault is.
  static Json parse(std::string_view text);

  // The compact JSON text of the value, with no white space.
  std::string dump() const;

  bool is_null() const { return value_.is_null(); }
  bool is_bool() const { return value_.is_boolean(); }
  bool is_number() const { return value_.is_number(); }
  bool is_string() const { return value_.is_string(); }
  bool is_array() const { return value_.is_array(); }
  bool is_object() const { return value_.is_object(); }

  bool as_bool() const;
  double as_double() const;
  // The number, which must be an integer that fits an int.
  int as_int() const;
  std::string as_string() const;
  std::vector<Json> as_array() const;

  // The number of elements of an array or members of an object.
  std::size_t size() const;

  // The element at this index of an array.
  Json operator[](std::size_t index) const;
  // The member of an object with this key.
  Json operator[](std::string_view key) const;

  // Whether this is an object with a member of this key.
  bool contains(std::string_view key) const;
  // The member of this key, or the fallback when there is no such member.
  Json value(std::string_view key, Json fallback) const;
  // The string member of this key, or the fallback when there is no such
  // member; throws when the member is not a string.
  std::string value(std::string_view key, std::string fallback) const;
  std::string value(std::string_view key, const char* fallback) const;

  // Gives an object the member of this key, in place of the one it had or
  // after the others; a null value first becomes an empty object.
  void set(std::string_view key, Json member);
  // Appends an element to an array; a null value first becomes an empty array.
  void push_back(Json element);
  // Removes the member of this key from an object, if there is one.
  void erase(std::string_view key);

  // Same kind and same value (numbers compare their values, whether written
  // as integers or not); objects compare their members in order.
  friend bool operator==(const Json& a, const Json& b) { return a.value_ == b.value_; }
  friend bool operator!=(const Json& a, const Json& b) { return !(a == b); }
  // Values in googletest's messages as their JSON text.
  friend void PrintTo(const Json& value, std::ostream* out) {
    *out << value.value_.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }

 private:
  static Json of(nlohmann::ordered_json value);
  const nlohmann::ordered_json& member(std::string_view key) const;

  nlohmann::ordered_json value_;
};

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_SUPPORT_JSON_H_
