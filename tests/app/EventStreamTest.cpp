// The event stream carries what the person saw and what the commands did, in
// the order it happened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "common/ObservedUserInterface.h"
#include "resources/CommandIds.h"
#include "resources/MessageIds.h"
#include "testing/FakeSystem.h"
#include "testing/ScriptedUserInterface.h"

namespace {

// Keeps a copy of each event it is handed. The observer captures this object's address, so the
// object must stay where it is for as long as the stream may call it.
struct Recorded {
    std::vector<CRunEvent> events;
    CEventStream::Observer Observer() {
        return [this](const CRunEvent& event) { events.push_back(event); };
    }
};

TEST(EventStream, ACommandBracketsItsLinesAndBoxesWithItsStatus) {
    CFakeSystem system;
    CScriptedUserInterface person;
    CMemorySettingsStore store;
    CAppSettings settings;
    CSessionDocument document;
    CObservedUserInterface observed(person);
    CMainFrame frame{system, observed, store, settings, document};
    // The frame needs the interface at construction and the interface needs the frame's stream, so
    // the stream is attached afterwards, before any box is shown.
    observed.Attach(frame.events);
    Recorded recorded;
    frame.events.Add(recorded.Observer());

    // Queued ahead of the command: the box opens inside OnCommand and takes this answer, which the
    // event then reports as "retry".
    person.AnswerNext(IDRETRY);
    // Puts a handler of the test's own behind the command, giving one line, one box and one status
    // between start and end.
    frame.SetCommand(kCmdProgram, [&] {
        document.AddText("Programming Device");
        observed.MessageBox("Program Fail", "Programming Error", MsgButtons::AbortRetryIgnore,
                            MsgIcon::Error, 0);
        frame.lastStatus = kProgramFail;
    });
    frame.OnCommand(kCmdProgram);

    // Stops the test on a wrong count, because the checks below index the vector directly.
    ASSERT_EQ(recorded.events.size(), 4u);
    EXPECT_EQ(recorded.events[0].kind, CRunEvent::Kind::CommandStart);
    EXPECT_EQ(recorded.events[0].command, kCmdProgram);
    EXPECT_EQ(recorded.events[1].kind, CRunEvent::Kind::Line);
    EXPECT_EQ(recorded.events[1].text, "Programming Device");
    EXPECT_EQ(recorded.events[2].kind, CRunEvent::Kind::Box);
    EXPECT_EQ(recorded.events[2].buttons, "abort retry ignore");
    EXPECT_EQ(recorded.events[2].answer, "retry");
    EXPECT_EQ(recorded.events[3].kind, CRunEvent::Kind::CommandEnd);
    // The end event carries the value the handler left in lastStatus.
    EXPECT_EQ(recorded.events[3].status, kProgramFail);
    EXPECT_FALSE(recorded.events[3].statusText.empty());
}

TEST(EventStream, AnObserverRemovedHearsNothingMore) {
    CEventStream stream;
    int heard = 0;
    // Remove needs this handle. The first Emit raises the count to 1 and the second must leave it
    // there.
    const int handle = stream.Add([&heard](const CRunEvent&) { ++heard; });
    stream.Emit({});
    stream.Remove(handle);
    stream.Emit({});
    EXPECT_EQ(heard, 1);
}

}  // namespace
