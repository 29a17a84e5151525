/*
 * Checks Value's type predicates, its conversions between bool, integer, real and string, and its
 * container access and equality. The conversion table runs row by row, and each failure is tagged
 * with the row's string form.
 */
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Value, TypesAndConversions) {
    EXPECT_TRUE(Value().isNull());
    EXPECT_TRUE(Value(true).isBool());
    EXPECT_TRUE(Value(3).isInteger());
    EXPECT_TRUE(Value(3u).isInteger());
    EXPECT_TRUE(Value(2.5).isReal());
    EXPECT_TRUE(Value("x").isString());
    EXPECT_TRUE(Value(Data{1}).isData());
    EXPECT_TRUE(Value::date(10).isDate());
    EXPECT_FALSE(Value::date(10).isReal());

    struct Case {
        Value v;
        bool b;
        long long i;
        double d;
        std::string s;
    };
    // Conversions are lenient. 2.75 truncates to 2. " 3.5abc" reads its leading number and ignores
    // the rest. "YES" counts as 1 and true. A null value gives false, zero and an empty string.
    const Case cases[] = {
        {Value(true), true, 1, 1, "1"},       {Value(-7), true, -7, -7, "-7"},
        {Value(2.75), true, 2, 2.75, "2.75"}, {Value(0.1), true, 0, 0.1, "0.1"},
        {Value("42"), true, 42, 42, "42"},    {Value(" 3.5abc"), true, 3, 3.5, " 3.5abc"},
        {Value("YES"), true, 1, 1, "YES"},    {Value("no"), false, 0, 0, "no"},
        {Value(), false, 0, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.asBool(), c.b) << c.s;
        EXPECT_EQ(c.v.asInteger(), c.i) << c.s;
        EXPECT_DOUBLE_EQ(c.v.asReal(), c.d) << c.s;
        EXPECT_EQ(c.v.asString(), c.s);
    }
}

TEST(Value, ContainersAndEquality) {
    Value v(ValueDictionary{{"a", Value(ValueArray{Value(1), Value("b")})}});
    ASSERT_NE(v.find("a"), nullptr);
    EXPECT_EQ(v.find("a")->asArray()[1].asString(), "b");
    EXPECT_EQ(v.find("z"), nullptr);
    EXPECT_TRUE(Value(1).asArray().empty());  // wrong type gives an empty container
    EXPECT_EQ(Value(1), Value(1LL));
    EXPECT_NE(Value(1), Value(1.0));  // integer and real stay distinct
    // A date and a real with the same seconds still compare unequal.
    EXPECT_NE(Value::date(5), Value(5.0));
    Value m;
    // Writing through asDictionary on a null value turns that value into a dictionary.
    m.asDictionary()["k"] = Value("v");
    EXPECT_TRUE(m.isDictionary());
    EXPECT_EQ(m.find("k")->asString(), "v");
}
