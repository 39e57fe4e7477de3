#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/AppSettings.h"
#include "platform/QtSettingsStore.h"
#include "platform/SqliteStationDatabase.h"

namespace fs = std::filesystem;

namespace {

// The settings locations are fixed on first use, so the private configuration
// directory must be in place before any test runs.
fs::path MakeConfigHome() {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal. The returned pointer refers to this local array, and is turned into a
    // path before the function ends.
    char pattern[] = "/tmp/vantor-settings-XXXXXX";
    const char* dir = mkdtemp(pattern);
    // Going on without the directory would let the tests touch the real settings of whoever runs
    // them.
    if (!dir)
        std::abort();
    setenv("XDG_CONFIG_HOME", dir, 1);
    return dir;
}
// One directory serves the whole run, so tests are kept apart by file name alone.
const fs::path kConfigHome = MakeConfigHome();

// A file that is missing or cannot be opened gives an empty string, not an error. Tests that
// compare contents before and after therefore need to know that the file was there. Binary mode
// keeps line ends and high bytes as they are on disk.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test its own settings file, named after the test. Open builds a new store on that
// file each time, so a second Open within a test shows what was saved and not what an earlier
// store still holds in memory.
class QtSettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what an earlier round left when tests are repeated in one process. A missing file
        // is no error here.
        fs::remove(Path());
    }
    fs::path Path() const { return kConfigHome / CQtSettingsStore::kCompany / (m_name + ".ini"); }
    std::unique_ptr<CQtSettingsStore> Open() const {
        return std::make_unique<CQtSettingsStore>(m_name);
    }

    std::string m_name;
};

TEST_F(QtSettingsStoreTest, LivesUnderTheCompanyInTheConfigurationDirectory) {
    auto store = Open();
    store->WriteString("Port", "Com", "LPT2");
    std::string error;
    ASSERT_TRUE(store->Flush(error)) << error;
    EXPECT_EQ(store->FileName(), Path().string());
    EXPECT_TRUE(fs::exists(Path()));
}

TEST_F(QtSettingsStoreTest, KeysAndSectionsIgnoreCase) {
    fs::create_directories(Path().parent_path());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the store opens it.
    std::ofstream(Path()) << "[PORT]\nCOM=LPT3\nstop=2\n";

    auto store = Open();
    EXPECT_EQ(store->GetString("Port", "Com", ""), "LPT3");
    EXPECT_EQ(store->GetInt("port", "Stop", 0), 2);
    store->WriteString("Port", "Com", "COM2");
    store->WriteInt("Files", "Count", 4);
    std::string error;
    ASSERT_TRUE(store->Flush(error)) << error;

    auto again = Open();
    EXPECT_EQ(again->GetString("port", "com", ""), "COM2");
    EXPECT_EQ(again->GetInt("FILES", "COUNT", 0), 4);
    // A key that is absent gives the caller's default.
    EXPECT_EQ(again->GetInt("Files", "Missing", 7), 7);
    const std::string text = ReadFile(Path());
    EXPECT_EQ(text.find("Com="), std::string::npos) << text;  // the stored spelling was kept
    EXPECT_NE(text.find("COM=COM2"), std::string::npos) << text;
}

// Values come back exactly as written, whatever the INI syntax makes of them.
TEST_F(QtSettingsStoreTest, AwkwardValuesRoundTrip) {
    const std::string values[] = {
        "",
        "plain",
        "a,b",
        "semi;colon",
        "\"quoted\"",
        "back\\slash",
        "@Variant(",
        "@@",
        " padded ",
        "line\nbreak",
        "tab\there",
        "C:\\WINDOWS\\",
        "Ünïcödé",
        "=equals=",
        "/srv/Dev Files/",
    };
    {
        auto store = Open();
        for (size_t i = 0; i < std::size(values); ++i) {
            store->WriteString("Values", std::string("K").append(std::to_string(i)), values[i]);
        }
        // Spaces in section and key names must survive as well, and are looked up below in another
        // case.
        store->WriteString("Odd Section", "key with space", "x");
        std::string error;
        ASSERT_TRUE(store->Flush(error)) << error;
    }
    auto store = Open();
    for (size_t i = 0; i < std::size(values); ++i) {
        // The default "<missing>" tells a lost key from a stored empty string, which is what K0
        // holds.
        EXPECT_EQ(
            store->GetString("Values", std::string("K").append(std::to_string(i)), "<missing>"),
            values[i]);
    }
    EXPECT_EQ(store->GetString("odd section", "KEY WITH SPACE", ""), "x");
}

