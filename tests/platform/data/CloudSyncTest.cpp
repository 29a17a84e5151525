#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <set>

#include "platform/foundation/Files.h"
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
        for (const auto& o : *r)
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
    ASSERT_TRUE(one.stack.context->save().hasValue());
    addNote(*two.stack.context, "only two", 3);
    ASSERT_TRUE(two.stack.context->save().hasValue());

    two.stack.coordinator->importUbiquitousChanges();
    one.stack.coordinator->importUbiquitousChanges();
    EXPECT_EQ(one.contents(), two.contents());
    EXPECT_EQ(one.contents().size(), 3u);

    // Concurrent edits of one record, a delete on the other side, then both import.
    auto sharedOnTwo = [&] {
        auto request = newestFirst();
        request.predicate = Predicate::equal("text", std::string("shared"));
        return two.stack.context->executeFetchRequest(request).value().at(0);
    }();
    shared->setValueForKey("title", std::string("edited on one"));
    ASSERT_TRUE(one.stack.context->save().hasValue());
    sharedOnTwo->setValueForKey("title", std::string("edited on two"));
    ASSERT_TRUE(two.stack.context->save().hasValue());
    auto onlyOne = [&] {
        auto request = newestFirst();
        request.predicate = Predicate::equal("text", std::string("only one"));
        return two.stack.context->executeFetchRequest(request).value().at(0);
    }();
    two.stack.context->deleteObject(onlyOne);
    ASSERT_TRUE(two.stack.context->save().hasValue());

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
    ASSERT_TRUE(one.stack.context->save().hasValue());
    addNote(*one.stack.context, "y", 2);
    ASSERT_TRUE(one.stack.context->save().hasValue());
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
    ASSERT_TRUE(local.context->save().hasValue());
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
    ASSERT_TRUE(one.stack.context->save().hasValue());
    two.stack.coordinator->importUbiquitousChanges();
    two.stack.coordinator->importUbiquitousChanges();  // nothing new the second time
    platform::NotificationCenter::defaultCenter().removeObserver(&posted);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(inserted, 1);
    ASSERT_EQ(list.numberOfObjectsInSection(0), 1u);
    EXPECT_EQ(stringValue(list.objectAtIndexPath({0, 0})->valueForKey("text")), "arrives");
}

namespace {

std::shared_ptr<ManagedObject> noteNamed(Device& d, const std::string& text) {
    auto request = newestFirst();
    request.predicate = Predicate::equal("text", text);
    return d.stack.context->executeFetchRequest(request).value().at(0);
}

std::string describe(const std::shared_ptr<ManagedObject>& o) {
    return stringValue(o->valueForKey("title")).value_or("-") + " " +
           (boolValue(o->valueForKey("flag")).value_or(false) ? "starred" : "plain");
}

}  // namespace

TEST(CloudSync, EditsOfDifferentAttributesOnTwoDevicesBothSurvive) {
    TempDir a, b, container;
    Device one(a.path() / "Store.sqlite", container.path());
    Device two(b.path() / "Store.sqlite", container.path());
    addNote(*one.stack.context, "shared", 1, "first title");
    ASSERT_TRUE(one.stack.context->save().hasValue());
    two.stack.coordinator->importUbiquitousChanges();

    // A star on one device and a rename on the other, both saved before either syncs; the
    // rename is the later change.
    noteNamed(one, "shared")->setValueForKey("flag", true);
    ASSERT_TRUE(one.stack.context->save().hasValue());
    noteNamed(two, "shared")->setValueForKey("title", std::string("renamed"));
    ASSERT_TRUE(two.stack.context->save().hasValue());
    for (int round = 0; round < 2; ++round) {
        one.stack.coordinator->importUbiquitousChanges();
        two.stack.coordinator->importUbiquitousChanges();
    }
    EXPECT_EQ(describe(noteNamed(one, "shared")), "renamed starred");
    EXPECT_EQ(describe(noteNamed(two, "shared")), "renamed starred");

    // The same attribute changed on both: the later change wins everywhere.
    noteNamed(two, "shared")->setValueForKey("title", std::string("from two"));
    ASSERT_TRUE(two.stack.context->save().hasValue());
    noteNamed(one, "shared")->setValueForKey("title", std::string("from one, later"));
    ASSERT_TRUE(one.stack.context->save().hasValue());
    for (int round = 0; round < 2; ++round) {
        one.stack.coordinator->importUbiquitousChanges();
        two.stack.coordinator->importUbiquitousChanges();
    }
    EXPECT_EQ(describe(noteNamed(one, "shared")), "from one, later starred");
    EXPECT_EQ(describe(noteNamed(two, "shared")), "from one, later starred");
    // A third device reading every log from the start ends the same.
    TempDir c;
    Device three(c.path() / "Store.sqlite", container.path());
    three.stack.coordinator->importUbiquitousChanges();
    EXPECT_EQ(three.contents(), one.contents());
}

