#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CUserInterface;

// What the caller of an upload knows of how it ends.
struct CReceiveRequest {
    // Gets SetProgress with the number of whole kilobytes received.
    CUserInterface* progress = nullptr;
    // The programmer ends its uploads with ">" alone (over serial).
    bool shortTrailer = false;
    // The format may carry any byte, the closing sequence's too: a closing
    // sequence is only taken as the end when no data byte follows it.
    bool binary = false;
    // The number of data bytes the upload carries when the format says so (plain
    // binary of a known RAM range): the closing sequence after them ends the
    // upload at once, without the wait for silence. 0 when unknown.
    uint64_t expectedBytes = 0;
};

// The file an upload goes into. The data are written into a temporary file
// beside the target and only renamed over it once the whole upload is on disk,
// so a receive that fails half-way never destroys the file that was there; what
// did arrive is kept beside the target under PartialPath(). Writes go through a
// buffer, and every write, the flush and the rename are checked.
class CReceiveFile {
public:
    CReceiveFile() = default;
    ~CReceiveFile();
    CReceiveFile(const CReceiveFile&) = delete;
    CReceiveFile& operator=(const CReceiveFile&) = delete;

    // 0, or the errno of why the target cannot be written. The path is used as
    // given: the file system tells names apart by case.
    int Open(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }

    // False after a write failure; the cause stays in WriteError().
    bool Write(const uint8_t* bytes, size_t count);
    // Flushes, syncs and renames the data over the target; false on any failure.
    bool Commit();
    // Ends an upload that failed: the data that arrived are kept beside the
    // target (PartialPath), or the temporary file is removed when none did.
    void Abandon();

    const std::string& Path() const { return m_path; }
    // The bytes handed to Write so far.
    uint64_t Bytes() const { return m_bytes; }
    int WriteError() const { return m_error; }
    // Where Abandon kept the data that arrived; empty when nothing was kept.
    const std::string& PartialPath() const { return m_partialPath; }
    // The response-window line of the transport that ended the upload in failure.
    const std::string& FailureLine() const { return m_failureLine; }
    void SetFailureLine(std::string line) { m_failureLine = std::move(line); }

private:
    bool Flush();

    std::string m_path;
    std::string m_tempPath;
    std::string m_partialPath;
    std::string m_failureLine;
    int m_fd = -1;
    int m_error = 0;
    uint64_t m_bytes = 0;
    bool m_targetExisted = false;
    unsigned m_targetMode = 0;
    std::vector<uint8_t> m_buffer;
};
