// Damaged settings files, property lists that would stop libplist, and two processes sharing
// one defaults file.
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <random>

#include "platform/foundation/Analytics.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestSupport.h"

using namespace platform;
namespace fs = std::filesystem;
using tesmora::test::TempDir;

namespace {

// Returns `levels` opening brackets followed by as many closing ones, so 3 gives "[[[]]]", an
// array nested three deep. The tests use it just at kMaxJsonDepth, one past it, and far past it.
std::string deeplyNested(int levels) {
    return std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']');
}

// The damaged things a settings file can be replaced by.
struct Damage {
    // Shown through SCOPED_TRACE, so a failure names the kind of damage that caused it.
    const char* name;
    // Turns the given path into the damaged thing. An ASSERT_TRUE failing inside it returns only
    // from this lambda, so the test goes on with whatever was made.
    std::function<void(const fs::path&)> make;
};

const std::vector<Damage>& damages() {
    // Built once on first call and shared by the three tests that loop over it. Each of the six
    // entries damages a fresh path in its own TempDir.
    static const std::vector<Damage> all = {
        {"nested 20000 levels",
         [](const fs::path& f) { ASSERT_TRUE(writeFileAtomically(f, "{\"a\": " + deeplyNested(20000) + "}")); }},
        {"a folder", [](const fs::path& f) { ASSERT_TRUE(fs::create_directory(f)); }},
        {"a folder with files",
         [](const fs::path& f) {
             ASSERT_TRUE(fs::create_directory(f));
             // Gives the folder contents, so the code under test meets a folder that is not empty
             // where its file should be.
             ASSERT_TRUE(writeFileAtomically(f / "inside", "x"));
         }},
        {"unreadable (a link to itself)", [](const fs::path& f) { fs::create_symlink(f.filename(), f); }},
        {"not JSON", [](const fs::path& f) { ASSERT_TRUE(writeFileAtomically(f, "\x01\x02 not json")); }},
        {"the wrong kind of value", [](const fs::path& f) { ASSERT_TRUE(writeFileAtomically(f, "\"just text\"")); }},
    };
    return all;
}

// Runs fn with the platform's log on and returns what it logged.
std::string logged(const std::function<void()>& fn) {
    ::testing::internal::CaptureStderr();
    // The log is switched on only while fn runs. Afterwards it is set to "quiet" whatever it was
    // before, so code outside logged() runs with the log quiet.
    setenv("TESMORA_LOG", "all", 1);
    fn();
    setenv("TESMORA_LOG", "quiet", 1);
    // Ends the capture that was started before the environment was changed, so everything fn wrote
    // to stderr is returned.
    return ::testing::internal::GetCapturedStderr();
}

int lines(const std::string& text) {
    // Counts newline characters: one log line ending in '\n' gives 1, and an empty capture gives
    // 0.
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

std::vector<fs::path> keptAside(const fs::path& file) {
    std::vector<fs::path> out;
    // Looks only in the file's own folder, without recursing, for names that begin with the file
    // name plus ".corrupt-", such as "defaults.json.corrupt-" followed by anything.
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        if (e.path().filename().string().starts_with(file.filename().string() + ".corrupt-")) out.push_back(e.path());
    return out;
}

}  // namespace

TEST(SettingsFiles, DamagedDefaultsStartEmptyAndAreKeptAside) {
    for (const auto& damage : damages()) {
        SCOPED_TRACE(damage.name);
        TempDir dir;
        const fs::path file = dir.path() / "defaults.json";
        damage.make(file);
        std::unique_ptr<UserDefaults> d;
        // Only the constructor runs under logged(), so the single expected line is what loading
        // the damaged file reported.
        std::string log = logged([&] { d = std::make_unique<UserDefaults>(file); });
        EXPECT_EQ(lines(log), 1) << log;
        EXPECT_EQ(d->persistentValues().size(), 0u);
        // Exactly one aside copy: the damaged thing is moved out of the way once, not copied again
        // on each access.
        EXPECT_EQ(keptAside(file).size(), 1u);
        d->setString("after", "written");
        // A fresh instance reads the file from disk, so this shows the write replaced the damaged
        // path with a real defaults file.
        EXPECT_EQ(UserDefaults(file).stringForKey("after"), "written");
    }
}