TEST_F(QtSettingsStoreTest, NonNumericIntegerGivesTheDefault) {
    fs::create_directories(Path().parent_path());
    // "two" is no number, so the default 1 is returned; " 7 " is one despite its blanks, so 7
    // comes back and not the default 8.
    std::ofstream(Path()) << "[Port]\nStop=two\nData= 7 \n";
    auto store = Open();
    EXPECT_EQ(store->GetInt("Port", "Stop", 1), 1);
    EXPECT_EQ(store->GetInt("Port", "Data", 8), 7);
}

TEST_F(QtSettingsStoreTest, SettingsSurviveARestart) {
    CSavedSettings saved;
    // The last two numbers are stop bits and data bits in that order: they come back below as 2
    // and 7.
    saved.port = CSavedPort{"LPT1", 19200, 'E', 2, 7};
    {
        auto store = Open();
        WriteSettings(*store, saved);
        store->WriteString("Files", "DataPath", "/srv/Dev Files");
        SetPortDevicePath(*store, 4, "/dev/parport3");
        std::string error;
        ASSERT_TRUE(store->Flush(error)) << error;
    }
    auto store = Open();
    CAppSettings settings;
    ReadDataPath(*store, settings, "/unused/");
    // The path was stored without its final slash and is read back with one. The fallback
    // "/unused/" must not appear, since a path was stored.
    EXPECT_EQ(settings.dataPath, "/srv/Dev Files/");
    // LPT1 is port index 4, the same index whose device path was set above.
    EXPECT_EQ(settings.portIndex, 4);
    EXPECT_EQ(settings.baudRate, 19200u);
    EXPECT_EQ(settings.parity, 'E');
    EXPECT_EQ(settings.dataBits, 7);
    EXPECT_EQ(settings.stopBits, 2);
    EXPECT_EQ(PortDevicePath(*store, 4), "/dev/parport3");
    // No path was stored for index 5, so its built-in default is returned.
    EXPECT_EQ(PortDevicePath(*store, 5), "/dev/lp1");
}

// A write that fails part-way (here: the file-size limit, which even root
// cannot pass) must leave the previous file as it was.
TEST_F(QtSettingsStoreTest, FailedWriteKeepsThePreviousFileWhole) {
    {
        auto store = Open();
        store->WriteString("Port", "Com", "COM3");
        std::string error;
        ASSERT_TRUE(store->Flush(error)) << error;
    }
    const std::string before = ReadFile(Path());
    // ReadFile gives "" for a missing file, so without this check the comparison at the end could
    // pass with no file at all.
    ASSERT_FALSE(before.empty());

    auto store = Open();
    // The value alone is 65536 bytes, far over the 4096 allowed below, so the write has to break
    // off part-way.
    store->WriteString("Big", "Value", std::string(64 * 1024, 'x'));
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    // With the signal ignored, a write past the limit returns an error instead of ending the test
    // run.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be put back
    // without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    // The result is kept for later so that limit and handler are restored before any check prints
    // a failure, as that output may itself go to a file.
    const bool flushed = store->Flush(error);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(flushed);
    EXPECT_NE(error.find(Path().string()), std::string::npos) << error;
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(Path()), before);
    // A temporary file beside the settings would be called the test's name plus ".ini." and a
    // suffix. The settings file ends in ".ini" without the second dot and so does not match.
    for (const auto& entry : fs::directory_iterator(Path().parent_path())) {
        EXPECT_EQ(entry.path().filename().string().find(m_name + ".ini."), std::string::npos)
            << "left behind: " << entry.path();
    }
}

