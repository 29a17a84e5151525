// Content parser speed: texts per second over a mix of every kind (with contact cards, MECARD and
// events), texts per second for each kind on its own, and the cost of the first classification
// (which compiles the patterns) against later ones. Each figure is taken on a desktop with 200
// applications installed (desktop files made by the bench, some of them handlers of URL schemes)
// and on one with none (argument "desktop_files").
#include "parsing/CodeParser.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Paths.h"
#include "platform/people/Event.h"
#include "platform/people/Person.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using tesmora::CodeParser;
using tesmora::CodeParserHosts;

// The kinds reported on their own; the mix holds every text of every kind.
enum Kind { kLinks, kMessages, kMeCards, kVCards, kEvents, kPlainTexts, kKindCount };

const std::vector<std::string>& textsOf(Kind kind) {
    static const std::vector<std::vector<std::string>> texts = {
        // Web, map, video, venue, store and application addresses.
        {
            "http://maps.google.com/maps?f=q&q=-33.8675%2C151.207+%28Cafe+Rio%20Bar%29",
            "http://www.bing.com/maps/?v=2&cp=47.6097~-122.3331&lvl=16",
            "http://twitter.com/home?status=Hello+world%21",
            "http://www.youtube.com/watch?v=dQw4w9WgXcQ&feature=share",
            "https://foursquare.com/venue/12345",
            "http://foursquare.com/v/cafe/4b0588f1f964a52079c525e3",
            "http://example.com/some/path?query=value&x=1",
            "MEBKM:TITLE:Example;URL:http://example.com;;",
            "foursquare://venue/4b0588f1f964a52079c525e3",
            "foursquare://checkins",
            "itms-apps://store.example/app/id123",
            "fb://profile/123",
            "yelp:///biz/some-place",
            "gowalla://spots/1",
            "strmindxhttp://stream.example/live",
            "market://search?q=pname:com.example",
            "GEO:48.8584;2.2945",
            "someapp://open?x=1",
            "www.example.com/page",
            "data:text/plain;base64,SGVsbG8=",
        },
        // Telephone numbers, text messages, mails, PINs, networks and encrypted texts.
        {
            "TEL:+1 555 123 4567",
            "sms:+15551234?body=Hello%20there",
            "SMSTO:+15551234:Hello there",
            "SMTP:john@example.com:Subject:Body text",
            "MATMSG:TO:john@example.com;SUB:Hi;BODY:See you;;",
            "mailto:john@example.com?subject=Hi&body=See%20you",
            "bbm:1234abcd00000000John",
            "WIFI:S:Home Network;T:WPA;P:secret;;",
            "ENC:U2FsdGVkX1+abcdefghijklmnop==",
        },
        // MECARD contact cards.
        {
            "MECARD:N:Doe,John;TEL:+15551234;EMAIL:john@example.com;ADR:1 Main St,Town;;",
            "MECARD:N:Müller,Jürgen;ORG:Beispiel GmbH;TEL:+4930123456;TEL:+491701234567;EMAIL:j@example.de;"
            "URL:http\\://example.de;NOTE:Sales\\, North;BDAY:19700101;ADR:,,Hauptstr. 1,Berlin,,10115,DE;;",
            "MECARD:N:Jane Q Public;NICKNAME:JQ;TEL-AV:+15550000;;",
        },
        // vCards: as address books write them, with quoted-printable, with labels, and one on one
        // line (repaired before it is read).
        {
            "BEGIN:VCARD\nVERSION:3.0\nN:Doe;John;;;\nTEL;CELL:+15551234\n"
            "EMAIL;HOME:john@example.com\nEND:VCARD",
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Appleseed;Johnny;Q;Dr.;Jr.\r\nFN:Dr. Johnny Q Appleseed Jr.\r\n"
            "ORG:Example Inc.;Research\r\nTITLE:Engineer\r\nTEL;TYPE=WORK,VOICE:+1 555 010 0000\r\n"
            "TEL;TYPE=HOME,FAX:+1 555 010 0001\r\nitem1.TEL:+1 555 010 0002\r\nitem1.X-ABLabel:_$!<Other>!$_\r\n"
            "EMAIL;TYPE=INTERNET,WORK:johnny@example.com\r\nURL;TYPE=WORK:http://example.com\r\n"
            "ADR;TYPE=WORK:;Suite 5;1 Infinite Loop;Cupertino;CA;95014;USA\r\n"
            "X-AIM;TYPE=HOME:johnnyaim\r\nBDAY:1980-04-01\r\nNOTE:Met at the conference\\, 2012\r\nEND:VCARD\r\n",
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\r\n"
            "TEL;WORK;VOICE:+49 30 1234567\r\nEMAIL;PREF;INTERNET:j.mueller@example.de\r\n"
            "ADR;WORK;ENCODING=QUOTED-PRINTABLE:;;Hauptstra=C3=9Fe 1;Berlin;;10115;Deutschland\r\nEND:VCARD",
            "BEGIN:VCARD VERSION:3.0 N:Doe;Jane;;; FN:Jane Doe TEL;CELL:+15559876 EMAIL:jane@example.com END:VCARD",
        },
        // Events: local, UTC, in a named zone, all day with recurrence.
        {
            "BEGIN:VEVENT\r\nSUMMARY:Meeting\r\nDTSTART:20120101T100000\r\n"
            "DTEND:20120101T110000\r\nEND:VEVENT",
            "BEGIN:VEVENT\r\nSUMMARY:Launch\r\nLOCATION:Main hall\r\nDTSTART:20240315T100000Z\r\n"
            "DTEND:20240315T113000Z\r\nDESCRIPTION:Doors open at 9\\, bring a badge\r\nEND:VEVENT",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:Call\r\n"
            "DTSTART;TZID=America/New_York:20240315T100000\r\nDTEND;TZID=America/New_York:20240315T110000\r\n"
            "STATUS:TENTATIVE\r\nEND:VEVENT\r\nEND:VCALENDAR",
            "BEGIN:VEVENT\r\nSUMMARY:Holiday\r\nDTSTART;VALUE=DATE:20240315\r\nDTEND;VALUE=DATE:20240318\r\n"
            "RRULE:FREQ=YEARLY;COUNT=5\r\nTRANSP:TRANSPARENT\r\nEND:VEVENT",
        },
        // Plain texts (every pattern is tried and declines).
        {
            "Just a note written on a label, with nothing special in it at all.",
            "Lot 4711-B, best before 2025-06-30",
            "",
        },
    };
    return texts[static_cast<std::size_t>(kind)];
}