TEST(CloudSync, ACopiedDataFolderIsANewDevice) {
    TempDir original, container, copies;
    const auto copy = copies.path() / "copy";
    {
        Device one(original.path() / "Store.sqlite", container.path());
        addNote(*one.stack.context, "before the copy", 1);
        ASSERT_TRUE(one.stack.context->save().hasValue());
    }
    std::filesystem::copy(original.path(), copy, std::filesystem::copy_options::recursive);

    Device one(original.path() / "Store.sqlite", container.path());
    Device two(copy / "Store.sqlite", container.path());
    ASSERT_FALSE(two.stack.error);
    std::string idOne, idTwo;
    one.stack.coordinator->withStore([&](SQLiteStore& s) { idOne = s.deviceID(); });
    two.stack.coordinator->withStore([&](SQLiteStore& s) { idTwo = s.deviceID(); });
    EXPECT_NE(idOne, idTwo);

    addNote(*one.stack.context, "from the original", 2);
    ASSERT_TRUE(one.stack.context->save().hasValue());
    addNote(*two.stack.context, "from the copy", 3);
    ASSERT_TRUE(two.stack.context->save().hasValue());
    for (int round = 0; round < 2; ++round) {
        one.stack.coordinator->importUbiquitousChanges();
        two.stack.coordinator->importUbiquitousChanges();
    }
    const std::multiset<std::string> all = {"before the copy|", "from the original|", "from the copy|"};
    EXPECT_EQ(one.contents(), all);
    EXPECT_EQ(two.contents(), all);

    // Opening either again keeps its identity.
    std::string again;
    auto reopened = openStack(copy / "Store.sqlite");
    reopened.coordinator->withStore([&](SQLiteStore& s) { again = s.deviceID(); });
    EXPECT_EQ(again, idTwo);
}

namespace {

namespace fs = std::filesystem;

std::string deviceID(Device& d) {
    std::string id;
    d.stack.coordinator->withStore([&](SQLiteStore& s) { id = s.deviceID(); });
    return id;
}

fs::path logOf(const fs::path& container, const std::string& device, int sequence) {
    char name[32];
    std::snprintf(name, sizeof name, "%012d.json", sequence);
    return container / "iCloudLogs" / "Notes.store" / device / name;
}

// Three saves on device A (logs 1, 2, 3) and one on device C; A's second log is then damaged.
struct DamagedLogFixture {
    TempDir a, b, c, container;
    std::unique_ptr<Device> one, two, three;
    std::string idOne;
    double clock = 1'000'000;

