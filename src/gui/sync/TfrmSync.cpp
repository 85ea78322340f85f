/*
 * Binds one user's ledger to a shared sync folder and drives a SyncSession through it. Choosing a
 * folder first refuses any folder that is the ledger's own folder, lies inside it or contains it.
 * It then settles the passphrase and asks before joining or merging into a family ledger already
 * there, and only after that saves the folder setting and starts the session. Sync now, restore
 * and computer removal each report through lblState, reload the two lists and end in updateState,
 * which enables controls from the session state and from flags stored on each list item.
 * recordsChanged is emitted whenever local records may have changed.
 */
#include "TfrmSync.h"

#include "settings/VeloraError.h"
#include "store/History.h"
#include "store/SqliteDb.h"
#include "sync/SyncConflicts.h"
#include "sync/SyncCrypto.h"
#include "sync/SyncLedger.h"
#include "sync/SyncSession.h"
#include "widgets/LabelBuddy.h"
#include "widgets/MessageService.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSysInfo>
#include <QTreeWidget>
#include <QVBoxLayout>

// Builds the rows from top to bottom and wires the controls, then fills the folder box from the
// saved setting and loads both lists; updateState runs last so the buttons match the first
// selected items.
TfrmSync::TfrmSync(SyncSession &session, const QString &userFolder, const QString &ledgerPath, QWidget *parent)
    : QDialog(parent), m_session(session), m_user(userFolder), m_ledger(ledgerPath)
{
    setObjectName(QStringLiteral("frmSync"));
    setWindowTitle(Messages::caption() + QStringLiteral("-多台电脑同步"));
    setModal(true);
    resize(760, 580);
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("每台电脑保留自己完整的账本；选一个由同步软件（推荐 Syncthing）在各台电脑间保持一致的文件夹，"
                                            "各台电脑的更改经由它互相送达。账本文件本身不放在同步文件夹中。"),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *folderRow = new QHBoxLayout;
    edtFolder = new QLineEdit(this);
    edtFolder->setObjectName(QStringLiteral("edtFolder"));
    // Read-only: the folder changes only through ChooseFolder, which checks it, or StopSync, which
    // clears it.
    edtFolder->setReadOnly(true);
    folderRow->addWidget(BuddyLabel(QStringLiteral("同步文件夹(&F)："), edtFolder, this));
    folderRow->addWidget(edtFolder, 1);
    btnChooseFolder = new QPushButton(QStringLiteral("选择…"), this);
    btnChooseFolder->setObjectName(QStringLiteral("btnChooseFolder"));
    btnChooseFolder->setAccessibleName(QStringLiteral("选择同步文件夹"));
    folderRow->addWidget(btnChooseFolder);
    btnStopSync = new QPushButton(QStringLiteral("停止同步"), this);
    btnStopSync->setObjectName(QStringLiteral("btnStopSync"));
    folderRow->addWidget(btnStopSync);
    layout->addLayout(folderRow);

    auto *nameRow = new QHBoxLayout;
    edtComputerName = new QLineEdit(this);
    edtComputerName->setObjectName(QStringLiteral("edtComputerName"));
    edtComputerName->setMaxLength(40);
    nameRow->addWidget(BuddyLabel(QStringLiteral("本机名称(&N)："), edtComputerName, this));
    nameRow->addWidget(edtComputerName, 1);
    btnSyncNow = new QPushButton(QStringLiteral("立即同步"), this);
    btnSyncNow->setObjectName(QStringLiteral("btnSyncNow"));
    btnSyncNow->setDefault(true);
    nameRow->addWidget(btnSyncNow);
    layout->addLayout(nameRow);

    auto *passRow = new QHBoxLayout;
    edtPassphrase = new QLineEdit(this);
    edtPassphrase->setObjectName(QStringLiteral("edtPassphrase"));
    edtPassphrase->setEchoMode(QLineEdit::Password);
    edtPassphrase->setMaxLength(200);
    edtPassphrase->setToolTip(QStringLiteral("文件夹在网盘上时，可设口令：写入同步文件夹的每个文件都加密。"
                                             "在选择一个新的空文件夹之前填写；家里其他电脑加入时输入同一口令。不加密则留空。"));
    passRow->addWidget(BuddyLabel(QStringLiteral("口令(&P)："), edtPassphrase, this));
    passRow->addWidget(edtPassphrase, 1);
    btnPassphrase = new QPushButton(QStringLiteral("使用口令"), this);
    btnPassphrase->setObjectName(QStringLiteral("btnPassphrase"));
    btnPassphrase->setAccessibleName(QStringLiteral("使用输入的口令"));
    passRow->addWidget(btnPassphrase);
    layout->addLayout(passRow);

    lblState = new QLabel(this);
    lblState->setObjectName(QStringLiteral("lblState"));
    lblState->setWordWrap(true);
    layout->addWidget(lblState);

    // The family's computers; one that is gone for good can be removed, so
    // that old files can be folded and a new computer's ids granted.
    lstComputers = new QTreeWidget(this);
    lstComputers->setObjectName(QStringLiteral("lstComputers"));
    lstComputers->setRootIsDecorated(false);
    lstComputers->setHeaderLabels({QStringLiteral("电脑"), QStringLiteral("最近一次同步"), QStringLiteral("状态")});
    lstComputers->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    lstComputers->setMaximumHeight(130);
    layout->addWidget(BuddyLabel(QStringLiteral("家里的电脑(&M)："), lstComputers, this));
    auto *computersRow = new QHBoxLayout;
    computersRow->addWidget(lstComputers, 1);
    btnRemoveComputer = new QPushButton(QStringLiteral("移出所选电脑(&D)"), this);
    btnRemoveComputer->setObjectName(QStringLiteral("btnRemoveComputer"));
    btnRemoveComputer->setAccessibleName(QStringLiteral("把所选电脑移出家庭账本"));
    computersRow->addWidget(btnRemoveComputer, 0, Qt::AlignTop);
    layout->addLayout(computersRow);

    lstConflicts = new QTreeWidget(this);
    lstConflicts->setObjectName(QStringLiteral("lstConflicts"));
    lstConflicts->setRootIsDecorated(false);
    lstConflicts->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("电脑"), QStringLiteral("记录"), QStringLiteral("编号"),
                                   QStringLiteral("被替代的版本"), QStringLiteral("状态")});
    lstConflicts->header()->setSectionResizeMode(4, QHeaderView::Stretch);
    layout->addWidget(BuddyLabel(QStringLiteral("同步冲突(&C)："), lstConflicts, this));
    layout->addWidget(lstConflicts, 1);

    auto *buttons = new QHBoxLayout;
    btnRestore = new QPushButton(QStringLiteral("恢复所选版本(&R)"), this);
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    buttons->addWidget(btnRestore);
    buttons->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnChooseFolder, &QPushButton::clicked, this, [this] {
        const QString chosen = FileDialogs::folderName(this, QStringLiteral("选择同步文件夹"), edtFolder->text());
        // An empty result leaves the folder and the session as they were.
        if (!chosen.isEmpty()) ChooseFolder(chosen);
    });
    connect(btnStopSync, &QPushButton::clicked, this, [this] {
        // The session is stopped only after the user confirms.
        if (Messages::question(this, QStringLiteral("停止同步后，本机的更改不再送往其他电脑，其他电脑的更改也不再送来。停止吗？"))) StopSync();
    });
    connect(btnSyncNow, &QPushButton::clicked, this, &TfrmSync::SyncNow);
    connect(btnPassphrase, &QPushButton::clicked, this, &TfrmSync::UsePassphrase);
    connect(btnRestore, &QPushButton::clicked, this, &TfrmSync::RestoreSelected);
    // Activating a conflict row restores it, the same as the restore button.
    connect(lstConflicts, &QTreeWidget::itemActivated, this, [this] { RestoreSelected(); });
    // Restore and Remove depend on the selected row's flags, so each selection change recomputes
    // the buttons.
    connect(lstConflicts, &QTreeWidget::currentItemChanged, this, [this] { updateState(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnRemoveComputer, &QPushButton::clicked, this, &TfrmSync::RemoveSelectedComputer);
    connect(lstComputers, &QTreeWidget::currentItemChanged, this, [this] { updateState(); });
    connect(edtComputerName, &QLineEdit::editingFinished, this, [this] {
        const QString name = edtComputerName->text().trimmed();
        // The name is written only when a ledger is open and the trimmed text is non-empty and
        // differs from the stored name, so a blank or unchanged box writes nothing.
        if (m_session.ledger() && !name.isEmpty() && name != m_session.ledger()->name()) m_session.ledger()->setName(name);
    });
    // Shown with native separators; ChooseFolder converts them back before comparing paths.
    edtFolder->setText(QDir::toNativeSeparators(SyncSession::FolderSetting(m_user)));
    RefreshConflicts();
    RefreshComputers();
    updateState();
}

void TfrmSync::updateState()
{
    // Only the controls that need a running session are switched here; choosing a folder, the
    // passphrase row and Close are left as they are.
    const bool active = m_session.active();
    btnSyncNow->setEnabled(active);
    btnStopSync->setEnabled(active);
    edtComputerName->setEnabled(active);
    // The name box is not refilled while it has focus, so a selection change cannot overwrite text
    // being typed.
    if (active && !edtComputerName->hasFocus()) edtComputerName->setText(m_session.ledger()->name());
    const QTreeWidgetItem *item = lstConflicts->currentItem();
    // UserRole + 1 on a conflict row holds its restored flag; a version already restored cannot be
    // restored again.
    btnRestore->setEnabled(active && item && !item->data(0, Qt::UserRole + 1).toBool());
    const QTreeWidgetItem *computer = lstComputers->currentItem();
    // UserRole + 1 on a computer row holds the removable flag set in RefreshComputers.
    btnRemoveComputer->setEnabled(active && computer && computer->data(0, Qt::UserRole + 1).toBool());
    // The idle text is set only when the label is empty, so a message such as the one from
    // StopSync stays visible.
    if (!active && lblState->text().isEmpty()) lblState->setText(QStringLiteral("这份账本没有与其他电脑同步。"));
}

void TfrmSync::RefreshConflicts()
{
    // Cleared before the active check, so a stopped session leaves the list empty.
    lstConflicts->clear();
    if (!m_session.active()) return;
    const std::shared_ptr<SqliteDb> db = SqliteDb::Shared(m_ledger);
    for (const SyncConflict &c : SyncConflicts::List(*db)) {
        // The settings table keeps its own name; every other table is shown by its view name from
        // RecordTableView.
        const QString record = c.table == QStringLiteral("设置") ? QStringLiteral("设置") : RecordTableView(c.table);
        // An id of zero or less leaves the number column blank.
        auto *item = new QTreeWidgetItem(lstConflicts, {c.timeText(), c.nodeName, record,
                                                        c.id > 0 ? QString::number(c.id) : QString(), c.valuesText(),
                                                        c.restored ? QStringLiteral("已恢复") : QString()});
        // The seq in UserRole is what RestoreSelected hands to SyncConflicts::Restore.
        item->setData(0, Qt::UserRole, c.seq);
        item->setData(0, Qt::UserRole + 1, c.restored);
    }
    // Time, computer, record and number shown whole; the version takes the rest.
    for (int c = 0; c < 4; ++c) lstConflicts->resizeColumnToContents(c);
    // The first row is selected so the restore button is usable without a click.
    if (lstConflicts->topLevelItemCount() > 0) lstConflicts->setCurrentItem(lstConflicts->topLevelItem(0));
}

void TfrmSync::RefreshComputers()
{
    // The selected computer's node key is kept across the reload, so the same computer stays
    // selected when it is still listed.
    const QString current = lstComputers->currentItem() ? lstComputers->currentItem()->data(0, Qt::UserRole).toString() : QString();
    lstComputers->clear();
    SyncFolder *folder = m_session.syncFolder();
    // Without a sync folder the list stays empty.
    if (!folder) return;
    for (const SyncFolder::Member &m : folder->members()) {
        QString state;
        // This computer shows whether its ids are settled; other computers show removed or newly
        // joined, and a settled, present computer gets an empty state.
        if (m.self) state = m.settled ? QStringLiteral("本机") : QStringLiteral("本机；记录编号待家里其他电脑确认，新记的账暂留本机");
        else if (m.left) state = QStringLiteral("已移出");
        else if (!m.settled) state = QStringLiteral("新加入，记录编号待确认");
        const QString seen = m.lastSeen.isValid() ? m.lastSeen.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("文件夹中没有它的文件");
        auto *item = new QTreeWidgetItem(lstComputers, {m.name, seen, state});
        // The node becomes a 16-digit zero-padded lowercase hex key, e.g. node 26 gives
        // "000000000000001a"; RemoveSelectedComputer parses it back with base 16.
        item->setData(0, Qt::UserRole, QStringLiteral("%1").arg(m.node, 16, 16, QLatin1Char('0')));
        // Removable: another computer not removed yet.
        item->setData(0, Qt::UserRole + 1, !m.self && !m.left);
        if (item->data(0, Qt::UserRole).toString() == current) lstComputers->setCurrentItem(item);
    }
    // Falls back to the first row when the previous computer is no longer listed.
    if (!lstComputers->currentItem() && lstComputers->topLevelItemCount() > 0) lstComputers->setCurrentItem(lstComputers->topLevelItem(0));
}

bool TfrmSync::RemoveSelectedComputer()
{
    const QTreeWidgetItem *item = lstComputers->currentItem();
    SyncFolder *folder = m_session.syncFolder();
    // The removable flag also excludes this computer and computers already removed.
    if (!item || !folder || !item->data(0, Qt::UserRole + 1).toBool()) return false;
    const QString name = item->text(0);
    // The question names the computer and repeats its last-seen column text.
    if (!Messages::question(this, QStringLiteral("“%1”最近一次同步：%2。\n只在这台电脑已不再使用（卖掉、坏了或重装了系统）时移出它："
                                                 "移出后家里的电脑不再等它，旧的同步文件可以清理，新加入的电脑也不用等它确认。"
                                                 "它以后若再打开这份账本，会被告知需要重新加入。移出吗？")
                                      .arg(name, item->text(1))))
        return false;
    try {
        // The hex key from RefreshComputers turned back into the node number.
        folder->markLeft(item->data(0, Qt::UserRole).toString().toULongLong(nullptr, 16));
    } catch (const VeloraError &e) {
        Messages::error(this, e.message());
        return false;
    }
    // Syncing at once writes the removal out and reloads the computer list; the removal message
    // then replaces the sync summary.
    SyncNow();
    lblState->setText(QStringLiteral("已把“%1”移出家庭账本。").arg(name));
    return true;
}

bool TfrmSync::ChooseFolder(const QString &chosen)
{
    // Native separators and redundant parts are removed so the prefix test compares like with
    // like.
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(chosen));
    // The ledger file never lives in the sync folder.
    // Compared by whole folder names: /home/u/账本同步 is neither in nor around /home/u/账本.
    const QString ledgerDir = QDir::cleanPath(QFileInfo(m_ledger).absolutePath()) + u'/';
    const QString syncDir = folder + u'/';
    // For example, choosing /home/u with the ledger in /home/u/账本 gives "/home/u/账本/", which
    // starts with "/home/u/", so the choice is refused.
    if (ledgerDir.startsWith(syncDir) || syncDir.startsWith(ledgerDir)) {
        Messages::warning(this, QStringLiteral("同步文件夹不能是账本所在的文件夹，也不能在它里面或包含它。请另选一个文件夹。"));
        return false;
    }
    try {
        // The passphrase is settled before the folder is checked; a refusal or a No here ends the
        // choice with the setting untouched.
        if (!preparePassphrase(folder)) return false;
        const SyncSession::JoinCheck c = SyncSession::Check(m_ledger, folder);
        // Joining is needed only when the folder already holds a family ledger this ledger is not
        // a member of; otherwise the folder is just saved and started.
        if (c.familyThere && !c.member) {
            bool keep = false;
            // An empty local ledger joins after the plain join question; with local records the
            // merge question shows both counts and keep is set so those records are added as new
            // ones.
            if (c.localRecords == 0) {
                if (!Messages::question(this, SyncSession::JoinQuestion(c.familyRecords), true)) return false;
            } else {
                if (!Messages::question(this, QStringLiteral("同步文件夹中有一份账本（共 %1 条记录），本机的账本中也有 %2 条记录。"
                                                             "合并吗？本机的记录将作为新记录加入这份账本，并送往其他电脑。")
                                                  .arg(c.familyRecords)
                                                  .arg(c.localRecords)))
                    return false;
                keep = true;
            }
            // The running session is stopped before Join and started again once the new folder
            // setting is saved.
            m_session.stop();
            SyncSession::Join(m_ledger, folder, QSysInfo::machineHostName(), keep);
        }
        SyncSession::SetFolderSetting(m_user, folder);
        m_session.start();
        edtFolder->setText(QDir::toNativeSeparators(folder));
        lblState->clear();
        SyncNow();
        // Emitted even without a join, since the first sync may already have brought records in.
        emit recordsChanged();
        return true;
    } catch (const VeloraError &e) {
        // Any VeloraError from the passphrase step, the check, the join or the start is shown and
        // the choice reports failure.
        Messages::error(this, e.message());
        return false;
    }
}