TEST_F(QtSettingsStoreTest, AReadOnlyFileIsLeftAsItIsAndAWritableOneKeepsItsMode) {
    // Mode 0444 must be refused and mode 0640 written, and in both cases the mode afterwards must
    // equal the mode before. The second matters because a file replaced by a new one would
    // otherwise take on the new one's mode.
    const struct {
        fs::perms mode;
        bool written;
    } cases[] = {
        {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, false},
        {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        fs::remove(Path());
        fs::create_directories(Path().parent_path());
        std::ofstream(Path()) << "[Port]\nCom=COM3\n";
        fs::permissions(Path(), c.mode);
        auto store = Open();
        store->WriteString("Port", "Com", "COM2");
        std::string error;
        EXPECT_EQ(store->Flush(error), c.written);
        // Compares in both directions: the new value must be present if the write was allowed and
        // absent if it was refused.
        EXPECT_EQ(ReadFile(Path()).find("COM2") != std::string::npos, c.written);
        EXPECT_EQ(fs::status(Path()).permissions(), c.mode);
        if (!c.written) {
            EXPECT_EQ(error,
                      "Cannot write the settings file " + Path().string() + ": it is read-only.");
        }
        fs::permissions(Path(), fs::perms::owner_all);
    }
}

TEST_F(QtSettingsStoreTest, UnwritableFileIsReportedWithNameAndCause) {
    // A directory that cannot exist: its parent is a plain file.
    const fs::path blocker = kConfigHome / "blocker";
    std::ofstream(blocker) << "not a directory";
    const fs::path path = blocker / "settings.ini";

    // OpenFile takes a full path, so the file can lie outside the company's directory.
    auto store = CQtSettingsStore::OpenFile(path.string());
    store->WriteString("Port", "Com", "COM1");
    std::string error;
    EXPECT_FALSE(store->Flush(error));
    // rfind from position 0 can match only at the start, so this tests that the message begins
    // with the file name's sentence.
    EXPECT_EQ(error.rfind("Cannot write the settings file " + path.string() + ": ", 0), 0u)
        << error;
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
    EXPECT_EQ(error.back(), '.');
}

}  // namespace

