/*
 * The settings dialog's logic builds three tabs and edits one of nine list-file choice lists at a
 * time as a working copy in a QListWidget. In-place edits pass through ListEntryDelegate.
 * editorOpened records the row and its old text, and each closed editor marks a commit pending.
 * handleCommit then handles that commit, either on the next event-loop turn or at once through
 * finishEditing, which every list action calls first. m_saved holds the list as loaded or last
 * saved; comparing it with Entries() drives the save-or-drop question before changing lists or
 * closing. Renaming an entry of the account list moves its opening balance and, if the user
 * agrees, its transfer records; VeloraError failures are shown by guard.
 */
#include "TfrmSetup.h"

#include "dialogs/TfrmAccountMap.h"
#include "widgets/LabelBuddy.h"

#include "app/TMain.h"
#include "money/Amount.h"
#include "settings/FileHelpers.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "settings/VeloraError.h"
#include "store/AccountName.h"
#include "store/SqlClause.h"
#include "store/TMoney.h"
#include "users/TUser.h"
#include "users/UserAccounts.h"
#include "widgets/FormHelpers.h"
#include "widgets/MessageService.h"
#include "widgets/NumberBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

/// The in-place editor of the list entries: tells when an editor opens, and
/// can commit and close the one that is open.
class ListEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The editor is remembered in a guarded pointer and its row is announced, so the dialog can
    // record the entry's text before it changes. The const_cast is needed because createEditor is
    // const but emitting a signal is not.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *e = QStyledItemDelegate::createEditor(parent, option, index);
        m_editor = e;
        emit const_cast<ListEntryDelegate *>(this)->editorOpened(index.row());
        return e;
    }
    // QPointer nulls itself when the editor widget is destroyed, so an editor the view has already
    // deleted does not count as open.
    bool editorOpen() const { return !m_editor.isNull(); }
    /// Commits the open editor's text and closes it, as Enter does.
    void finish()
    {
        if (!m_editor) return;
        QWidget *e = m_editor;
        // Cleared before the signals go out, so a call that comes back here while they are handled
        // (closeEditor reaches TfrmSetup::editorClosed) finds no open editor.
        m_editor.clear();
        emit commitData(e);
        emit closeEditor(e, QAbstractItemDelegate::SubmitModelCache);
    }
    // Called from editorClosed, so an editor the view closed itself (Enter, Escape, focus lost) is
    // no longer taken for an open one.
    void forget() { m_editor.clear(); }

signals:
    void editorOpened(int row);

private:
    mutable QPointer<QWidget> m_editor;
};

namespace {

// Each row gives the radio caption, the list file's group and name, then the table and column
// counted by countUses. Only row 7 has a second column, so transfers both out of and into an
// account count as uses. The row index is the radio id and m_list, so kAccountList must keep
// pointing at the transfer row.
const TfrmSetup::ListInfo kLists[TfrmSetup::kListCount] = {
    {"收支-支出列表", "shouzhi", "zhichu", "shouzhi", "subkind", nullptr},
    {"收支-收入列表", "shouzhi", "shouru", "shouzhi", "subkind", nullptr},
    {"收支-信用卡列表", "shouzhi", "crcard", "shouzhi", "cartype", nullptr},
    {"收支-借记卡列表", "shouzhi", "decard", "shouzhi", "cartype", nullptr},
    {"收支-消费卡列表", "shouzhi", "prepaycard", "shouzhi", "cartype", nullptr},
    {"收支-分配到列表", "shouzhi", "applyto", "shouzhi", "applyto", nullptr},
    {"收支-外币种类列表", "shouzhi", "currencymark", "shouzhi", "currencymark", nullptr},
    // An account is used by the transfers out of it and into it.
    {"转账-转账类别", "trans", "fromkind", "trans", "fromkind", "tokind"},
    {"基金-用户基金列表", "fund", "fundcode", "fund", "fundcode", nullptr},
};

// Enter in a box runs `onEnter` and goes no further (the dialog's buttons
// are not pressed by it).
class EnterKey : public QObject {
public:
    EnterKey(QObject *parent, std::function<void()> onEnter) : QObject(parent), m_onEnter(std::move(onEnter)) {}
    // Events other than key presses pass through. Returning true consumes Return and Enter, so
    // neither the box nor the dialog sees them.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        m_onEnter();
        return true;
    }

private:
    std::function<void()> m_onEnter;
};

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