bool TfrmSync::SyncNow()
{
    // Inactive: nothing is done and no message is shown.
    if (!m_session.active()) return false;
    try {
        const SyncFolder::Result r = m_session.syncNow();
        // When the folder is away, the first problem is shown and the lists are not reloaded.
        if (r.away) {
            lblState->setText(r.problems.first());
            updateState();
            return false;
        }
        // E.g. written 3, applied 2, conflicts 1, held 0 gives the summary of 3 written and 2
        // applied, the conflict note, then a final full stop.
        QString text = QStringLiteral("已同步：写出 %1 项更改，应用 %2 项来自其他电脑的更改").arg(r.written).arg(r.applied);
        if (r.conflicts) text += QStringLiteral("，%1 个版本被较晚的更改替代（见下面的同步冲突）").arg(r.conflicts);
        if (r.held) text += QStringLiteral("；%1 个文件尚未完整，稍后再试").arg(r.held);
        // What holds the first waiting file (a file refused by the passphrase check among them).
        if (r.held && !r.problems.isEmpty()) text += QStringLiteral("。\n") + r.problems.first();
        else text += QStringLiteral("。");
        // Why this computer's new records stay here for now.
        if (!r.waiting.isEmpty()) text += u'\n' + r.waiting;
        // Leaving the family replaces the whole summary.
        if (r.leftFamily) text = SyncFolder::LeftFamilyText();
        lblState->setText(text);
        RefreshComputers();
        // Other views reread records only when changes from other computers were applied.
        if (r.applied > 0) emit recordsChanged();
        // New conflicts from this sync appear, and the first row is selected again.
        RefreshConflicts();
        updateState();
        return true;
    } catch (const VeloraError &e) {
        Messages::error(this, QStringLiteral("同步时出错：") + e.message());
        return false;
    }
}

