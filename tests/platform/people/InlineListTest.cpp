// The list with room for its first entries inside itself: entries kept in order and intact as
// they move between its own room and the heap, and every entry made is destroyed once.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/people/InlineList.h"
#include "platform/people/Person.h"

namespace platform::people {
namespace {

// Texts too long to be kept inside a std::string: a use of a moved or freed entry shows.
std::string longText(int i) {
    return "entry number " + std::to_string(i) + " of a list, longer than a short text";
}

// Counts the entries alive, to show that none is destroyed twice or left behind.
struct Counted {
    static inline int alive = 0;
    std::string text;
    explicit Counted(std::string t = {}) : text(std::move(t)) { ++alive; }
    Counted(const Counted& other) : text(other.text) { ++alive; }
    Counted(Counted&& other) noexcept : text(std::move(other.text)) { ++alive; }
    Counted& operator=(const Counted&) = default;
    Counted& operator=(Counted&&) noexcept = default;
    ~Counted() { --alive; }
    bool operator==(const Counted&) const = default;
};

template <typename List>
std::vector<std::string> texts(const List& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.text);
    return out;
}

std::vector<std::string> expected(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(longText(i));
    return out;
}

TEST(InlineList, EntriesKeptAsTheyMoveToTheHeapAndBetweenLists) {
    for (const int count : {0, 1, 2, 3, 5, 9}) {
        SCOPED_TRACE(count);
        {
            InlineList<Counted, 2> list;
            for (int i = 0; i < count; ++i) list.emplace_back(longText(i));
            EXPECT_EQ(list.size(), static_cast<std::size_t>(count));
            EXPECT_EQ(texts(list), expected(count));

            InlineList<Counted, 2> copy(list);
            EXPECT_EQ(copy, list);
            InlineList<Counted, 2> moved(std::move(list));
            EXPECT_TRUE(list.empty());
            EXPECT_EQ(texts(moved), expected(count));
            EXPECT_EQ(copy, moved);

            // Assignment over lists that hold entries of their own, in their room or on the heap.
            for (const int before : {1, 4}) {
                InlineList<Counted, 2> target;
                for (int i = 0; i < before; ++i) target.emplace_back("old " + longText(i));
                target = copy;
                EXPECT_EQ(texts(target), expected(count));
                InlineList<Counted, 2> source(copy);
                InlineList<Counted, 2> other;
                for (int i = 0; i < before; ++i) other.emplace_back("old " + longText(i));
                other = std::move(source);
                EXPECT_EQ(texts(other), expected(count));
                EXPECT_TRUE(source.empty());
                // The emptied list is usable again.
                source.emplace_back(longText(7));
                EXPECT_EQ(texts(source), std::vector<std::string>{longText(7)});
            }
        }
        EXPECT_EQ(Counted::alive, 0);
    }
}

TEST(InlineList, AnEntryOfTheListAddedToItWhileItIsFull) {
    {
        InlineList<Counted, 1> list;
        list.emplace_back(longText(0));
        list.push_back(list[0]);  // the list grows while the entry is read
        list.push_back(list.back());
        list.push_back(list[1]);
        EXPECT_EQ(texts(list), (std::vector<std::string>{longText(0), longText(0), longText(0), longText(0)}));
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(InlineList, ErasedEntriesAndComparison) {
    struct Case {
        int count;
        int erased;
    };
    for (const Case c : {Case{1, 0}, Case{2, 0}, Case{2, 1}, Case{4, 0}, Case{4, 2}, Case{4, 3}}) {
        SCOPED_TRACE(testing::Message() << c.count << " erase " << c.erased);
        {
            InlineList<Counted, 1> list;
            for (int i = 0; i < c.count; ++i) list.emplace_back(longText(i));
            const auto next = list.erase(list.begin() + c.erased);
            EXPECT_EQ(next - list.begin(), c.erased);
            std::vector<std::string> want = expected(c.count);
            want.erase(want.begin() + c.erased);
            EXPECT_EQ(texts(list), want);
        }
        EXPECT_EQ(Counted::alive, 0);
    }

    const LabeledTexts one = {{"", "1"}};
    EXPECT_EQ(one, (LabeledTexts{{"", "1"}}));
    EXPECT_NE(one, (LabeledTexts{{"x", "1"}}));
    EXPECT_NE(one, (LabeledTexts{{"", "1"}, {"", "1"}}));
    EXPECT_NE(one, LabeledTexts{});
    LabeledTexts replaced = {{"", "a"}, {"", "b"}, {"", "c"}};
    replaced = {{"", "1"}};
    EXPECT_EQ(replaced, one);
    replaced.clear();
    EXPECT_TRUE(replaced.empty());
}

// Records compare and copy with their lists, whichever room the entries are in.
TEST(InlineList, RecordsCopiedAndComparedWithTheirLists) {
    Person a;
    a.phones.push_back({kPersonPhoneMobileLabel, "555 0100"});
    a.emails = {{"", longText(1)}, {kWorkLabel, longText(2)}};
    Person b = a;
    EXPECT_EQ(a, b);
    b.emails[1].label = kHomeLabel;
    EXPECT_NE(a, b);
    Person c = std::move(b);
    EXPECT_EQ(c.emails[1].label, kHomeLabel);
    EXPECT_EQ(c.phones.front().value, "555 0100");
    EXPECT_EQ(c.compositeName(), longText(1));
}

}  // namespace
}  // namespace platform::people