namespace {

// Binary mode, so that the "\r\n" and raw bytes in the tests reach the disk unchanged.
fs::path WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Decoding puts a replacement character where bytes are not valid UTF-8, so encoding again gives
// different bytes. A lone B5, for example, comes back as the three bytes EF BF BD.
bool IsUtf8(const std::string& text) {
    const QByteArray bytes = QByteArray::fromStdString(text);
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Every value is bytes: data files are single-byte text, paths are whatever
// the file system holds, and a hexadecimal digit after an escaped byte must not
// run into its escape.
TEST_F(QtSettingsStoreTest, EveryByteOfAValueSurvivesASaveAndALoad) {
    std::string everyByte;
    // Starts at 1; the zero byte has a value of its own in the list, built with an explicit length
    // of 8 because a plain literal would end at the zero.
    for (int b = 1; b < 256; ++b)
        everyByte += static_cast<char>(b);
    // The literal "\xB5" "A1" is split because a C++ hex escape takes in every hex digit that
    // follows it. Among the invalid sequences are a lead byte with nothing after it (C3), one
    // followed by an ordinary character, and an encoded surrogate (ED A0 80); "caf\xC3\xA9" is
    // valid UTF-8 for contrast.
    const std::string values[] = {
        "M\xB5P-12",
        "/srv/d\xE4ten/",
        "\xB5"
        "A1",
        "\xE4\xF6\xFC",
        "\xC3",
        "\xC3(",
        "\xED\xA0\x80",
        "\x7F\x01\x1F",
        "caf\xC3\xA9",
        "\\x41",
        "a, b",
        "\"M\xB5P\", x",
        everyByte,
        std::string("nul\0byte", 8),
    };
    {
        auto store = Open();
        for (size_t i = 0; i < std::size(values); ++i)
            store->WriteString("Part", "K" + std::to_string(i), values[i]);
        std::string error;
        // Save tells written, read-only and failed apart, where Flush gives only true or false.
        ASSERT_EQ(store->Save(error), FlushResult::Written) << error;
    }
    // Escaped where a byte is not part of a UTF-8 character, so that editors
    // and the toolkit's own reader take the file as text.
    EXPECT_TRUE(IsUtf8(ReadFile(Path())));
    auto store = Open();
    for (size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(store->GetString("Part", "K" + std::to_string(i), "<missing>"), values[i])
            << "value " << i;
    }
}

// Files written by the earlier versions (raw bytes above 0x7F) and by the
// toolkit, and lines a person edited by hand.
TEST_F(QtSettingsStoreTest, FilesOfEarlierVersionsAndHandEditsReadAsTheyStand) {
    const struct {
        // The text is shown after C++ has removed its own escapes: four backslashes in the source
        // are two in the file, and those two stand for one in the value.
        const char* line;
        std::string value;
    } cases[] = {
        {"Name=M\xB5P-12", "M\xB5P-12"},
        {"Name=/srv/d\xE4ten/", "/srv/d\xE4ten/"},
        {"Name=a, b ,c", "a, b ,c"},
        {"Name=x;y", "x;y"},
        {"Name=  padded  ", "padded"},
        {"Name=\"  kept  \"", "  kept  "},
        {"Name=\"a,b\"", "a,b"},
        {"Name=\"C:\\\\WINDOWS\\\\\"", "C:\\WINDOWS\\"},
        {"Name=tab\\there", "tab\there"},
        {"Name=\\x00e4\\x20ac", "\xE4\xE2\x82\xAC"},
        {"Name=\\101\\x", "A\\x"},
        {"Name=C:\\DATA\\", "C:\\DATA\\"},
        {"Name=@@at", "@at"},
        {"Name=@ByteArray(raw)", "raw"},
        {"Name=", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        WriteText(Path(), std::string("; a comment\r\n[Part]\r\n") + c.line + "\r\n");
        {
            auto store = Open();
            EXPECT_EQ(store->ReadError(), "");
            // For "\x00e4\x20ac" the first escape fits in one byte and gives E4, while 20AC does
            // not and becomes its UTF-8 form E2 82 AC. In "\101\x" the octal 101 is 65, an "A",
            // and the \x without digits stays as it stands. Blanks around a bare value are
            // dropped, those inside quotes kept.
            EXPECT_EQ(store->GetString("Part", "Name", "<missing>"), c.value);
            // Written back with another value beside it, nothing is lost.
            store->WriteString("Part", "Other", "1");
            std::string error;
            ASSERT_EQ(store->Save(error), FlushResult::Written) << error;
        }
        // Reads the value a second time, now in the spelling the writer chose for it.
        auto again = Open();
        EXPECT_EQ(again->GetString("Part", "Name", "<missing>"), c.value);
    }
    // Sections, and key paths with empty parts, which the writer could not give
    // back as they were spelt: "a//b/" is "a/b", and "/" is no key at all.
    WriteText(Path(),
              "[General]\nTop=1\n/=lost\nPath\\\\to\\=4\n[%General]\nInner=2\n"
              "[Dev%20Files]\nsub\\key=3\n");
    {
        auto store = Open();
        // [%General] is a section really called General, whereas keys under [General] belong to no
        // section. That is why the line with the Path key there is read below as key "to" of
        // section "Path", once its empty parts are dropped.
        EXPECT_EQ(store->GetString("General", "Inner", ""), "2");
        EXPECT_EQ(store->GetString("Dev Files", "sub/key", ""), "3");
        EXPECT_EQ(store->GetString("Path", "to", ""), "4");
        store->WriteString("Port", "Com", "COM2");
        std::string error;
        ASSERT_EQ(store->Save(error), FlushResult::Written) << error;
    }
    const std::string once = ReadFile(Path());
    EXPECT_EQ(once.find("lost"), std::string::npos) << once;
    {
        auto store = Open();
        store->WriteString("Port", "Com", "COM2");
        std::string error;
        ASSERT_EQ(store->Save(error), FlushResult::Written) << error;
    }
    // The first save may respell the file, but saving the same value again must give identical
    // bytes, so the writer's own form is stable.
    EXPECT_EQ(ReadFile(Path()), once);
}

// A child process, so that a fault that kills (a signal) or needs another
// user (root reads every file) cannot take the test run with it. body returns
// what went wrong, or nothing.
std::string InChild(const std::function<std::string()>& body, bool unprivileged = false) {
    // Carries the problem text from child to parent, as the two share no memory after the fork.
    int report[2];
    if (::pipe(report) != 0)
        return "no pipe";
    // The child starts as a copy of this process, so body can use whatever it captured, the
    // fixture included.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        std::string problem;
        // The group has to change first: once the user is no longer root, setgid would be refused.
        // A run that is not root already is unprivileged and skips this.
        if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            problem = "cannot become an unprivileged user";
        if (problem.empty())
            problem = body();
        // The child leaves through _exit, so it neither carries on with the remaining tests nor
        // runs exit handlers and flushes output buffers copied from the parent.
        if (::write(report[1], problem.data(), problem.size()) < 0)
            ::_exit(2);
        ::_exit(0);
    }
    ::close(report[1]);
    std::string problem;
    char buffer[512];
    // read returns 0 only when no write end is open, so the parent has to close its own copy first
    // or this loop would wait for ever. Reading comes before waitpid, since a child with a long
    // report would block on a full pipe and not finish.
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        problem.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A signal is reported even if the child sent no text, so an empty result also means that it
    // was not killed.
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status)) + "; " + problem;
    return problem;
}