// No bounds check: index must lie in 0 … kListCount - 1.
const TfrmSetup::ListInfo &TfrmSetup::List(int index) { return kLists[index]; }

TfrmSetup::TfrmSetup(TMain &main, TUser &user, TMoney &store, QWidget *parent)
    : QDialog(parent), m_main(main), m_user(user), m_store(store)
{
    setObjectName(QStringLiteral("TfrmSetup"));
    setWindowTitle(QStringLiteral("Lumbrook-设置"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    pageSetup = new QTabWidget(this);
    pageSetup->setObjectName(QStringLiteral("pageSetup"));
    // The list page is added first; Prepare relies on it being tab 0.
    pageSetup->addTab(buildListPage(), QStringLiteral("列表内容"));
    pageSetup->addTab(buildShouZhiPage(), QStringLiteral("收支设置"));
    pageSetup->addTab(buildUserPage(), QStringLiteral("用户"));
    layout->addWidget(pageSetup, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    btnClose = makeButton(this, "btnClose", QStringLiteral("关闭"));
    bottom->addWidget(btnClose);
    layout->addLayout(bottom);
    connect(btnClose, &QPushButton::clicked, this, [this] {
        // An open editor is committed first, so its text counts in the unsaved-changes check; 取消
        // in KeepOrDropChanges keeps the dialog open.
        finishEditing();
        if (!KeepOrDropChanges()) return;
        accept();
    });
    // Enter belongs to the boxes (each handles it); buttons are pressed with
    // the space bar or their access keys.
    for (QPushButton *b : findChildren<QPushButton *>()) b->setAutoDefault(false);
    resize(560, 440);
}

QWidget *TfrmSetup::buildListPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabSetupList"));
    auto *grid = new QGridLayout(page);

    groupListRadio = new QGroupBox(QStringLiteral("请选择需要修改的列表"), page);
    groupListRadio->setObjectName(QStringLiteral("groupListRadio"));
    auto *radios = new QVBoxLayout(groupListRadio);
    listButtons = new QButtonGroup(this);
    // Each radio's id is its list index, so idClicked can hand the id straight to ChooseList.
    for (int i = 0; i < kListCount; ++i) {
        auto *r = new QRadioButton(QString::fromUtf8(kLists[i].caption), groupListRadio);
        r->setObjectName(QStringLiteral("radioList%1").arg(i));
        listButtons->addButton(r, i);
        radios->addWidget(r);
    }
    radios->addStretch();
    grid->addWidget(groupListRadio, 0, 0, 3, 1);

    lstEditList = new QListWidget(page);
    lstEditList->setObjectName(QStringLiteral("lstEditList"));
    // AnyKeyPressed is left out, so typing does not open an editor. Editing starts from a click on
    // a selected entry, the edit key, a double click, or the Add and Edit buttons.
    lstEditList->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::DoubleClicked);
    m_delegate = new ListEntryDelegate(lstEditList);
    lstEditList->setItemDelegate(m_delegate);
    grid->addWidget(BuddyLabel(QStringLiteral("列表条目："), lstEditList, page), 0, 1);
    grid->addWidget(lstEditList, 1, 1);

    auto *buttons = new QVBoxLayout;
    btnListAdd = makeButton(page, "btnListAdd", QStringLiteral("增加条目"));
    btnListEdit = makeButton(page, "btnListEdit", QStringLiteral("修改条目"));
    btnListDelete = makeButton(page, "btnListDelete", QStringLiteral("删除条目"));
    btnListMoveUp = makeButton(page, "btnListMoveUp", QStringLiteral("向上移动"));
    btnListMoveDown = makeButton(page, "btnListMoveDown", QStringLiteral("向下移动"));
    btnListSave = makeButton(page, "btnListSave", QStringLiteral("保  存"));
    // The save button is left out of this loop so it can sit below the note at the bottom of the
    // column.
    for (QPushButton *b : {btnListAdd, btnListEdit, btnListDelete, btnListMoveUp, btnListMoveDown}) buttons->addWidget(b);
    buttons->addStretch();
    auto *note = new QLabel(QStringLiteral("点击\"保存\"按钮后，\r\n所有的修改才会真正生效。"), page);
    note->setObjectName(QStringLiteral("lblListSaveNote"));
    buttons->addWidget(note);
    buttons->addWidget(btnListSave);
    grid->addLayout(buttons, 1, 2);
    grid->setColumnStretch(1, 1);

    connect(listButtons, &QButtonGroup::idClicked, this, [this](int id) {
        // The group is exclusive, so the clicked radio is already checked when this runs. That is
        // why 取消 must check the radio of m_list again.
        if (id == m_list) return;
        finishEditing();
        // 取消 stays on the list being edited, its radio button chosen again.
        if (!KeepOrDropChanges()) {
            listButtons->button(m_list)->setChecked(true);
            return;
        }
        ChooseList(id);
    });
    connect(btnListAdd, &QPushButton::clicked, this, &TfrmSetup::AddEntry);
    connect(btnListEdit, &QPushButton::clicked, this, &TfrmSetup::EditEntry);
    connect(btnListDelete, &QPushButton::clicked, this, &TfrmSetup::DeleteEntry);
    connect(btnListMoveUp, &QPushButton::clicked, this, &TfrmSetup::MoveUp);
    connect(btnListMoveDown, &QPushButton::clicked, this, &TfrmSetup::MoveDown);
    connect(btnListSave, &QPushButton::clicked, this, &TfrmSetup::SaveList);
    connect(m_delegate, &ListEntryDelegate::editorOpened, this, &TfrmSetup::editorOpened);
    // Every editor close reaches editorClosed, whether the delegate's finish or the view itself
    // closes the editor.
    connect(m_delegate, &QAbstractItemDelegate::closeEditor, this, &TfrmSetup::editorClosed);
    return page;
}

QWidget *TfrmSetup::buildShouZhiPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabSetupShouZhi"));
    auto *layout = new QVBoxLayout(page);

    auto *grid = new QGroupBox(QStringLiteral("收支电子表格设置"), page);
    grid->setObjectName(QStringLiteral("groupSZGrid"));
    auto *g = new QGridLayout(grid);
    chkSZBigColor = new QCheckBox(QStringLiteral("突出显示大额支出金额"), grid);
    chkSZBigColor->setObjectName(QStringLiteral("chkSZBigColor"));
    txtSZBigColor = new NumberBox(grid);
    txtSZBigColor->setObjectName(QStringLiteral("txtSZBigColor"));
    txtSZBigColor->setDisplayFormat(QStringLiteral(",0;(,0)"));
    // Whole yuan, at most 12 digits (999,999,999,999).
    txtSZBigColor->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,12}")), txtSZBigColor));
    g->addWidget(chkSZBigColor, 0, 0, 1, 2);
    g->addWidget(BuddyLabel(QStringLiteral("金额设定："), txtSZBigColor, grid), 1, 0);
    g->addWidget(txtSZBigColor, 1, 1);
    g->setColumnStretch(2, 1);
    layout->addWidget(grid);

    auto *window = new QGroupBox(QStringLiteral("收支主窗口设置"), page);
    window->setObjectName(QStringLiteral("groupSZWindow"));
    auto *w = new QVBoxLayout(window);
    chkShowUseCount = new QCheckBox(QStringLiteral("在主窗口下方显示软件运行次数"), window);
    chkShowUseCount->setObjectName(QStringLiteral("chkShowUseCount"));
    w->addWidget(chkShowUseCount);
    layout->addWidget(window);

    // Through which account each ledger record's money went (the balances' 收支净额 and 账户余额).
    auto *accounts = new QGroupBox(QStringLiteral("收支账户"), page);
    accounts->setObjectName(QStringLiteral("groupSZAccounts"));
    auto *a = new QHBoxLayout(accounts);
    auto *about = new QLabel(QStringLiteral("收支记录的支付方式和卡种对应哪个转账账户"), accounts);
    about->setObjectName(QStringLiteral("lblAccountMap"));
    btnAccountMap = makeButton(accounts, "btnAccountMap", QStringLiteral("收支账户对应..."));
    a->addWidget(about, 1);
    a->addWidget(btnAccountMap);
    layout->addWidget(accounts);
    // Payment modes and accounts are read from the list file each time, so entries not yet saved
    // with 保存 do not appear in the map.
    connect(btnAccountMap, &QPushButton::clicked, this, [this] {
        QStringList paymodes, accountList;
        try {
            paymodes = ReadList(m_user.ListIni, QStringLiteral("shouzhi"), QStringLiteral("paymode"));
            accountList = ReadList(m_user.ListIni, QStringLiteral("trans"), QStringLiteral("fromkind"));
        } catch (const VeloraError &e) {
            Messages::error(this, e.message());
            return;
        }
        TfrmAccountMap map(m_user.MyIni, paymodes, accountList, this);
        map.exec();
    });

    auto *row = new QHBoxLayout;
    row->addStretch();
    btnShouZhiSetupOk = makeButton(page, "btnShouZhiSetupOk", QStringLiteral("确认"));
    row->addWidget(btnShouZhiSetupOk);
    layout->addLayout(row);
    layout->addStretch();

    // Enter in the amount only moves the focus on; the settings are written only by 确认.
    txtSZBigColor->installEventFilter(new EnterKey(this, [this] { chkShowUseCount->setFocus(); }));
    connect(btnShouZhiSetupOk, &QPushButton::clicked, this, &TfrmSetup::SaveShouZhiSettings);
    return page;
}