TEST(SettingsFiles, DamagedSecretsStartEmptyAndWritesWorkAgain) {
    for (const auto& damage : damages()) {
        SCOPED_TRACE(damage.name);
        TempDir dir;
        const fs::path file = dir.path() / "secrets.json";
        damage.make(file);
        std::unique_ptr<SecretStore> s;
        std::string log = logged([&] { s = std::make_unique<SecretStore>(file); });
        EXPECT_EQ(lines(log), 1) << log;
        EXPECT_EQ(s->get("a"), std::nullopt);
        EXPECT_EQ(keptAside(file).size(), 1u);
        EXPECT_TRUE(s->set("token", "t"));
        EXPECT_EQ(SecretStore(file).get("token"), "t");
        // Still one copy after the write, so writing over the replaced file does not set aside a
        // second one.
        EXPECT_EQ(keptAside(file).size(), 1u);
    }
}

TEST(SettingsFiles, ASecretThatIsNotUtf8TextIsRefusedAndTheStoreWritesOn) {
    TempDir dir;
    const fs::path file = dir.path() / "secrets.json";
    SecretStore store(file);
    ASSERT_TRUE(store.set("kept", "1"));
    struct Case {
        const char* name;
        std::string key, value;
    };
    // Four ill-formed UTF-8 cases, in the value or the key as each name says. They are taken in
    // turn against the same store.
    const Case cases[] = {
        {"a stray byte in the value", "token", "t\xD5us"},
        {"a stray byte in the key", "tok\xFF", "value"},
        {"a cut sequence", "token", "secret\xE2\x84"},
        {"a surrogate", "token", "\xED\xA0\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The EXPECT runs inside the logged lambda so the refusal and its log line are caught
        // together.
        const std::string log = logged([&] { EXPECT_FALSE(store.set(c.key, c.value)); });
        EXPECT_NE(log.find("secret store"), std::string::npos) << log;
        EXPECT_EQ(store.get(c.key), std::nullopt);
        // A fresh instance reads the file, so this checks the disk, not the refusing store's
        // memory.
        EXPECT_EQ(SecretStore(file).get("kept"), "1");
        // The store goes on writing: what was refused is not written later either.
        EXPECT_TRUE(store.remove("kept"));
        EXPECT_TRUE(store.set("kept", "1"));
        EXPECT_EQ(SecretStore(file).get(c.key), std::nullopt);
    }
}

TEST(SettingsFiles, AHandEditedSecretsFileWithAMistakeIsKeptAsideNotOverwritten) {
    TempDir dir;
    const fs::path file = dir.path() / "secrets.json";
    // One comma too many, as a hand edit leaves it.
    const std::string edited =
        "{\n  \"safeBrowsingAPIKey\": \"key-one\",\n  \"linkShortenerAPIKey\": \"key-two\",\n}\n";
    // Mode 0600, as the store's own files are expected to have.
    ASSERT_TRUE(writeFileAtomically(file, edited, 0600));
    SecretStore store(file);
    // The set succeeds even though the file it finds cannot be read as JSON; the bad file goes
    // aside rather than being rewritten.
    std::string log = logged([&] { EXPECT_TRUE(store.set("twitterAccessToken", "token")); });
    auto aside = keptAside(file);
    ASSERT_EQ(aside.size(), 1u);
    // The aside copy equals the hand edit exactly, so the user's text can be recovered and
    // corrected.
    EXPECT_EQ(readFile(aside[0]), edited);  // byte for byte
    EXPECT_EQ(SecretStore(file).get("twitterAccessToken"), "token");

    // The same when the file is damaged while the program runs.
    TempDir later;
    const fs::path second = later.path() / "secrets.json";
    SecretStore running(second);
    EXPECT_TRUE(running.set("first", "1"));
    // The file is damaged after the store has already written it once, while the instance stays
    // alive.
    ASSERT_TRUE(writeFileAtomically(second, edited, 0600));
    log = logged([&] { EXPECT_TRUE(running.set("second", "2")); });
    // The log names the file but, as the next check shows, not its contents.
    EXPECT_NE(log.find("secrets.json"), std::string::npos) << log;
    EXPECT_EQ(log.find("key-one"), std::string::npos) << log;  // nothing secret is said
    ASSERT_EQ(keptAside(second).size(), 1u);
    EXPECT_EQ(readFile(keptAside(second)[0]), edited);
    // "first" survives only through the running instance's memory, since the file on disk had been
    // replaced by the edit.
    EXPECT_EQ(SecretStore(second).get("first"), "1");  // what the program held stays
    EXPECT_EQ(SecretStore(second).get("second"), "2");
}

// A damaged secrets file that a link of the configuration folder leads to is kept aside beside
// itself, and the new file is written there: the link stays the user's.
TEST(SettingsFiles, ADamagedSecretsFileBehindALinkIsKeptAsideWhereItIs) {
    TempDir dir;
    const fs::path kept = dir.path() / "vault";
    const fs::path link = dir.path() / "config" / "secrets.json";
    fs::create_directories(dir.path() / "config");
    fs::create_directory(kept);
    ::chmod(kept.c_str(), 0700);
    const std::string edited = "{\n  \"safeBrowsingAPIKey\": \"key-one\",\n}\n";
    ASSERT_TRUE(writeFileAtomically(kept / "secrets.json", edited, 0600));
    // A relative target, resolved from the config folder, so it leads to vault/secrets.json.
    fs::create_symlink("../vault/secrets.json", link);
    std::unique_ptr<SecretStore> store;
    const std::string log = logged([&] { store = std::make_unique<SecretStore>(link); });
    EXPECT_EQ(lines(log), 1) << log;
    // keptAside searches the folder of the path given, so this finds the copy beside the real file
    // in vault.
    ASSERT_EQ(keptAside(kept / "secrets.json").size(), 1u);
    EXPECT_EQ(readFile(keptAside(kept / "secrets.json")[0]), edited);
    EXPECT_TRUE(store->set("token", "t"));
    // symlink_status does not follow the link, so this checks the link itself was not replaced by
    // a regular file.
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fs::read_symlink(link), "../vault/secrets.json");
    EXPECT_EQ(SecretStore(kept / "secrets.json").get("token"), "t");
    // Nothing was set aside in the config folder where the link lives.
    EXPECT_TRUE(keptAside(link).empty());
}

