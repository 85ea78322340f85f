#pragma once
#include <QDialog>
#include <QString>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class NumberBox;
class ListEntryDelegate;
class TMain;
class TMoney;
class TUser;

/// The settings dialog: the nine choice lists the entry dialogs offer (edited
/// in a working copy, saved on request), the ledger's display settings, the
/// password and the skip-login choice.
class TfrmSetup : public QDialog {
    Q_OBJECT
public:
    /// `store` counts and renames on the user's database (any table).
    TfrmSetup(TMain &main, TUser &user, TMoney &store, QWidget *parent = nullptr);

    /// The list section, group and name, and the column counted on delete, of list `index` (0 … 8).
    struct ListInfo {
        const char *caption, *group, *name, *table, *column, *column2;
    };
    static const ListInfo &List(int index);
    static constexpr int kListCount = 9;
    static constexpr int kAccountList = 7; ///< 转账-转账类别: renames reach the transfers

    /// Opens the dialog: the lists page, list 0, the settings as stored;
    /// clears SettingsChanged. Then shows it modally.
    int Run();
    /// Fills the dialog as opening does (Run calls it before showing).
    void Prepare();

    /// Loads list `index` into the working copy; unsaved changes are dropped
    /// (choosing a list with its radio button asks first).
    void ChooseList(int index);
    /// The working copy differs from the list as loaded or last saved.
    bool HasUnsavedChanges() const;
    /// With unsaved changes, asks "“<list>”的修改还没有保存，是否保存？"
    /// (是 saves, 否 drops them); true when the dialog may go on, false for
    /// 取消 or a save that failed.
    bool KeepOrDropChanges();
    int CurrentList() const { return m_list; }
    /// The working copy's entries.
    QStringList Entries() const;
    /// True once a rename changed transfer records in this run of the dialog.
    bool RecordsRenamed() const { return m_renamed; }
    /// True once the account list was saved in this run of the dialog (the
    /// balances shown must be computed again).
    bool AccountsChanged() const { return m_accountsChanged; }

    // The list buttons (also reached through the buttons themselves).
    void AddEntry();
    void EditEntry();
    void DeleteEntry();
    void MoveUp();
    void MoveDown();
    /// Writes the working copy; false when the file could not be written.
    bool SaveList();
    void SaveShouZhiSettings();
    void ChangePassword();

    QTabWidget *pageSetup;
    QGroupBox *groupListRadio;
    QButtonGroup *listButtons;
    QListWidget *lstEditList;
    QPushButton *btnListAdd, *btnListEdit, *btnListDelete, *btnListMoveUp, *btnListMoveDown, *btnListSave;
    QCheckBox *chkSZBigColor, *chkShowUseCount;
    NumberBox *txtSZBigColor;
    QPushButton *btnShouZhiSetupOk;
    /// "收支账户对应...": the table of payment mode + card → account.
    QPushButton *btnAccountMap = nullptr;
    QLineEdit *txtOldPassword, *txtPassword, *txtRePassword;
    QLabel *lblValPassword;
    QPushButton *btnEditPassword;
    QCheckBox *chkSkipLogin;
    QPushButton *btnClose;

public slots:
    void reject() override;

private:
    QWidget *buildListPage();
    QWidget *buildShouZhiPage();
    QWidget *buildUserPage();
    /// Commits an entry editor still open, and handles a commit not yet handled.
    void finishEditing();
    void editorOpened(int row);
    void editorClosed();
    void handleCommit();
    /// The rename of an account in list 7: balance, transfers, messages.
    void renameAccount(const QString &oldName, const QString &newName);
    int countUses(int list, const QString &entry);
    bool guard(const std::function<void()> &f);
    void connectStore();

    TMain &m_main;
    TUser &m_user;
    TMoney &m_store;
    ListEntryDelegate *m_delegate;
    int m_list = 0;
    int m_editRow = -1;
    QString m_oldText;
    bool m_commitPending = false;
    bool m_renamed = false;
    bool m_accountsChanged = false;
    QStringList m_saved; ///< the chosen list as loaded or last saved
};