QWidget *TfrmSetup::buildUserPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabSetupUser"));
    auto *layout = new QVBoxLayout(page);

    auto *password = new QGroupBox(QStringLiteral("修改用户密码"), page);
    password->setObjectName(QStringLiteral("groupPassword"));
    auto *g = new QGridLayout(password);
    auto box = [&](const char *name) {
        auto *e = new QLineEdit(password);
        e->setObjectName(QString::fromLatin1(name));
        e->setEchoMode(QLineEdit::Password);
        e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*" for each character
        return e;
    };
    txtOldPassword = box("txtOldPassword");
    txtPassword = box("txtPassword");
    txtRePassword = box("txtRePassword");
    lblValPassword = new QLabel(password);
    lblValPassword->setObjectName(QStringLiteral("lblValPassword"));
    lblValPassword->setStyleSheet(QStringLiteral("color: #FF8C00;")); // dark orange
    lblValPassword->setMinimumWidth(160);
    g->addWidget(BuddyLabel(QStringLiteral("原密码："), txtOldPassword, password), 0, 0);
    g->addWidget(txtOldPassword, 0, 1);
    g->addWidget(BuddyLabel(QStringLiteral("密码："), txtPassword, password), 1, 0);
    g->addWidget(txtPassword, 1, 1);
    g->addWidget(lblValPassword, 1, 2);
    g->addWidget(BuddyLabel(QStringLiteral("重复密码："), txtRePassword, password), 2, 0);
    g->addWidget(txtRePassword, 2, 1);
    btnEditPassword = makeButton(password, "btnEditPassword", QStringLiteral("确认修改密码"));
    g->addWidget(btnEditPassword, 3, 1);
    g->setColumnStretch(2, 1);
    layout->addWidget(password);

    auto *login = new QGroupBox(QStringLiteral("用户登录"), page);
    login->setObjectName(QStringLiteral("groupLogin"));
    auto *l = new QVBoxLayout(login);
    chkSkipLogin = new QCheckBox(QStringLiteral("不显示用户登录窗口"), login);
    chkSkipLogin->setObjectName(QStringLiteral("chkSkipLogin"));
    l->addWidget(chkSkipLogin);
    layout->addWidget(login);
    layout->addStretch();

    // An empty message means the text is acceptable; ChangePassword uses the same test.
    connect(txtPassword, &QLineEdit::textChanged, this,
            [this](const QString &t) { lblValPassword->setText(ValidationMessage(UserField::Password, t)); });
    txtOldPassword->installEventFilter(new EnterKey(this, [this] { txtPassword->setFocus(); }));
    txtPassword->installEventFilter(new EnterKey(this, [this] { txtRePassword->setFocus(); }));
    // Enter in the repeat box submits the change, just as the button does.
    txtRePassword->installEventFilter(new EnterKey(this, [this] { ChangePassword(); }));
    connect(btnEditPassword, &QPushButton::clicked, this, &TfrmSetup::ChangePassword);
    // Written at once, unlike the ledger settings. It is connected to clicked, which setChecked in
    // Prepare does not emit, so loading the state writes nothing.
    connect(chkSkipLogin, &QCheckBox::clicked, this, [this](bool on) {
        guard([&] { WriteIniBool(m_main.UsersIni, QStringLiteral("login"), QStringLiteral("skiplogin"), on); });
    });
    return page;
}

