/*
 * Reads a recorded trace into bursts and plays the programmer's side back. LoadTrace and
 * ParseTrace produce the list, and CReplayPeer walks it with m_next. Receive compares incoming
 * bytes with the sent burst at m_next; once that is complete, QueueReplies moves the received
 * bursts after it into m_due with their due times, and Poll hands them out when the time comes.
 * Whichever of Receive and Poll runs first starts the replay. The first wrong byte ends the
 * matching for good.
 */
#include "sim/Replay.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace sim {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Appends to bytes, and on failure leaves there what came before the bad escape; ParseTrace then
// discards that burst.
bool Unescape(const std::string& text, std::vector<uint8_t>& bytes, std::string& error) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes.push_back(static_cast<uint8_t>(text[i]));
            continue;
        }
        if (i + 1 >= text.size()) {
            error = "a backslash ends the line";
            return false;
        }
        const char code = text[++i];
        if (code == 'r') {
            bytes.push_back('\r');
        } else if (code == 'n') {
            bytes.push_back('\n');
        } else if (code == '\\') {
            // Here i stands on the 'x', so both digits must exist at i + 1 and i + 2. A short
            // "\x4" falls through to the error.
            bytes.push_back('\\');
        } else if (code == 'x' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            bytes.push_back(
                static_cast<uint8_t>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
            i += 2;
        } else {
            error = std::string("unknown escape \\") + code;
            return false;
        }
    }
    return true;
}

// The reverse of Unescape, for reports. count limits bytes, not characters: one byte 0x07 becomes
// the four characters "\x07". A range past the end is cut short.
std::string Printable(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    std::string text;
    for (size_t i = from; i < bytes.size() && i < from + count; ++i) {
        const uint8_t b = bytes[i];
        if (b == '\r') {
            text += "\\r";
        } else if (b == '\n') {
            text += "\\n";
        } else if (b == '\\') {
            text += "\\\\";
        } else if (b >= 0x20 && b < 0x7F) {
            text += static_cast<char>(b);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            text += hex;
        }
    }
    return text;
}

}  // namespace

bool ParseTrace(const std::string& text, std::vector<TraceBurst>& bursts, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    for (size_t number = 1; std::getline(lines, line); ++number) {
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] == '#')
            continue;
        const auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        size_t end = first;
        while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])))
            ++end;
        // Nineteen digits at most stay below 2^64, so stoull cannot throw for being out of range.
        if (end == first || end - first > 19)
            return fail("no time in microseconds");
        TraceBurst burst;
        burst.timeUs = std::stoull(line.substr(first, end - first));
        // The arrow is compared with its blanks: in "1200 -> R6\r" the time ends at 4 and the
        // bytes start at 8.
        const std::string direction = line.substr(end, 4);
        if (direction == " -> ") {
            burst.sent = true;
        } else if (direction != " <- ") {
            return fail("no direction (-> or <-) after the time");
        }
        std::string why;
        if (!Unescape(line.substr(end + 4), burst.bytes, why))
            return fail(why);
        // Receive reads the first byte of an expected burst without checking that there is one.
        if (burst.bytes.empty())
            return fail("a burst without bytes");
        // QueueReplies subtracts these times unsigned, so a step back would become a huge delay.
        // Equal times are fine.
        if (!bursts.empty() && burst.timeUs < bursts.back().timeUs)
            return fail("the time goes backwards");
        bursts.push_back(std::move(burst));
    }
    return true;
}

bool LoadTrace(const std::string& path, std::vector<TraceBurst>& bursts, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read the trace '" + path + "'";
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    if (!ParseTrace(text, bursts, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// The bursts must keep what ParseTrace ensures: none empty, and times that do not decrease. report
// may be empty.
CReplayPeer::CReplayPeer(std::vector<TraceBurst> bursts,
                         std::function<void(const std::string&)> report)
    : m_bursts(std::move(bursts)), m_report(std::move(report)) {}

void CReplayPeer::QueueReplies(uint64_t nowMs) {
    // Delays count from the burst before the replies, or at the start from the first burst, which
    // is then due at once. If a burst sent at 1000000 us completes at 500 ms, replies recorded at
    // 1015000 and 1040000 us fall due at 515 and 540 ms.
    const uint64_t fromUs =
        m_next > 0 ? m_bursts[m_next - 1].timeUs : (m_bursts.empty() ? 0 : m_bursts.front().timeUs);
    while (m_next < m_bursts.size() && !m_bursts[m_next].sent) {
        const TraceBurst& reply = m_bursts[m_next];
        m_due.push_back({nowMs + (reply.timeUs - fromUs) / 1000, reply.bytes});
        ++m_next;
    }
    // Reported once, when the last burst is matched or queued, which can be before its bytes have
    // left through Poll.
    if (m_next == m_bursts.size() && !m_endReported) {
        m_endReported = true;
        if (m_report)
            m_report("replay: the recording ends after burst " + std::to_string(m_next));
    }
}

void CReplayPeer::Receive(const uint8_t* data, size_t n, uint64_t nowMs) {
    // Input may come before the first Poll. Leading replies must be queued first, so that m_next
    // stands on a sent burst or at the end.
    if (!m_started) {
        m_started = true;
        QueueReplies(nowMs);
    }
    for (size_t i = 0; i < n && !m_diverged; ++i) {
        if (m_next >= m_bursts.size()) {
            m_diverged = true;
            if (m_report)
                m_report("replay: the program sent \"" +
                         Printable(std::vector<uint8_t>(data + i, data + n), 0, 40) +
                         "\" after the end of the recording");
            return;
        }
        const TraceBurst& expected = m_bursts[m_next];
        if (data[i] != expected.bytes[m_matched]) {
            m_diverged = true;
            // The bytes matched so far were equal to the recording, so they are printed from it;
            // earlier calls did not keep them.
            if (m_report)
                m_report("replay: burst " + std::to_string(m_next + 1) + " expected \"" +
                         Printable(expected.bytes, 0, 60) + "\", the program sent \"" +
                         Printable(expected.bytes, 0, m_matched) +
                         Printable(std::vector<uint8_t>(data + i, data + n), 0, 40) + "\"");
            return;
        }
        // m_matched lasts between calls, so "R6\r" may arrive as "R" and "6\r", and one call may
        // also complete several bursts.
        if (++m_matched == expected.bytes.size()) {
            m_matched = 0;
            ++m_next;
            QueueReplies(nowMs);
        }
    }
}

std::vector<uint8_t> CReplayPeer::Poll(uint64_t nowMs) {
    if (!m_started) {
        // What the programmer said before it was asked anything.
        m_started = true;
        QueueReplies(nowMs);
    }
    std::vector<uint8_t> out;
    // Looks at the front alone, so replies leave in recorded order even if one further back falls
    // due sooner.
    while (!m_due.empty() && m_due.front().atMs <= nowMs) {
        out.insert(out.end(), m_due.front().bytes.begin(), m_due.front().bytes.end());
        m_due.pop_front();
    }
    return out;
}

// The 0 before the start makes the host poll without waiting, which gets replies recorded ahead of
// any request going.
uint64_t CReplayPeer::NextEventMs() const {
    if (!m_started)
        return 0;
    return m_due.empty() ? UINT64_MAX : m_due.front().atMs;
}

}  // namespace sim
