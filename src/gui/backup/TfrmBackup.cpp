/*
 * A dialog that lists the user's backups, makes a manual backup, restores a chosen one and sets a
 * second backup folder, plus static entry points for the menu command and for login. Refresh
 * rebuilds the list and starts a background thread that checks each verified backup's files. The
 * thread's results come back as queued calls to checkProgress and checkDone, which fill m_percent
 * and m_checks and recolour rows. Every action that writes backups first calls stopChecks, so the
 * thread never reads files being changed, and its Refresh afterwards restarts checking. AtLogin
 * decides, before the ledger opens, whether the dialog must be shown in DamagedLedger or
 * LostLedger mode.
 */
#include "TfrmBackup.h"

#include "app/Clock.h"
#include "money/NumberFormat.h"
#include "settings/VeloraError.h"
#include "settings/WriteFailure.h"
#include "sync/SyncRestore.h"
#include "users/TUser.h"
#include "widgets/LabelBuddy.h"
#include "widgets/MessageService.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// From this size on the progress dialog shows at once; smaller ledgers show
// it only when the work takes longer than a moment.
constexpr qint64 kLargeLedger = 8 * 1024 * 1024;
// Format used for the date column and for every message that names a backup, so the two always
// read the same.
const char *const kShownDate = "yyyy-MM-dd HH:mm:ss";

// Maps the stored kind tag to its display text; any other tag is shown as it is stored.
QString kindText(const BackupInfo &b)
{
    if (b.kind == QLatin1String("daily")) return QStringLiteral("每日备份");
    if (b.kind == QLatin1String("manual")) return QStringLiteral("手动备份");
    if (b.kind == QLatin1String("restore")) return QStringLiteral("恢复前的文件");
    return b.kind;
}

// Below 1 MB the size is rounded up to whole KB with a floor of 1, e.g. 1500 bytes gives
// (1500+1023)/1024 = 2 KB and 0 bytes gives 1 KB; from 1 MB on it shows one decimal, e.g. 1572864
// bytes gives 1.5 MB.
QString sizeText(qint64 bytes)
{
    if (bytes < 1024 * 1024) return QStringLiteral("%1 KB").arg(qMax<qint64>(1, (bytes + 1023) / 1024));
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

QString recordsText(const BackupInfo &b)
{
    // A backup without a ledger gets its own text rather than a zero count; a negative record
    // count means unknown and shows a dash.
    if (!b.holdsLedger()) return QStringLiteral("不含账本");
    return b.records >= 0 ? FormatNumber(double(b.records), QStringLiteral(",#0")) : QStringLiteral("—");
}

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

QString whenText(const BackupInfo &b) { return b.made.toString(QLatin1String(kShownDate)); }

// Negative counts, such as an unknown record count, are clamped to 0 before formatting.
QString countText(qint64 n) { return FormatNumber(double(qMax<qint64>(0, n)), QStringLiteral(",#0")); }

// "2026-12-12 18:00:00，6 条记录" for the messages that name a backup.
QString nameOf(const BackupInfo &b)
{
    return QStringLiteral("%1 的备份（%2 条记录）").arg(whenText(b), countText(b.records));
}

} // namespace


