#pragma once
#include "TempAppFolder.h"
#include "mainwindow/TfrmMain.h"
#include "print/PrintService.h"
#include "widgets/MessageService.h"

#include <QApplication>
#include <QPointer>
#include <QDialog>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

/// Runs `action` on the first modal dialog of type T that appears (tests
/// drive modal dialogs this way, from inside their event loop).
/// Waiting actions still pending; a test's fixture cancels them at its end so
/// none acts on the next test's dialogs.
QList<QPointer<QTimer>> &PendingModalTimers();

template <class T>
void OnModal(std::function<void(T *)> action, int timeoutMs = 5000)
{
    auto *timer = new QTimer;
    PendingModalTimers() << timer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, action, waited, timeoutMs] {
        *waited += 10;
        if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            QPointer<T> guard(d);
            action(d);
            // A failed check inside the action returns early: close the
            // dialog so the test reports the failure instead of hanging.
            // done() rather than close(): a window that asks before closing
            // (corrections not saved) would keep the test waiting.
            if (guard && guard->isVisible() && QTest::currentTestFailed()) {
                if (auto *dialog = qobject_cast<QDialog *>(guard.data())) dialog->done(QDialog::Rejected);
                else guard->close();
            }
        } else if (*waited > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            qWarning("no modal dialog of the expected kind appeared");
            if (QWidget *w = QApplication::activeModalWidget()) w->close();
        }
    });
    timer->start(10);
}

/// Makes `w`'s window the active one and waits until Qt agrees (key
/// shortcuts and focus need it). Offscreen, a dialog opened just after another
/// closed can lose the activation to the main window; asking again settles it.
inline bool ActivateWindow(QWidget *w, int timeoutMs = 3000)
{
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (w->isActiveWindow()) return true;
        if (waited % 200 == 0) w->activateWindow();
        QTest::qWait(20);
    }
    return w->isActiveWindow();
}

/// Scripted messages, a program folder, and helpers to reach a logged-in window.
struct GuiFixture {
    TempAppFolder app;
    GuiFixture()
    {
        Messages::setScripted(true);
        Messages::clear();
        Messages::setHook(nullptr);
        FileDialogs::setScripted(true);
        PrintService::setScripted(true);
    }
    ~GuiFixture()
    {
        Messages::setHook(nullptr);
        for (const QPointer<QTimer> &t : PendingModalTimers())
            if (t) t->deleteLater(), t->stop();
        PendingModalTimers().clear();
    }

    /// Registers a user directly in the program folder (number n, in order).
    void registerUser(const QString &nick, const QString &password);
    /// Sets skip-login for `nick`, so the window logs in without its dialog.
    void skipLoginAs(const QString &nick);
    /// A main window for the folder, shown, logged in through skip-login.
    std::unique_ptr<TfrmMain> loggedIn(const QString &nick = QStringLiteral("liming"));
    /// The texts of all messages shown so far.
    static QStringList texts();
};

/// The object named `name` below `root`, failing the test when absent.
template <class T>
T *Find(QObject *root, const QString &name)
{
    T *o = root->findChild<T *>(name);
    if (!o) qFatal("object %s not found", qPrintable(name));
    return o;
}
