#pragma once

#include <cstddef>
#include <cstdint>

#include "resources/MessageIds.h"

class CReceiveFile;
struct CReceiveRequest;

// Where an upload ends, whatever wire it came over and however it was cut into
// pieces. Every received byte goes through Take; the last bytes are held back
// until it is clear they are not the closing status reply, so no byte of it
// reaches the file. A closing reply counts as the end only where the format
// allows it: at once after the byte count the format promises ("D"), after
// silence for the other binary formats (their data may hold the same seven
// bytes), at once for text. A closing reply whose status is not 00 is the programmer's refusal.
class CUploadFraming {
public:
    // The sequence that ends a good upload, and its length.
    static constexpr char kClosing[] = "\r\n00\r\n>";
    static constexpr size_t kClosingLength = 7;

    enum class Seen {
        Data,         // the byte is data (or may still be)
        Ended,        // the closing reply ended the upload
        Refused,      // the programmer ended it with a status other than 00
        EndIfSilent,  // a closing reply, which ends the upload unless data follow
    };

    // promptOnly: the programmer ends its uploads with ">" alone.
    CUploadFraming(CReceiveFile& file, const CReceiveRequest& request, bool promptOnly);

    Seen Take(uint8_t byte);
    // The upload ended after EndIfSilent: what that closing reply meant.
    Seen Silence() const { return m_candidate; }
    // The upload failed: the bytes still held back go to the file too, so what
    // is kept of a failed upload is every byte that arrived.
    void KeepHeldBytes();

    uint64_t Received() const { return m_received; }
    // The programmer's status in a refusing closing reply, as a message number.
    StatusCode RefusalStatus() const;
    // False once a file write failed.
    bool Written() const { return !m_writeFailed; }

private:
    bool WindowIs(const char* text) const;
    bool WindowIsRefusal() const;
    uint64_t DataBytesBeforeWindow() const;
    void Emit(uint8_t byte);

    CReceiveFile& m_file;
    const CReceiveRequest& m_request;
    const size_t m_length;
    uint8_t m_window[kClosingLength] = {};
    uint64_t m_received = 0;
    bool m_writeFailed = false;
    Seen m_candidate = Seen::Data;
};