    void make(const std::function<void(const fs::path&)>& damage) {
        one = std::make_unique<Device>(a.path() / "Store.sqlite", container.path());
        three = std::make_unique<Device>(c.path() / "Store.sqlite", container.path());
        int n = 0;
        for (const char* text : {"first", "second", "third"}) {
            addNote(*one->stack.context, text, ++n);
            ASSERT_TRUE(one->stack.context->save().hasValue());
        }
        addNote(*three->stack.context, "from three", 10);
        ASSERT_TRUE(three->stack.context->save().hasValue());
        idOne = deviceID(*one);
        damage(logOf(container.path(), idOne, 2));
        openTwo();
    }
    void openTwo() {
        two = std::make_unique<Device>(b.path() / "Store.sqlite", container.path());
        two->stack.coordinator->setImportClock([this] { return clock; });
    }
    // One import on device B, `after` seconds after the last; its texts.
    std::multiset<std::string> importOnTwo(double after = 60) {
        clock += after;
        two->stack.coordinator->importUbiquitousChanges();
        std::multiset<std::string> out;
        for (const auto& text : texts(two->stack.context->executeFetchRequest(newestFirst()).value())) out.insert(text);
        return out;
    }
};

using Texts = std::multiset<std::string>;

}  // namespace

// A damaged, empty, cut-short or unreadable log of one device is tried again a few times, then
// left out: the device's later logs and the other devices' logs are imported all the same.
TEST(CloudSync, ADamagedLogIsLeftOutAfterAFewAttemptsAndTheImportGoesOn) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
    };
    const Case cases[] = {
        {"garbage", [](const fs::path& f) { ASSERT_TRUE(platform::writeFileAtomically(f, "\x01\x7f garbage")); }},
        {"empty", [](const fs::path& f) { ASSERT_TRUE(platform::writeFileAtomically(f, "")); }},
        {"cut short",
         [](const fs::path& f) {
             auto text = platform::readFile(f);
             ASSERT_TRUE(text);
             ASSERT_TRUE(platform::writeFileAtomically(f, text->substr(0, text->size() / 2)));
         }},
        {"the wrong shape",
         [](const fs::path& f) { ASSERT_TRUE(platform::writeFileAtomically(f, "{\"changes\": 5}")); }},
        {"wrong types inside",
         [](const fs::path& f) {
             ASSERT_TRUE(platform::writeFileAtomically(
                 f, R"({"changes": [{"entity": "Note", "uuid": "u", "op": "upsert", "values": {"text": {"a": 1},
                      "time": 1e300, "flag": "yes"}, "version": "x", "versions": {"text": [1, 2, 3]}}]})"));
         }},
        {"a folder in its place",
         [](const fs::path& f) {
             fs::remove(f);
             fs::create_directory(f);
         }},
        {"a link to nowhere",
         [](const fs::path& f) {
             fs::remove(f);
             fs::create_symlink("nowhere.json", f);
         }},
        {"a link to itself",
         [](const fs::path& f) {
             fs::remove(f);
             fs::create_symlink(f.filename(), f);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DamagedLogFixture fx;
        fx.make(c.damage);
        const bool applies = std::string(c.name) == "wrong types inside";  // read as far as it goes
        // The first and the other device's log come at once; the third waits for the second.
        Texts texts = fx.importOnTwo();
        EXPECT_EQ(texts.count("first"), 1u);
        EXPECT_EQ(texts.count("from three"), 1u);
        if (applies) {
            EXPECT_EQ(texts.count("third"), 1u);
            continue;
        }
        EXPECT_EQ(texts.count("third"), 0u);
        for (int attempt = 2; attempt < PersistentStoreCoordinator::kDamagedLogAttempts; ++attempt)
            EXPECT_EQ(fx.importOnTwo().count("third"), 0u) << attempt;
        texts = fx.importOnTwo();
        EXPECT_EQ(texts, (Texts{"first", "third", "from three"}));
        // The device goes on: its next logs, and the other device's, keep coming.
        addNote(*fx.one->stack.context, "fourth", 4);
        ASSERT_TRUE(fx.one->stack.context->save().hasValue());
        addNote(*fx.three->stack.context, "three again", 11);
        ASSERT_TRUE(fx.three->stack.context->save().hasValue());
        EXPECT_EQ(fx.importOnTwo(), (Texts{"first", "third", "fourth", "from three", "three again"}));
    }
}

