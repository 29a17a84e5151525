#include <gtest/gtest.h>

#include <set>

#include "platform/foundation/Notification.h"
#include "tests/platform/data/StoreTestModel.h"
#include "tests/support/TestSupport.h"

using namespace storetest;
using tesmora::test::TempDir;

namespace {

StoreOptions cloud(const std::filesystem::path& container) {
    StoreOptions o;
    o.ubiquitousContentName = "Notes.store";
    o.ubiquitousContentURL = container / "iCloudLogs";
    return o;
}

// Each device merges what it imports into its context, as the application does.
struct Device {
    Stack stack;
    int imports = 0;
    explicit Device(const std::filesystem::path& file, const std::filesystem::path& container)
        : stack(openStack(file, cloud(container))) {
        stack.coordinator->addImportObserver(this, [this](const StoreChanges& changes) {
            ++imports;
            stack.context->mergeChangesFromContextDidSaveNotification(changes);
        });
    }
    ~Device() { stack.coordinator->removeImportObserver(this); }
    std::multiset<std::string> contents() {
        auto r = stack.context->executeFetchRequest(newestFirst());
        std::multiset<std::string> out;
        for (const auto& o : r.objects)
            out.insert(*stringValue(o->valueForKey("text")) + "|" + stringValue(o->valueForKey("title")).value_or(""));
        return out;
    }
};

}  // namespace

TEST(CloudSync, TwoDevicesConvergeThroughOneContainer) {
    TempDir a, b, container;
    Device one(a.path() / "Store.sqlite", container.path());
    Device two(b.path() / "Store.sqlite", container.path());
    ASSERT_FALSE(one.stack.error);
    ASSERT_FALSE(two.stack.error);
    EXPECT_NE(one.stack.coordinator->isUbiquitous(), false);

    auto shared = addNote(*one.stack.context, "shared", 1, "first");
    addNote(*one.stack.context, "only one", 2);
    ASSERT_TRUE(one.stack.context->save().ok());
    addNote(*two.stack.context, "only two", 3);
    ASSERT_TRUE(two.stack.context->save().ok());

    two.stack.coordinator->importUbiquitousChanges();
    one.stack.coordinator->importUbiquitousChanges();
    EXPECT_EQ(one.contents(), two.contents());
    EXPECT_EQ(one.contents().size(), 3u);

    // Concurrent edits of one record, a delete on the other side, then both import.
    auto sharedOnTwo = [&] {
        auto request = newestFirst();
        request.predicate = Predicate::equal("text", std::string("shared"));
        return two.stack.context->executeFetchRequest(request).objects.at(0);
    }();
    shared->setValueForKey("title", std::string("edited on one"));
    ASSERT_TRUE(one.stack.context->save().ok());
    sharedOnTwo->setValueForKey("title", std::string("edited on two"));
    ASSERT_TRUE(two.stack.context->save().ok());
    auto onlyOne = [&] {
        auto request = newestFirst();
        request.predicate = Predicate::equal("text", std::string("only one"));
        return two.stack.context->executeFetchRequest(request).objects.at(0);
    }();
    two.stack.context->deleteObject(onlyOne);
    ASSERT_TRUE(two.stack.context->save().ok());

    for (int round = 0; round < 2; ++round) {
        one.stack.coordinator->importUbiquitousChanges();
        two.stack.coordinator->importUbiquitousChanges();
    }
    EXPECT_EQ(one.contents(), two.contents());
    EXPECT_EQ(one.contents().size(), 2u);
    EXPECT_GT(one.imports, 0);

    // A third device joining later gets the same state from the logs alone.
    TempDir c;
    Device three(c.path() / "Store.sqlite", container.path());
    three.stack.coordinator->importUbiquitousChanges();
    EXPECT_EQ(three.contents(), one.contents());
}

TEST(CloudSync, LogsAreOneFilePerSaveAndDeviceAndLocalModeWritesNone) {
    TempDir a, b, container;
    Device one(a.path() / "Store.sqlite", container.path());
    addNote(*one.stack.context, "x", 1);
    ASSERT_TRUE(one.stack.context->save().ok());
    addNote(*one.stack.context, "y", 2);
    ASSERT_TRUE(one.stack.context->save().ok());
    size_t files = 0;
    std::set<std::string> devices;
    for (const auto& e : std::filesystem::recursive_directory_iterator(container.path() / "iCloudLogs"))
        if (e.is_regular_file()) {
            ++files;
            devices.insert(e.path().parent_path().filename().string());
            EXPECT_EQ(e.path().extension(), ".json");
        }
    EXPECT_EQ(files, 2u);
    EXPECT_EQ(devices.size(), 1u);

    auto local = openStack(b.path() / "Store.sqlite");
    addNote(*local.context, "z", 3);
    ASSERT_TRUE(local.context->save().ok());
    size_t after = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(container.path() / "iCloudLogs"))
        if (e.is_regular_file()) ++after;
    EXPECT_EQ(after, 2u);
}

TEST(CloudSync, ImportUpdatesOpenLists) {
    TempDir a, b, container;
    Device one(a.path() / "Store.sqlite", container.path());
    Device two(b.path() / "Store.sqlite", container.path());
    FetchedResultsController list(newestFirst(), two.stack.context);
    ASSERT_TRUE(list.performFetch());
    int posted = 0;
    long long inserted = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        &posted, kPersistentStoreDidImportUbiquitousContentChanges, two.stack.coordinator.get(),
        [&](const platform::Notification& n) {
            ++posted;
            inserted = n.userInfo.at("inserted").asInteger();
        });
    addNote(*one.stack.context, "arrives", 1);
    ASSERT_TRUE(one.stack.context->save().ok());
    two.stack.coordinator->importUbiquitousChanges();
    two.stack.coordinator->importUbiquitousChanges();  // nothing new the second time
    platform::NotificationCenter::defaultCenter().removeObserver(&posted);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(inserted, 1);
    ASSERT_EQ(list.numberOfObjectsInSection(0), 1u);
    EXPECT_EQ(stringValue(list.objectAtIndexPath({0, 0})->valueForKey("text")), "arrives");
}
