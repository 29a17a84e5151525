// A save that meets a full or failing disk: the Nth write or sync fails, for every N until the
// save gets through. The failure is reported (never success), the store holds the old or the new
// state, the context keeps the change, and it is saved once the disk works again.
#include <gtest/gtest.h>

#include <set>

#include "tests/platform/data/StoreTestModel.h"
#include "tests/support/FaultyVfs.h"
#include "tests/support/TestSupport.h"

using namespace storetest;
using tesmora::test::TempDir;

namespace {

using State = std::multiset<std::string>;

const State kOld = {"a|", "b|"};
const State kNew = {"a|edited", "c|"};

State stateOf(Context& context) {
    State out;
    auto objects = context.executeFetchRequest(newestFirst());
    if (!objects) return {"<" + objects.error().message + ">"};
    for (const auto& o : *objects)
        out.insert(*stringValue(o->valueForKey("text")) + "|" + stringValue(o->valueForKey("title")).value_or(""));
    return out;
}

State reopened(const std::filesystem::path& file) {
    auto s = openStack(file);
    if (s.error) return {"<" + *s.error + ">"};
    return stateOf(*s.context);
}

// The old state saved; the change to the new state made and not saved.
Stack prepared(const std::filesystem::path& file) {
    Stack s = openStack(file);
    addNote(*s.context, "a", 1);
    addNote(*s.context, "b", 2);
    EXPECT_TRUE(s.context->save().hasValue());
    auto objects = s.context->executeFetchRequest(newestFirst()).value();
    for (const auto& o : objects) {
        if (stringValue(o->valueForKey("text")) == "a") o->setValueForKey("title", std::string("edited"));
        if (stringValue(o->valueForKey("text")) == "b") s.context->deleteObject(o);
    }
    addNote(*s.context, "c", 3);
    return s;
}

struct Failure {
    const char* name;
    int code;
};
const Failure kFailures[] = {{"full disk", SQLITE_FULL}, {"failing disk", SQLITE_IOERR}};

}  // namespace

TEST(StoreFailure, EveryFailingWriteIsReportedAndTheChangeSavesLater) {
    FaultyVfs vfs;
    for (const auto& failure : kFailures)
        for (bool retry : {true, false}) {
            int n = 1;
            for (;; ++n) {
                SCOPED_TRACE(std::string(failure.name) + (retry ? ", saved again" : ", closed") + ", failing write " +
                             std::to_string(n));
                TempDir dir;
                const auto file = dir.path() / "Store.sqlite";
                {
                    Stack s = prepared(file);
                    ASSERT_FALSE(s.error);
                    vfs.failAt(n, failure.code);
                    auto saved = s.context->save();
                    const bool fired = vfs.fired();
                    vfs.disarm();
                    if (!fired) {
                        // Past the last write: the save went through untouched.
                        ASSERT_TRUE(saved.hasValue()) << saved.error().message;
                        EXPECT_EQ(stateOf(*s.context), kNew);
                        break;
                    }
                    ASSERT_FALSE(saved.hasValue());  // a write failed: never reported as saved
                    if (failure.code == SQLITE_FULL) {
                        EXPECT_EQ(saved.error().kind, platform::Error::Kind::DiskFull);
                        EXPECT_NE(saved.error().message.find("disk full"), std::string::npos) << saved.error().message;
                    }
                    EXPECT_EQ(saved.error().message.find("no transaction is active"), std::string::npos);
                    EXPECT_TRUE(s.context->hasChanges());
                    EXPECT_EQ(stateOf(*s.context), kNew);  // what the user sees is kept
                    const State stored = reopened(file);
                    EXPECT_TRUE(stored == kOld || stored == kNew) << *stored.begin();
                    if (retry) {
                        auto again = s.context->save();  // space is back
                        ASSERT_TRUE(again.hasValue()) << again.error().message;
                        EXPECT_FALSE(s.context->hasChanges());
                    }
                }
                const State stored = reopened(file);
                if (retry)
                    EXPECT_EQ(stored, kNew);
                else
                    EXPECT_TRUE(stored == kOld || stored == kNew) << *stored.begin();
            }
            EXPECT_GT(n, 2) << failure.name;  // the save wrote and synced more than once
        }
}
