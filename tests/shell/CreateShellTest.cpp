// The Create tab through `tesmora shell`: a script makes a wireless-network code and a contact card
// (entered as a new contact), each previewed, created and drawn by the generator; the store holds
// both as created codes and the address book stays empty.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/Code.h"
#include "core/CodeStore.h"
#include "platform/data/Context.h"
#include "platform/data/FetchRequest.h"
#include "platform/foundation/Paths.h"
#include "platform/people/AddressBook.h"
#include "tests/shell/ProgramRunner.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

struct CreatedCode {
    std::string raw, kind;
    bool scanned = true;
    bool operator==(const CreatedCode&) const = default;
};

std::ostream& operator<<(std::ostream& os, const CreatedCode& c) {
    return os << "{" << c.raw << ", " << c.kind << ", " << (c.scanned ? "scanned" : "created") << "}";
}

// The stored codes of a data folder, oldest first, and the number of people in its address book.
std::vector<CreatedCode> storedCodes(const fs::path& data, std::size_t* people) {
    platform::Paths::setDataFolder(data);
    std::vector<CreatedCode> out;
    {
        CodeStore store;
        platform::data::FetchRequest request(Code::kEntityName);
        request.sortDescriptors = {{"time", true}};
        for (auto& o : store.managedObjectContext()->executeFetchRequest(request).value())
            if (auto code = Code::from(o))
                out.push_back(
                    {code->rawData().value_or(""), code->codeType().value_or(""), code->scanned().value_or(true)});
        *people = platform::people::AddressBook().personCount();
    }
    platform::Paths::setDataFolder({});
    return out;
}

TEST(CreateShell, AWirelessNetworkAndAContactCardFromTheCreateTab) {
    TempDir dir;
    const std::string data = (dir.path() / "data").string();
    const fs::path script = dir.path() / "create.txt";
    std::ofstream(script) << "tap Create\n"
                             "select \"Wi-Fi Network\"\n"
                             "type SSID \"Harbour Guest\"\n"
                             "type Password lantern-42\n"
                             "segment WEP\n"
                             "tap \"Preview Content\"\n"
                             "tap Create\n"
                             "tap Close\n"
                             "back\n"
                             "back\n"
                             "select \"Contact Card\"\n"
                             "sheet \"Create New\"\n"
                             "type First Ana\n"
                             "type Last Rivera\n"
                             "type Phone \"+1 555 0100\"\n"
                             "tap \"Preview Content\"\n"
                             "tap Create\n"
                             "show\n";
    auto run = runTesmora({"--data", data, "shell", "--script", script.string()}, "", 120);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    // The form, its preview with "Create", and the generator.
    const std::string form = afterStep(run.out, "type Password lantern-42");
    EXPECT_NE(form.find("[Preview Content]"), std::string::npos) << form;
    EXPECT_NE(form.find("Password: {lantern-42|}"), std::string::npos) << form;
    const std::string network = afterStep(run.out, "tap \"Preview Content\"");
    EXPECT_NE(network.find("Wi-Fi Network  [Create]"), std::string::npos) << network;
    EXPECT_NE(network.find("SSID: Harbour Guest"), std::string::npos) << network;
    const std::string drawn = afterStep(run.out, "tap Create", 1);
    EXPECT_NE(drawn.find("QR Code  [Close]"), std::string::npos) << drawn;

    // The contact's preview, then its code.
    const auto contactPreview = run.out.rfind("> tap \"Preview Content\"\n");
    ASSERT_NE(contactPreview, std::string::npos);
    EXPECT_NE(run.out.find("Ana Rivera  [Create]", contactPreview), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("phone: +1 555 0100", contactPreview), std::string::npos);
    const auto last = run.out.rfind("> show\n");
    ASSERT_NE(last, std::string::npos);
    EXPECT_NE(run.out.find("QR Code  [Close]", last), std::string::npos);

    std::size_t people = 99;
    EXPECT_EQ(storedCodes(data, &people),
              (std::vector<CreatedCode>{
                  {"WIFI:S:Harbour Guest;T:WEP;P:lantern-42;;", "Wi-Fi Network", false},
                  {"BEGIN:VCARD\nVERSION:3.0\nN:Rivera;Ana;;;\nTEL:+1 555 0100\nEND:VCARD", "Contact Card", false},
              }));
    EXPECT_EQ(people, 0u);  // the contact entered for the card left the address book again
}

// On the tablet the Create side of the main screen holds the kinds; a form comes as a form sheet
// with its own Create, stays through a turn of the device, and the code lands in the generator
// pane beside its detail pane.
TEST(CreateShell, TheTabletsCreatePaneMakesACodeThroughItsFormSheet) {
    TempDir dir;
    const std::string data = (dir.path() / "data").string();
    const fs::path script = dir.path() / "create.txt";
    std::ofstream(script) << "tap Create\n"
                             "select \"Wi-Fi Network\"\n"
                             "type SSID \"Harbour Guest\"\n"
                             "rotate landscape\n"
                             "type Password lantern-42\n"
                             "tap Create\n"
                             "show\n";
    auto run = runTesmora({"--device", "tablet", "--data", data, "shell", "--script", script.string()}, "", 120);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::string list = afterStep(run.out, "tap Create");
    EXPECT_NE(list.find("Tabs: [Scan] [*Create*]"), std::string::npos) << list;
    EXPECT_NE(list.find("Wi-Fi Network >"), std::string::npos) << list;
    const std::string turned = afterStep(run.out, "rotate landscape");
    EXPECT_NE(turned.find("Form sheet:"), std::string::npos) << turned;
    EXPECT_NE(turned.find("Harbour Guest"), std::string::npos) << turned;
    const std::string made = afterStep(run.out, "show");
    EXPECT_EQ(made.find("Form sheet:"), std::string::npos) << made;
    EXPECT_NE(made.find("SSID: Harbour Guest"), std::string::npos) << made;
    EXPECT_NE(made.find("[QR Code]"), std::string::npos) << made;

    std::size_t people = 99;
    EXPECT_EQ(storedCodes(data, &people),
              (std::vector<CreatedCode>{{"WIFI:S:Harbour Guest;T:WPA;P:lantern-42;;", "Wi-Fi Network", false}}));
}

}  // namespace
}  // namespace tesmora::test