TEST(SettingsFiles, TwoStoresKeepEachOthersSecrets) {
    TempDir dir;
    const fs::path file = dir.path() / "secrets.json";
    SecretStore one(file), two(file);
    EXPECT_TRUE(one.set("from one", "1"));
    EXPECT_TRUE(two.set("from two", "2"));  // reads the file again: keeps "from one"
    // "one" never set this key itself. The removal still succeeds and, as the checks below show,
    // reaches the file.
    EXPECT_TRUE(one.remove("from two"));    // a secret stored by another is removed too
    SecretStore reread(file);
    EXPECT_EQ(reread.get("from one"), "1");
    EXPECT_EQ(reread.get("from two"), std::nullopt);
}

TEST(SettingsFiles, DamagedAnalyticsQueueIsDroppedOnce) {
    for (const auto& damage : damages()) {
        SCOPED_TRACE(damage.name);
        TempDir dir;
        // Points the data folder at the temp folder, so queueFile() lies inside it.
        Paths::setDataFolder(dir.path());
        // Reset before shared(), so each damage case gets a new tracker rather than one holding
        // the previous case's state.
        AnalyticsTracker::resetForTesting();
        AnalyticsTracker& t = AnalyticsTracker::shared();
        // The queue file is damaged before startTracker, so the tracker first meets the damage
        // while these calls run.
        damage.make(t.queueFile());
        t.startTracker("UA-test", 0);
        // Both the read of the queue and a new event run under one capture; a single logged line
        // shows the damage is reported once, not per access.
        std::string log = logged([&] {
            EXPECT_TRUE(t.queuedHits().empty());
            EXPECT_TRUE(t.trackEvent("Application", "Launched"));
        });
        EXPECT_EQ(lines(log), 1) << log;
        // One hit: the event just tracked, with nothing carried over from the damaged file.
        EXPECT_EQ(t.queuedHits().size(), 1u);
        EXPECT_TRUE(t.dispatch());
        AnalyticsTracker::resetForTesting();
        // Passes an empty path after the test, as the last test in this file does too, so the temp
        // folder is not left as the data folder.
        Paths::setDataFolder({});
    }
}