// A file that exists but cannot be read holds settings this run never saw: it
// is reported and left as it is, not taken as empty and replaced.
TEST_F(QtSettingsStoreTest, AFileThatCannotBeReadIsReportedAndLeftAsItIs) {
    // Mode 0200 permits writing but not reading, so a check for write permission alone would let
    // the unseen settings be replaced.
    for (const mode_t mode : {mode_t{0200}, mode_t{0}}) {
        SCOPED_TRACE(mode);
        const std::string problem = InChild(
            [mode]() -> std::string {
                // The directory is made inside the child, after the change of user, so that this
                // user owns it and may change the file's mode. The shared configuration directory
                // is open only to the user who started the run.
                char pattern[] = "/tmp/vantor-unreadable-XXXXXX";
                if (!::mkdtemp(pattern))
                    return "no directory";
                const fs::path file = fs::path(pattern) / "settings.ini";
                const std::string before = "[Part]\nDevice=27C512\n";
                WriteText(file, before);
                ::chmod(file.c_str(), mode);
                // Mismatches are collected as text because a failed EXPECT in the child would be
                // recorded only in the child's copy of the test state.
                std::string found;
                {
                    auto store = CQtSettingsStore::OpenFile(file.string());
                    if (store->ReadError() !=
                        "Cannot read the settings file " + file.string() + ": Permission denied.")
                        found += "read error: '" + store->ReadError() + "'\n";
                    store->WriteString("Part", "Device", "other");
                    std::string error;
                    if (store->Save(error) != FlushResult::Failed)
                        found += "not reported as failed\n";
                    if (error.find(file.string()) == std::string::npos ||
                        error.find("Permission denied") == std::string::npos ||
                        error.find("left as it is") == std::string::npos ||
                        error.find("read-only") != std::string::npos)
                        found += "message: '" + error + "'\n";
                }
                ::chmod(file.c_str(), 0600);
                // The mode was opened up just before; ReadFile would otherwise return "" and look
                // like a replaced file.
                if (ReadFile(file) != before)
                    found += "replaced: '" + ReadFile(file) + "'\n";
                fs::remove_all(pattern);
                return found;
            },
            true);
        EXPECT_EQ(problem, "");
    }
}

