/*
 * Turns run events into JSON Lines: one object for each event, written to a stdio stream as it
 * happens. The registered listener passes the event to a builder that picks the keys by its kind,
 * then prints the result on a single line. Keys without a meaningful value are mostly left out
 * rather than sent empty, so a reader has to test for them.
 */
#include <nlohmann/json.hpp>

#include "cli/BatchRun.h"
#include "common/EventStream.h"

namespace {

// The ordered variant of the JSON type keeps keys in the order they are assigned, so "event" comes
// first in the line.
nlohmann::ordered_json EventObject(const CRunEvent& event) {
    using Kind = CRunEvent::Kind;
    nlohmann::ordered_json j;
    switch (event.kind) {
        case Kind::Line:
            j["event"] = "line";
            j["text"] = event.text;
            break;
        case Kind::Box:
            j["event"] = "box";
            j["text"] = event.text;
            j["caption"] = event.caption;
            j["buttons"] = event.buttons;
            j["answer"] = event.answer;
            break;
        case Kind::CommandStart:
        case Kind::CommandEnd:
            j["event"] = "command";
            j["phase"] = event.kind == Kind::CommandStart ? "start" : "end";
            j["name"] = event.name;
            // A command number or batch line of 0 stands for none, so its key is omitted.
            if (event.command != 0)
                j["number"] = event.command;
            if (event.batchLine != 0)
                j["line"] = event.batchLine;
            if (!event.text.empty())
                j["text"] = event.text;
            if (event.kind == Kind::CommandEnd) {
                j["ok"] = event.ok;
                j["status"] = event.status;
                j["statusText"] = event.statusText;
                j["failedSockets"] = event.failedSockets;
                j["occupiedSockets"] = event.occupiedSockets;
                // The size goes with the path: without an image a size of 0 would look like an
                // empty file.
                if (!event.imagePath.empty()) {
                    j["imagePath"] = event.imagePath;
                    j["imageSize"] = event.imageSize;
                }
                if (!event.checksum.empty())
                    j["checksum"] = event.checksum;
                if (!event.answer.empty())
                    j["answer"] = event.answer;
            }
            break;
        case Kind::Progress:
            j["event"] = "progress";
            // A negative percent marks progress of unknown extent, reported as a byte count. A
            // line carries one of the two keys, not both.
            if (event.percent >= 0)
                j["percent"] = event.percent;
            else
                j["bytes"] = event.bytes;
            break;
        case Kind::SerialReserved:
        case Kind::SerialCommitted:
        case Kind::SerialReleased:
            j["event"] = "serial";
            j["phase"] = event.kind == Kind::SerialReserved    ? "reserved"
                         : event.kind == Kind::SerialCommitted ? "committed"
                                                               : "released";
            j["numbers"] = event.numbers;
            j["text"] = event.text;
            break;
        case Kind::RunEnd:
            j["event"] = "run";
            j["exitStatus"] = event.exitStatus;
            j["passed"] = event.passed;
            j["failed"] = event.failed;
            break;
    }
    return j;
}

}  // namespace

// The listener keeps the bare pointer, so out must stay open for as long as events may arrive. The
// result is what Add returns.
int AddJsonEvents(CEventStream& events, FILE* out) {
    return events.Add([out](const CRunEvent& event) {
        // Device names and programmer replies may hold any byte; JSON is UTF-8,
        // so a byte outside valid UTF-8 becomes U+FFFD rather than a broken line.
        const std::string line = EventObject(event).dump(
            -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        std::fputs(line.c_str(), out);
        std::fputc('\n', out);
        // Flushed after each event so that a program reading a pipe sees it at once, not when the
        // buffer fills.
        std::fflush(out);
    });
}
