#pragma once
#include "backup/LedgerBackup.h"
#include "sync/SyncRestore.h"

#include <QDialog>
#include <QMap>

#include <atomic>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QThread;
class QTreeWidget;
class QTreeWidgetItem;
class TUser;

/// "备份与恢复": the user's verified backups of both backup folders (date,
/// kind, size, records, state, place), a backup made now, a restore of the
/// selected one after a question naming the records it brings back (the
/// current files first kept as a backup of their own), and the second backup
/// folder. When the window opens, every backup's files are checked against
/// the checksums of its manifest in the background, with the progress in the
/// list; a damaged one turns red and cannot be chosen. Long work shows a
/// progress dialog. Also the login's part: the writable user folder, the
/// quick check of the ledger, a missing or empty ledger while backups hold
/// records, and the day's first backup.
class TfrmBackup : public QDialog {
    Q_OBJECT
public:
    enum Mode {
        Normal,        ///< the command of the group bar
        DamagedLedger, ///< at login, the ledger failed its check: restore or leave
        LostLedger,    ///< at login, the ledger is missing or empty while a backup holds records
    };
    /// The checks of backups' files done so far: folder → problems (empty: sound).
    using Checks = QMap<QString, QStringList>;
    /// A line for the main window's status bar.
    using StatusLine = std::function<void(const QString &)>;

    TfrmBackup(const TUser &user, QWidget *parent, Mode mode = Normal, const Checks &known = {});
    ~TfrmBackup() override;

    /// The command "备份与恢复": shows the dialog; true when a backup was restored.
    static bool Run(const TUser &user, QWidget *parent, const StatusLine &status = {});
    /// At login, before anything opens the ledger: a read-only user folder is
    /// said at once; a damaged ledger, or a missing or empty one while a
    /// backup holds records, is reported with what to do and the dialog
    /// offers the newest sound backup (checked first); then the day's first
    /// backup. False when the ledger must not be opened.
    static bool AtLogin(const TUser &user, QWidget *parent, const StatusLine &status = {});

    /// Reads the list of backups again and checks the ones not checked yet.
    void Refresh();
    /// "立即备份": a manual backup; false when it failed (the message shown).
    bool BackupNow();
    /// "恢复": asks, then restores the selected backup; false when not done.
    bool RestoreSelected();
    /// "选择…" beside the second backup folder: names the folder chosen.
    bool ChooseSecondFolder();
    bool Restored() const { return m_restored; }
    /// True while the background check of the backups' files runs.
    bool Checking() const;
    /// The backups shown, in the order of the list (newest first).
    const QList<BackupInfo> &Backups() const { return m_list; }

    QTreeWidget *lstBackups = nullptr;
    QLabel *lblFolder = nullptr, *lblState = nullptr;
    QLineEdit *edtSecondFolder = nullptr;
    QPushButton *btnBackupNow = nullptr, *btnRestore = nullptr, *btnClose = nullptr, *btnSecondFolder = nullptr;

private:
    /// Runs `work` with a progress dialog, shown at once for a large ledger
    /// and otherwise only when the work takes a while.
    static void withProgress(QWidget *parent, const QString &label, qint64 ledgerBytes,
                             const std::function<void(const BackupProgress &)> &work);
    void updateButtons();
    const BackupInfo *selected() const;
    /// True when the backup may be restored: it passed its checks when made
    /// and no check since found it damaged (and, at login, it holds a ledger).
    bool usable(const BackupInfo &b) const;
    /// The row offered: the newest usable backup holding a ledger (with
    /// records for a lost ledger); -1 when there is none.
    int offered() const;
    QString stateText(const BackupInfo &b) const;
    void showRow(int row);
    void startChecks();
    void stopChecks();
    void checkProgress(const QString &folder, int percent);
    void checkDone(const QString &folder, const QStringList &problems);
    void saveSecondFolder(const QString &folder);
    void say(const QString &line);
    /// After a restore on a computer of a family ledger: its sync bookkeeping
    /// back, then the question whether the family gets the restored ledger
    /// or this computer leaves the family ledger.
    void afterRestoreSync(const SyncRestore::Before &sync, const BackupInfo &kept);

    const TUser &m_user;
    LedgerBackup m_backup;
    Mode m_mode;
    QList<BackupInfo> m_list;
    Checks m_checks;
    QMap<QString, int> m_percent;
    QThread *m_checker = nullptr;
    std::atomic<bool> m_stop{false};
    bool m_filling = false;
    bool m_userChose = false;
    bool m_restored = false;
    StatusLine m_status;
};
