#pragma once

#include <string>

// How a name found on disk may be: any regular file, or only one that is not a
// symbolic link (where the file is to be replaced, a link must not lead the
// write elsewhere).
enum class LinkRule { Follow, Refuse };

// directory + the entry whose name equals name ignoring case and that is a
// regular file; the exact name first. Empty when none is. Data files and
// distribution files on Linux come in any case (a FAT medium shows them in
// lower case); paths are never changed in case.
std::string FindFileIgnoringCase(const std::string& directory, const std::string& name,
                                 LinkRule links = LinkRule::Follow);

// What a directory entry of the mode st_mode is, for a message: "a regular
// file", "a symbolic link", "a directory", "a device", "a FIFO", "a socket".
const char* FileKindName(unsigned mode);