// Only VeloraError is caught: it is shown and gives false. Other exceptions pass through.
bool TfrmSetup::guard(const std::function<void()> &f)
{
    try {
        f();
        return true;
    } catch (const VeloraError &e) {
        Messages::error(this, e.message());
        return false;
    }
}

// Called before every count or rename, so each one reconnects to the database in the user's
// folder.
void TfrmSetup::connectStore()
{
    // Counts and renames run on the user's database, whichever view opened it.
    m_store.DataFolder = WithTrailingSeparator(m_user.UserFolder);
    m_store.Connect();
}

int TfrmSetup::Run()
{
    Prepare();
    return exec();
}

void TfrmSetup::Prepare()
{
    // The flags start clear on every run, so callers read only what happened in this run of the
    // dialog.
    m_main.SettingsChanged = false;
    m_renamed = false;
    m_accountsChanged = false;
    pageSetup->setCurrentIndex(0);
    listButtons->button(0)->setChecked(true);
    // ChooseList and the settings reads share one guard, so a list that fails to load also leaves
    // the check boxes and amount as they were. Defaults apply when keys are absent: highlighting
    // on, 1000, use count off, login shown.
    guard([this] {
        ChooseList(0);
        const QString my = m_user.MyIni, s = QStringLiteral("shouzhi");
        chkSZBigColor->setChecked(ReadIniBool(my, s, QStringLiteral("showbigcolor"), true));
        txtSZBigColor->setValue(ReadIniFloat(my, s, QStringLiteral("showbig"), 1000));
        chkShowUseCount->setChecked(ReadIniBool(my, s, QStringLiteral("showusecount"), false));
        chkSkipLogin->setChecked(ReadIniBool(m_main.UsersIni, QStringLiteral("login"), QStringLiteral("skiplogin"), false));
    });
    for (QLineEdit *e : {txtOldPassword, txtPassword, txtRePassword}) e->clear();
    lblValPassword->clear();
    lstEditList->setFocus();
}

