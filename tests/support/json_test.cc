// The tests' JSON value: reading JSON text, writing it back compactly, and the
// accessors the DevTools client uses.
#include "tests/support/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>

namespace racetrack::testing {

// Values in failure messages as their JSON text.
void PrintTo(const Json& value, std::ostream* out) { *out << value.dump(); }

namespace {

// Text that reads to a value which writes back as the canonical text.
struct RoundTrip {
  std::string text;
  std::string written;
};

TEST(JsonTest, ReadsAndWritesBack) {
  const RoundTrip cases[] = {
      {"null", "null"},
      {" true ", "true"},
      {"\t\r\nfalse\n", "false"},
      {"0", "0"},
      {"-0", "0"},
      {"-17", "-17"},
      {"3.25", "3.25"},
      {"-0.5", "-0.5"},
      {"1e3", "1000"},
      {"1E+3", "1000"},
      {"25e-1", "2.5"},
      {"0.1", "0.1"},
      {"1.5e300", "1.5e+300"},
      {"-2.5E-7", "-2.5e-07"},
      // Integers as chromium sends ids and timestamps, exact up to 2^53.
      {"1234567890123", "1234567890123"},
      {"9007199254740992", "9007199254740992"},
      {"-9007199254740992", "-9007199254740992"},
      {"1e20", "1e+20"},
      {"\"\"", "\"\""},
      {"\"plain text\"", "\"plain text\""},
      {R"("\" \\ \/ \b \f \n \r \t")", R"("\" \\ / \b \f \n \r \t")"},
      {R"("\u0000\u0001\u001f\u007f")", R"("\u0000\u0001\u001f)"
                                        "\x7f\""},
      // \u escapes become UTF-8, surrogate pairs one four-byte character.
      {R"("\u00e9\u20AC")", "\"\xc3\xa9\xe2\x82\xac\""},
      {R"("\ud83d\ude00")", "\"\xf0\x9f\x98\x80\""},
      {R"("\uDBFF\uDFFF")", "\"\xf4\x8f\xbf\xbf\""},
      // UTF-8 in the text passes through as it is.
      {"\"\xc5\xbe\xe2\x82\xac\xf0\x9f\x98\x80\"", "\"\xc5\xbe\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"[]", "[]"},
      {"{}", "{}"},
      {" [ 1 , \"a\" , null , [ ] , { } ] ", "[1,\"a\",null,[],{}]"},
      // Members keep their order; a repeated key keeps its place, the last value.
      {R"({"b": 1, "a": 2, "c": 3})", R"({"b":1,"a":2,"c":3})"},
      {R"({"a": 1, "b": 2, "a": 3})", R"({"a":3,"b":2})"},
      {R"({"id":7,"result":{"result":{"type":"object","value":[[1.5,2],{"x":{"y":[true]}}]}}})",
       R"({"id":7,"result":{"result":{"type":"object","value":[[1.5,2],{"x":{"y":[true]}}]}}})"},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.text);
    Json value = Json::parse(c.text);
    EXPECT_EQ(value.dump(), c.written);
    EXPECT_EQ(Json::parse(value.dump()), value);
  }
}

TEST(JsonTest, NumbersAreDoubles) {
  EXPECT_EQ(Json::parse("9007199254740993").as_double(), 9007199254740992.0);
  EXPECT_EQ(Json::parse("-12.5e1").as_double(), -125);
  EXPECT_EQ(Json::parse("2147483647").as_int(), 2147483647);
  EXPECT_EQ(Json::parse("-2147483648").as_int(), -2147483647 - 1);
  EXPECT_THROW(Json::parse("2147483648").as_int(), std::runtime_error);
  EXPECT_THROW(Json::parse("1.5").as_int(), std::runtime_error);
  // Numbers a double holds only roughly still read back the same double.
  for (double n : {0.1, 1.0 / 3, -2.2250738585072014e-308, 1.7976931348623157e308, 1e21}) {
    EXPECT_EQ(Json::parse(Json(n).dump()).as_double(), n);
  }
  // JSON has no NaN or infinity: they are written as JavaScript writes them.
  EXPECT_EQ(Json(std::nan("")).dump(), "null");
  EXPECT_EQ(Json(std::numeric_limits<double>::infinity()).dump(), "null");
}

TEST(JsonTest, WritesEscapes) {
  const RoundTrip cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"/ \x7f \xc3\xa9", "\"/ \x7f \xc3\xa9\""},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(Json(c.text).dump(), c.written);
    EXPECT_EQ(Json::parse(c.written).as_string(), c.text);
  }
}

