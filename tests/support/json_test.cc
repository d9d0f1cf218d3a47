// The tests' JSON value over nlohmann's library: the accessors the DevTools
// client uses, their faults as std::runtime_error, and objects that keep their
// members in order. Reading and writing JSON text is the library's.
#include "tests/support/json.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace racetrack::testing {
namespace {

TEST(JsonTest, BuildsObjectsInOrder) {
  Json message = {{"id", 3}, {"method", "Page.navigate"}, {"params", {{"url", "about:blank"}}}};
  message.set("sessionId", "S1");
  EXPECT_EQ(message.dump(),
            R"({"id":3,"method":"Page.navigate","params":{"url":"about:blank"},"sessionId":"S1"})");

  // A repeated key keeps its place with the last value, also when set later.
  Json key = {{"type", "keyDown"}, {"text", " "}, {"flag", true}, {"type", "rawKeyDown"}};
  key.set("list", Json::array({1, "b", nullptr}));
  key.set("type", "keyUp");
  key.erase("text");
  key.erase("missing");
  EXPECT_EQ(key.dump(), R"({"type":"keyUp","flag":true,"list":[1,"b",null]})");
  EXPECT_EQ(Json::object().dump(), "{}");
  EXPECT_EQ(Json::array().dump(), "[]");

  // A null value becomes what is put into it.
  Json members, elements;
  members.set("a", 1);
  elements.push_back(2.5);
  EXPECT_EQ(members.dump(), R"({"a":1})");
  EXPECT_EQ(elements.dump(), "[2.5]");
  EXPECT_EQ(Json::parse(R"( {"b": 1, "a": [2, {}]} )").dump(), R"({"b":1,"a":[2,{}]})");
}

TEST(JsonTest, ReadsReplies) {
  const Json reply =
      Json::parse(R"({"id":3,"result":{"data":"aGk=","n":null,"list":[10.5,[2,3]]}})");
  EXPECT_EQ(reply["id"], 3);
  EXPECT_NE(reply["id"], 4);
  EXPECT_EQ(Json::parse("3"), Json(3.0));  // numbers compare by value
  EXPECT_TRUE(reply.contains("result"));
  EXPECT_FALSE(reply.contains("error"));
  EXPECT_FALSE(reply["id"].contains("id"));
  EXPECT_EQ(reply["result"]["data"].as_string(), "aGk=");
  EXPECT_TRUE(reply["result"]["n"].is_null());
  EXPECT_EQ(reply["result"].value("data", ""), "aGk=");
  EXPECT_EQ(reply["result"].value("level", std::string("none")), "none");
  EXPECT_EQ(reply.value("error", Json::object()), Json::object());
  EXPECT_EQ(reply.value("result", Json()).size(), 3u);
  EXPECT_EQ(reply["id"].value("id", "none"), "none");

  const Json list = reply["result"]["list"];
  EXPECT_EQ(list[0].as_double(), 10.5);
  EXPECT_EQ(list[1][1].as_int(), 3);
  EXPECT_EQ(list[1].as_array().size(), 2u);
  EXPECT_EQ(list[1].as_array()[0].as_double(), 2);

  EXPECT_EQ(Json::parse("2147483647").as_int(), 2147483647);
  EXPECT_EQ(Json::parse("-2147483648").as_int(), -2147483647 - 1);
  EXPECT_EQ(Json::parse("-1.2e1").as_int(), -12);
  EXPECT_TRUE(Json::parse("true").as_bool());
}

// Each of these throws std::runtime_error, never a fault of another type.
TEST(JsonTest, FaultsAreRuntimeErrors) {
  const Json reply = Json::parse(R"({"id":3,"list":[1.5],"text":"a"})");
  const std::function<void()> faults[] = {
      [&] { reply["missing"]; },
      [&] { reply["list"][1]; },
      [&] { reply["list"]["a"]; },
      [&] { reply[0]; },
      [&] { reply["id"].as_string(); },
      [&] { reply["text"].as_double(); },
      [&] { reply["text"].as_bool(); },
      [&] { reply["text"].as_array(); },
      [&] { reply["text"].size(); },
      [&] { reply.value("id", ""); },
      [&] { reply["list"][0].as_int(); },
      [&] { Json::parse("2147483648").as_int(); },
      [&] { Json::parse("-2147483649").as_int(); },
      [&] { Json::parse("[1,]"); },
      [&] { Json::parse("{\"a\":1} x"); },
      [&] { Json::parse("\"\xff\""); },
      [&] { Json(std::string("\xc3")).dump(); },
      [&] { Json(1).set("a", 1); },
      [&] { Json("a").push_back(1); },
  };
  for (std::size_t i = 0; i < std::size(faults); ++i) {
    SCOPED_TRACE(i);
    EXPECT_THROW(faults[i](), std::runtime_error);
  }
}

}  // namespace
}  // namespace racetrack::testing
