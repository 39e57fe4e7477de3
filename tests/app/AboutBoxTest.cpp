/*
 * Checks what the About box works out for itself: the wording of the free disk space and whether
 * the serial number is shown. The wording is tested through a static function, the rest by running
 * the box against a fake system and a scripted user interface.
 */
#include <gtest/gtest.h>

#include "app/AboutBox.h"
#include "app/ProgrammerInfo.h"
#include "testing/FakeSystem.h"
#include "testing/ScriptedUserInterface.h"

TEST(AboutBox, FreeSpaceInKilobytesBelowTenMegabytesAndInMegabytesFromThere) {
    // Both units round down: 10 * MB - 1 bytes is still 10239KB, and one byte more turns the text
    // to 10MB.
    constexpr uint64_t MB = 1024 * 1024;
    struct Case {
        std::optional<uint64_t> bytes;
        const char* text;
    } const cases[] = {
        {0, "0KB Free"},
        {1023, "0KB Free"},
        {9 * MB, "9216KB Free"},
        {10 * MB - 1, "10239KB Free"},
        {10 * MB, "10MB Free"},
        {10 * MB + MB - 1, "10MB Free"},
        {5000ull * 1024 * MB, "5120000MB Free"},  // beyond 32 bits
        {std::nullopt, "Unavailable"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAboutBox::FreeSpaceText(c.bytes), c.text);
}

TEST(AboutBox, ShowsTheProgrammerAndHidesAnUnreportedSerialNumber) {
    struct Case {
        const char* identity;
        bool shown;
    } const cases[] = {{"00000001", false}, {"12345678", true}, {"unknown", true}, {"", true}};
    // Of these identities just 00000001 hides the number; the word unknown is shown like a real
    // one.
    for (const Case& c : cases) {
        CProgrammerInfo info;
        info.modelName = "NIMBO";
        info.version = "V3.10";
        info.identity = c.identity;
        CFakeSystem system;
        // 3072 bytes, which the box must turn into 3KB.
        system.freeSpace = 3 * 1024;
        CAboutBox box(info, system);
        CScriptedUserInterface ui;
        ui.OnNextDialog([](CDialog&) { return IDOK; });
        EXPECT_EQ(ui.RunModal(box), IDOK);
        EXPECT_EQ(box.TemplateId(), 6000);
        EXPECT_EQ(box.version, "5.90.95");
        EXPECT_EQ(box.modelName, "NIMBO");
        EXPECT_EQ(box.revision, "V3.10");
        EXPECT_EQ(box.showSerialNumber, c.shown) << c.identity;
        EXPECT_EQ(box.serialNumber, c.shown ? c.identity : "");
        EXPECT_EQ(box.freeDiskSpace, "3KB Free");
    }
}