// A missing log is waited for a while (across runs), then left out; should it come later it is
// imported still.
TEST(CloudSync, AMissingLogIsWaitedForThenLeftOutAndImportedIfItComesLater) {
    DamagedLogFixture fx;
    fs::path kept;
    fx.make([&](const fs::path& f) {
        kept = f.parent_path().parent_path() / "kept-aside.json";
        fs::rename(f, kept);
    });
    EXPECT_EQ(fx.importOnTwo(), (Texts{"first", "from three"}));
    EXPECT_EQ(fx.importOnTwo(PersistentStoreCoordinator::kMissingLogWait / 2), (Texts{"first", "from three"}));
    // Another run of device B: the wait goes on from when the log was first missed.
    fx.two.reset();
    fx.openTwo();
    EXPECT_EQ(fx.importOnTwo(PersistentStoreCoordinator::kMissingLogWait / 2 - 1), (Texts{"first", "from three"}));
    EXPECT_EQ(fx.importOnTwo(1), (Texts{"first", "third", "from three"}));
    // It comes after all.
    fs::rename(kept, logOf(fx.container.path(), fx.idOne, 2));
    EXPECT_EQ(fx.importOnTwo(), (Texts{"first", "second", "third", "from three"}));
    // Later logs still follow on from the third.
    addNote(*fx.one->stack.context, "fourth", 4);
    ASSERT_TRUE(fx.one->stack.context->save().hasValue());
    EXPECT_EQ(fx.importOnTwo(), (Texts{"first", "second", "third", "fourth", "from three"}));
}

// Nothing in the container stops the import of what can be read: a device folder that is a link
// to itself, a file among the device folders, a log folder that is a file.
TEST(CloudSync, UnreadableEntriesOfTheContainerDoNotStopTheImport) {
    TempDir a, b, container;
    Device one(a.path() / "Store.sqlite", container.path());
    addNote(*one.stack.context, "readable", 1);
    ASSERT_TRUE(one.stack.context->save().hasValue());
    const fs::path root = container.path() / "iCloudLogs" / "Notes.store";
    fs::create_symlink("loop", root / "loop");
    ASSERT_TRUE(platform::writeFileAtomically(root / "000000000001.json", "{}"));
    ASSERT_TRUE(platform::writeFileAtomically(root / "a-file-device", "x"));
    fs::create_directories(root / "a-device" / "000000000001.json");
    Device two(b.path() / "Store.sqlite", container.path());
    EXPECT_NO_THROW(two.stack.coordinator->importUbiquitousChanges());
    EXPECT_EQ(two.contents(), (std::multiset<std::string>{"readable|"}));
}

namespace {

// Each note as "text title flagged|plain".
std::multiset<std::string> notesWithFlags(Device& d) {
    std::multiset<std::string> out;
    for (const auto& o : d.stack.context->executeFetchRequest(newestFirst()).value())
        out.insert(*stringValue(o->valueForKey("text")) + " " + describe(o));
    return out;
}

void syncRounds(std::initializer_list<Device*> devices) {
    for (int round = 0; round < 2; ++round)
        for (Device* d : devices) d->stack.coordinator->importUbiquitousChanges();
}

}  // namespace

