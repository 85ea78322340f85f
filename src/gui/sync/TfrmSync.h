#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class SyncSession;

/// "多台电脑同步": the sync folder of the user's ledger (choosing one joins
/// the family ledger it holds, after a question), this computer's name in
/// the family, 立即同步 with what it did, and the "同步冲突" list: every
/// version that lost to a later change on another computer, with the
/// computer and the time; "恢复所选版本" brings one back as a new change.
/// The family's computers are listed with their last look; one that is no
/// longer used can be removed from the family (after a question).
class TfrmSync : public QDialog {
    Q_OBJECT
public:
    TfrmSync(SyncSession &session, const QString &userFolder, const QString &ledgerPath, QWidget *parent = nullptr);

    /// Makes `folder` the sync folder: joins (or merges into) the family
    /// ledger it holds after the question; false when nothing changed.
    bool ChooseFolder(const QString &folder);
    /// 立即同步; false when it failed (the message shown).
    bool SyncNow();
    /// Restores the selected lost version; false when none or it failed.
    bool RestoreSelected();
    /// Stops sharing this ledger (the folder setting is cleared).
    void StopSync();
    /// 使用口令: the passphrase typed for the chosen folder (joining one
    /// that has a passphrase, after a wrong one or a new key); false when
    /// it was wrong or none is typed (the message shown).
    bool UsePassphrase();
    void RefreshConflicts();
    /// Lists the family's computers: name, last look, state.
    void RefreshComputers();
    /// Removes the selected computer from the family after the question;
    /// false when none (or this one) is selected or the answer was No.
    bool RemoveSelectedComputer();

    QLineEdit *edtFolder = nullptr, *edtComputerName = nullptr, *edtPassphrase = nullptr;
    QPushButton *btnChooseFolder = nullptr, *btnSyncNow = nullptr, *btnStopSync = nullptr, *btnRestore = nullptr,
                *btnClose = nullptr, *btnPassphrase = nullptr, *btnRemoveComputer = nullptr;
    QLabel *lblState = nullptr;
    QTreeWidget *lstConflicts = nullptr, *lstComputers = nullptr;

signals:
    /// The records changed (joined, applied, restored): views read them again.
    void recordsChanged();

private:
    void updateState();
    /// Makes this computer hold the key of `folder` when it has a
    /// passphrase, or gives a new (empty) folder the passphrase typed; false
    /// when the passphrase is wrong, missing or cannot be set (said).
    bool preparePassphrase(const QString &folder);
    SyncSession &m_session;
    QString m_user, m_ledger;
};