// A read-only file is a locked station's choice: told once per run, not at
// every save.
TEST_F(QtSettingsStoreTest, AReadOnlyFileIsToldOnce) {
    WriteText(Path(), "[Port]\nCom=COM3\n");
    fs::permissions(Path(), fs::perms::owner_read);
    auto store = Open();
    store->WriteString("Port", "Com", "COM2");
    std::string error;
    EXPECT_EQ(store->Save(error), FlushResult::ReadOnly);
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    error.clear();
    // Another change gives the second save something to write. The result is still ReadOnly, but
    // the message stays empty.
    store->WriteString("Files", "DataPath", "/x/");
    EXPECT_EQ(store->Save(error), FlushResult::ReadOnly);
    EXPECT_EQ(error, "");
    EXPECT_FALSE(store->Flush(error));
    EXPECT_EQ(ReadFile(Path()), "[Port]\nCom=COM3\n");
    fs::permissions(Path(), fs::perms::owner_all);
}

// The settings file may be a link into a shared or versioned directory: the
// target gets the new contents (replaced whole beside itself), the link stays.
TEST_F(QtSettingsStoreTest, ASymbolicLinkIsWrittenThrough) {
    const fs::path shared = kConfigHome / "shared" / m_name;
    fs::remove_all(shared);
    fs::create_directories(shared);
    // A relative link is resolved from the directory that holds it, here the company's:
    // "../shared" goes up to the configuration directory and down again, ending at the same place
    // as the absolute path of b.ini.
    const struct {
        const char* what;
        fs::path link;    // what the settings path points to
        fs::path target;  // the file finally written
        bool targetExists;
    } cases[] = {
        {"absolute", shared / "a.ini", shared / "a.ini", true},
        {"relative", fs::path("../shared") / m_name / "b.ini", shared / "b.ini", true},
        {"chain", shared / "hop", shared / "c.ini", true},
        {"dangling", shared / "d.ini", shared / "d.ini", false},
    };
    // The chain runs from the settings path over hop to c.ini. Both links have to be followed to
    // reach the file that gets written.
    fs::create_symlink(shared / "c.ini", shared / "hop");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the link of the previous round, not the file it points to.
        fs::remove(Path());
        fs::create_directories(Path().parent_path());
        if (c.targetExists) {
            WriteText(c.target, "[Port]\nCom=COM3\n");
            fs::permissions(c.target,
                            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }
        fs::create_symlink(c.link, Path());
        {
            auto store = Open();
            // A link to a file that does not exist yet reads as empty settings, and the save then
            // creates the target.
            EXPECT_EQ(store->GetString("Port", "Com", ""), c.targetExists ? "COM3" : "");
            store->WriteString("Port", "Com", "LPT1");
            std::string error;
            ASSERT_EQ(store->Save(error), FlushResult::Written) << error;
        }
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path())));
        // Compares the text stored in the link itself, so a link rewritten to the final target
        // would be noticed.
        EXPECT_EQ(fs::read_symlink(Path()), c.link);
        EXPECT_NE(ReadFile(c.target).find("Com=LPT1"), std::string::npos);
        if (c.targetExists) {
            EXPECT_EQ(fs::status(c.target).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }
        // The search covers the directory of the targets, because the temporary file is made
        // beside the target and not beside the link.
        for (const auto& entry : fs::directory_iterator(shared))
            EXPECT_EQ(entry.path().string().find(".ini."), std::string::npos) << entry.path();
    }
    fs::remove(Path());
}

