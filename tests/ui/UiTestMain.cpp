#include <gmock/gmock.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "UiTestSupport.h"

namespace {

QtMessageHandler g_standardHandler = nullptr;

// The offscreen platform warns about every dialog it cannot size natively.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    g_standardHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    g_standardHandler = qInstallMessageHandler(QuietHandler);
    // The shell's tests never need a display; each test isolates its settings.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    // A box no test answers would hang the run: fail instead, saying what it was.
    QTimer watchdog;
    QPointer<QWidget> seen;
    int ticks = 0;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal != seen) {
            seen = modal;
            ticks = 0;
            return;
        }
        if (++ticks < 20)
            return;
        QString text = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            text += QStringLiteral(": ") + box->text();
        ADD_FAILURE() << "unanswered window: " << text.toStdString();
        modal->close();
        ticks = 0;
    });
    watchdog.start(500);
    return RUN_ALL_TESTS();
}
