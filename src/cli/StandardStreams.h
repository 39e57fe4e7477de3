#pragma once

#include <functional>
#include <string>

// "-" names standard input (a file to send, a batch file) or standard output (a
// file to receive, a listing written as CSV), as command-line tools take it.
bool IsStandardStream(const std::string& path);

// Standard input held in a temporary file for the run: a send and a batch file
// read their file more than once (the format guess, then the download; --check
// and the run), which a pipe cannot do. The file goes when this does.
class CStandardInputFile {
public:
    CStandardInputFile() = default;
    ~CStandardInputFile();
    CStandardInputFile(const CStandardInputFile&) = delete;
    CStandardInputFile& operator=(const CStandardInputFile&) = delete;

    // Copies standard input; false with the reason when it cannot be read or kept.
    bool Take(std::string& error);
    const std::string& Path() const { return m_path; }

private:
    std::string m_directory;
    std::string m_path;
};

// Copies the file at path to write (standard output), piece by piece so that a
// reader that left stops it soon; false when write refused a piece, or with
// error set when the file could not be read.
bool CopyFileTo(const std::string& path, const std::function<bool(const std::string&)>& write,
                std::string& error);
