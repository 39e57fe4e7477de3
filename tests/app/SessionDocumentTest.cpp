/*
 * Exercises the message list of CSessionDocument and the dialog that edits its options. Lines go
 * in through AddText and AddMessage, the limit decides how many stay, and listeners are told of
 * new lines and of changed settings by separate routes. The dialog tests go through the same
 * setters: OnInitDialog copies the document's values into the dialog, and an accepted OnOK writes
 * them back, so a refused or cancelled dialog must leave the document as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/SessionDocument.h"
#include "resources/MessageIds.h"
#include "testing/ScriptedUserInterface.h"

namespace {

// Copies the list into a vector, so that one EXPECT_EQ compares all lines and their order.
std::vector<std::string> Lines(const CSessionDocument& doc) {
    return {doc.Messages().begin(), doc.Messages().end()};
}

// Both ends are included: from 1 to 25 adds 25 lines.
void AddNumbered(CSessionDocument& doc, int from, int to) {
    for (int i = from; i <= to; ++i)
        doc.AddText("line " + std::to_string(i));
}

TEST(SessionDocument, FullListDropsTheOldestOnAppend) {
    CSessionDocument doc;
    ASSERT_EQ(doc.MessageLimit(), 25u);
    AddNumbered(doc, 1, 25);
    ASSERT_EQ(doc.Messages().size(), 25u);
    doc.AddText("line 26");
    EXPECT_EQ(doc.Messages().size(), 25u);
    EXPECT_EQ(doc.Messages().front(), "line 2");
    EXPECT_EQ(doc.Messages().back(), "line 26");
}

TEST(SessionDocument, LoweredLimitCutsOnTheNextAppend) {
    CSessionDocument doc;
    AddNumbered(doc, 1, 25);
    doc.SetMessageLimit(10);
    EXPECT_EQ(doc.Messages().size(), 25u);
    doc.AddMessage(kVerifyFail);
    std::vector<std::string> expected;
    for (int i = 17; i <= 25; ++i)
        expected.push_back("line " + std::to_string(i));
    expected.push_back("Verify Fail");
    EXPECT_EQ(Lines(doc), expected);
}

TEST(SessionDocument, MessageWithSuffixIsOneLine) {
    CSessionDocument doc;
    doc.AddMessage(kProgramFail, " on sockets 1, 3");
    doc.AddMessage(kCommError);
    EXPECT_EQ(Lines(doc), (std::vector<std::string>{"Program Fail on sockets 1, 3",
                                                    "Communication Error with Programmer"}));
}

TEST(SessionDocument, LimitStaysInRange) {
    // Values outside 4 to 1024 move to the nearer end. 4000000000 must count as large: held in a
    // signed 32-bit int it would be negative and end up as 4.
    const struct {
        unsigned set;
        unsigned kept;
    } cases[] = {{0, 4}, {3, 4}, {4, 4}, {1024, 1024}, {1025, 1024}, {4000000000u, 1024}};
    for (const auto& c : cases) {
        CSessionDocument doc;
        doc.SetMessageLimit(c.set);
        EXPECT_EQ(doc.MessageLimit(), c.kept) << c.set;
        // More lines than the largest limit, so the list is full in each case and its size equals
        // the limit.
        AddNumbered(doc, 1, 2000);
        EXPECT_EQ(doc.Messages().size(), c.kept) << c.set;
        EXPECT_EQ(doc.Messages().back(), "line 2000");
    }
}

TEST(SessionDocument, ReadsItsSettings) {
    // Numbers are clamped as in the setter ("-7" gives 4, "5000" gives 1024), while text that is
    // no number gives the default, 25. For the flag, "2" and "-1" count as set and "x" does not.
    const struct {
        const char* messages;  // nullptr: not stored
        const char* highlight;
        unsigned limit;
        bool highlighted;
    } cases[] = {
        {nullptr, nullptr, 25, false}, {"100", "1", 100, true},    {"0", "0", 4, false},
        {"-7", "2", 4, true},          {"5000", "-1", 1024, true}, {"many", "x", 25, false},
    };
    for (const auto& c : cases) {
        CMemorySettingsStore store;
        if (c.messages)
            store.WriteString("responsewindow", "MESSAGES", c.messages);
        if (c.highlight)
            store.WriteString("ResponseWindow", "HighLight", c.highlight);
        CSessionDocument doc;
        doc.ReadResponseSettings(store);
        EXPECT_EQ(doc.MessageLimit(), c.limit) << (c.messages ? c.messages : "missing");
        EXPECT_EQ(doc.HighlightLast(), c.highlighted) << (c.highlight ? c.highlight : "missing");
    }
}

TEST(SessionDocument, ListenersHearSettersAndAppends) {
    CSessionDocument doc;
    int updates = 0;
    std::vector<std::string> printed;
    doc.AddViewListener([&] { ++updates; });
    doc.AddLineListener([&](const std::string& line) { printed.push_back(line); });

    doc.AddText("first");
    doc.AddMessage(kVerifyPass);
    EXPECT_EQ(updates, 0);  // appends wait for RefreshViews
    EXPECT_EQ(printed, (std::vector<std::string>{"first", "Verify Pass"}));

    doc.SetHighlightLast(true);
    EXPECT_TRUE(doc.HighlightLast());
    doc.SetMessageLimit(50);
    // One update for each of the two setters.
    EXPECT_EQ(updates, 2);
}

struct DialogCase {
    const char* typed;
    bool accepted;
    const char* message;  // shown when refused
};

// Two refusals are told apart: a whole number out of range, which includes 0 and one too long for
// any integer type, and text that is no unsigned whole number, such as "-5" or "12a". Blanks
// around a number are accepted.
TEST(ResponseOptionsDlg, ValidatesTheLimit) {
    const DialogCase cases[] = {
        {"4", true, nullptr},
        {"1024", true, nullptr},
        {" 100 ", true, nullptr},
        {"3", false, "Please enter an integer between 4 and 1024."},
        {"1025", false, "Please enter an integer between 4 and 1024."},
        {"0", false, "Please enter an integer between 4 and 1024."},
        {"99999999999999999999999", false, "Please enter an integer between 4 and 1024."},
        {"", false, "Please enter a positive integer."},
        {"-5", false, "Please enter a positive integer."},
        {"12a", false, "Please enter a positive integer."},
    };
    for (const DialogCase& c : cases) {
        CSessionDocument doc;
        // 30 is neither the default nor a typed value, so a limit that was reset or changed by
        // mistake shows.
        doc.SetMessageLimit(30);
        CScriptedUserInterface ui;
        CResponseOptionsDlg dialog(doc);
        EXPECT_EQ(dialog.TemplateId(), 6009);
        dialog.OnInitDialog(ui);
        EXPECT_EQ(dialog.messages, "30");
        EXPECT_FALSE(dialog.highlight);

        dialog.messages = c.typed;
        dialog.highlight = true;
        EXPECT_EQ(dialog.OnOK(ui), c.accepted) << c.typed;
        if (c.accepted) {
            EXPECT_TRUE(ui.boxes.empty()) << c.typed;
            EXPECT_EQ(doc.MessageLimit(), std::stoul(c.typed)) << c.typed;
            EXPECT_TRUE(doc.HighlightLast()) << c.typed;
        } else {
            ASSERT_EQ(ui.boxes.size(), 1u) << c.typed;
            EXPECT_EQ(ui.boxes[0].text, c.message) << c.typed;
            EXPECT_EQ(doc.MessageLimit(), 30u) << c.typed;  // nothing changes until OK succeeds
            EXPECT_FALSE(doc.HighlightLast()) << c.typed;
        }
    }
}

TEST(ResponseOptionsDlg, FlagGoesFirstAndCancelChangesNothing) {
    CSessionDocument doc;
    std::vector<std::string> seen;
    doc.AddViewListener([&] {
        // Each entry is a snapshot taken inside the update, which makes the order of the setters
        // visible: "1/25" has the new flag with the old limit.
        seen.push_back(std::to_string(doc.HighlightLast()) + "/" +
                       std::to_string(doc.MessageLimit()));
    });
    CScriptedUserInterface ui;
    ui.OnNextDialog([](CDialog& d) {
        auto& dialog = dynamic_cast<CResponseOptionsDlg&>(d);
        dialog.messages = "12";
        dialog.highlight = true;
        return IDOK;
    });
    CResponseOptionsDlg dialog(doc);
    EXPECT_EQ(ui.RunModal(dialog), IDOK);
    EXPECT_EQ(seen, (std::vector<std::string>{"1/25", "1/12"}));

    ui.OnNextDialog([](CDialog& d) {
        dynamic_cast<CResponseOptionsDlg&>(d).messages = "99";
        return IDCANCEL;
    });
    CResponseOptionsDlg again(doc);
    EXPECT_EQ(ui.RunModal(again), IDCANCEL);
    EXPECT_EQ(doc.MessageLimit(), 12u);
    EXPECT_TRUE(doc.HighlightLast());
    // Still the two updates of the first dialog: cancelling called no setter.
    EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
