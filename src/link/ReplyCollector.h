#pragma once

#include <cstddef>
#include <cstdint>

// Stores a programmer reply as it arrives, byte by byte, into a fixed buffer:
// NUL, XON and XOFF are dropped (the line's flow control and padding are not
// text), a CR not followed by LF gets one so that every line reads CR LF, and
// the prompt ends the reply. The buffer always stays NUL-terminated and is never
// written past its end; a reply too long for it keeps being taken up to the
// prompt, but what does not fit is dropped and Overflowed() says so.
class CReplyCollector {
public:
    static constexpr char kPrompt = '>';

    // size counts the terminating NUL.
    CReplyCollector(char* buffer, size_t size);

    // A second end character besides the prompt (the register port's prompt with
    // its top bit set); stored as received like the prompt.
    void AlsoEndOn(uint8_t byte) { m_secondPrompt = byte; }
    // Zero-fills the buffer and starts a new reply.
    void Reset();
    // True once the prompt has been taken; later bytes are not taken.
    bool Take(uint8_t byte);

    bool Complete() const { return m_complete; }
    bool Overflowed() const { return m_overflowed; }
    size_t Length() const { return m_length; }

private:
    void Store(char c);

    char* m_buffer;
    size_t m_size;
    size_t m_length = 0;
    bool m_afterCr = false;
    bool m_complete = false;
    bool m_overflowed = false;
    int m_secondPrompt = -1;
};

// True when text ends in a status reply, CR LF d d CR LF ">" with two
// hexadecimal digits: the end of a reply over the printer device, whose replies
// may carry a prompt character inside.
bool EndsInStatusReply(const uint8_t* text, size_t length);
// The status number of a text EndsInStatusReply accepted.
uint32_t StatusReplyCode(const uint8_t* text, size_t length);