// --- The lists ---------------------------------------------------------------

void TfrmSetup::ChooseList(int index)
{
    // An out-of-range index is ignored and leaves the current list in place.
    if (index < 0 || index >= kListCount) return;
    // A pending commit is handled against the old list before it is replaced; afterwards m_editRow
    // would name a row of the new list.
    finishEditing();
    m_list = index;
    if (listButtons->checkedId() != index) listButtons->button(index)->setChecked(true);
    const ListInfo &l = kLists[index];
    LoadListToListBox(lstEditList, QString::fromLatin1(l.group), m_user.ListIni, QString::fromLatin1(l.name));
    // Loaded entries are made editable, so they can be edited in place like added ones.
    for (int i = 0; i < lstEditList->count(); ++i)
        lstEditList->item(i)->setFlags(lstEditList->item(i)->flags() | Qt::ItemIsEditable);
    m_saved = Entries();
}

// The comparison follows order, so a move counts as a change and moving the entry back counts as
// none.
bool TfrmSetup::HasUnsavedChanges() const { return Entries() != m_saved; }

bool TfrmSetup::KeepOrDropChanges()
{
    if (!HasUnsavedChanges()) return true;
    const QString question = QStringLiteral("“%1”的修改还没有保存，是否保存？").arg(QString::fromUtf8(kLists[m_list].caption));
    switch (Messages::questionYesNoCancel(this, question)) {
    // Gives SaveList's result, so a save that fails keeps the dialog on this list, just as 取消
    // does.
    case Messages::Answer::Yes: return SaveList();
    case Messages::Answer::No: return true;
    case Messages::Answer::Cancel: break;
    }
    lstEditList->setFocus();
    return false;
}