TEST(SettingsFiles, JsonDepthIsLimited) {
    // Exactly kMaxJsonDepth levels still parse; one more fails with Kind::Corrupt rather than
    // another error.
    EXPECT_TRUE(parseJson(deeplyNested(kMaxJsonDepth)));
    auto deep = parseJson(deeplyNested(kMaxJsonDepth + 1));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().kind, Error::Kind::Corrupt);
    // 200000 levels must fail too, and the test process must survive to see it.
    EXPECT_FALSE(parseJson(deeplyNested(200000)));
    EXPECT_FALSE(parseJson("{\"a\": "));
    // A well-formed nested value still parses, and compares equal to the Json built directly.
    EXPECT_EQ(*parseJson("{\"a\": [1, {\"b\": null}]}"), (Json{{"a", Json::array({1, Json{{"b", nullptr}}})}}));
}

namespace {

// A binary property list of the value, with the first `from` in its bytes (after the header)
// replaced by NUL characters.
std::string binaryListWithNul(plist_t value, const std::string& from) {
    char* bin = nullptr;
    uint32_t length = 0;
    // Serializes to the binary form; the buffer is copied into `bytes` and then freed.
    plist_to_bin(value, &bin, &length);
    std::string bytes(bin, length);
    plist_to_bin_free(bin);
    // The value is freed here, so callers pass a fresh value and must not use it afterwards.
    plist_free(value);
    // The search starts at 8 to skip the 8-byte "bplist00" header.
    auto at = bytes.find(from, 8);
    EXPECT_NE(at, std::string::npos);
    // The replacement has the same length as `from`, so every offset in the list's tables still
    // points where it did. Only the string contents change.
    if (at != std::string::npos) bytes.replace(at, from.size(), std::string(from.size(), '\0'));
    return bytes;
}

}  // namespace

TEST(SettingsFiles, PropertyListStringsHoldingNulAreRefused) {
    plist_t dict = plist_new_dict();
    // A key of non-ASCII text, so the binary writer stores it as UTF-16 big-endian, where "y" is
    // the two bytes "\0y". Replacing those gives a NUL unit.
    plist_dict_set_item(dict, "key\xC3\xA9", plist_new_string("v"));
    const std::string cases[] = {
        binaryListWithNul(plist_new_string("abcdef"), "c"),                         // one-byte characters
        binaryListWithNul(plist_new_string("xyz\xC3\xA9"), std::string("\0y", 2)),  // two-byte characters
        binaryListWithNul(dict, std::string("\0y", 2)),                             // a dictionary key
        std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><string>a\0b</string></plist>", 66),
        std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><string>a&#0;b</string></plist>"),
        std::string("bplist00") + std::string(40, '\xff'),  // tables that cannot be walked
    };
    // Each case, binary or XML, must be refused whole, with nullopt rather than a shortened
    // string.
    for (const auto& bytes : cases) EXPECT_EQ(parsePropertyList(bytes), std::nullopt);

    // Lists without NUL still read, binary ones included.
    plist_t good = plist_new_dict();
    plist_dict_set_item(good, "name", plist_new_string("Zo\xC3\xAB"));
    // Forty characters: past 14, the binary form writes the length as a separate integer, so this
    // reads a long string as well.
    plist_dict_set_item(good, "long", plist_new_string(std::string(40, 'x').c_str()));
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(good, &bin, &length);
    // Read straight from the binary bytes that libplist wrote.
    auto v = parsePropertyList(std::string(bin, length));
    plist_to_bin_free(bin);
    plist_free(good);
    ASSERT_TRUE(v && v->isDictionary());
    EXPECT_EQ(v->find("name")->asString(), "Zo\xC3\xAB");
    EXPECT_EQ(v->find("long")->asString(), std::string(40, 'x'));
}

