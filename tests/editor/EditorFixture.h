/*
 * Runs the memory editor against a scripted serial link, so that a test states each command the
 * editor must send and the reply it gets. A test queues the expected steps first, often through
 * Open for the first page, then drives the editor with keys, characters, clicks or address text.
 * The callbacks handed to the editor record into the bench's own fields, which the test reads
 * afterwards. On destruction the bench checks that the link saw nothing outside the script and
 * that no queued step is left.
 */
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/ResponseLog.h"
#include "common/HexText.h"
#include "editor/MemoryEditor.h"
#include "testing/FakeSystem.h"
#include "testing/ScriptedLink.h"
#include "testing/ScriptedUserInterface.h"

// A reply as it comes over the line: the status digits on a line of their own, then the prompt
// character.
inline std::string Status(const std::string& digits) {
    return "\r\n" + digits + "\r\n>";
}

// 256 bytes that tell their page and position apart.
inline std::string PageBytes(uint32_t base) {
    // The sum wraps at 256 when narrowed to a char. Page 0x1200 starts at 0x12 * 7 = 0x7E, page
    // 0x100 at 07, and in page 0 each byte equals its own offset.
    std::string bytes(256, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((base >> 8) * 7 + i);
    return bytes;
}

class CLogLines : public CResponseLog {
public:
    // Keeps the message number in digits, not the message text, with the suffix directly behind
    // it.
    void AddMessage(StatusCode message, const std::string& suffix) override {
        lines.push_back(std::to_string(message) + suffix);
    }
    void AddText(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// What the widget was asked to do.
class CRecordingView : public CEditorView {
public:
    void InvalidatePage() override { ++pages; }
    // Offsets are kept in order and with repeats, so two redraws of one cell differ from a single
    // one.
    void InvalidateByte(int offset) override { bytes.push_back(offset); }
    void PlaceCaret() override { ++carets; }
    void AddressTextChanged() override {}
    void FocusAddressBox() override { ++addressBoxFocus; }
    void FocusView() override { ++viewFocus; }
    void EditModeChanged() override { ++modeChanges; }
    void WindowRect(int& left, int& top, int& right, int& bottom) override {
        left = 10, top = 20, right = 410, bottom = 320;
    }
    int pages = 0;
    std::vector<int> bytes;
    int carets = 0;
    int addressBoxFocus = 0;
    int viewFocus = 0;
    int modeChanges = 0;
};

// The editor over a scripted programmer with a PROM selected.
struct EditorBench {
    EditorBench() : link(system) {
        link.Configure(CLineSettings{});
        device.kind = DeviceKind::Prom;
        context.currentDevice = &device;
        context.deviceSelected = 1;
        context.limits.SetRamStart(0);
        context.limits.SetDeviceStart(0);
        context.limits.SetDeviceStop(0x7FFF);
        editor.SetView(&view);
    }
    // Runs for every test on the bench, so a test that expects no transfer needs only to queue
    // none: a stray command or an unused step fails it here.
    virtual ~EditorBench() {
        EXPECT_TRUE(link.protocolErrors.empty()) << ::testing::PrintToString(link.protocolErrors);
        EXPECT_EQ(link.StepsLeft(), 0u);
    }

    // The three set-up commands of a page transfer (and the offset, once).
    void ExpectSetUp(uint32_t base, bool offset = false) {
        link.Expect("S1 D\r", Status("00"));
        link.Expect("SR " + HexText(base) + "\r", Status("00"));
        // The stop address is inclusive: page 0x100 sends SR 100 and SE 1FF.
        link.Expect("SE " + HexText(base + 255) + "\r", Status("00"));
        if (offset)
            link.Expect("SO 0\r", Status("00"));
    }
    void ExpectFetch(uint32_t base, bool offset = false) {
        ExpectSetUp(base, offset);
        link.Expect("O\r", PageBytes(base) + Status("00"));
    }
    void ExpectWriteBack(uint32_t base, const std::string& bytes,
                         const std::string& status = "00") {
        ExpectSetUp(base);
        link.Expect("I\r", "");
        link.Expect(bytes, Status(status));
    }
    // Edit mode on the page at base, with the programmer's RAM ending at limit.
    void Open(uint32_t base = 0, uint32_t limit = 0x7FFFF) {
        ramSize = limit;
        // Rounds down to the page, so Open(0x1234) expects a read from 0x1200. With the offset
        // command this makes five writes, the 5 that tests compare link.written with.
        ExpectFetch(base & ~0xFFu, true);
        // A failure here leaves only Open; the calling test runs on.
        ASSERT_TRUE(editor.EnterEditMode(base));
    }
    uint32_t Address() const {
        return static_cast<uint32_t>(editor.PageBase() + editor.CursorOffset());
    }
    void Type(const std::string& text) {
        // The cast keeps characters above 7F from arriving as negative numbers.
        for (const char c : text)
            editor.OnChar(static_cast<unsigned char>(c));
    }

    CFakeSystem system;
    CScriptedUserInterface ui;
    CScriptedLink link;
    CDevice device{"27C010", "0710E6"};
    CDeviceContext context;
    CLogLines log;
    int busy = 0;
    uint32_t ramSize = 0x7FFFF;
    std::vector<CMemoryLimits> applied;
    std::vector<std::string> downloads;
    std::vector<std::string> downloadPaths;
    StatusCode downloadStatus = kSuccess;
    std::vector<unsigned> commandsRun;
    std::vector<unsigned> enabledCommands;
    CRecordingView view;
    // Declared last because its initialiser uses the members above, which must be built before it
    // and destroyed after it. The callbacks capture this bench, so the editor of a copy would
    // still call into the original.
    CMemoryEditor editor{CEditorEnvironment{
        ui, system, context, log, busy, [this]() -> CProgrammerLink& { return link; },
        [this] { return ramSize; },
        [this](const CMemoryLimits& limits) {
            applied.push_back(limits);
            return 1;
        },
        [] {},
        [this](const std::string& path) {
            // What the file holds when it is downloaded, and where it was.
            std::ifstream file(path, std::ios::binary);
            std::ostringstream contents;
            contents << file.rdbuf();
            downloads.push_back(contents.str());
            downloadPaths.push_back(path);
            return downloadStatus;
        },
        [this](unsigned command) { commandsRun.push_back(command); },
        [this](unsigned command) {
            // The list starts empty, so every command counts as disabled until a test adds it.
            for (unsigned enabled : enabledCommands)
                if (enabled == command)
                    return true;
            return false;
        }}};
};

// Bases are destroyed in reverse order, so the bench makes its closing checks while the gtest part
// still exists.
struct EditorFixture : ::testing::Test, EditorBench {};