QStringList TfrmSetup::Entries() const
{
    QStringList out;
    for (int i = 0; i < lstEditList->count(); ++i) out << lstEditList->item(i)->text();
    return out;
}

void TfrmSetup::AddEntry()
{
    finishEditing();
    // The new entry is appended empty. If its editor closes with no text, whether by Escape or by
    // an empty Enter, handleCommit removes it again.
    auto *item = new QListWidgetItem(QString(), lstEditList);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    lstEditList->setCurrentItem(item);
    lstEditList->setFocus();
    lstEditList->editItem(item);
}

void TfrmSetup::EditEntry()
{
    finishEditing();
    QListWidgetItem *item = lstEditList->currentItem();
    // Nothing happens without a selected current entry; a current but unselected item is not
    // edited.
    if (!item || !item->isSelected()) return;
    lstEditList->setFocus();
    lstEditList->editItem(item);
}

void TfrmSetup::editorOpened(int row)
{
    m_editRow = row;
    // For a new entry the old text is empty, which handleCommit takes to mean no account is being
    // renamed.
    m_oldText = lstEditList->item(row) ? lstEditList->item(row)->text() : QString();
}

void TfrmSetup::editorClosed()
{
    m_delegate->forget();
    // The pending flag makes the queued call a no-op if finishEditing handles the commit first.
    m_commitPending = true;
    // Handled once the list has closed the editor.
    QTimer::singleShot(0, this, &TfrmSetup::handleCommit);
}

void TfrmSetup::finishEditing()
{
    // finish emits closeEditor, which calls editorClosed and queues a deferred handleCommit. The
    // call just below then handles the commit now, and the queued call later finds nothing
    // pending.
    if (m_delegate->editorOpen()) m_delegate->finish();
    handleCommit();
}

void TfrmSetup::handleCommit()
{
    if (!m_commitPending) return;
    // Cleared before anything else, so the SaveList below, which calls finishEditing again, does
    // not handle this commit twice.
    m_commitPending = false;
    const int row = m_editRow;
    m_editRow = -1;
    QListWidgetItem *item = lstEditList->item(row);
    // The row may be gone, for example after a deletion between closing and handling.
    if (!item) return;
    // Blanks around an entry are not part of it (the list file drops them too).
    const QString text = item->text().trimmed();
    if (text != item->text()) item->setText(text);
    if (text.isEmpty()) {
        // An entry emptied in its editor is removed.
        lstEditList->setCurrentRow(row);
        DeleteSelectedItem(lstEditList);
        return;
    }
    // Only entries of the account list whose text changed go on to the rename checks. An added
    // account with a valid name also reaches the save below.
    if (m_list != kAccountList || text == m_oldText) return;
    // A name no account can have, or another account's name: renaming onto
    // it would merge two accounts and lose one opening balance. The entry
    // keeps its old name (a new entry goes), and the message names the text.
    const QString problem = AccountName::RenameProblem(text, Entries(), row);
    if (!problem.isEmpty()) {
        if (m_oldText.isEmpty()) {
            lstEditList->setCurrentRow(row);
            DeleteSelectedItem(lstEditList);
        } else {
            item->setText(m_oldText);
            lstEditList->setCurrentRow(row);
        }
        Messages::warning(this, problem);
        return;
    }
    // An account of the transfers renamed: its balance and records follow,
    // and the list is saved at once.
    const QString oldName = m_oldText;
    // One guard covers both steps, so a rename that throws leaves the list unsaved. A new entry
    // has no old name and is only saved. Example: A renamed to B copies A's balance to B, may
    // rewrite A to B in transfers, then saves the list.
    guard([&] {
        if (!oldName.isEmpty()) renameAccount(oldName, text);
        SaveList();
    });
}