namespace {

// What the plain reader reads equals what libplist reads, and whatever it declines is read by
// libplist: parsePropertyList gives libplist's reading either way.
// True when the plain reader read it.
bool expectReadAsLibplistReads(const std::string& text, std::optional<bool> plainReadsIt) {
    SCOPED_TRACE(text.substr(0, 300));
    // libplist's reading is the reference that both the plain reader and parsePropertyList are
    // compared with.
    const auto library = parsePropertyListWithLibplist(text);
    const auto plain = parsePlainXmlPropertyList(text);
    // An empty optional makes no claim about the plain reader, as for the random lists whose form
    // is not known in advance.
    if (plainReadsIt) {
        EXPECT_EQ(plain.has_value(), *plainReadsIt);
    }
    if (plain) {
        EXPECT_TRUE(library && *plain == *library) << (library ? "different values" : "libplist reads nothing");
    }
    const auto read = parsePropertyList(text);
    // Whatever the plain reader does, parsePropertyList must accept or refuse exactly as libplist
    // does, with an equal value when both read.
    EXPECT_EQ(read.has_value(), library.has_value());
    if (read && library) {
        EXPECT_TRUE(*read == *library);
    }
    // Returned so callers can count how many lists the plain reader took.
    return plain.has_value();
}

std::string plist(const std::string& body) {
    // Wraps a body in the XML header and the plist element.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

Value randomValue(std::mt19937& random, int depth) {
    // Pieces that include markup characters, whitespace, multi-byte sequences and entity-like
    // text, joined 0 to 5 at a time.
    static const std::string pieces[] = {
        "a",   "Z",     " ",   "\n", "\t", "&", "<", ">", "\"", "'", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
        "]]>", "&amp;", "key", "0",  "-"};
    auto text = [&] {
        std::string s;
        for (int n = static_cast<int>(random() % 6); n > 0; --n) s += pieces[random() % std::size(pieces)];
        return s;
    };
    // Past depth 3 only cases 0 to 3 (scalars) can occur. So arrays and dictionaries start at
    // depth 3 at most, and recursion ends.
    switch (depth > 3 ? random() % 4 : random() % 6) {
    case 0: return Value(text());
    // mt19937 gives 0 to 2^32-1; subtracting 2^31 spreads it over -2^31 to 2^31-1.
    case 1: return Value(static_cast<long long>(random()) - (1LL << 31));
    // An integer from -10000 to 10000 over 64, exact in binary; for example 96 gives 1.5. A round
    // trip through text cannot then differ by rounding.
    case 2: return Value(static_cast<double>(static_cast<int>(random() % 20001) - 10000) / 64.0);
    case 3: return Value(random() % 2 == 0);
    case 4: {
        ValueArray items;
        for (int n = static_cast<int>(random() % 4); n > 0; --n) items.push_back(randomValue(random, depth + 1));
        return Value(std::move(items));
    }
    default: {
        ValueDictionary entries;
        // Keys are random text, so one may repeat and overwrite the last. An entry may then hold
        // fewer than n keys.
        for (int n = static_cast<int>(random() % 4); n > 0; --n) entries[text()] = randomValue(random, depth + 1);
        return Value(std::move(entries));
    }
    }
}

}  // namespace

// The property lists of the program's resources, the plain form's edge cases and lists written
// by libplist read as libplist reads them; what lies outside the plain form goes to libplist.
TEST(SettingsFiles, PlainXmlPropertyListsReadAsLibplistReadsThem) {
    int resourceLists = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Paths::resourcesDir())) {
        if (entry.path().extension() != ".plist") continue;
        ++resourceLists;
        // Every resource list must be one the plain reader takes, and read as libplist reads it.
        expectReadAsLibplistReads(readFile(entry.path()).value(), true);
    }
    // At least five lists, so a missing or empty resources folder cannot pass unnoticed.
    EXPECT_GE(resourceLists, 5);

    // The second member says whether the plain reader is expected to read the text itself or leave
    // it to libplist.
    const std::pair<std::string, bool> cases[] = {
        {plist("<dict><key>a</key><string>x</string><key>b</key><integer>-12</integer></dict>"), true},
        {"<?xml version=\"1.0\"?><!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"><plist version=\"1.0\"><true/></plist>",
         true},
        {"<plist><array><false/><true/></array></plist>", true},
        {plist("<string>&amp;&lt;&gt;&quot;&apos; a&amp;b</string>"), true},
        {plist("<string>  spaces\n\tand > kept  </string>"), true},
        {plist("<array><string/><string></string><dict/><array/></array>"), true},
        {plist("<dict><key></key><string>empty key</string><key>k</key><string>1</string><key>k</key><string>2</string>"
               "</dict>"),
         true},
        {plist("<array><integer>0</integer><integer>-0</integer><integer>9223372036854775807</integer>"
               "<integer>-9223372036854775808</integer></array>"),
         true},
        {plist("<array><real>1</real><real>-2.5</real><real>1e10</real><real>1.5E-3</real><real>0.1</real></array>"),
         true},
        {plist("<string>Zo\xC3\xAB \xF0\x9F\x98\x80</string>"), true},
        // Outside the plain form: libplist reads it (or refuses it) alone.
        {plist("<string><![CDATA[x]]></string>"), false},
        {plist("<!-- note --><string>x</string>"), false},
        {plist("<string>&#65;</string>"), false},
        {plist("<string>a\r\nb</string>"), false},
        {plist("<data>AAEC</data>"), false},
        {plist("<date>2020-01-02T03:04:05Z</date>"), false},
        {plist("<integer> 5</integer>"), false},
        {plist("<integer>0x10</integer>"), false},
        {plist("<array><integer>010</integer><integer>-010</integer><integer>+5</integer></array>"), false},
        {plist("<dict><key/><string>x</string></dict>"), false},
        {plist("<integer>18446744073709551615</integer>"), false},
        {plist("<real>inf</real>"), false},
        {plist("<true />"), false},
        {plist("<string>a</string><string>b</string>"), false},
        {plist("<dict><string>no key</string></dict>"), false},
        {plist("<unknown>x</unknown>"), false},
        {"\xEF\xBB\xBF" + plist("<true/>"), false},
        {plist("<string>\xC3</string>"), false},
        {"<plist><string>unclosed</string>", false},
        {"", false},
    };
    for (const auto& [text, plainReadsIt] : cases) expectReadAsLibplistReads(text, plainReadsIt);

    // Lists libplist writes, of every kind of value, nested (it writes a negative integer as
    // the unsigned number of the same bits, which is left to it).
    std::mt19937 random(43);
    int readPlainly = 0;
    for (int i = 0; i < 300; ++i) readPlainly += expectReadAsLibplistReads(propertyListXml(randomValue(random, 0)), {});
    // At least 150 of the 300, so the random lists exercise the plain reader and not only
    // libplist.
    EXPECT_GE(readPlainly, 150);
}