// With a file-size limit the kernel sends SIGXFSZ, whose default ends the
// program in the middle of the write. The write must fail as any other, and
// leave neither the cut file nor the temporary one.
TEST_F(QtSettingsStoreTest, AFileSizeLimitFailsTheSaveWithoutKillingTheProgram) {
    {
        auto store = Open();
        store->WriteString("Port", "Com", "COM3");
        std::string error;
        ASSERT_EQ(store->Save(error), FlushResult::Written) << error;
    }
    const std::string before = ReadFile(Path());
    const std::string name = m_name;
    const std::string problem = InChild([this]() -> std::string {
        // Sets the default explicitly, as the child inherits its parent's handling and an ignored
        // signal would hide the problem. The same call at the end returns the handling in force by
        // then, which shows whether Save put it back. Neither this nor the limit reaches the
        // parent.
        std::signal(SIGXFSZ, SIG_DFL);
        auto store = Open();
        store->WriteString("Big", "Value", std::string(64 * 1024, 'x'));
        rlimit small{};
        getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4096;
        if (setrlimit(RLIMIT_FSIZE, &small) != 0)
            return "no limit";
        std::string error;
        if (store->Save(error) != FlushResult::Failed)
            return "not failed";
        if (error.find("File too large") == std::string::npos)
            return "message: " + error;
        // The program goes on, and a later file can still be written.
        return std::signal(SIGXFSZ, SIG_DFL) == SIG_DFL ? "" : "signal disposition changed";
    });
    // An empty text means both that the checks in the child held and that no signal ended it.
    EXPECT_EQ(problem, "");
    EXPECT_EQ(ReadFile(Path()), before);
    for (const auto& entry : fs::directory_iterator(Path().parent_path())) {
        EXPECT_EQ(entry.path().filename().string().find(name + ".ini."), std::string::npos)
            << "left behind: " << entry.path();
    }
}

}  // namespace

namespace {

// Mode 000: unreadable to a user (reported as such when the store opens), and
// readable to root, but in neither case "read-only", and never replaced.
TEST_F(QtSettingsStoreTest, AFileOfModeZeroIsLeftAsItIsAndNotCalledReadOnly) {
    const std::string before = "[Port]\nCom=COM3\n";
    WriteText(Path(), before);
    fs::permissions(Path(), fs::perms::none);
    {
        auto store = Open();
        store->WriteString("Port", "Com", "COM2");
        std::string error;
        // Asks only that the file was not written, since the way there differs: a user fails at
        // reading, root reads the file and is stopped at writing.
        EXPECT_NE(store->Save(error), FlushResult::Written);
        EXPECT_EQ(error.find("read-only"), std::string::npos) << error;
        EXPECT_NE(error.find("left as it is"), std::string::npos) << error;
        EXPECT_NE(error.find(Path().string()), std::string::npos) << error;
    }
    // Access is needed again before the contents can be compared.
    fs::permissions(Path(), fs::perms::owner_all);
    EXPECT_EQ(ReadFile(Path()), before);
}

}  // namespace

namespace {

// Settings and the station database follow one rule: an XDG base directory
// given as a relative path is ignored, so the two never split between a
// relative directory and the home directory.
TEST(BaseDirectories, ARelativeValueOfEitherVariableIsIgnoredForTheHomeDirectory) {
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string savedConfig = kConfigHome.string();
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const std::string data = savedData ? savedData : "";
    const struct {
        const char* value;
        const char* settings;
        const char* database;
    } kCases[] = {
        {"relative/dir", "/home/ann/.config/", "/home/ann/.local/share/vantor/station.db"},
        {"./dir", "/home/ann/.config/", "/home/ann/.local/share/vantor/station.db"},
        {"", "/home/ann/.config/", "/home/ann/.local/share/vantor/station.db"},
        {"/srv/vantor", "/srv/vantor/", "/srv/vantor/vantor/station.db"},
    };
    setenv("HOME", "/home/ann", 1);
    for (const auto& c : kCases) {
        setenv("XDG_CONFIG_HOME", c.value, 1);
        setenv("XDG_DATA_HOME", c.value, 1);
        EXPECT_EQ(
            CQtSettingsStore("BaseDirectoriesProbe").FileName(),
            std::string(c.settings) + CQtSettingsStore::kCompany + "/BaseDirectoriesProbe.ini")
            << c.value;
        EXPECT_EQ(CSqliteStationDatabase::DefaultPath(), c.database) << c.value;
    }
    setenv("HOME", savedHome.c_str(), 1);
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    if (savedData)
        setenv("XDG_DATA_HOME", data.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

}  // namespace
