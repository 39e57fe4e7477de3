#pragma once

#include <string>

// The PC-side block move's copy of the RAM: a new file "BLK" plus six unique
// characters, opened for writing only by this process and closed on exec, and
// removed whichever way the move ends.
class CMoveTempFile {
public:
    // The directory it is made in: $TMPDIR, else $TMP, else the current
    // directory, taking the first that names a directory.
    static std::string Directory();

    CMoveTempFile() = default;
    ~CMoveTempFile();
    CMoveTempFile(const CMoveTempFile&) = delete;
    CMoveTempFile& operator=(const CMoveTempFile&) = delete;

    // False with errno kept in Error(); the pattern tried is Path() then.
    bool Create(const std::string& directory);
    // Every byte, or false with Error() set.
    bool Write(const char* bytes, size_t count);
    // Closes the descriptor; the file stays until destruction.
    bool Close();

    const std::string& Path() const { return m_path; }
    int Error() const { return m_error; }

private:
    std::string m_path;
    int m_fd = -1;
    bool m_created = false;
    int m_error = 0;
};
