#pragma once
// Name servers that do not answer, in the test programs that use this: while the object lives, a
// lookup of a host under "stalled.test" (through the C library's getaddrinfo, which this stands
// in for) waits as one that no name server answers, until the object goes or kGiveUpSeconds
// have passed, and then fails as such a lookup does (without the object, such a name is not
// found, and never asked of a real name server). Other names are looked up as usual.
//
//   StalledNameLookups stalled;
//   auto answer = Http::send({.url = "http://page.stalled.test/"}, 0.2);
//   EXPECT_EQ(stalled.running(), 1);  // the request ended at its limit, the lookup still waits
namespace tesmora::test {

class StalledNameLookups {
public:
    // How long a stalled lookup waits at most (what the C library's retries take, roughly).
    static constexpr double kGiveUpSeconds = 5;

    StalledNameLookups();
    // Ends the stalled lookups and waits until they have returned.
    ~StalledNameLookups();
    StalledNameLookups(const StalledNameLookups&) = delete;
    StalledNameLookups& operator=(const StalledNameLookups&) = delete;

    // Stalled lookups under way now.
    int running() const;
    // Stalled lookups begun since the object was made.
    int begun() const;
};

}  // namespace tesmora::test