namespace {

// Runs fn in n child processes at once; true when every child exited with 0.
// Runs fn(i) in n child processes and waits for them; started() runs in this process once
// every child is forked.
bool inProcesses(int n, const std::function<void(int)>& fn, const std::function<void()>& started = {}) {
    std::vector<pid_t> children;
    for (int i = 0; i < n; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            // The child runs fn(i), then _exit(0). _exit skips atexit handlers and stdio flushing,
            // so the child does not run the parent's test teardown. A failing EXPECT inside fn
            // does not change the exit status; only a crash or another exit path does.
            fn(i);
            _exit(0);
        }
        if (pid < 0) return false;
        children.push_back(pid);
    }
    // Runs only after every fork has been made, so anything it releases reaches all children.
    if (started) started();
    bool ok = true;
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        // Every child is waited for, even after a failure, so none is left running.
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok;
}

}  // namespace

TEST(SettingsFiles, TwoProcessesKeepEachOthersDefaults) {
    TempDir dir;
    const fs::path file = dir.path() / "config" / "defaults.json";
    {
        // The scope ends the instance before forking, so both children start from a file holding
        // these two keys.
        UserDefaults before(file);
        before.setInteger("removed by 0", 1);
        before.setInteger("kept", 1);
    }
    ASSERT_TRUE(inProcesses(2, [&](int p) {
        UserDefaults d(file);  // both read the file before either writes
        const std::string me = std::to_string(p);
        if (p == 0) d.removeObjectForKey("removed by 0");
        for (int i = 0; i < 40; ++i) d.setInteger(me + "-" + std::to_string(i), i);
    }));
    UserDefaults after(file);
    auto values = after.persistentValues();
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 40; ++i) EXPECT_EQ(after.integerForKey(std::to_string(p) + "-" + std::to_string(i)), i);
    EXPECT_EQ(values.count("removed by 0"), 0u);
    EXPECT_EQ(after.integerForKey("kept"), 1);
    // 81 = 2 processes × 40 keys, plus "kept"; "removed by 0" stays gone, since process 1's write
    // did not bring it back.
    EXPECT_EQ(values.size(), 81u);
}