const char* kindName(Kind kind) {
    static const char* const names[] = {"links", "messages", "mecards", "vcards", "events", "plain_texts"};
    return names[kind];
}

const std::vector<std::string>& mix() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (int k = 0; k < kKindCount; ++k)
            for (const std::string& t : textsOf(static_cast<Kind>(k))) out.push_back(t);
        return out;
    }();
    return all;
}

// The data folder, and two desktops under XDG folders of the bench's own: one with 200
// applications installed, one with none.
struct DataFolder {
    DataFolder() {
        setenv("TESMORA_LOG", "quiet", 1);
        dir = std::filesystem::temp_directory_path() / ("tesmora-parser-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "data");
        platform::Paths::setDataFolder(dir / "data");
        makeDesktop(dir / "desktop-200", 200);
        makeDesktop(dir / "desktop-0", 0);
    }
    ~DataFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Application i's desktop file: most open files only; every tenth also handles a URL scheme
    // (none of those the texts use, so that every text's question walks the whole folder).
    static std::string desktopEntry(int i) {
        std::string types = "text/plain;image/png;application/x-app" + std::to_string(i) + ";";
        if (i % 10 == 0) types += "x-scheme-handler/app" + std::to_string(i) + ";";
        return "[Desktop Entry]\nType=Application\nName=Application " + std::to_string(i) +
               "\nGenericName=Tool\nComment=Does things number " + std::to_string(i) + "\nExec=/usr/bin/app" +
               std::to_string(i) + " %U\nIcon=app" + std::to_string(i) +
               "\nTerminal=false\nCategories=Utility;Office;\nMimeType=" + types + "\n";
    }

    static void makeDesktop(const std::filesystem::path& root, int applications) {
        const auto apps = root / "share" / "applications";
        std::filesystem::create_directories(apps);
        std::filesystem::create_directories(root / "config");
        std::filesystem::create_directories(root / "etc");
        for (int i = 0; i < applications; ++i)
            std::ofstream(apps / ("org.example.App" + std::to_string(i) + ".desktop")) << desktopEntry(i);
        std::ofstream(root / "config" / "mimeapps.list")
            << "[Default Applications]\ntext/plain=org.example.App1.desktop\n";
        // Installed an hour ago, as a desktop's applications are.
        const timespec anHourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        for (const auto& p : std::filesystem::recursive_directory_iterator(root))
            utimensat(AT_FDCWD, p.path().c_str(), anHourAgo, 0);
        utimensat(AT_FDCWD, root.c_str(), anHourAgo, 0);
    }

    // The XDG folders point at one of the desktops.
    void useDesktop(int applications) const {
        const auto root = dir / ("desktop-" + std::to_string(applications));
        setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root / "share").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root / "etc").c_str(), 1);
    }

    std::filesystem::path dir;
};