void TfrmSetup::renameAccount(const QString &oldName, const QString &newName)
{
    const QString my = m_user.MyIni, section = QStringLiteral("trans_firstmoney");
    // The balance is carried over only when the old name has a key; an account without one gets no
    // new key.
    const bool hasBalance = IniValueExists(my, section, oldName);
    if (hasBalance) {
        // The old key stays; the new one gets the balance to four decimals.
        const double balance = ReadIniFloat(my, section, oldName, 0);
        WriteIniFloat(my, section, newName, Amount::fromDouble(balance).toDouble());
    }
    connectStore();
    // Without a trans table both counts stay 0 and no records are touched.
    const bool table = m_store.TableExists(QStringLiteral("trans"));
    const int from = table ? m_store.CountWhere(QStringLiteral("trans"), QStringLiteral("fromkind"), oldName) : 0;
    const int to = table ? m_store.CountWhere(QStringLiteral("trans"), QStringLiteral("tokind"), oldName) : 0;
    if (from > 0 || to > 0) {
        // The question is asked only when records use the old name. A refusal leaves them under
        // the old name while the list holds the new one.
        if (Messages::question(this, QStringLiteral("是否将原先的转账项目名称修改为新的名称？"), true, true)) {
            QStringList columns;
            // Only columns that hold the old name are passed to ReplaceValues.
            if (from > 0) columns << QStringLiteral("fromkind");
            if (to > 0) columns << QStringLiteral("tokind");
            m_store.ReplaceValues(QStringLiteral("trans"), columns, newName, oldName, QStringLiteral("设置"),
                                  QStringLiteral("转账类别 %1 改名为 %2").arg(oldName, newName));
            m_renamed = true;
        }
    }
    // Shown whenever something was found, even if the user refused to rename the records.
    if (hasBalance || from > 0 || to > 0) Messages::information(this, QStringLiteral("转账数据库更新完毕。"));
}

int TfrmSetup::countUses(int list, const QString &entry)
{
    const ListInfo &l = kLists[list];
    connectStore();
    const QString table = QString::fromLatin1(l.table);
    if (!m_store.TableExists(table)) return 0;
    // A table that does not exist counts as no uses, so a list whose table was never created can
    // be edited freely.
    int n = m_store.CountWhere(table, QString::fromLatin1(l.column), entry);
    if (l.column2) {
        // Rows that carry the entry in both columns are counted once.
        const int both = m_store.QueryCount([&] {
            SqlClause s;
            s.raw(QStringLiteral("SELECT count(*) as count FROM ")).ident(table).raw(QStringLiteral(" where "));
            s.append(SqlClause::Equals(QString::fromLatin1(l.column), entry)).raw(QStringLiteral(" and "));
            s.append(SqlClause::Equals(QString::fromLatin1(l.column2), entry));
            return s;
        }());
        n += m_store.CountWhere(table, QString::fromLatin1(l.column2), entry) - both;
    }
    return n;
}

void TfrmSetup::DeleteEntry()
{
    finishEditing();
    QListWidgetItem *item = lstEditList->currentItem();
    if (!item || !item->isSelected()) return;
    const QString entry = item->text();
    int count = 0;
    // A count that fails stops the deletion rather than deleting unchecked.
    if (!guard([&] { count = countUses(m_list, entry); })) return;
    if (count > 0) {
        const QString q = QStringLiteral("发现有包含\"") + entry + QStringLiteral("\"的记录") + QString::number(count) +
                          QStringLiteral("条。\r\n删除\"") + entry +
                          QStringLiteral("\"项目的话，\r\n可能在以后修改这些记录的时候需要重新设定。\r\n您确认一定要删除吗？");
        // Confirmation is asked only when records use the entry; unused entries go without a
        // question.
        if (!Messages::question(this, q)) return;
    }
    DeleteSelectedItem(lstEditList);
}