// A deletion of the notes without their flag carries that condition to the other devices: one
// where the note is flagged (by the newer change of the flag) keeps it and sends it back, so that
// every device ends with the same notes; an unconditional deletion holds everywhere.
TEST(CloudSync, ADeletionOfUnflaggedNotesLeavesWhatAnotherDeviceFlaggedMeanwhile) {
    struct Case {
        const char* name;
        bool flagOnTwo;           // the other device flags the note before it learns of the deletion
        bool flagAndUnflagOnOne;  // the deleting device flags and unflags it after that, then deletes
        bool conditional;
        std::multiset<std::string> expected;
    };
    const Case cases[] = {
        {"flagged on the other device meanwhile", true, false, true, {"shared - starred"}},
        {"unflagged later on the deleting device", true, true, true, {}},
        {"not flagged anywhere", false, false, true, {}},
        {"deleted without condition", true, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir a, b, d, container;
        Device one(a.path() / "Store.sqlite", container.path());
        Device two(b.path() / "Store.sqlite", container.path());
        addNote(*one.stack.context, "shared", 1);
        addNote(*one.stack.context, "plain", 2);
        ASSERT_TRUE(one.stack.context->save().hasValue());
        two.stack.coordinator->importUbiquitousChanges();
        ASSERT_EQ(notesWithFlags(two).size(), 2u);

        // Both devices change things before either learns of the other's changes.
        if (c.flagOnTwo) {
            noteNamed(two, "shared")->setValueForKey("flag", true);
            ASSERT_TRUE(two.stack.context->save().hasValue());
        }
        if (c.flagAndUnflagOnOne) {
            noteNamed(one, "shared")->setValueForKey("flag", true);
            ASSERT_TRUE(one.stack.context->save().hasValue());
            noteNamed(one, "shared")->setValueForKey("flag", false);
            ASSERT_TRUE(one.stack.context->save().hasValue());
        }
        auto deleted = one.stack.context->deleteObjectsMatching(
            "Note", std::nullopt, c.conditional ? DeletionCondition{"flag"} : DeletionCondition{});
        ASSERT_TRUE(deleted);
        EXPECT_EQ(*deleted, 2u);

        syncRounds({&one, &two});
        EXPECT_EQ(notesWithFlags(one), c.expected);
        EXPECT_EQ(notesWithFlags(two), c.expected);
        // A device joining later reads the same end from the logs.
        Device three(d.path() / "Store.sqlite", container.path());
        three.stack.coordinator->importUbiquitousChanges();
        EXPECT_EQ(notesWithFlags(three), c.expected);
    }
}

// The changes a device made while its store was open without the logs (the cloud switch off)
// reach the other device once it is synchronised again, and a note deleted meanwhile does not
// come back when the other device edits it.
TEST(CloudSync, ChangesMadeWhileUnsynchronisedGoOutWhenSynchronisedAgain) {
    TempDir a, b, container;
    const auto fileOne = a.path() / "Store.sqlite";
    {
        Device one(fileOne, container.path());
        addNote(*one.stack.context, "kept", 1, "old title");
        addNote(*one.stack.context, "deleted", 2);
        ASSERT_TRUE(one.stack.context->save().hasValue());
    }
    Device two(b.path() / "Store.sqlite", container.path());
    two.stack.coordinator->importUbiquitousChanges();
    ASSERT_EQ(two.contents().size(), 2u);
    {
        // The switch off: the same file open without its logs.
        auto local = openStack(fileOne);
        auto request = newestFirst();
        for (const auto& o : local.context->executeFetchRequest(request).value()) {
            const auto text = stringValue(o->valueForKey("text"));
            if (text == "kept") o->setValueForKey("title", std::string("renamed while off"));
            if (text == "deleted") local.context->deleteObject(o);
        }
        addNote(*local.context, "new while off", 3);
        ASSERT_TRUE(local.context->save().hasValue());
    }
    // Meanwhile the other device edits the note deleted here.
    noteNamed(two, "deleted")->setValueForKey("title", std::string("edited on two"));
    ASSERT_TRUE(two.stack.context->save().hasValue());

    Device one(fileOne, container.path());  // the switch on again
    syncRounds({&one, &two});
    const std::multiset<std::string> expected = {"kept|renamed while off", "new while off|"};
    EXPECT_EQ(one.contents(), expected);
    EXPECT_EQ(two.contents(), expected);
    // Told once: opening the store again sends nothing more.
    std::size_t logs = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(container.path())) logs += e.is_regular_file();
    Device again(a.path() / "Store.sqlite", container.path());
    std::size_t after = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(container.path())) after += e.is_regular_file();
    EXPECT_EQ(after, logs);
}
