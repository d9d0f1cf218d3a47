#ifndef RACETRACK_TESTS_SUPPORT_JSON_H_
#define RACETRACK_TESTS_SUPPORT_JSON_H_

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace racetrack::testing {

// A JSON value: null, a boolean, a number (a double, so integers are exact up
// to 2^53), a UTF-8 string, an array, or an object that keeps its members in
// the order they were added or read. Enough of JSON for the tests to talk to
// chromium's DevTools protocol.
//
//   Json params = {{"url", url}, {"flatten", true}};  // an object
//   Json list = Json::array({1, "two", nullptr});
//
// The accessors throw std::runtime_error when the value is of another kind.
class Json {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  using Array = std::vector<Json>;
  using Member = std::pair<std::string, Json>;
  using Object = std::vector<Member>;

  Json() = default;  // null
  Json(std::nullptr_t) {}
  Json(bool value) : kind_(Kind::kBool), bool_(value) {}
  template <typename Number, typename = std::enable_if_t<std::is_arithmetic_v<Number> &&
                                                         !std::is_same_v<Number, bool>>>
  Json(Number value) : kind_(Kind::kNumber), number_(static_cast<double>(value)) {}
  Json(const char* value) : kind_(Kind::kString), string_(value) {}
  Json(std::string value) : kind_(Kind::kString), string_(std::move(value)) {}
  Json(std::string_view value) : kind_(Kind::kString), string_(value) {}
  // An object of these members, in this order; a later duplicate key replaces
  // the earlier member's value.
  Json(std::initializer_list<Member> members);

  static Json array(std::initializer_list<Json> elements = {});
  static Json object(std::initializer_list<Member> members = {});

  // The value of a JSON text: one value, with white space around it allowed.
  // Throws std::runtime_error naming the byte offset of the first fault.
  static Json parse(std::string_view text);

  // The compact JSON text of the value: no white space, control characters,
  // quotes and backslashes in strings escaped, other bytes as they are.
  // Integers up to 2^53 in size are written without a fraction or exponent;
  // other numbers in the fewest digits that read back the same double; NaN and
  // the infinities, which JSON cannot hold, as null (as JavaScript does).
  std::string dump() const;

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::kNull; }
  bool is_bool() const { return kind_ == Kind::kBool; }
  bool is_number() const { return kind_ == Kind::kNumber; }
  bool is_string() const { return kind_ == Kind::kString; }
  bool is_array() const { return kind_ == Kind::kArray; }
  bool is_object() const { return kind_ == Kind::kObject; }

  bool as_bool() const;
  double as_double() const;
  // The number, which must be an integer that fits an int.
  int as_int() const;
  const std::string& as_string() const;
  const Array& as_array() const;
  const Object& as_object() const;

  // The number of elements of an array or members of an object.
  std::size_t size() const;

  // The element at this index of an array; throws when there is none.
  const Json& operator[](std::size_t index) const;
  Json& operator[](std::size_t index);
  // The member of an object with this key; throws when there is none.
  const Json& operator[](std::string_view key) const;
  // The member of an object with this key, added as null when missing; a null
  // value first becomes an empty object.
  Json& operator[](std::string_view key);

  // Whether this is an object with a member of this key.
  bool contains(std::string_view key) const;
  // The member of this key, or the fallback when there is no such member.
  Json value(std::string_view key, Json fallback) const;
  // The string member of this key, or the fallback when there is no such
  // member; throws when the member is not a string.
  std::string value(std::string_view key, std::string fallback) const;
  std::string value(std::string_view key, const char* fallback) const;
  // Appends an element to an array; a null value first becomes an empty array.
  void push_back(Json element);
  // Removes the member of this key from an object, if there is one.
  void erase(std::string_view key);

  // Same kind and same value; objects compare their members in order.
  friend bool operator==(const Json& a, const Json& b);
  friend bool operator!=(const Json& a, const Json& b) { return !(a == b); }

 private:
  const Json* find(std::string_view key) const;

  Kind kind_ = Kind::kNull;
  bool bool_ = false;
  double number_ = 0;
  std::string string_;
  Array array_;
  Object object_;
};

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_SUPPORT_JSON_H_