// m_backup works on the user's folder; `known` seeds m_checks so backups already checked at login
// are not read again and damaged ones stay unusable.
TfrmBackup::TfrmBackup(const TUser &user, QWidget *parent, Mode mode, const Checks &known)
    : QDialog(parent), m_user(user), m_backup(user.UserFolder), m_mode(mode), m_checks(known)
{
    setObjectName(QStringLiteral("frmBackup"));
    QString title = QStringLiteral("-备份与恢复");
    // The title suffix tells the two login modes apart from the ordinary command.
    if (mode == DamagedLedger) title += QStringLiteral("-账本已损坏");
    if (mode == LostLedger) title += QStringLiteral("-账本不见了");
    setWindowTitle(Messages::caption() + title);
    setModal(true);
    resize(720, 420);
    auto *layout = new QVBoxLayout(this);

    lblState = new QLabel(this);
    lblState->setObjectName(QStringLiteral("lblState"));
    lblState->setWordWrap(true);
    layout->addWidget(lblState);

    lstBackups = new QTreeWidget(this);
    lstBackups->setObjectName(QStringLiteral("lstBackups"));
    lstBackups->setRootIsDecorated(false);
    lstBackups->setUniformRowHeights(true);
    lstBackups->setAllColumnsShowFocus(true);
    lstBackups->setSelectionMode(QAbstractItemView::SingleSelection);
    lstBackups->setHeaderLabels({QStringLiteral("日期"), QStringLiteral("种类"), QStringLiteral("大小"),
                                 QStringLiteral("记录数"), QStringLiteral("状态"), QStringLiteral("位置")});
    layout->addWidget(BuddyLabel(QStringLiteral("备份列表："), lstBackups, this));
    layout->addWidget(lstBackups, 1);

    lblFolder = new QLabel(this);
    lblFolder->setObjectName(QStringLiteral("lblFolder"));
    lblFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblFolder->setText(QStringLiteral("备份保存在：") + native(m_backup.backupFolder()));
    layout->addWidget(lblFolder);

    auto *buttons = new QHBoxLayout;
    btnBackupNow = new QPushButton(QStringLiteral("立即备份(&B)"), this);
    btnBackupNow->setObjectName(QStringLiteral("btnBackupNow"));
    btnRestore = new QPushButton(QStringLiteral("恢复所选备份(&R)"), this);
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnBackupNow);
    buttons->addStretch();
    buttons->addWidget(btnRestore);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    // A second copy of every backup off this disk: a USB stick, a NAS, a synced folder.
    auto *second = new QHBoxLayout;
    // Starts with the stored second folder; an empty value means no second copy.
    edtSecondFolder = new QLineEdit(m_backup.secondFolder(), this);
    edtSecondFolder->setObjectName(QStringLiteral("edtSecondFolder"));
    edtSecondFolder->setPlaceholderText(QStringLiteral("U 盘、NAS 或同步文件夹；空着表示不用"));
    btnSecondFolder = new QPushButton(QStringLiteral("选择(&F)…"), this);
    btnSecondFolder->setObjectName(QStringLiteral("btnSecondFolder"));
    btnSecondFolder->setToolTip(QStringLiteral("选择第二备份文件夹"));
    btnSecondFolder->setAccessibleName(QStringLiteral("选择第二备份文件夹"));
    second->addWidget(BuddyLabel(QStringLiteral("第二备份文件夹(&S)："), edtSecondFolder, this));
    second->addWidget(edtSecondFolder, 1);
    second->addWidget(btnSecondFolder);
    layout->addLayout(second);

    setTabOrder(lstBackups, btnBackupNow);
    setTabOrder(btnBackupNow, btnRestore);
    setTabOrder(btnRestore, btnClose);
    setTabOrder(btnClose, edtSecondFolder);
    setTabOrder(edtSecondFolder, btnSecondFolder);
    // No default button: Enter in the list never starts a restore.
    for (QPushButton *b : {btnBackupNow, btnRestore, btnClose, btnSecondFolder}) b->setAutoDefault(false);
    // At login the second folder cannot be changed; the manual backup button is likewise disabled
    // there by updateButtons.
    const bool atLogin = mode != Normal;
    edtSecondFolder->setEnabled(!atLogin);
    btnSecondFolder->setEnabled(!atLogin);

    connect(lstBackups, &QTreeWidget::currentItemChanged, this, [this] {
        // Selection changes made by code set m_filling around them, so only a click or key by the
        // user marks the selection as the user's own; that choice then survives Refresh and is not
        // replaced in checkDone.
        if (!m_filling) m_userChose = true;
        updateButtons();
    });
    connect(btnBackupNow, &QPushButton::clicked, this, [this] { BackupNow(); });
    connect(btnRestore, &QPushButton::clicked, this, [this] { RestoreSelected(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSecondFolder, &QPushButton::clicked, this, [this] { ChooseSecondFolder(); });
    connect(edtSecondFolder, &QLineEdit::editingFinished, this, [this] {
        // Saves only when the trimmed text differs from the stored folder, so leaving the field
        // unchanged does not trigger the copy of all old backups.
        if (edtSecondFolder->text().trimmed() != m_backup.secondFolder()) saveSecondFolder(edtSecondFolder->text());
    });

    // Fills the list and starts the background check at once.
    Refresh();
    lstBackups->setFocus();
}

// The check thread uses this object, so it is stopped and joined before any member is destroyed.
TfrmBackup::~TfrmBackup() { stopChecks(); }

bool TfrmBackup::usable(const BackupInfo &b) const
{
    // m_checks.value returns an empty list for a folder not checked yet, so a verified backup
    // still waiting for its check counts as usable; only a finished check with problems rules it
    // out.
    if (!b.verified || !m_checks.value(b.folder).isEmpty()) return false;
    // At login only a backup that brings a ledger back mends it.
    return m_mode == Normal || b.holdsLedger();
}

// Walks m_list in its own order and returns the first fitting row; unlike usable, it also requires
// a ledger in Normal mode and records in LostLedger mode.
int TfrmBackup::offered() const
{
    for (int i = 0; i < m_list.size(); ++i) {
        const BackupInfo &b = m_list[i];
        // Another computer's copies may hold another family member's ledger
        // of the same user number: chosen only by hand.
        if (usable(b) && b.computer.isEmpty() && (m_mode == LostLedger ? b.holdsRecords() : b.holdsLedger())) return i;
    }
    return -1;
}

QString TfrmBackup::stateText(const BackupInfo &b) const
{
    // The order matters: a failure found when the backup was made wins over a later check, a
    // finished check wins over progress, and a backup with neither is waiting.
    if (!b.verified) return b.note.isEmpty() ? QStringLiteral("未通过检查") : QStringLiteral("未通过检查：") + b.note;
    if (m_checks.contains(b.folder)) {
        const QStringList problems = m_checks.value(b.folder);
        return problems.isEmpty() ? QStringLiteral("完好") : QStringLiteral("已损坏：") + problems.join(QStringLiteral("；"));
    }
    if (m_percent.contains(b.folder)) return QStringLiteral("正在核对 %1%").arg(m_percent.value(b.folder));
    return QStringLiteral("等待核对");
}

void TfrmBackup::showRow(int row)
{
    QTreeWidgetItem *item = lstBackups->topLevelItem(row);
    // Guards against a row index past either the tree or m_list, which can differ while the list
    // is rebuilt.
    if (!item || row >= m_list.size()) return;
    const BackupInfo &b = m_list[row];
    item->setText(4, stateText(b));
    item->setToolTip(4, stateText(b));
    // Red marks the same cases that usable rejects for damage; the normal palette colour is set
    // back otherwise, so a row repainted after a check loses stale colouring.
    const bool bad = !b.verified || !m_checks.value(b.folder).isEmpty();
    for (int c = 0; c < lstBackups->columnCount(); ++c)
        item->setForeground(c, bad ? QBrush(QColor(0xC0, 0x20, 0x10)) : lstBackups->palette().text());
}

void TfrmBackup::Refresh()
{
    // Stops the thread and drops its queued reports before the rows they would update are deleted.
    stopChecks();
    // The folder to keep is read before m_list is replaced, since selected() returns a pointer
    // into the old list; it is kept only if the user picked it.
    const QString keep = m_userChose && selected() ? selected()->folder : QString();
    m_list = m_backup.listAll();
    m_filling = true;
    lstBackups->clear();
    QTreeWidgetItem *current = nullptr;
    for (int i = 0; i < m_list.size(); ++i) {
        const BackupInfo &b = m_list[i];
        auto *item = new QTreeWidgetItem(lstBackups);
        item->setText(0, whenText(b));
        item->setText(1, kindText(b));
        item->setText(2, sizeText(b.bytes));
        item->setText(3, recordsText(b));
        // The location column tells this computer's backups from second-folder copies and names
        // the other computer for copies made elsewhere.
        item->setText(5, !b.secondCopy          ? QStringLiteral("本机")
                         : b.computer.isEmpty() ? QStringLiteral("第二备份文件夹")
                                                : QStringLiteral("第二备份文件夹（%1 电脑的）").arg(b.computer));
        item->setToolTip(5, native(b.folder));
        // The folder path stored on the item is what selected() matches back to an entry of
        // m_list.
        item->setData(0, Qt::UserRole, b.folder);
        for (int c : {2, 3}) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        showRow(i);
        if (b.folder == keep) current = item;
    }
    // Sizes the columns to their content once all rows are in.
    for (int c = 0; c < lstBackups->columnCount(); ++c) lstBackups->resizeColumnToContents(c);
    // When the user's row is gone or there was none, the choice is reset and the offered row, if
    // any, is selected instead.
    if (!current) {
        m_userChose = false;
        if (const int row = offered(); row >= 0) current = lstBackups->topLevelItem(row);
    }
    lstBackups->setCurrentItem(current);
    m_filling = false;

    QString state;
    const int row = offered();
    if (m_mode == DamagedLedger)
        state = QStringLiteral("账本文件已经损坏，程序不会打开它。已选中最新的完好备份，按\"恢复所选备份\"恢复；损坏的文件会先原样另存一份。");
    else if (m_mode == LostLedger)
        state = QStringLiteral("账本文件不见了或是空的，备份里还有记录。已选中最新的含记录的完好备份，按\"恢复所选备份\"恢复。");
    else if (m_list.isEmpty())
        state = QStringLiteral("还没有备份。每天第一次登录时自动备份账本和设置文件，也可以按\"立即备份\"。");
    else
        state = QStringLiteral("共有 %1 个备份。每天第一次登录时自动备份并检查，保留最近 7 天和之前 4 周的各一份；手动备份保留最近 5 份。"
                               "打开本窗口时逐个核对备份文件，损坏的显示为红色。")
                    .arg(m_list.size());
    // Added only in Normal mode, where the login messages do not already explain that no sound
    // backup exists.
    if (row < 0 && !m_list.isEmpty() && m_mode == Normal) state += QStringLiteral("\n没有含账本的完好备份。");
    lblState->setText(state);
    updateButtons();
    // Only backups with no result in m_checks are read, so results survive a Refresh and are not
    // repeated.
    startChecks();
}

const BackupInfo *TfrmBackup::selected() const
{
    // Returns null when nothing is selected; the lookup by folder keeps the pointer valid only
    // until m_list is next replaced.
    const QTreeWidgetItem *item = lstBackups ? lstBackups->currentItem() : nullptr;
    if (!item) return nullptr;
    const QString folder = item->data(0, Qt::UserRole).toString();
    for (const BackupInfo &b : m_list)
        if (b.folder == folder) return &b;
    return nullptr;
}

void TfrmBackup::updateButtons()
{
    const BackupInfo *b = selected();
    btnRestore->setEnabled(b && usable(*b));
    // A manual backup is only offered by the ordinary command, not in the two login modes.
    btnBackupNow->setEnabled(m_mode == Normal);
}

bool TfrmBackup::Checking() const
{
    // A finished thread keeps m_checker set until stopChecks, so the answer rests on whether every
    // verified backup has its result in m_checks yet.
    if (!m_checker) return false;
    // Still reading, or done with results on their way to the list: until
    // every backup checked shows its result.
    for (const BackupInfo &b : m_list)
        if (b.verified && !m_checks.contains(b.folder)) return true;
    return false;
}

void TfrmBackup::startChecks()
{
    // Backups that failed when made are not read again; their state already says so.
    QList<BackupInfo> todo;
    for (const BackupInfo &b : m_list)
        if (b.verified && !m_checks.contains(b.folder)) todo << b;
    if (todo.isEmpty()) return;
    m_stop = false;
    // The thread gets its own copy of the work list and touches no widget; each report is posted
    // back with a queued invokeMethod, so checkProgress and checkDone run on the GUI thread.
    m_checker = QThread::create([this, todo] {
        // Newest first: the backups offered are known sound or damaged soonest.
        for (const BackupInfo &b : todo) {
            if (m_stop) return;
            const QString folder = b.folder;
            int shown = -1;
            const QStringList problems = LedgerBackup::verifyFiles(
                b,
                [&](qint64 done, qint64 total) {
                    // Integer percent of bytes read, e.g. 3 of 8 bytes gives 37; a total of 0
                    // counts as done. `shown` suppresses repeats, so only changes are posted.
                    const int percent = total > 0 ? int(done * 100 / total) : 100;
                    if (percent == shown) return;
                    shown = percent;
                    QMetaObject::invokeMethod(this, [this, folder, percent] { checkProgress(folder, percent); },
                                              Qt::QueuedConnection);
                },
                &m_stop);
            // A check cut short posts no result, so a partial read never marks a backup sound or
            // damaged.
            if (m_stop) return;
            QMetaObject::invokeMethod(this, [this, folder, problems] { checkDone(folder, problems); }, Qt::QueuedConnection);
        }
    });
    m_checker->setObjectName(QStringLiteral("backupCheck"));
    // Low priority keeps the dialog responsive while large backups are read.
    m_checker->start(QThread::LowPriority);
}

void TfrmBackup::stopChecks()
{
    if (!m_checker) return;
    m_stop = true;
    // wait blocks until the thread has returned, which happens soon after m_stop is set.
    m_checker->wait();
    delete m_checker;
    m_checker = nullptr;
    // Percentages of an interrupted check are stale; the finished results in m_checks are kept.
    m_percent.clear();
    // Reports still queued from the stopped check are dropped with their rows.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

void TfrmBackup::checkProgress(const QString &folder, int percent)
{
    // A percent arriving after the backup's result is ignored, so a late report cannot overwrite
    // the final state.
    if (m_checks.contains(folder)) return;
    m_percent.insert(folder, percent);
    // Every row for that folder is repainted; normally there is one.
    for (int i = 0; i < m_list.size(); ++i)
        if (m_list[i].folder == folder) showRow(i);
}

void TfrmBackup::checkDone(const QString &folder, const QStringList &problems)
{
    m_checks.insert(folder, problems);
    m_percent.remove(folder);
    for (int i = 0; i < m_list.size(); ++i)
        if (m_list[i].folder == folder) showRow(i);
    // What a check found is read in the list itself, not cut short.
    if (!problems.isEmpty()) lstBackups->resizeColumnToContents(4);
    // The backup offered turned out damaged: the next sound one is offered,
    // unless the user chose a row of their own.
    const BackupInfo *b = selected();
    // The selection is replaced only when it was set by code, so a row the user picked stays even
    // if damaged; Restore is then disabled by updateButtons.
    if (!m_userChose && (!b || !usable(*b))) {
        // m_filling keeps this change from being taken as the user's choice.
        m_filling = true;
        const int row = offered();
        lstBackups->setCurrentItem(row >= 0 ? lstBackups->topLevelItem(row) : nullptr);
        m_filling = false;
    }
    updateButtons();
}

void TfrmBackup::say(const QString &line)
{
    // Empty lines are skipped, so callers can pass a problem text that is empty when all went
    // well.
    if (line.isEmpty()) return;
    lblState->setText(lblState->text() + u'\n' + line);
    // Each line shown in the dialog also goes to the main window's status bar when a callback was
    // given.
    if (m_status) m_status(line);
}

void TfrmBackup::saveSecondFolder(const QString &folder)
{
    // The setter reports an unusable folder by throwing; nothing else changes then.
    try {
        m_backup.setSecondFolder(folder);
    } catch (const VeloraError &e) {
        Messages::error(this, e.message());
        return;
    }
    // The field shows the value as stored, which may differ from what was typed.
    edtSecondFolder->setText(m_backup.secondFolder());
    // Old backups are copied only when the folder exists now; a folder that is not there is
    // remembered and retried later.
    const bool there = !m_backup.secondFolder().isEmpty() && QFileInfo(m_backup.secondFolder()).isDir();
    // The backups made so far go there too, each checked after copying.
    SecondCopyReport copied;
    if (there) {
        // Checking stops while backups are copied; the Refresh below restarts it over the new
        // list, copies included.
        stopChecks();
        qint64 bytes = 0;
        // The total size of the existing backups decides whether the progress dialog shows at
        // once.
        for (const BackupInfo &b : m_backup.list()) bytes += b.bytes;
        withProgress(this, QStringLiteral("正在把以前的备份复制到第二备份文件夹……"), bytes,
                     [&](const BackupProgress &p) { copied = m_backup.copyAllToSecondFolder(p); });
    }
    Refresh();
    if (m_backup.secondFolder().isEmpty())
        say(QStringLiteral("不再复制到第二备份文件夹。"));
    else if (!there)
        say(QStringLiteral("第二备份文件夹 %1 现在不在；以后每次备份时都会再试。").arg(native(m_backup.secondFolder())));
    else {
        QString line = QStringLiteral("以后的每个备份都会复制一份到 %1。").arg(native(m_backup.secondBackupFolder()));
        if (copied.copied > 0) line += QStringLiteral("以前的 %1 个备份已经复制过去并检查无误。").arg(copied.copied);
        say(line);
        // Backups that failed to copy are listed one per line in a warning; they stay on this
        // computer.
        if (!copied.problems.isEmpty())
            Messages::warning(this, QStringLiteral("有 %1 个以前的备份没有复制到第二备份文件夹：\r\n%2\r\n\r\n这些备份仍在本机。")
                                        .arg(copied.problems.size())
                                        .arg(copied.problems.join(QStringLiteral("\r\n"))));
    }
}

bool TfrmBackup::ChooseSecondFolder()
{
    // The folder dialog starts in the current second folder, or the home folder when none is set.
    const QString start = m_backup.secondFolder().isEmpty() ? QDir::homePath() : m_backup.secondFolder();
    const QString chosen = FileDialogs::folderName(this, QStringLiteral("选择第二备份文件夹"), start);
    // An empty name means the dialog was cancelled; nothing is saved and false is returned.
    if (chosen.isEmpty()) return false;
    saveSecondFolder(chosen);
    return true;
}

void TfrmBackup::withProgress(QWidget *parent, const QString &label, qint64 ledgerBytes,
                              const std::function<void(const BackupProgress &)> &work)
{
    // The dialog's range is 0 to 1000, and it is modal to the parent window.
    QProgressDialog progress(label, QString(), 0, 1000, parent);
    progress.setObjectName(QStringLiteral("dlgBackupProgress"));
    progress.setWindowTitle(Messages::caption());
    progress.setWindowModality(Qt::WindowModal);
    // No cancel button: the work runs to its end. Without autoClose and autoReset, reaching the
    // maximum neither hides nor resets it; it closes when it goes out of scope.
    progress.setCancelButton(nullptr);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // kLargeLedger decides: at or above it the dialog shows at once, smaller work shows it only
    // after 800 ms.
    progress.setMinimumDuration(ledgerBytes >= kLargeLedger ? 0 : 800);
    progress.setValue(0);
    bool checking = false;
    // The work runs synchronously here; an exception from it leaves this function and destroys the
    // dialog on the way out, which is why callers catch around the whole call.
    work([&](qint64 done, qint64 total) {
        if (total <= 0) return;
        // The copy is most of the time; its check follows at the end.
        progress.setValue(int(qMin<qint64>(950, done * 950 / total)));
        if (done >= total && !checking) {
            checking = true;
            progress.setLabelText(QStringLiteral("正在检查……"));
            progress.setValue(960);
        }
    });
    progress.setValue(1000);
}

bool TfrmBackup::BackupNow()
{
    // The new backup is written while no check reads the backup folders.
    stopChecks();
    BackupInfo made;
    try {
        withProgress(this, QStringLiteral("正在备份账本……"), QFileInfo(m_backup.databasePath()).size(),
                     [&](const BackupProgress &p) { made = m_backup.makeBackup(QStringLiteral("manual"), p); });
    } catch (const VeloraError &e) {
        Messages::error(this, e.message());
        // After a failure the list is refreshed anyway, which also restarts the checks stopped
        // above.
        Refresh();
        return false;
    }
    // Checked whole a moment ago: no need to read it again.
    m_checks.insert(made.folder, {});
    // Reset so the Refresh below does not restore the old selection; the new backup is selected
    // right after.
    m_userChose = false;
    Refresh();
    for (int i = 0; i < m_list.size(); ++i)
        if (m_list[i].folder == made.folder) {
            m_filling = true;
            lstBackups->setCurrentItem(lstBackups->topLevelItem(i));
            m_filling = false;
        }
    updateButtons();
    // Reports a failed copy to the second folder, if any; say ignores an empty text.
    say(m_backup.secondCopyProblem());
    Messages::information(this, QStringLiteral("备份完成，已经检查无误：%1，%2 条记录。")
                                    .arg(whenText(made), countText(made.records)));
    return true;
}

bool TfrmBackup::RestoreSelected()
{
    const BackupInfo *chosen = selected();
    if (!chosen) return false;
    // A copy, because the Refresh after the restore replaces m_list and would leave `chosen`
    // dangling.
    const BackupInfo b = *chosen;
    if (!usable(b)) {
        Messages::warning(this, QStringLiteral("这个备份不能用来恢复。\r\n") + stateText(b));
        return false;
    }
    const QString when = whenText(b);
    const QString brings = b.holdsLedger()
                               ? QStringLiteral("这个备份有 %1 条记录，恢复后账本里就是这 %1 条记录。").arg(countText(b.records))
                               : QStringLiteral("这个备份不含账本（在账本建立之前做的），恢复后账本是空的，没有记录。");
    // The restore goes ahead only if the user answers yes to the question naming the date and what
    // the ledger will hold.
    if (!Messages::question(this, QStringLiteral("确认要把账本和设置恢复到 %1 的备份吗？\r\n%2\r\n\r\n"
                                                 "恢复前，现在的账本和设置文件会先另存为一个备份，以后还可以恢复回来。")
                                      .arg(when, brings)))
        return false;
    stopChecks();
    // Whether and where this computer syncs is its own, not the backup's.
    const SyncRestore::Before sync = SyncRestore::Note(m_user.UserFolder);
    BackupInfo kept;
    try {
        withProgress(this, QStringLiteral("正在恢复账本……"), b.bytes,
                     [&](const BackupProgress &p) { kept = m_backup.restore(b, p); });
    } catch (const VeloraError &e) {
        Messages::error(this, e.message());
        Refresh();
        return false;
    }
    m_restored = true;
    // The restored backup is marked sound, so it is not read again.
    m_checks.insert(b.folder, {});
    Refresh();
    Messages::information(this, QStringLiteral("已经恢复到 %1 的备份。\r\n恢复前的文件另存在：\r\n%2")
                                    .arg(when, native(kept.folder)));
    afterRestoreSync(sync, kept);
    // In the login modes the dialog closes on success; AtLogin then checks the restored ledger
    // again.
    if (m_mode != Normal) accept();
    return true;
}

void TfrmBackup::afterRestoreSync(const SyncRestore::Before &sync, const BackupInfo &kept)
{
    // Only a kept ledger that passed its checks is read: a damaged one (and
    // the journal kept beside it) stays byte for byte as it was.
    const QString keptLedger = kept.verified && kept.files.contains(QStringLiteral("lumb.sqlite"))
                                   ? kept.folder + QStringLiteral("lumb.sqlite") : QString();
    bool resumed = false;
    try {
        resumed = SyncRestore::Resume(m_user.UserFolder, sync, keptLedger);
    } catch (const VeloraError &) {
        resumed = false;
    }
    // Resume is attempted even when this computer was not syncing; only then does nothing more
    // follow.
    if (!sync.joined()) return;
    if (!resumed) {
        // Without its sync state back this computer leaves the family ledger; a failure to forget
        // the bookkeeping is ignored.
        SyncRestore::Leave(m_user.UserFolder);
        try {
            SyncRestore::Forget(m_user.UserFolder);
        } catch (const VeloraError &) {
            // The folder is no longer named: nothing of the stale bookkeeping goes out.
        }
        Messages::warning(this, QStringLiteral("恢复前的账本无法读取，本机无法接着与家里其他电脑同步，已经退出家庭账本（停止同步）。\r\n"
                                               "恢复后的账本只留在本机。要再加入，请在“多台电脑同步”中重新选择同步文件夹。"));
        return;
    }
    // The user chooses: send the restored ledger to the other computers, or leave the family
    // ledger.
    if (!Messages::question(this, SyncRestore::Question(sync.folder), true)) {
        SyncRestore::Leave(m_user.UserFolder);
        Messages::information(this, QStringLiteral("本机已经退出家庭账本，停止同步。恢复后的账本保持原样，只留在本机。"));
        return;
    }
    try {
        const int changed = SyncRestore::Share(m_user.UserFolder, keptLedger);
        Messages::information(this, QStringLiteral("恢复后的账本将送往家里其他电脑（%1 条记录有改动），下次同步时它们就改成恢复后的账本。")
                                        .arg(countText(changed)));
    } catch (const VeloraError &e) {
        // If sharing fails, this computer leaves as well, so it does not keep syncing a ledger the
        // others never got.
        SyncRestore::Leave(m_user.UserFolder);
        Messages::error(this, QStringLiteral("恢复后的账本无法送往其他电脑：%1\r\n本机已经退出家庭账本（停止同步），恢复后的账本只留在本机。")
                                  .arg(e.message()));
    }
}

bool TfrmBackup::Run(const TUser &user, QWidget *parent, const StatusLine &status)
{
    // A Normal mode dialog shown modally; the result says whether a restore happened.
    TfrmBackup dialog(user, parent);
    dialog.m_status = status;
    dialog.exec();
    return dialog.Restored();
}

bool TfrmBackup::AtLogin(const TUser &user, QWidget *parent, const StatusLine &status)
{
    LedgerBackup backup(user.UserFolder);
    const QString ledger = backup.databasePath();
    // Records the user folder for write-failure reports before anything is checked.
    WriteFailure::setLedgerFolder(user.UserFolder);

    // A folder the program cannot write to is said now, before the family types a record.
    const QString unwritable = WriteFailure::folderProblem(user.UserFolder);
    // An unwritable folder is only warned about; the login continues.
    if (!unwritable.isEmpty())
        Messages::warning(parent, QStringLiteral("用户文件夹不能写入：%1\r\n%2\r\n\r\n在这之前，新输入的记录和修改的设置都无法保存，"
                                                 "今天的自动备份也做不了。账本可以照常查看。")
                                      .arg(native(user.UserFolder), unwritable));

    const QStringList problems = LedgerBackup::checkLedger(ledger);
    // Loss is looked for only when the ledger passed its check; a damaged ledger is handled as
    // damaged.
    const QString lost = problems.isEmpty() ? LedgerBackup::ledgerLoss(ledger) : QString();
    // LostLedger is picked whenever the check found no problems; it only matters when `lost` is
    // not empty.
    const Mode mode = problems.isEmpty() ? LostLedger : DamagedLedger;
    // Same test as offered() minus the check results, which do not exist yet: verified, made on
    // this computer, and holding records or a ledger as the mode needs.
    auto candidate = [mode](const BackupInfo &b) {
        return b.verified && b.computer.isEmpty() && (mode == LostLedger ? b.holdsRecords() : b.holdsLedger());
    };
    // Backups are listed only when something is wrong; a sound ledger skips the list.
    const QList<BackupInfo> all = problems.isEmpty() && lost.isEmpty() ? QList<BackupInfo>() : backup.listAll();
    if (problems.isEmpty() && !lost.isEmpty() && !std::any_of(all.begin(), all.end(), candidate)) {
        // No backup brings records back. A ledger missing at a user's first
        // login is simply new; a ledger lost later (cut to nothing, deleted
        // after the first backup) is never replaced by a new one without a word:
        // the file may still be found elsewhere and put back.
        if ((QFileInfo::exists(ledger) || !all.isEmpty()) &&
            !Messages::question(parent, QStringLiteral("%1：\r\n%2\r\n\r\n备份里没有含记录的账本，没有可以恢复的记录。\r\n"
                                                       "如果这个账本文件在别处还有一份（例如同步文件夹、U 盘或另一台电脑），"
                                                       "请选\"否\"关闭程序，什么都不会改动；把它放回原处后再登录。\r\n\r\n"
                                                       "要从一个新的空账本开始吗？")
                                            .arg(lost, native(ledger))))
            return false;
    } else if (!problems.isEmpty() || !lost.isEmpty()) {

        // The backup offered is checked against its checksums first.
        Checks checked;
        // Index of the first candidate whose files check sound; -1 while none has been found.
        int offer = -1;
        qint64 bytes = 0;
        // The largest single backup decides whether the progress dialog shows at once.
        for (const BackupInfo &b : all) bytes = qMax(bytes, b.bytes);
        withProgress(parent, QStringLiteral("正在核对备份……"), bytes, [&](const BackupProgress &p) {
            // Candidates are checked in list order and the loop stops at the first sound one; each
            // result, damaged ones included, is kept for the dialog.
            for (int i = 0; i < all.size() && offer < 0; ++i) {
                if (!candidate(all[i])) continue;
                const QStringList found = LedgerBackup::verifyFiles(all[i], p);
                checked.insert(all[i].folder, found);
                if (found.isEmpty()) offer = i;
            }
        });

        // The short list of problems is only shown for a damaged ledger.
        const QString found = mode == DamagedLedger ? LedgerBackup::briefly(problems) : QString();
        // With no sound candidate the program closes and nothing is changed; the message says
        // where the backups are.
        if (offer < 0) {
            const QString head = mode == DamagedLedger
                                     ? QStringLiteral("账本文件已经损坏，程序不会打开它，以免损坏扩大：\r\n%1\r\n\r\n检查结果：%2\r\n\r\n")
                                           .arg(native(ledger), found)
                                     : QStringLiteral("%1：\r\n%2\r\n\r\n备份里有记录，但这些备份的文件都已损坏。\r\n\r\n")
                                           .arg(lost, native(ledger));
            const QString what = mode == DamagedLedger ? QStringLiteral("损坏的文件仍在原处，没有被改动，请把它交给懂电脑的人修复。")
                                                       : QStringLiteral("什么都没有改动；请把备份交给懂电脑的人，看能否从中找回记录。");
            Messages::warning(parent, head + QStringLiteral("没有可以恢复的完好备份。程序将关闭；%1备份在：%2")
                                                 .arg(what, native(backup.backupFolder())));
            return false;
        }
        // Taken from `all`, whose index matches the dialog's list only if listAll returns the same
        // order there.
        const BackupInfo &b = all[offer];
        if (mode == DamagedLedger)
            Messages::warning(parent, QStringLiteral("账本文件已经损坏，程序不会打开它，以免损坏扩大：\r\n%1\r\n\r\n检查结果：%2\r\n\r\n"
                                                     "请在接下来的\"备份与恢复\"窗口中恢复最新的完好备份：%3（已经选中）。"
                                                     "恢复前，损坏的文件会原样另存一份。")
                                          .arg(native(ledger), found, nameOf(b)));
        else
            Messages::warning(parent, QStringLiteral("%1：\r\n%2\r\n\r\n备份里还有你的记录，程序不会把它当作新账本打开。\r\n"
                                                     "请在接下来的\"备份与恢复\"窗口中恢复最新的含记录的完好备份（已经选中）：\r\n%3\r\n%4")
                                          .arg(lost, native(ledger), nameOf(b), native(b.folder)));
        // The dialog receives the checks just made, so the offered backup is not read again and
        // damaged ones cannot be chosen.
        TfrmBackup dialog(user, parent, mode, checked);
        dialog.m_status = status;
        dialog.exec();
        // A successful restore is not enough: the ledger must also pass both checks afterwards, or
        // the program closes.
        if (!dialog.Restored() || !LedgerBackup::checkLedger(ledger).isEmpty() || !LedgerBackup::ledgerLoss(ledger).isEmpty()) {
            Messages::warning(parent, QStringLiteral("账本没有恢复，程序将关闭。\r\n账本文件仍在原处，没有被改动：\r\n%1")
                                          .arg(native(ledger)));
            return false;
        }
    }
    // With an unwritable folder the daily backup is skipped, but the ledger may still open.
    if (!unwritable.isEmpty()) return true;
    try {
        // Only the first login of a day makes the daily backup.
        if (!backup.hasBackupOn(Clock::today()))
            withProgress(parent, QStringLiteral("正在做今天的自动备份……"), QFileInfo(ledger).size(),
                         [&](const BackupProgress &p) { backup.makeDailyBackup(p); });
        // A failed copy to the second folder goes to the status bar, not a dialog.
        if (status && !backup.secondCopyProblem().isEmpty()) status(backup.secondCopyProblem());
    } catch (const VeloraError &e) {
        // A failed daily backup is only warned about; the ledger still opens.
        Messages::warning(parent, QStringLiteral("今天的自动备份没有成功：\r\n%1").arg(e.message()));
    }
    return true;
}
