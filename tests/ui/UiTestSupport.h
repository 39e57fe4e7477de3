#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <ostream>

#include "common/Dialog.h"
#include "ui/QtUserInterface.h"

// Readable failures for Qt's strings.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// Runs action on the next modal window that opens (a message box or a dialog
// run by exec), from inside that window's own event loop.
inline void WhenModalOpens(std::function<void(QWidget*)> action, int timeoutMs = 5000) {
    // A child of the application, so that a wait still pending when the test
    // ends goes with it.
    auto* timer = new QTimer(qApp);
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        } else if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// As WhenModalOpens, for the next message box: a dialog that is modal already
// is passed over.
inline void WhenMessageBoxOpens(std::function<void(QWidget*)> action, int timeoutMs = 5000) {
    // A child of the application, so that a wait still pending when the test
    // ends goes with it.
    auto* timer = new QTimer(qApp);
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && modal->inherits("QMessageBox")) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        } else if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

template <class T>
T* FindChild(QWidget* parent, const char* name) {
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// Runs a model through the shell's RunModal; check sees its window, which is
// then closed with closeKey (Return: OK, Escape: Cancel).
template <class Window, class Model>
int RunDialog(Model& model, std::function<void(Window&)> check, Qt::Key closeKey = Qt::Key_Return,
              CQtUserInterface* ui = nullptr) {
    CQtUserInterface own;
    CQtUserInterface& person = ui ? *ui : own;
    WhenModalOpens([check, closeKey](QWidget* modal) {
        auto* window = qobject_cast<Window*>(modal);
        if (!window) {
            ADD_FAILURE() << "another window opened: " << modal->metaObject()->className();
            modal->close();
            return;
        }
        // Focus moves only inside the active window, as on a desktop.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        check(*window);
        if (window->isVisible())
            QTest::keyClick(window, closeKey);
    });
    return person.RunModal(model);
}