// Malformed text and the byte offset its message names.
struct Malformed {
  std::string text;
  std::size_t offset;
};

TEST(JsonTest, RejectsMalformedText) {
  const Malformed cases[] = {
      {"", 0},
      {"   ", 3},
      {"nul", 0},
      {"True", 0},
      {"nullx", 4},
      {"1 2", 2},
      {"01", 1},
      {"+1", 0},
      {"-", 1},
      {".5", 0},
      {"1.", 2},
      {"1.e3", 2},
      {"1e", 2},
      {"1e+", 3},
      {"1e400", 0},
      {"0x10", 1},
      {"NaN", 0},
      {"\"abc", 4},
      {"\"a\nb\"", 2},
      {"\"a\tb\"", 2},
      {R"("\x")", 1},
      {R"("\u12")", 5},
      {R"("\u12G4")", 5},
      {R"("\ud800")", 1},
      {R"("\ud800\u0041")", 1},
      {R"("\ud800x")", 1},
      {R"("\udc00\ud800")", 1},
      {"\"\x80\"", 1},
      {"\"\xc3\"", 1},
      {"\"\xc0\xaf\"", 1},
      {"\"\xe0\x80\xaf\"", 1},
      {"\"\xed\xa0\x80\"", 1},
      {"\"\xf4\x90\x80\x80\"", 1},
      {"\"\xff\"", 1},
      {"[", 1},
      {"[1,", 3},
      {"[1,]", 3},
      {"[1 2]", 3},
      {"[,1]", 1},
      {"{", 1},
      {"{\"a\"}", 4},
      {"{\"a\":}", 5},
      {"{\"a\":1,}", 7},
      {"{a:1}", 1},
      {"{\"a\":1 \"b\":2}", 7},
      {"{'a':1}", 1},
      {"[1]]", 3},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Json::parse(c.text);
      ADD_FAILURE() << "read without a fault";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).substr(std::string(e.what()).rfind(" at byte ")),
                " at byte " + std::to_string(c.offset))
          << e.what();
    }
  }
}

TEST(JsonTest, BuildsAndReadsObjects) {
  Json message = {{"id", 3}, {"method", "Page.navigate"}, {"params", {{"url", "about:blank"}}}};
  message["sessionId"] = "S1";
  EXPECT_EQ(message.dump(),
            R"({"id":3,"method":"Page.navigate","params":{"url":"about:blank"},"sessionId":"S1"})");

  Json key = {{"type", "keyDown"}, {"text", " "}, {"flag", true}, {"list", Json::array({1, "b"})}};
  key["type"] = "keyUp";
  key.erase("text");
  key.erase("missing");
  EXPECT_EQ(key.dump(), R"({"type":"keyUp","flag":true,"list":[1,"b"]})");
  EXPECT_EQ(Json::object().dump(), "{}");
  EXPECT_EQ(Json::array().dump(), "[]");

  Json reply = Json::parse(R"({"id":3,"result":{"data":"aGk=","n":null}})");
  const Json& read = reply;
  EXPECT_EQ(read["id"], 3);
  EXPECT_NE(read["id"], 4);
  EXPECT_TRUE(read.contains("result"));
  EXPECT_FALSE(read.contains("error"));
  EXPECT_FALSE(read["id"].contains("id"));
  EXPECT_EQ(read["result"]["data"].as_string(), "aGk=");
  EXPECT_TRUE(read["result"]["n"].is_null());
  EXPECT_EQ(read["result"].value("data", ""), "aGk=");
  EXPECT_EQ(read["result"].value("level", std::string("none")), "none");
  EXPECT_EQ(read.value("error", Json::object()), Json::object());
  EXPECT_EQ(read.value("result", Json()).size(), 2u);
  EXPECT_THROW(read["missing"], std::runtime_error);
  EXPECT_THROW(read["id"].as_string(), std::runtime_error);
  EXPECT_THROW(read.value("id", ""), std::runtime_error);

  Json list = Json::parse("[10.5, [2, 3]]");
  EXPECT_EQ(list[0].as_double(), 10.5);
  EXPECT_EQ(list[1][1].as_int(), 3);
  EXPECT_EQ(list[1].as_array().size(), 2u);
  EXPECT_THROW(list[2], std::runtime_error);
  EXPECT_THROW(list["a"], std::runtime_error);
}

}  // namespace
}  // namespace racetrack::testing
