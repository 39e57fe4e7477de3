#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/AppSettings.h"
#include "platform/QtSettingsStore.h"

namespace fs = std::filesystem;

namespace {

// The settings locations are fixed on first use, so the private configuration
// directory must be in place before any test runs.
fs::path MakeConfigHome() {
    char pattern[] = "/tmp/vantor-settings-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir)
        std::abort();
    setenv("XDG_CONFIG_HOME", dir, 1);
    return dir;
}
const fs::path kConfigHome = MakeConfigHome();

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class QtSettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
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
        store->WriteString("Odd Section", "key with space", "x");
        std::string error;
        ASSERT_TRUE(store->Flush(error)) << error;
    }
    auto store = Open();
    for (size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(
            store->GetString("Values", std::string("K").append(std::to_string(i)), "<missing>"),
            values[i]);
    }
    EXPECT_EQ(store->GetString("odd section", "KEY WITH SPACE", ""), "x");
}

TEST_F(QtSettingsStoreTest, NonNumericIntegerGivesTheDefault) {
    fs::create_directories(Path().parent_path());
    std::ofstream(Path()) << "[Port]\nStop=two\nData= 7 \n";
    auto store = Open();
    EXPECT_EQ(store->GetInt("Port", "Stop", 1), 1);
    EXPECT_EQ(store->GetInt("Port", "Data", 8), 7);
}

TEST_F(QtSettingsStoreTest, SettingsSurviveARestart) {
    CSavedSettings saved;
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
    EXPECT_EQ(settings.dataPath, "/srv/Dev Files/");
    EXPECT_EQ(settings.portIndex, 4);
    EXPECT_EQ(settings.baudRate, 19200u);
    EXPECT_EQ(settings.parity, 'E');
    EXPECT_EQ(settings.dataBits, 7);
    EXPECT_EQ(settings.stopBits, 2);
    EXPECT_EQ(PortDevicePath(*store, 4), "/dev/parport3");
    EXPECT_EQ(PortDevicePath(*store, 5), "/dev/parport1");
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
    ASSERT_FALSE(before.empty());

    auto store = Open();
    store->WriteString("Big", "Value", std::string(64 * 1024, 'x'));
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool flushed = store->Flush(error);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(flushed);
    EXPECT_NE(error.find(Path().string()), std::string::npos) << error;
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(Path()), before);
    for (const auto& entry : fs::directory_iterator(Path().parent_path())) {
        EXPECT_EQ(entry.path().filename().string().find(m_name + ".ini."), std::string::npos)
            << "left behind: " << entry.path();
    }
}

TEST_F(QtSettingsStoreTest, AReadOnlyFileIsLeftAsItIsAndAWritableOneKeepsItsMode) {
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

    auto store = CQtSettingsStore::OpenFile(path.string());
    store->WriteString("Port", "Com", "COM1");
    std::string error;
    EXPECT_FALSE(store->Flush(error));
    EXPECT_EQ(error.rfind("Cannot write the settings file " + path.string() + ": ", 0), 0u)
        << error;
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
    EXPECT_EQ(error.back(), '.');
}

}  // namespace
