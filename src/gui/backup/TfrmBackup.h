#pragma once
#include "backup/LedgerBackup.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class TUser;

/// "备份与恢复": the user's verified backups (date, kind, size, records,
/// state), a backup made now, and a restore of the selected one after a
/// question, the current files first kept as a backup of their own. Long work
/// shows a progress dialog. Also the login's part: the quick check of the
/// ledger and the day's first backup.
class TfrmBackup : public QDialog {
    Q_OBJECT
public:
    enum Mode {
        Normal,        ///< the command of the group bar
        DamagedLedger, ///< at login, the ledger failed its check: restore or leave
    };
    TfrmBackup(const TUser &user, QWidget *parent, Mode mode = Normal);

    /// The command "备份与恢复": shows the dialog; true when a backup was restored.
    static bool Run(const TUser &user, QWidget *parent);
    /// At login, before anything opens the ledger: its quick check (a damaged
    /// ledger is reported with what to do, and the dialog offers the restore),
    /// then the day's first backup. False when the ledger is damaged and was
    /// not restored: it must not be opened.
    static bool AtLogin(const TUser &user, QWidget *parent);

    /// Reads the list of backups again.
    void Refresh();
    /// "立即备份": a manual backup; false when it failed (the message shown).
    bool BackupNow();
    /// "恢复": asks, then restores the selected backup; false when not done.
    bool RestoreSelected();
    bool Restored() const { return m_restored; }
    /// The backups shown, in the order of the list (newest first).
    const QList<BackupInfo> &Backups() const { return m_list; }

    QTreeWidget *lstBackups = nullptr;
    QLabel *lblFolder = nullptr, *lblState = nullptr;
    QPushButton *btnBackupNow = nullptr, *btnRestore = nullptr, *btnClose = nullptr;

private:
    /// Runs `work` with a progress dialog, shown at once for a large ledger
    /// and otherwise only when the work takes a while.
    static void withProgress(QWidget *parent, const QString &label, qint64 ledgerBytes,
                             const std::function<void(const BackupProgress &)> &work);
    void updateButtons();
    const BackupInfo *selected() const;

    const TUser &m_user;
    LedgerBackup m_backup;
    Mode m_mode;
    QList<BackupInfo> m_list;
    bool m_restored = false;
};