bool TfrmSync::RestoreSelected()
{
    const QTreeWidgetItem *item = lstConflicts->currentItem();
    // Needs a selected, not yet restored conflict and a running session.
    if (!item || item->data(0, Qt::UserRole + 1).toBool() || !m_session.active()) return false;
    try {
        SyncConflicts::Restore(*SqliteDb::Shared(m_ledger), item->data(0, Qt::UserRole).toLongLong());
    } catch (const VeloraError &e) {
        Messages::error(this, e.message());
        return false;
    }
    // After a successful restore the list is reloaded, so the row now shows as restored and the
    // button is disabled.
    lblState->setText(QStringLiteral("已恢复所选版本，它将作为本机的新更改送往其他电脑。"));
    emit recordsChanged();
    RefreshConflicts();
    updateState();
    return true;
}

void TfrmSync::StopSync()
{
    // Only the session and the folder setting change; the ledger file is left as it is, and both
    // lists empty because the session is no longer active.
    m_session.stop();
    SyncSession::SetFolderSetting(m_user, QString());
    edtFolder->clear();
    lblState->setText(QStringLiteral("已停止同步。本机的账本保持原样。"));
    RefreshConflicts();
    RefreshComputers();
    updateState();
}

bool TfrmSync::preparePassphrase(const QString &folder)
{
    const QString typed = edtPassphrase->text();
    // Every refusal warns, then puts the focus in the passphrase box with its text selected so it
    // can be retyped, and returns false.
    auto refuse = [this](const QString &text) {
        Messages::warning(this, text);
        edtPassphrase->setFocus();
        edtPassphrase->selectAll();
        return false;
    };
    // A locked folder needs a key: one this user already holds is enough when nothing is typed;
    // otherwise the typed passphrase must unlock it.
    if (SyncCrypto::FolderLocked(folder)) {
        if (SyncCrypto::ForUser(m_user, folder).keyed() && typed.isEmpty()) return true;
        if (typed.isEmpty())
            return refuse(QStringLiteral("这个同步文件夹设了口令。请先在“口令”框中输入家里设定的口令，再按“使用口令”或选择文件夹。"));
        QString why;
        const SyncCrypto crypto = SyncCrypto::Unlock(folder, typed, &why);
        // Unlock fills why with the reason, which becomes the warning.
        if (!crypto.keyed()) return refuse(why);
        // The key is remembered for this user and the typed text is cleared from the box.
        crypto.remember(m_user);
        edtPassphrase->clear();
        return true;
    }
    // An unlocked folder with nothing typed stays unencrypted.
    if (typed.isEmpty()) return true;
    // A passphrase is set on a new folder only: the files already there
    // would stay readable, and other computers would not know to ask for it.
    const bool hasFiles = !QDir(folder).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot).filter(
                                                      QRegularExpression(QStringLiteral("^[0-9a-f]{16}$"))).isEmpty();
    if (hasFiles)
        return refuse(QStringLiteral("这个同步文件夹里已有未加密的账本文件，不能再设口令。要加密，请换一个新的空文件夹，并在选择它之前填好口令。"));
    if (!Messages::question(this, QStringLiteral("将为这个同步文件夹设口令，写入其中的每个文件都会加密。"
                                                 "家里其他电脑加入时要输入同一口令；口令本身不保存在任何地方，忘记了就无法再加入。设定吗？")))
        return false;
    // Lock sets the passphrase on the folder and its key is remembered for this user.
    SyncCrypto::Lock(folder, typed).remember(m_user);
    edtPassphrase->clear();
    return true;
}

bool TfrmSync::UsePassphrase()
{
    const QString folder = SyncSession::FolderSetting(m_user);
    // Without a chosen folder, the hint is shown only when something was typed, and the focus
    // moves to the folder button.
    if (folder.isEmpty()) {
        if (!edtPassphrase->text().isEmpty())
            Messages::information(this, QStringLiteral("口令在选择同步文件夹时生效：请按“选择…”选一个文件夹。"));
        btnChooseFolder->setFocus();
        return false;
    }
    try {
        if (!preparePassphrase(folder)) return false;
    } catch (const VeloraError &e) {
        Messages::error(this, e.message());
        return false;
    }
    // The folder's files are read and written with the key from now on.
    m_session.start();
    lblState->setText(QStringLiteral("口令正确，已开始使用。"));
    // On success the sync summary replaces the text above, and the result is the sync's, so an
    // away folder or a sync error returns false.
    return SyncNow();
}
