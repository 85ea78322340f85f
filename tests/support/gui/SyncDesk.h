#pragma once
#include "store/SqliteDb.h"
#include "store/TMoney.h"
#include "sync/SyncFolder.h"
#include "sync/SyncSession.h"
#include "sync/TfrmSync.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QtTest>

#include <memory>

/// One computer's user for tests of 多台电脑同步: a user folder with the
/// shipped db.ini and list.ini, its ledger, the sync session and the dialog, shown.
struct SyncDesk {
    QString user;
    std::unique_ptr<TMoney> store;
    std::unique_ptr<SyncSession> session;
    std::unique_ptr<TfrmSync> dialog;
    SyncDesk(const QString &root, const QString &configDir)
    {
        user = root + QStringLiteral("/user/");
        QDir().mkpath(user);
        QFile::copy(configDir + QStringLiteral("db.ini"), user + QStringLiteral("db.ini"));
        QFile::copy(configDir + QStringLiteral("list.ini"), user + QStringLiteral("list.ini"));
        QFile::setPermissions(user + QStringLiteral("list.ini"), QFile::ReadOwner | QFile::WriteOwner);
        store = std::make_unique<TMoney>();
        store->Open(user, QStringLiteral("shouzhi"));
        session = std::make_unique<SyncSession>(user, store->SharedConnection());
        dialog = std::make_unique<TfrmSync>(*session, user, ledger());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    }
    ~SyncDesk()
    {
        dialog.reset();
        session.reset();
        store.reset();
    }
    QString ledger() const { return user + QStringLiteral("lumb.sqlite"); }
    qint64 records() const { return SyncFolder::RecordCount(*SqliteDb::Shared(ledger())); }
    /// Gives `w` the focus and presses `key` on it.
    void press(QWidget *w, Qt::Key key = Qt::Key_Space) const
    {
        w->setFocus();
        QTest::keyClick(w, key);
    }
    /// Types `text` into the passphrase box, emptied first.
    void type(const QString &text) const
    {
        dialog->edtPassphrase->clear();
        QTest::keyClicks(dialog->edtPassphrase, text);
    }
};
