// The first start under a real X server with a window manager, which the
// offscreen platform cannot show: the window manager places the window, the
// whole frame (title bar included) is on the screen, and the position kept at
// exit brings the frame back to the same place. The test starts Xvfb and
// openbox and runs its second half in a child process on that display.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "app/Application.h"
#include "app/MainFrame.h"
#include "platform/QtSettingsStore.h"
#include "ui/DesktopShell.h"
#include "ui/MainWindow.h"

namespace {

constexpr const char* kChildMarker = "VANTOR_REAL_DISPLAY_CHILD";

// A display number with no server on it.
int FreeDisplay() {
    for (int n = 90; n < 140; ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return n;
    return -1;
}

bool WaitFor(const std::function<bool()>& ready, int ms) {
    return QTest::qWaitFor(ready, ms);
}

// The window is mapped and decorated: the window manager has drawn its frame.
bool Decorated(CMainWindow& window) {
    return WaitFor(
        [&window] {
            return window.windowHandle() && window.windowHandle()->isExposed() &&
                   window.windowHandle()->frameMargins().top() > 0;
        },
        5000);
}

struct Child {
    QTemporaryDir dir;
    std::unique_ptr<CQtSettingsStore> store;
    std::unique_ptr<CDesktopShell> shell;

    void Open() {
        shell.reset();
        store =
            CQtSettingsStore::OpenFile(dir.filePath(QStringLiteral("vantor.ini")).toStdString());
        shell = std::make_unique<CDesktopShell>(*store);
        ASSERT_TRUE(shell->Create());
    }
};

}  // namespace

// The half that runs on the X display; elsewhere it has nothing to check.
TEST(RealDisplay, ChildHalfOfTheFirstStartCheck) {
    if (qEnvironmentVariableIsEmpty(kChildMarker))
        GTEST_SKIP() << "runs only as the child of FirstStartUnderAWindowManager";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Child child;
    ASSERT_TRUE(child.dir.isValid());
    child.Open();
    CMainWindow& window = child.shell->Window();
    ASSERT_TRUE(Decorated(window)) << "no window manager frame";
    const QRect screen = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    EXPECT_TRUE(screen.contains(frame))
        << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
        << frame.height() << " on " << screen.width() << "x" << screen.height();
    EXPECT_GE(frame.top(), screen.top()) << "the title bar is on the screen";
    const QSize size = window.FirstStartSize();
    EXPECT_EQ(window.size(), size);
    window.StoreLayout();
    child.shell->App().MainFrame().SaveSettings();
    std::string error;
    ASSERT_TRUE(child.store->Flush(error)) << error;
    EXPECT_EQ(child.store->GetInt("AppFrame", "L", -1), frame.left());
    EXPECT_EQ(child.store->GetInt("AppFrame", "T", -1), frame.top());

    // The second start takes the stored corner as the frame's.
    child.Open();
    CMainWindow& again = child.shell->Window();
    ASSERT_TRUE(Decorated(again));
    EXPECT_TRUE(WaitFor([&] { return again.frameGeometry().topLeft() == frame.topLeft(); }, 3000))
        << again.frameGeometry().x() << "," << again.frameGeometry().y() << " wanted " << frame.x()
        << "," << frame.y();
    EXPECT_EQ(again.size(), size);
}

TEST(RealDisplay, FirstStartUnderAWindowManager) {
    if (!qEnvironmentVariableIsEmpty(kChildMarker))
        GTEST_SKIP() << "the child half runs on its own";
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    if (openbox.isEmpty())
        GTEST_SKIP() << "no window manager: openbox is not installed (package openbox)";
    const int display = FreeDisplay();
    ASSERT_GE(display, 0) << "no free X display number";
    const QString name = QStringLiteral(":%1").arg(display);

    QProcess server;
    server.start(
        xvfb, {name, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24"),
               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted());
    const auto stop = [](QProcess& process) {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(1000);
    };
    if (!WaitFor(
            [display] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)); },
            5000)) {
        stop(server);
        GTEST_SKIP() << "Xvfb did not come up on " << name.toStdString();
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), name);
    QTemporaryDir home;
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    QProcess manager;
    manager.setProcessEnvironment(environment);
    manager.start(openbox, {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(manager.waitForStarted());
    // The window manager is up once it has named itself on the root window.
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (!xprop.isEmpty()) {
        WaitFor(
            [&] {
                QProcess probe;
                probe.setProcessEnvironment(environment);
                probe.start(xprop,
                            {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
                probe.waitForFinished(2000);
                return probe.readAllStandardOutput().contains("window id");
            },
            5000);
    } else {
        QTest::qWait(1500);
    }

    QProcess child;
    environment.insert(QString::fromLatin1(kChildMarker), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The X client libraries keep allocations to the end in a sanitizer build; the
    // leak check of our own code runs in every offscreen test.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=RealDisplay.ChildHalfOfTheFirstStartCheck")});
    ASSERT_TRUE(child.waitForStarted());
    const bool finished = child.waitForFinished(60000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (!finished)
        child.kill();
    stop(manager);
    stop(server);
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}