TEST(SettingsFiles, CountsOfProcessesRunningAtOnceAllAddUp) {
    TempDir dir;
    const fs::path file = dir.path() / "config" / "defaults.json";
    { UserDefaults(file).setInteger("launches", 5); }
    const int processes = 20;
    // Every process reads the file, then all count at once (they wait for the pipe to close).
    int gate[2];
    // A pipe used as a gate. Each child blocks reading it until every write end is closed, then
    // all get end-of-file together.
    ASSERT_EQ(::pipe(gate), 0);
    // Each child closes its inherited write end, then reads the file. The parent closes its own
    // write end in started(), after all forks, which opens the gate. A child that kept the write
    // end open would never return from read.
    ASSERT_TRUE(inProcesses(
        processes,
        [&](int) {
            ::close(gate[1]);
            UserDefaults d(file);
            char byte;
            (void)::read(gate[0], &byte, 1);
            d.incrementInteger("launches");
        },
        [&] { ::close(gate[1]); }));
    ::close(gate[0]);
    // 5 + 20 = 25: no increment may be lost while the processes count at once.
    EXPECT_EQ(UserDefaults(file).integerForKey("launches"), 5 + processes);
}

TEST(SettingsFiles, CountsAreHeldAtTheIntegerLimits) {
    TempDir dir;
    const fs::path file = dir.path() / "defaults.json";
    UserDefaults d(file);
    struct Case {
        Value stored;
        long long by, after;
    };
    // Adding past INT64_MAX or below INT64_MIN stays at the limit, and 1e300 reads as INT64_MAX.
    // The text "41" counts as 41. An empty Value or text that is not a number counts as 0, so
    // adding 1 gives 1.
    const Case cases[] = {{Value(INT64_MAX), 1, INT64_MAX},          {Value(INT64_MAX - 1), 5, INT64_MAX},
                          {Value(INT64_MIN), -1, INT64_MIN},         {Value(1e300), 1, INT64_MAX},
                          {Value(std::string("41")), 1, 42},         {Value(), 1, 1},
                          {Value(std::string("not a number")), 1, 1}};
    for (const auto& c : cases) {
        d.setObject("count", c.stored);
        EXPECT_EQ(d.incrementInteger("count", c.by), c.after);
        // A fresh instance checks that the held result, not the unclamped one, reached the file.
        EXPECT_EQ(UserDefaults(file).integerForKey("count"), c.after);
    }
    d.registerDefaults({{"registered", Value(7)}});
    // A registered default is the starting count: 7 + 1 = 8.
    EXPECT_EQ(d.incrementInteger("registered"), 8);
}

TEST(SettingsFiles, AnInstanceSeesWhatAnotherWroteWhenItWrites) {
    TempDir dir;
    const fs::path file = dir.path() / "defaults.json";
    UserDefaults one(file), two(file);
    one.setString("from one", "1");
    two.setString("from two", "2");  // re-reads: keeps "from one"
    one.setString("again", "3");
    UserDefaults reread(file);
    EXPECT_EQ(reread.stringForKey("from one"), "1");
    EXPECT_EQ(reread.stringForKey("from two"), "2");
    EXPECT_EQ(reread.stringForKey("again"), "3");
    // `one` sees "from two" after its own later write, which re-read the file first.
    EXPECT_EQ(one.stringForKey("from two"), "2");
}

TEST(SettingsFiles, DefaultsAndSecretsArePrivate) {
    TempDir dir;
    Paths::setDataFolder(dir.path() / "data");
    UserDefaults::standard().setString("x", "y");
    SecretStore::shared().set("token", "t");
    // Reused for each path checked below.
    struct stat st {};
    for (const fs::path& f : {UserDefaults::standard().file(), SecretStore::shared().file()}) {
        ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
        // Only the permission bits are compared, after the type bits are masked off.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    }
    for (const fs::path& folder : {dir.path() / "data", Paths::configDir()}) {
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    Paths::setDataFolder({});
}
