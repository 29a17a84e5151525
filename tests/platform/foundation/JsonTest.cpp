// The platform's JSON value: what the files and peers' answers read into, and the text written
// back, which must stay what the settings, secrets, store and cloud files already hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/foundation/Json.h"

namespace {

using platform::Json;
using platform::JsonTypeError;
using platform::parseJson;

TEST(Json, TextReadsBackToTheSameTextWithEveryKindOfValue) {
    // Keys come out sorted; non-negative integers read as unsigned, negative ones as signed;
    // texts keep their characters (escaped only where JSON must).
    const std::string text = R"({"big":18446744073709551615,"flag":true,"list":[1,-2,2.5,null,"x"],"nested":{"a":{}},)"
                             R"("text":"line\nquote\" tab\t caf\u00e9 \u0001","zero":0})";
    auto parsed = parseJson(text);
    ASSERT_TRUE(parsed);
    const Json& j = *parsed;
    EXPECT_TRUE(j["big"].is_number_unsigned());
    EXPECT_EQ(j["big"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(j["list"][1].is_number_integer());
    EXPECT_FALSE(j["list"][1].is_number_unsigned());
    EXPECT_TRUE(j["list"][2].is_number_float());
    EXPECT_EQ(j["text"].get<std::string>(), "line\nquote\" tab\t caf\xC3\xA9 \x01");
    EXPECT_EQ(j.dump(), R"({"big":18446744073709551615,"flag":true,"list":[1,-2,2.5,null,"x"],"nested":{"a":{}},)"
                        "\"text\":\"line\\nquote\\\" tab\\t caf\xC3\xA9 \\u0001\",\"zero\":0}");
    const Json pretty = {{"b", 1}, {"a", Json::array({true})}};
    // Indent 2 puts each member on its own line, two spaces deeper per level; "b" was written
    // first but "a" still comes first.
    EXPECT_EQ(pretty.dump(2), "{\n  \"a\": [\n    true\n  ],\n  \"b\": 1\n}");
    EXPECT_EQ(Json("caf\xC3\xA9").dump(-1, ' ', true), "\"caf\\u00e9\"");
}

TEST(Json, ABraceListIsAnObjectOnlyWhenEveryElementIsAKeyAndAValue) {
    struct Case {
        const char* name;
        Json value;
        Json::value_t type;
        std::size_t size;
    };
    // A brace list turns into an object only when every element is a two-element list led by a
    // text. So {"a",1},2 becomes an array of two, and {1,2},{3,4} becomes an array of two arrays.
    const Case cases[] = {
        {"pairs", Json{{"a", 1}, {"b", "two"}}, Json::value_t::object, 2},
        {"one pair", Json{{"a", nullptr}}, Json::value_t::object, 1},
        {"values", Json{1, 2, 3}, Json::value_t::array, 3},
        {"a pair among values", Json{{"a", 1}, 2}, Json::value_t::array, 2},
        {"a pair without a text key", Json{{1, 2}, {3, 4}}, Json::value_t::array, 2},
        {"nothing", Json{}, Json::value_t::null, 0},
        {"an explicit array of pairs", Json::array({{"a", 1}}), Json::value_t::array, 1},
        {"a list", Json(std::vector<int>{4, 5}), Json::value_t::array, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.type(), c.type) << c.name;
        EXPECT_EQ(c.value.size(), c.size) << c.name;
    }
    // Json::object accepts only key-value pairs; any other element throws rather than falling back
    // to an array.
    EXPECT_THROW(Json::object({1, 2}), JsonTypeError);
}

TEST(Json, NumbersCompareByValueAndReadAsAnyNumberType) {
    EXPECT_EQ(Json(1), Json(1u));
    EXPECT_EQ(Json(1), Json(1.0));
    // -1 and the largest uint64 share a bit pattern but differ by value, so they compare unequal.
    EXPECT_NE(Json(-1), Json(std::numeric_limits<std::uint64_t>::max()));
    EXPECT_NE(Json(1), Json("1"));
    EXPECT_NE(Json(true), Json(1));
    // Reading a float as int truncates it, so 2.9 gives 2.
    EXPECT_EQ(Json(2.9).get<int>(), 2);
    EXPECT_EQ(Json(3u).get<double>(), 3.0);
    EXPECT_EQ(Json(true).get<int>(), 1);
    EXPECT_THROW(Json("3").get<int>(), JsonTypeError);
    EXPECT_THROW(Json(3).get<std::string>(), JsonTypeError);
    EXPECT_THROW(Json(3).get<bool>(), JsonTypeError);
}

TEST(Json, MembersAreAddedWhereWrittenAndReadAsNullWhereMissing) {
    Json j;
    j["a"]["b"] = 1;  // null becomes an object, twice over
    j["list"].push_back("x");
    // The list holds one element, so setting index 2 first inserts a null at index 1.
    j["list"][2] = true;  // filled with nulls up to the index
    EXPECT_EQ(j.dump(), R"({"a":{"b":1},"list":["x",null,true]})");

    // On a const reference, [] only reads: a missing key or index yields null and adds nothing, so
    // contains stays false.
    const Json& read = j;
    EXPECT_TRUE(read["missing"].is_null());
    EXPECT_FALSE(read.contains("missing"));
    EXPECT_TRUE(read["list"][7].is_null());
    // value returns the default, in the default's type, only when the key is absent.
    EXPECT_EQ(read.value("missing", 5), 5);
    EXPECT_EQ(read.value("missing", ""), "");
    EXPECT_EQ(read["a"].value("b", 0), 1);
    EXPECT_THROW(read.value("a", 0), JsonTypeError);  // there, but no number
    EXPECT_THROW(read.at("missing"), std::out_of_range);
    // A text key on an array is a type error, not a null read.
    EXPECT_THROW(read["list"]["key"], JsonTypeError);
    EXPECT_THROW(Json(1).push_back(2), JsonTypeError);

    auto found = read.find("a");
    ASSERT_NE(found, read.end());
    EXPECT_EQ(found.key(), "a");
    EXPECT_EQ(read.find("missing"), read.end());
    std::string keys;
    // items visits the members in key order, which makes "a" come before "list".
    for (const auto& [key, value] : read.items()) keys += key + (value.is_array() ? "[]" : "{}");
    EXPECT_EQ(keys, "a{}list[]");
    // erase returns the count it removed: 1 the first time, 0 once the key is gone.
    EXPECT_EQ(j.erase("a"), 1u);
    EXPECT_EQ(j.erase("a"), 0u);
}

TEST(Json, TextsThatAreNotUtf8AreRefusedOrReplacedAsAsked) {
    const Json bad("ok \xFF end");
    // By default, dump throws on the lone 0xFF byte.
    EXPECT_THROW((void)bad.dump(), JsonTypeError);
    // replace writes U+FFFD (EF BF BD) in its place, and ignore drops the byte.
    EXPECT_EQ(bad.dump(-1, ' ', false, Json::error_handler_t::replace), "\"ok \xEF\xBF\xBD end\"");
    EXPECT_EQ(bad.dump(-1, ' ', false, Json::error_handler_t::ignore), "\"ok  end\"");
}

}  // namespace