const DataFolder& dataFolder() {
    static DataFolder folder;
    return folder;
}

// Parses the texts in turn, one parser per text as the callers use it; the patterns are compiled
// before the timing starts.
void parseInTurn(benchmark::State& state, const std::vector<std::string>& texts) {
    dataFolder().useDesktop(static_cast<int>(state.range(0)));
    for (const std::string& t : texts) CodeParser().initParseCode(t, false);  // warm
    std::size_t i = 0;
    for (auto _ : state) {
        CodeParser parser;
        auto result = parser.initParseCode(texts[i], false);
        benchmark::DoNotOptimize(result);
        if (++i == texts.size()) i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel(std::to_string(texts.size()) + " texts");
}

// Every kind in turn: the figure that counts (texts per second in items_per_second).
void BM_ParseMix(benchmark::State& state) {
    parseInTurn(state, mix());
}
BENCHMARK(BM_ParseMix)->ArgName("desktop_files")->Arg(200)->Arg(0);

// One kind at a time (argument: the kind, named in the label).
void BM_ParseKind(benchmark::State& state) {
    const Kind kind = static_cast<Kind>(state.range(1));
    parseInTurn(state, textsOf(kind));
    state.SetLabel(kindName(kind));
}
BENCHMARK(BM_ParseKind)->ArgNames({"desktop_files", "kind"})->ArgsProduct({{200, 0}, {0, 1, 2, 3, 4, 5}});

// The first call of a process: the patterns the text meets are compiled before it is classified.
// Each iteration uses hosts the process has not seen, so its patterns are compiled anew.
void firstCall(benchmark::State& state, const std::string& text) {
    dataFolder().useDesktop(0);
    static int generation = 0;
    for (auto _ : state) {
        CodeParserHosts hosts;
        hosts.videoWatchPageHost = "watch" + std::to_string(++generation) + ".example";
        auto result = CodeParser(hosts).initParseCode(text, false);
        benchmark::DoNotOptimize(result);
    }
}

void BM_FirstCallPlainText(benchmark::State& state) {
    firstCall(state, textsOf(kPlainTexts).front());
}
BENCHMARK(BM_FirstCallPlainText)->Iterations(300);

// A web address, as `tesmora create` parses the text of a code it makes.
void BM_FirstCallWebAddress(benchmark::State& state) {
    firstCall(state, "https://example.com/some/path?query=value");
}
BENCHMARK(BM_FirstCallWebAddress)->Iterations(300);

// Writes every kind's texts for the Java peer (bench/peer): for each kind \1, its name, then each
// text, each followed by a NUL.
bool writeTexts(const char* file) {
    std::ofstream out(file, std::ios::binary);
    for (int k = 0; k < kKindCount; ++k) {
        out << '\1' << kindName(static_cast<Kind>(k)) << '\0';
        for (const std::string& t : textsOf(static_cast<Kind>(k))) out << t << '\0';
    }
    return static_cast<bool>(out);
}

// Prints everything the parser builds for each file given, one field a line, so that two builds
// can be compared on a corpus (texts such as the fuzz corpora): the same input must give the same
// lines. The preview flag is taken from the file's size, as the fuzz target takes it.
class ResultPrinter {
public:
    explicit ResultPrinter(std::ostream& out) : out_(out) {}

    void text(const char* name, const std::string& value) { out_ << name << '=' << quoted(value) << '\n'; }
    void text(const char* name, const std::optional<std::string>& value) {
        if (value) text(name, *value);
    }
    void number(const char* name, const std::optional<double>& value) {
        if (value) out_ << name << '=' << std::setprecision(17) << *value << '\n';
    }
    template <typename Texts>
    void texts(const char* name, const Texts& values) {
        for (const std::string& v : values) text(name, v);
    }

    void result(const tesmora::ParseResult& r) {
        texts("key", tesmora::codeKeysOf(r));
        texts("value", tesmora::codeValuesOf(r));
        text("summary", tesmora::codeSummaryOf(r));
        out_ << "type=" << static_cast<int>(tesmora::codeTypeOf(r)) << '\n';
        if (const auto& w = tesmora::repairWarningOf(r)) text("warning", w->title + "|" + w->message + "|" + w->button);
        if (const auto* c = std::get_if<tesmora::CodeParseResult>(&r)) {
            texts("action", c->codeActions);
            for (const auto a : c->codeActionConstants) out_ << "constant=" << static_cast<int>(a) << '\n';
            texts("sheet", c->codeActionSheet);
            texts("info", c->codeInfo);
        } else if (const auto* c = std::get_if<tesmora::ContactParseResult>(&r)) {
            if (c->contact) person(*c->contact);
        } else if (const auto* e = std::get_if<tesmora::EventParseResult>(&r)) {
            if (e->event) event(*e->event);
        }
    }

private:
    static std::string quoted(const std::string& s) {
        std::string out;
        for (const char c : s) {
            if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else
                out += c;
        }
        return out;
    }

    template <typename List, typename Print>
    void labeled(const char* name, const List& list, Print print) {
        for (const auto& entry : list) {
            out_ << name << '[' << quoted(entry.label) << "]=";
            print(entry.value);
            out_ << '\n';
        }
    }

    void person(const platform::people::Person& p) {
        for (const auto& [name, value] :
             {std::pair<const char*, const std::optional<std::string>*>{"firstName", &p.firstName},
              {"lastName", &p.lastName},
              {"middleName", &p.middleName},
              {"prefix", &p.prefix},
              {"suffix", &p.suffix},
              {"nickname", &p.nickname},
              {"firstNamePhonetic", &p.firstNamePhonetic},
              {"lastNamePhonetic", &p.lastNamePhonetic},
              {"middleNamePhonetic", &p.middleNamePhonetic},
              {"organization", &p.organization},
              {"jobTitle", &p.jobTitle},
              {"department", &p.department},
              {"note", &p.note}})
            text(name, *value);
        number("birthday", p.birthday);
        out_ << "kind=" << static_cast<int>(p.kind) << " image=" << (p.imageData ? p.imageData->size() : 0) << '\n';
        auto plain = [&](const std::string& v) { out_ << quoted(v); };
        labeled("phone", p.phones, plain);
        labeled("email", p.emails, plain);
        labeled("url", p.urls, plain);
        labeled("related", p.relatedNames, plain);
        labeled("date", p.dates, [&](double d) { out_ << std::setprecision(17) << d; });
        labeled("address", p.addresses, [&](const platform::people::PostalAddress& a) {
            for (const auto* part : {&a.street, &a.city, &a.state, &a.zip, &a.country, &a.countryCode})
                out_ << (*part ? "<" + quoted(**part) + ">" : std::string("-"));
        });
        labeled("im", p.instantMessages, [&](const platform::people::InstantMessage& m) {
            out_ << quoted(m.service) << '|' << quoted(m.username);
        });
        labeled("social", p.socialProfiles, [&](const platform::people::SocialProfile& s) {
            out_ << quoted(s.service) << '|' << quoted(s.username) << '|' << quoted(s.url);
        });
    }

    void event(const platform::people::Event& e) {
        text("calendar", e.calendarIdentifier);
        text("title", e.title);
        text("location", e.location);
        text("notes", e.notes);
        text("url", e.url);
        number("start", e.startDate);
        number("end", e.endDate);
        out_ << "allDay=" << e.allDay << " zone=" << e.timeZone << " availability=" << static_cast<int>(e.availability)
             << '\n';
        for (const auto& rule : e.recurrenceRules) {
            out_ << "rule=" << static_cast<int>(rule.frequency) << '/' << rule.interval;
            if (rule.end) out_ << " end=" << rule.end->endDate.value_or(-1) << '/' << rule.end->occurrenceCount;
            for (const auto& d : rule.daysOfTheWeek) out_ << " day=" << d.dayOfTheWeek << '/' << d.weekNumber;
            for (const auto* list : {&rule.daysOfTheMonth, &rule.monthsOfTheYear, &rule.weeksOfTheYear,
                                     &rule.daysOfTheYear, &rule.setPositions}) {
                out_ << " [";
                for (const int v : *list) out_ << v << ',';
                out_ << ']';
            }
            out_ << '\n';
        }
    }

    std::ostream& out_;
};

int dumpResults(int count, char** files) {
    platform::setHostTimeZone("UTC");
    dataFolder().useDesktop(0);
    ResultPrinter printer(std::cout);
    for (int i = 0; i < count; ++i) {
        std::ifstream in(files[i], std::ios::binary);
        if (!in) {
            std::cerr << "cannot read " << files[i] << '\n';
            return 1;
        }
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::cout << "== " << files[i] << '\n';
        printer.result(CodeParser().initParseCode(text, (text.size() & 1) != 0));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--texts") return writeTexts(argv[2]) ? 0 : 1;
    if (argc >= 2 && std::string(argv[1]) == "--dump") return dumpResults(argc - 2, argv + 2);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
