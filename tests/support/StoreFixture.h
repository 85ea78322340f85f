/*
 * Gives store tests a user folder (users/user1/) in a temporary program folder, with a copy of the
 * config's db.ini. dbPath is the lumb.sqlite path inside that folder, and addLedger writes one
 * ledger row through TMoney::InsertValues.
 */
#pragma once
#include "TempAppFolder.h"
#include "store/SqliteDb.h"
#include "store/StoreError.h"
#include "store/TMoney.h"

#include <QDir>
#include <QFile>

/// A user folder with the installation's db.ini, for stores to open.
struct StoreFixture {
    TempAppFolder app;
    QString folder;
    StoreFixture()
    {
        folder = app.path() + QStringLiteral("users/user1/");
        QDir().mkpath(folder);
        QFile::copy(app.config() + QStringLiteral("db.ini"), folder + QStringLiteral("db.ini"));
    }
    QString dbPath() const { return folder + QStringLiteral("lumb.sqlite"); }
    /// Adds one ledger row through the store's value list (columns 2 … 18).
    static void addLedger(TMoney &s, const QString &date, const QString &kind, const QString &subkind,
                          const QString &money, const QString &note = {}, const QString &paymode = QStringLiteral("现金"),
                          const QString &applyto = {}, const QString &currency = {}, const QString &source = {})
    {
        // The seventeen values fill columns 2 to 18 in order. The empty strings and the two "0"
        // values are fixed, so only date, kind, subkind, money, paymode, note, currency, applyto
        // and source vary.
        s.InsertValues({date, kind, subkind, money, paymode, QString(), note, QString(), currency,
                        QStringLiteral("0"), QStringLiteral("0"), applyto, source, {}, {}, {}, {}});
    }
};
