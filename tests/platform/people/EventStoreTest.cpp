/*
 * These tests cover EventStore, which keeps calendars and events in a file in a folder and hands
 * out shared Event objects. newEvent only creates an event, and saveEvent validates it, assigns
 * identifiers and the default calendar, and writes the file. Each test reloads through a new store
 * on the same path to check what reached the file: recurrence rules, the default calendar, updates
 * and removals, rejected dates, range queries, unreadable files set aside, private file and folder
 * modes, and stores that must see the file as it is now, even when its size and time do not
 * change.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Files.h"
#include "platform/foundation/Paths.h"
#include "platform/people/AddressBook.h"
#include "platform/people/EventStore.h"
#include "tests/support/TestSupport.h"

using namespace platform::people;

namespace {

// The event is created through the store but not saved; the caller must still call saveEvent.
std::shared_ptr<Event> makeEvent(EventStore& store, double start, double end, const std::string& title) {
    auto e = store.newEvent();
    e->title = title;
    e->startDate = start;
    e->endDate = end;
    return e;
}

}  // namespace

TEST(EventStoreTest, ANewStoreHasADefaultCalendar) {
    tesmora::test::TempDir dir;
    EventStore store(dir.path());
    ASSERT_EQ(store.calendars().size(), 1u);
    EXPECT_EQ(store.defaultCalendarForNewEvents().title, "Calendar");
    EXPECT_TRUE(store.events().empty());
    auto e = store.newEvent();
    // A new event has no calendar or identifier until saveEvent assigns them.
    EXPECT_TRUE(e->calendarIdentifier.empty());
    EXPECT_TRUE(e->eventIdentifier.empty());
}

TEST(EventStoreTest, EventsAndCalendarsSurviveAReloadFromTheFolder) {
    tesmora::test::TempDir dir;
    std::string savedId;
    Event expected;
    std::string workId;
    {
        EventStore store(dir.path());
        Calendar work = store.addCalendar("Work");
        workId = work.identifier;
        // setDefaultCalendarForNewEvents takes a calendar identifier and returns whether it was
        // accepted.
        ASSERT_TRUE(store.setDefaultCalendarForNewEvents(work.identifier));
        auto e = makeEvent(store, 1000.0, 4600.0, "Meeting \"weekly\"");
        e->location = "Room 1";
        e->notes = "Bring notes\nand coffee";
        e->url = "http://example.com/m";
        e->allDay = false;
        e->timeZone = "Europe/Berlin";
        e->availability = EventAvailability::Tentative;
        // The first rule repeats every 2 weeks for 10 occurrences; its day pairs and set position
        // are stored as given and must come back equal. The second rule ends at a date rather than
        // after a count.
        RecurrenceRule weekly(RecurrenceFrequency::Weekly, 2, RecurrenceEnd::withOccurrenceCount(10));
        weekly.daysOfTheWeek = {{2, 0}, {4, 1}};
        weekly.setPositions = {-1};
        RecurrenceRule until(RecurrenceFrequency::Daily, 1, RecurrenceEnd::withEndDate(90000.0));
        e->setRecurrenceRules({weekly, until});
        std::string error;
        ASSERT_TRUE(store.saveEvent(e, &error)) << error;
        EXPECT_FALSE(e->eventIdentifier.empty());
        EXPECT_EQ(e->calendarIdentifier, work.identifier);  // new events go to the default calendar
        savedId = e->eventIdentifier;
        // The copy is taken after saving, so the identifiers it holds are the ones the reloaded
        // event must match.
        expected = *e;
    }
    EventStore reloaded(dir.path());
    ASSERT_EQ(reloaded.calendars().size(), 2u);
    EXPECT_EQ(reloaded.defaultCalendarForNewEvents().identifier, workId);
    auto back = reloaded.eventWithIdentifier(savedId);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, expected);

    // A second event gets a fresh identifier after the reload; removal persists too.
    auto other = makeEvent(reloaded, 0.0, 0.0, "Point in time");
    // Passing nullopt leaves the event with no recurrence rule.
    other->setRecurrenceRule(std::nullopt);
    ASSERT_TRUE(reloaded.saveEvent(other));
    EXPECT_NE(other->eventIdentifier, savedId);
    ASSERT_TRUE(reloaded.removeEvent(savedId));
    // Removing the same identifier a second time returns false.
    EXPECT_FALSE(reloaded.removeEvent(savedId));
    EventStore again(dir.path());
    EXPECT_FALSE(again.eventWithIdentifier(savedId));
    EXPECT_TRUE(again.eventWithIdentifier(other->eventIdentifier));
}

// The file holds the user's appointments: only the user reads it, and so for the address book.
TEST(EventStoreTest, TheFilesAreTheUsersAlone) {
    tesmora::test::TempDir dir;
    EventStore store(dir.path());
    ASSERT_TRUE(store.saveEvent(makeEvent(store, 0, 1, "Dentist")));
    // Masking with perms::all drops the file-type bits, so only permission bits are compared: read
    // and write for the owner alone.
    auto modeOf = [](const std::filesystem::path& file) {
        return std::filesystem::status(file).permissions() & std::filesystem::perms::all;
    };
    EXPECT_EQ(modeOf(dir.path() / EventStore::kFileName),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    AddressBook book(dir.path());
    auto person = std::make_shared<Person>();
    person->firstName = "Ana";
    ASSERT_TRUE(book.addRecord(person));
    ASSERT_TRUE(book.save());
    EXPECT_EQ(modeOf(dir.path() / AddressBook::kFileName),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The stores of the data folder only look for their files when they are made (the parser makes
// one for every event it reads); the documents folder is made, private, when one is written.
TEST(EventStoreTest, TheDocumentsFolderIsMadePrivateWhenAStoreIsFirstWritten) {
    tesmora::test::TempDir dir;
    // setDataFolder points default-constructed stores at the temporary folder. It is reset with an
    // empty path at the end so later tests are not affected.
    platform::Paths::setDataFolder(dir.path());
    const auto documents = dir.path() / "Documents";
    {
        EventStore store;
        AddressBook book;
        // Constructing the stores only looks for their files and does not create the Documents
        // folder.
        EXPECT_FALSE(std::filesystem::exists(documents));
        ASSERT_TRUE(store.saveEvent(makeEvent(store, 0, 1, "Dentist")));
    }
    // The folder saveEvent created grants all permissions to the owner and none to anyone else.
    EXPECT_EQ(std::filesystem::status(documents).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_TRUE(std::filesystem::exists(documents / EventStore::kFileName));
    // A default-constructed store reads the same file the first store wrote.
    EXPECT_EQ(EventStore().events().size(), 1u);
    platform::Paths::setDataFolder({});
}

TEST(EventStoreTest, SavingTheSameEventAgainUpdatesIt) {
    tesmora::test::TempDir dir;
    EventStore store(dir.path());
    auto e = makeEvent(store, 0, 60, "First");
    ASSERT_TRUE(store.saveEvent(e));
    e->title = "Second";
    // Saving the same object again updates the stored event in place, so a reload finds one event
    // carrying the new title.
    ASSERT_TRUE(store.saveEvent(e));
    EventStore reloaded(dir.path());
    ASSERT_EQ(reloaded.events().size(), 1u);
    EXPECT_EQ(reloaded.events().front()->title, "Second");
}

TEST(EventStoreTest, RejectsEventsWithoutValidDates) {
    tesmora::test::TempDir dir;
    EventStore store(dir.path());
    std::string error;
    auto noDates = store.newEvent();
    // An event with no dates, one whose end precedes its start, and nullptr are all rejected, and
    // nothing is written to the file.
    EXPECT_FALSE(store.saveEvent(noDates, &error));
    EXPECT_FALSE(error.empty());
    auto backwards = makeEvent(store, 100, 50, "Backwards");
    EXPECT_FALSE(store.saveEvent(backwards));
    EXPECT_FALSE(store.saveEvent(nullptr));
    EXPECT_TRUE(store.events().empty());
    EXPECT_TRUE(EventStore(dir.path()).events().empty());
}

TEST(EventStoreTest, EventsMatchingARangeAreOrderedByStart) {
    tesmora::test::TempDir dir;
    EventStore store(dir.path());
    Calendar other = store.addCalendar("Other");
    auto late = makeEvent(store, 500, 600, "late");
    auto early = makeEvent(store, 100, 200, "early");
    auto outside = makeEvent(store, 1000, 1100, "outside");
    auto elsewhere = makeEvent(store, 150, 160, "elsewhere");
    elsewhere->calendarIdentifier = other.identifier;
    for (auto& e : {late, early, outside, elsewhere}) ASSERT_TRUE(store.saveEvent(e));

    // Events overlapping 150 to 550 are early (100 to 200), elsewhere (150 to 160) and late (500
    // to 600), and outside is excluded. Without a calendar filter every calendar is searched, and
    // the result is sorted by start: 100, 150, 500.
    auto found = store.eventsMatching(150, 550);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0]->title, "early");
    EXPECT_EQ(found[1]->title, "elsewhere");
    EXPECT_EQ(found[2]->title, "late");
    // Filtering to the default calendar drops elsewhere and keeps late, early and outside.
    auto defaultOnly = store.eventsMatching(0, 2000, {store.defaultCalendarForNewEvents().identifier});
    EXPECT_EQ(defaultOnly.size(), 3u);
    // early ends at 200, late starts at 500 and elsewhere ends at 160, so none of them overlaps
    // 200 to 500.
    EXPECT_TRUE(store.eventsMatching(200, 500).empty());  // touching ends do not overlap
}

TEST(EventStoreTest, AnUnreadableFileIsKeptAside) {
    tesmora::test::TempDir dir;
    std::ofstream(dir.path() / EventStore::kFileName) << "garbage";
    EventStore store(dir.path());
    EXPECT_TRUE(store.loadFailed());
    // Even after a failed load, the store falls back to its one default calendar, so saving still
    // works and the bad file is moved aside.
    ASSERT_EQ(store.calendars().size(), 1u);
    ASSERT_TRUE(store.saveEvent(makeEvent(store, 0, 1, "x")));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / (std::string(EventStore::kFileName) + ".unreadable")));
    EXPECT_EQ(EventStore(dir.path()).events().size(), 1u);
}

// A store made while the file is as an earlier store read it gets that reading again: its own
// copies of the events, and every change to the file (by a store here or by another program)
// is seen by the stores made after it.
TEST(EventStoreTest, StoresMadeLaterSeeTheFileAsItIsNow) {
    tesmora::test::TempDir dir;
    {
        EventStore store(dir.path());
        ASSERT_TRUE(store.saveEvent(makeEvent(store, 1000.0, 2000.0, "First")));
    }
    // Dated back, as a calendar not touched for a while.
    const timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    const auto file = dir.path() / EventStore::kFileName;
    // Setting both the access and modification times an hour back makes the file look untouched,
    // so the check cannot depend on the file looking recently written.
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), hourAgo, 0), 0);
    EventStore first(dir.path());
    EventStore second(dir.path());
    ASSERT_EQ(first.events().size(), 1u);
    ASSERT_EQ(second.events().size(), 1u);
    // Each store holds its own copies, so an unsaved title change in one is seen neither by the
    // other store nor by a new one.
    first.events()[0]->title = "Changed here only";
    EXPECT_EQ(second.events()[0]->title, "First");
    EXPECT_EQ(EventStore(dir.path()).events()[0]->title, "First");

    // Saving through first rewrites the file, and a store made afterwards sees both events.
    ASSERT_TRUE(first.saveEvent(makeEvent(first, 3000.0, 4000.0, "Second")));
    EXPECT_EQ(EventStore(dir.path()).events().size(), 2u);

    // Another program empties the calendar, keeping the file's size and time.
    const std::string text = platform::readFile(file).value();
    std::string empty = R"({"calendars":[],"events":[]})";
    // The replacement is padded with spaces to the old size, and the old times are restored below.
    // The change then differs from the earlier version only in content, and a new store must still
    // read no events.
    empty.resize(text.size(), ' ');
    ASSERT_TRUE(platform::writeFileAtomically(file, empty));
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), hourAgo, 0), 0);
    EXPECT_TRUE(EventStore(dir.path()).events().empty());
}
