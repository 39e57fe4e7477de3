#include <gtest/gtest.h>

#include <string>

#include "UpdateTestSupport.h"
#include "update/UpdateFiles.h"

namespace {

std::string Image() {
    std::string bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += static_cast<char>((i * 37 + i / 251) & 0xFF);
    return bytes;
}

// The distribution archive in each form it comes in: made by zip, behind a stub
// as a self-extracting one with its offsets adjusted by zip -A, and behind a
// stub whose offsets were never adjusted.
TEST(ExtractMatching, ReadsPlainAndSelfExtractingZipsAdjustedOrNot) {
    struct Case {
        const char* form;
        bool stub;
        bool adjust;
    };
    const Case cases[] = {
        {"zip", false, false}, {"sfx, zip -A", true, true}, {"sfx, not adjusted", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        CTestDir dir;
        const std::string source = dir.Make("source");
        const std::string out = dir.Make("out");
        WriteFile(source + "FLASH127.TBN", Image());
        WriteFile(source + "README.TXT", "not wanted");
        ASSERT_TRUE(Zip(source, dir.path + "plain.zip", "FLASH127.TBN README.TXT"));
        std::string archive = dir.path + "plain.zip";
        if (c.stub) {
            archive = dir.path + "FLASH127.EXE";
            std::string stub(6000, '\0');
            for (size_t i = 0; i < stub.size(); ++i)
                stub[i] = static_cast<char>("MZ stub "[i % 8]);
            WriteFile(archive, stub + FileText(dir.path + "plain.zip"));
            if (c.adjust) {
                ASSERT_TRUE(Shell("zip -q -A '" + archive + "'"));
            }
        }
        std::vector<std::string> extracted;
        EXPECT_EQ(ExtractMatching(archive, out, "FLASH127.TBN", &extracted), 0);
        EXPECT_EQ(extracted, std::vector<std::string>{out + "FLASH127.TBN"});
        EXPECT_EQ(FileText(out + "FLASH127.TBN"), Image());
        EXPECT_EQ(ListTree(out), std::set<std::string>{"FLASH127.TBN"});
    }
}

// FAT media mounted with lower-case short names: the pattern matches whatever
// the case, and a data file already there under another case is replaced in
// place, not joined by a second one the start-up might not pick.
TEST(ExtractMatching, MatchesAnyCaseAndReplacesTheFileOfTheSameNameInAnotherCase) {
    CTestDir dir;
    const std::string source = dir.Make("source");
    const std::string data = dir.Make("data");
    WriteFile(source + "m201.dat", "#INTEL\nnew;\n.\n");
    WriteFile(source + "Lumen32.Dat", "#AMD\n.\n");
    ASSERT_TRUE(Zip(source, dir.path + "dat127.exe", "m201.dat Lumen32.Dat"));
    WriteFile(data + "M201.DAT", "old");

    EXPECT_EQ(ExtractMatching(dir.path + "dat127.exe", data, "*.DAT"), 0);
    EXPECT_EQ(ListTree(data), (std::set<std::string>{"M201.DAT", "Lumen32.Dat"}));
    EXPECT_EQ(FileText(data + "M201.DAT"), "#INTEL\nnew;\n.\n");
    EXPECT_EQ(FindIgnoringCase(data, "lumen32.dat"), data + "Lumen32.Dat");
}

// Entries that would land outside the destination, or that are links (a zip
// carries no hard links or devices), are refused; the plain entry beside them is still extracted,
// and nothing appears anywhere but in the destination.
TEST(ExtractMatching, RefusesTheWholeArchiveForAnEntryThatClimbsOutIsAbsoluteOrIsALink) {
    CTestDir dir;
    const std::string data = dir.Make("data");
    const std::string decoy = dir.Make("decoy");
    WriteFile(decoy + "keep.DAT", "decoy");
    WriteFile(data + "good.DAT", "old");
    struct Case {
        const char* what;
        CraftedEntry entry;
    };
    const Case cases[] = {
        {"climbs out", {"../evil.DAT", "evil", ""}},
        {"climbs out deeper", {"a/../../decoy/evil.DAT", "evil", ""}},
        {"climbs out, matching nothing", {"../evil.txt", "evil", ""}},
        {"absolute into the decoy", {decoy + "evil.DAT", "evil", ""}},
        {"absolute into /tmp", {"/tmp/evil.DAT", "evil", ""}},
        {"symbolic link", {"link.DAT", "", decoy + "keep.DAT"}},
    };
    const CraftedEntry good = {"good.DAT", "good", ""};
    for (const Case& c : cases) {
        // The good entry before the bad one as well as after it: nothing of
        // the archive lands either way.
        for (bool goodFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (goodFirst ? ", good entry first" : ""));
            const std::string archive = dir.path + "crafted.zip";
            ASSERT_TRUE(CraftZip(archive, goodFirst ? std::vector<CraftedEntry>{good, c.entry}
                                                    : std::vector<CraftedEntry>{c.entry, good}));
            std::string detail;
            EXPECT_EQ(ExtractMatching(archive, data, "*.DAT", nullptr, &detail),
                      UnzipCode::kOperationSkipped);
            EXPECT_NE(detail.find(c.entry.name), std::string::npos) << detail;
            EXPECT_EQ(ListTree(data), std::set<std::string>{"good.DAT"});
            EXPECT_EQ(FileText(data + "good.DAT"), "old");
            EXPECT_EQ(ListTree(decoy), std::set<std::string>{"keep.DAT"});
            EXPECT_EQ(FileText(decoy + "keep.DAT"), "decoy");
            EXPECT_FALSE(Exists(dir.path + "evil.DAT"));
        }
    }
    EXPECT_FALSE(Exists("/tmp/evil.DAT"));
}

// A check the new files must pass (the update's: each reads as a device list)
// sees every entry before any replaces its old file, and one refusal keeps
// them all out.
TEST(ExtractMatching, ReplacesNothingUnlessEveryEntryPassesTheCheck) {
    CTestDir dir;
    const std::string data = dir.Make("data");
    WriteFile(data + "A.DAT", "old a");
    WriteFile(data + "B.DAT", "old b");
    ASSERT_TRUE(CraftZip(dir.path + "d.zip", {{"A.DAT", "new a", ""}, {"B.DAT", "bad", ""}}));
    std::vector<std::string> seen;
    const FileCheck refuseBad = [&seen](const std::string& path, std::string& why) {
        seen.push_back(FileText(path));
        why = "it lists no device";
        return seen.back() != "bad";
    };
    std::string detail;
    EXPECT_EQ(ExtractMatching(dir.path + "d.zip", data, "*.DAT", nullptr, &detail, refuseBad),
              UnzipCode::kOperationSkipped);
    EXPECT_EQ(detail, "B.DAT: it lists no device");
    EXPECT_EQ(seen, (std::vector<std::string>{"new a", "bad"}));
    EXPECT_EQ(ListTree(data), (std::set<std::string>{"A.DAT", "B.DAT"}));
    EXPECT_EQ(FileText(data + "A.DAT"), "old a");
    EXPECT_EQ(FileText(data + "B.DAT"), "old b");

    std::vector<std::string> extracted;
    EXPECT_EQ(ExtractMatching(dir.path + "d.zip", data, "A.DAT", &extracted, nullptr, refuseBad),
              0);
    EXPECT_EQ(extracted, std::vector<std::string>{data + "A.DAT"});
    EXPECT_EQ(FileText(data + "A.DAT"), "new a");
}

// An entry in a sub-folder of the archive is written as destination + its base
// name; a link already standing at that name is replaced, not followed.
TEST(ExtractMatching, WritesTheBaseNameAndReplacesALinkInsteadOfFollowingIt) {
    CTestDir dir;
    const std::string data = dir.Make("data");
    const std::string decoy = dir.Make("decoy");
    WriteFile(decoy + "target", "decoy");
    ASSERT_EQ(::symlink((decoy + "target").c_str(), (data + "M201.DAT").c_str()), 0);
    ASSERT_TRUE(CraftZip(dir.path + "a.zip", {{"disk1/data/M201.DAT", "fresh", ""}}));

    EXPECT_EQ(ExtractMatching(dir.path + "a.zip", data, "*.DAT"), 0);
    EXPECT_EQ(FileText(data + "M201.DAT"), "fresh");
    struct stat info {};
    ASSERT_EQ(::lstat((data + "M201.DAT").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(FileText(decoy + "target"), "decoy");
}

// The extraction's own scratch names are no reserved names: an entry called
// like one is extracted as any other, and nothing else is left.
TEST(ExtractMatching, AnEntryNamedLikeATemporaryFileIsExtractedAsAnyOther) {
    CTestDir dir;
    const std::string data = dir.Make("data");
    ASSERT_TRUE(CraftZip(dir.path + "t.zip", {{".vantor-new-AbC123", "entry", ""}}));
    std::vector<std::string> extracted;
    EXPECT_EQ(ExtractMatching(dir.path + "t.zip", data, "*", &extracted), 0);
    EXPECT_EQ(extracted, std::vector<std::string>{data + ".vantor-new-AbC123"});
    EXPECT_EQ(ListTree(data), std::set<std::string>{".vantor-new-AbC123"});
    EXPECT_EQ(FileText(data + ".vantor-new-AbC123"), "entry");
}

// Every way a distribution archive goes wrong, with the message it maps to; a
// failure leaves the destination as it was (no half-written file, no
// temporary beside it).
TEST(ExtractMatching, MapsEachFailureToItsMessageAndLeavesTheDestinationAlone) {
    CTestDir dir;
    const std::string source = dir.Make("source");
    const std::string data = dir.Make("data");
    WriteFile(source + "M201.DAT", Image());
    WriteFile(data + "M201.DAT", "old list");
    const std::string good = dir.path + "good.zip";
    ASSERT_TRUE(Zip(source, good, "M201.DAT"));

    const std::string truncated = dir.path + "truncated.zip";
    const std::string whole = FileText(good);
    WriteFile(truncated, whole.substr(0, whole.size() / 2));

    const std::string encrypted = dir.path + "encrypted.zip";
    ASSERT_TRUE(Zip(source, encrypted, "M201.DAT", "-P secret"));

    // A method number no unzip knows, in the local and the central header.
    const std::string unknown = dir.path + "unknown.zip";
    ASSERT_TRUE(Zip(source, unknown, "M201.DAT", "-0"));
    std::string bytes = FileText(unknown);
    const size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    bytes[8] = 77;
    bytes[central + 10] = 77;
    WriteFile(unknown, bytes);

    const std::string notZip = dir.path + "notzip.exe";
    WriteFile(notZip, std::string(3000, 'x'));

    struct Case {
        const char* what;
        std::string archive;
        const char* pattern;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"missing", dir.path + "absent.zip", "*.DAT", 9, "Unzip Error - File not found"},
        {"truncated", truncated, "*.DAT", 2, "Unzip Error - Unexpected end of file"},
        {"encrypted", encrypted, "*.DAT", 41, "Unzip Error - File skipped, encrypted"},
        {"unknown method", unknown, "*.DAT", 42,
         "Unzip Error - File skipped, unknown compression method"},
        {"not a zip", notZip, "*.DAT", 3, "Unzip Error - Zip file structure invalid"},
        {"nothing matches", good, "FLASH127.TBN", 11, "Unzip Error - No file to extract"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string detail;
        const int code = ExtractMatching(c.archive, data, c.pattern, nullptr, &detail);
        EXPECT_EQ(code, c.code) << detail;
        EXPECT_EQ(UnzipErrorText(code), c.message);
        EXPECT_EQ(ListTree(data), std::set<std::string>{"M201.DAT"});
        EXPECT_EQ(FileText(data + "M201.DAT"), "old list");
    }
    EXPECT_EQ(UnzipErrorText(39), "Unzip Error - Unexpected end of file");
    EXPECT_EQ(UnzipErrorText(46), "Unzip Error - Can't extract a Volumn ID item");
    EXPECT_EQ(UnzipErrorText(7), "Unzip Error - Unknown error");
}

// Data files as the distribution disks carry them: compressed by mscompress
// (expanded), or plain, however short (copied byte for byte).
TEST(ExpandFile, ExpandsSzddAndCopiesAnyOtherFileUnchanged) {
    CTestDir dir;
    const std::string source = dir.Make("source");
    const std::string data = dir.Make("data");
    std::string list;
    for (int i = 0; i < 500; ++i)
        list += "DEVICE-" + std::to_string(i) + " & " + std::to_string(100000 + i) + ";\n";
    WriteFile(source + "M201.DAT", list);
    ASSERT_TRUE(Shell("cd '" + source + "' && mscompress M201.DAT"));
    const std::string compressed = FileText(source + "M201.DAT_");
    ASSERT_EQ(compressed.substr(0, 4), "SZDD");
    ASSERT_LT(compressed.size(), list.size());

    struct Case {
        const char* what;
        std::string file;
        std::string expected;
    };
    WriteFile(source + "short", "ab");
    WriteFile(source + "empty", "");
    const Case cases[] = {{"mscompress", source + "M201.DAT_", list},
                          {"plain", source + "M201.DAT", list},
                          {"two bytes", source + "short", "ab"},
                          {"empty", source + "empty", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(data + "M201.DAT", "old");
        std::string error;
        EXPECT_TRUE(ExpandFile(c.file, data + "M201.DAT", error)) << error;
        EXPECT_EQ(FileText(data + "M201.DAT"), c.expected);
        EXPECT_EQ(ListTree(data), std::set<std::string>{"M201.DAT"});
    }
}

// A damaged compressed file (cut inside its header or half-way through its
// data, made by mscompress), a source that is not there, or a copy the check
// refuses leaves the old data file whole: the copy is written beside it and only
// renamed once complete and accepted.
TEST(ExpandFile, AFailedCopyLeavesTheOldFileWhole) {
    CTestDir dir;
    const std::string source = dir.Make("source");
    const std::string data = dir.Make("data");
    std::string list;
    for (int i = 0; i < 300; ++i)
        list += "DEVICE-" + std::to_string(i * 7919) + " & " + std::to_string(100000 + i) + ";\n";
    WriteFile(source + "M201.DAT", list);
    ASSERT_TRUE(Shell("cd '" + source + "' && mscompress M201.DAT"));
    const std::string compressed = FileText(source + "M201.DAT_");
    WriteFile(source + "cut", compressed.substr(0, 12));
    WriteFile(source + "half", compressed.substr(0, compressed.size() / 2));
    WriteFile(data + "M201.DAT", "old list");
    const FileCheck refuse = [](const std::string&, std::string& why) {
        why = "refused";
        return false;
    };
    struct Case {
        std::string file;
        FileCheck accept;
        const char* reason;
    };
    const Case cases[] = {
        {source + "cut", {}, "read error"},       {source + "half", {}, "damaged (it expands to "},
        {source + "absent", {}, "cannot open"},   {source + "M201.DAT_", refuse, "refused"},
        {source + "M201.DAT", refuse, "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        EXPECT_FALSE(ExpandFile(c.file, data + "M201.DAT", error, c.accept));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(FileText(data + "M201.DAT"), "old list");
        EXPECT_EQ(ListTree(data), std::set<std::string>{"M201.DAT"});
    }
}

TEST(PrivateTempDir, IsPrivateAndGoesWithEverythingInIt) {
    std::string path;
    {
        CPrivateTempDir scratch;
        path = scratch.Path();
        ASSERT_FALSE(path.empty());
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        WriteFile(path + "FLASH127.TBN", "image");
    }
    EXPECT_FALSE(Exists(path));
}

}  // namespace
