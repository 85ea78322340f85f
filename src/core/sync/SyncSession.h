#pragma once
#include "SyncFolder.h"

#include <QObject>
#include <QString>

#include <memory>

class QFileSystemWatcher;
class QTimer;
class SqliteDb;
class SyncLedger;

/// The sync of the logged-in user's ledger while the program runs: the
/// setting `folder` in section [sync] of the user's my.ini names the sync
/// folder. Changes go to the folder within a few seconds of their commit;
/// other computers' files are applied when the folder changes (a file-system
/// watcher), at a periodic look in case the watcher misses something (network
/// and cloud folders), and on 立即同步.
class SyncSession : public QObject {
    Q_OBJECT
public:
    SyncSession(const QString &userFolder, std::shared_ptr<SqliteDb> db, QObject *parent = nullptr);
    ~SyncSession() override;

    static QString FolderSetting(const QString &userFolder);
    static void SetFolderSetting(const QString &userFolder, const QString &folder);

    /// What choosing `folder` means for the ledger at `ledgerPath`.
    struct JoinCheck {
        bool member = false;      ///< the ledger already belongs to the family of the folder
        bool familyThere = false; ///< the folder holds a family ledger to join
        qint64 familyRecords = 0;
        qint64 localRecords = 0;
        SyncFolder::Offer offer;
    };
    static JoinCheck Check(const QString &ledgerPath, const QString &folder);
    /// The join question's text.
    static QString JoinQuestion(qint64 records);
    /// Joins the family ledger of `folder`; with `keepLocal` the records
    /// this ledger holds are added to it as new records of this computer.
    /// Returns the number of records added.
    static int Join(const QString &ledgerPath, const QString &folder, const QString &computerName, bool keepLocal);

    /// Attaches the capture and watches the folder; false when no folder is set.
    bool start();
    void stop();
    bool active() const { return bool(m_folder); }
    QString folder() const;
    SyncLedger *ledger() const { return m_ledger.get(); }
    /// The folder as this computer sees it (null when not syncing).
    SyncFolder *syncFolder() const { return m_folder.get(); }
    /// 立即同步: captures the settings, writes, applies and folds.
    SyncFolder::Result syncNow();
    /// The seconds between periodic looks.
    static constexpr int kLookSeconds = 30;
    /// The delay after a commit before its file is written.
    static constexpr int kExportMs = 1500;

signals:
    /// Other computers' changes were applied: views read the ledger again.
    void applied(int files);
    /// A look failed or files wait (the text for the status bar).
    void problem(const QString &text);

private:
    void look();
    void watchFolders();
    QString m_user;
    std::shared_ptr<SqliteDb> m_db;
    std::shared_ptr<SyncLedger> m_ledger;
    std::unique_ptr<SyncFolder> m_folder;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_periodic = nullptr;
    QTimer *m_soon = nullptr;
    bool m_busy = false;
};
