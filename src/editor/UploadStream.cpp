/*
 * Separates upload data from its closing status by holding back whatever could still be the start
 * of that status. Done and Refused are final: later pieces are ignored and yield no data.
 */
#include "editor/UploadStream.h"

#include <algorithm>

namespace {
constexpr char kTrailer[] = "\r\n00\r\n>";
constexpr size_t kTrailerLength = sizeof kTrailer - 1;
}  // namespace

CUploadStream::State CUploadStream::Feed(const char* bytes, size_t count, std::string& data) {
    data.clear();
    if (m_state != State::More)
        return m_state;
    m_held.append(bytes, count);
    // The record formats the moves use hold no prompt character, so the first
    // one ends the stream.
    const size_t prompt = m_held.find('>');
    if (prompt != std::string::npos) {
        const size_t end = prompt + 1;
        if (end >= kTrailerLength &&
            m_held.compare(end - kTrailerLength, kTrailerLength, kTrailer) == 0) {
            data.assign(m_held, 0, end - kTrailerLength);
            m_state = State::Done;
        } else {
            m_state = State::Refused;
        }
        m_held.clear();
        return m_state;
    }
    // Without a prompt, at most six of the trailer's seven characters can have arrived. With ten
    // bytes held, four are released and six kept.
    const size_t keep = std::min(m_held.size(), kTrailerLength - 1);
    data.assign(m_held, 0, m_held.size() - keep);
    m_held.erase(0, m_held.size() - keep);
    return State::More;
}