void TfrmSetup::MoveUp()
{
    // Committed before the move, so the commit reaches the row the editor was opened on, not one
    // that has moved there.
    finishEditing();
    MoveItemUp(lstEditList);
}

void TfrmSetup::MoveDown()
{
    finishEditing();
    MoveItemDown(lstEditList);
}

bool TfrmSetup::SaveList()
{
    // An editor still open is committed, so its text is part of what is written.
    finishEditing();
    const ListInfo &l = kLists[m_list];
    if (!guard([&] {
            SaveListBoxToList(lstEditList, QString::fromLatin1(l.group), m_user.ListIni, QString::fromLatin1(l.name));
        }))
        return false;
    m_saved = Entries();
    // Set only after a successful write of the account list; the caller then reads it through
    // AccountsChanged.
    if (m_list == kAccountList) m_accountsChanged = true;
    Messages::information(this, QStringLiteral("修改保存成功。"));
    return true;
}

// --- Ledger settings and user ------------------------------------------------

void TfrmSetup::SaveShouZhiSettings()
{
    const QString my = m_user.MyIni, s = QStringLiteral("shouzhi");
    // The validator allows at most 12 digits; this caps the value just above 999,999,999,999
    // whatever the box returns.
    const double big = std::min(txtSZBigColor->value(), 999999999999.0001);
    if (!guard([&] {
            WriteIniBool(my, s, QStringLiteral("showbigcolor"), chkSZBigColor->isChecked());
            WriteIniFloat(my, s, QStringLiteral("showbig"), big);
            WriteIniBool(my, s, QStringLiteral("showusecount"), chkShowUseCount->isChecked());
        }))
        return;
    // Set only after all three writes succeed; Prepare clears it on the next run.
    m_main.SettingsChanged = true;
    Messages::information(this, QStringLiteral("设置已经保存。"));
}

void TfrmSetup::ChangePassword()
{
    // The user's section in the users file is named from the user id, for example user3 for id 3.
    const QString section = QStringLiteral("user%1").arg(m_user.UserID);
    // The password in force is asked first: an unlocked program (skip-login)
    // must not let anyone at the keyboard lock its owner out.
    const QString stored = ReadIniString(m_main.UsersIni, section, QStringLiteral("PwdMD5"), QString());
    // The typed old password's digest is compared with the stored one; a mismatch selects the text
    // for typing again.
    if (Md5Hex(txtOldPassword->text()) != stored) {
        Messages::warning(this, QStringLiteral("原密码不正确，请重新输入。"));
        txtOldPassword->selectAll();
        txtOldPassword->setFocus();
        return;
    }
    // The checks run in order: old password, rules, then repetition. The focus goes to the first
    // box that fails.
    if (!ValidationMessage(UserField::Password, txtPassword->text()).isEmpty()) {
        Messages::warning(this, QStringLiteral("密码不合规范，请重新输入。"));
        txtPassword->setFocus();
        return;
    }
    if (txtPassword->text() != txtRePassword->text()) {
        Messages::warning(this, QStringLiteral("两次密码输入不一致，请重新输入。"));
        txtRePassword->setFocus();
        return;
    }
    const QString digest = Md5Hex(txtPassword->text());
    const bool ok = guard([&] {
        // The registry first: the login reads it.
        WriteIniString(m_main.UsersIni, section, QStringLiteral("PwdMD5"), digest);
        WriteIniString(m_user.MyIni, QStringLiteral("user"), QStringLiteral("PwdMD5"), digest);
    });
    if (!ok) return;
    // The in-memory user changes only after both files were written; if either write fails, the
    // boxes keep their text.
    m_user.Password = txtPassword->text();
    m_user.PwdMD5 = digest;
    for (QLineEdit *e : {txtOldPassword, txtPassword, txtRePassword}) e->clear();
    Messages::information(this, QStringLiteral("密码修改成功。"));
}

void TfrmSetup::reject()
{
    // Escape and closing the window come here. An open edit is committed first, and 取消 in the
    // question keeps the dialog open.
    finishEditing();
    if (!KeepOrDropChanges()) return;
    QDialog::reject();
}

#include "TfrmSetup.moc"
