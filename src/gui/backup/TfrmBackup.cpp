#include "TfrmBackup.h"

#include "app/Clock.h"
#include "money/NumberFormat.h"
#include "settings/VeloraError.h"
#include "users/TUser.h"
#include "widgets/LabelBuddy.h"
#include "widgets/MessageService.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// From this size on the progress dialog shows at once; smaller ledgers show
// it only when the work takes longer than a moment.
constexpr qint64 kLargeLedger = 8 * 1024 * 1024;
const char *const kShownDate = "yyyy-MM-dd HH:mm:ss";

QString kindText(const BackupInfo &b)
{
    if (b.kind == QLatin1String("daily")) return QStringLiteral("每日备份");
    if (b.kind == QLatin1String("manual")) return QStringLiteral("手动备份");
    if (b.kind == QLatin1String("restore")) return QStringLiteral("恢复前的文件");
    return b.kind;
}

QString sizeText(qint64 bytes)
{
    if (bytes < 1024 * 1024) return QStringLiteral("%1 KB").arg(qMax<qint64>(1, (bytes + 1023) / 1024));
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

QString stateText(const BackupInfo &b)
{
    if (b.verified) return QStringLiteral("已检查");
    return b.note.isEmpty() ? QStringLiteral("未通过检查") : QStringLiteral("未通过检查：") + b.note;
}

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

} // namespace

TfrmBackup::TfrmBackup(const TUser &user, QWidget *parent, Mode mode)
    : QDialog(parent), m_user(user), m_backup(user.UserFolder), m_mode(mode)
{
    setObjectName(QStringLiteral("frmBackup"));
    setWindowTitle(Messages::caption() + (mode == DamagedLedger ? QStringLiteral("-备份与恢复-账本已损坏")
                                                                 : QStringLiteral("-备份与恢复")));
    setModal(true);
    resize(640, 380);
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
                                 QStringLiteral("记录数"), QStringLiteral("状态")});
    lstBackups->header()->setStretchLastSection(true);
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
    setTabOrder(lstBackups, btnBackupNow);
    setTabOrder(btnBackupNow, btnRestore);
    setTabOrder(btnRestore, btnClose);
    // No default button: Enter in the list never starts a restore.
    for (QPushButton *b : {btnBackupNow, btnRestore, btnClose}) b->setAutoDefault(false);

    connect(lstBackups, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });
    connect(btnBackupNow, &QPushButton::clicked, this, [this] { BackupNow(); });
    connect(btnRestore, &QPushButton::clicked, this, [this] { RestoreSelected(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    Refresh();
    lstBackups->setFocus();
}

void TfrmBackup::Refresh()
{
    const QString keep = selected() ? selected()->name : QString();
    m_list = m_backup.list();
    lstBackups->clear();
    QTreeWidgetItem *current = nullptr;
    for (const BackupInfo &b : m_list) {
        auto *item = new QTreeWidgetItem(lstBackups);
        item->setText(0, b.made.toString(QLatin1String(kShownDate)));
        item->setText(1, kindText(b));
        item->setText(2, sizeText(b.bytes));
        item->setText(3, b.records >= 0 ? FormatNumber(double(b.records), QStringLiteral(",#0")) : QStringLiteral("—"));
        item->setText(4, stateText(b));
        item->setData(0, Qt::UserRole, b.name);
        for (int c : {2, 3}) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        if (!b.verified) item->setForeground(4, QColor(0xB0, 0x30, 0x20));
        item->setToolTip(4, stateText(b));
        if (b.name == keep) current = item;
    }
    for (int c = 0; c < 4; ++c) lstBackups->resizeColumnToContents(c);
    if (!current && lstBackups->topLevelItemCount() > 0) {
        // The newest backup that may be restored.
        for (int i = 0; i < m_list.size() && !current; ++i)
            if (m_list[i].verified) current = lstBackups->topLevelItem(i);
        if (!current) current = lstBackups->topLevelItem(0);
    }
    if (current) lstBackups->setCurrentItem(current);

    QString state;
    if (m_mode == DamagedLedger)
        state = QStringLiteral("账本文件已经损坏，程序不会打开它。已选中最新的完好备份，按\"恢复所选备份\"恢复；损坏的文件会先原样另存一份。");
    else if (m_list.isEmpty())
        state = QStringLiteral("还没有备份。每天第一次登录时自动备份账本和设置文件，也可以按\"立即备份\"。");
    else
        state = QStringLiteral("共有 %1 个备份。每天第一次登录时自动备份并检查，保留最近 7 天和之前 4 周的各一份；手动备份保留最近 5 份。")
                    .arg(m_list.size());
    lblState->setText(state);
    updateButtons();
}

const BackupInfo *TfrmBackup::selected() const
{
    const QTreeWidgetItem *item = lstBackups ? lstBackups->currentItem() : nullptr;
    if (!item) return nullptr;
    const QString name = item->data(0, Qt::UserRole).toString();
    for (const BackupInfo &b : m_list)
        if (b.name == name) return &b;
    return nullptr;
}

void TfrmBackup::updateButtons()
{
    const BackupInfo *b = selected();
    btnRestore->setEnabled(b && b->verified);
    btnBackupNow->setEnabled(m_mode == Normal);
}

void TfrmBackup::withProgress(QWidget *parent, const QString &label, qint64 ledgerBytes,
                              const std::function<void(const BackupProgress &)> &work)
{
    QProgressDialog progress(label, QString(), 0, 1000, parent);
    progress.setObjectName(QStringLiteral("dlgBackupProgress"));
    progress.setWindowTitle(Messages::caption());
    progress.setWindowModality(Qt::WindowModal);
    progress.setCancelButton(nullptr);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(ledgerBytes >= kLargeLedger ? 0 : 800);
    progress.setValue(0);
    bool checking = false;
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
    BackupInfo made;
    try {
        withProgress(this, QStringLiteral("正在备份账本……"), QFileInfo(m_backup.databasePath()).size(),
                     [&](const BackupProgress &p) { made = m_backup.makeBackup(QStringLiteral("manual"), p); });
    } catch (const VeloraError &e) {
        Messages::error(this, e.message());
        Refresh();
        return false;
    }
    Refresh();
    for (int i = 0; i < m_list.size(); ++i)
        if (m_list[i].name == made.name) lstBackups->setCurrentItem(lstBackups->topLevelItem(i));
    Messages::information(this, QStringLiteral("备份完成，已经检查无误：%1，%2 条记录。")
                                    .arg(made.made.toString(QLatin1String(kShownDate)))
                                    .arg(FormatNumber(double(qMax<qint64>(0, made.records)), QStringLiteral(",#0"))));
    return true;
}

bool TfrmBackup::RestoreSelected()
{
    const BackupInfo *chosen = selected();
    if (!chosen) return false;
    const BackupInfo b = *chosen;
    if (!b.verified) {
        Messages::warning(this, QStringLiteral("这个备份没有通过检查，不能用来恢复。\r\n") + stateText(b));
        return false;
    }
    const QString when = b.made.toString(QLatin1String(kShownDate));
    if (!Messages::question(this, QStringLiteral("确认要把账本和设置恢复到 %1 的备份吗？\r\n\r\n"
                                                 "恢复前，现在的账本和设置文件会先另存为一个备份，以后还可以恢复回来。")
                                      .arg(when)))
        return false;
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
    Refresh();
    Messages::information(this, QStringLiteral("已经恢复到 %1 的备份。\r\n恢复前的文件另存在：\r\n%2")
                                    .arg(when, native(kept.folder)));
    if (m_mode == DamagedLedger) accept();
    return true;
}

bool TfrmBackup::Run(const TUser &user, QWidget *parent)
{
    TfrmBackup dialog(user, parent);
    dialog.exec();
    return dialog.Restored();
}

bool TfrmBackup::AtLogin(const TUser &user, QWidget *parent)
{
    LedgerBackup backup(user.UserFolder);
    const QString ledger = backup.databasePath();
    const QStringList problems = LedgerBackup::checkLedger(ledger);
    if (!problems.isEmpty()) {
        const QString found = LedgerBackup::briefly(problems);
        const QList<BackupInfo> all = backup.list();
        if (std::none_of(all.begin(), all.end(), [](const BackupInfo &b) { return b.verified; })) {
            Messages::warning(parent, QStringLiteral("账本文件已经损坏，程序不会打开它，以免损坏扩大：\r\n%1\r\n\r\n检查结果：%2\r\n\r\n"
                                                     "没有可以恢复的完好备份。程序将关闭；损坏的文件仍在原处，没有被改动，"
                                                     "请把它交给懂电脑的人修复。")
                                          .arg(native(ledger), found));
            return false;
        }
        Messages::warning(parent, QStringLiteral("账本文件已经损坏，程序不会打开它，以免损坏扩大：\r\n%1\r\n\r\n检查结果：%2\r\n\r\n"
                                                 "请在接下来的\"备份与恢复\"窗口中恢复最新的完好备份（已经选中）。恢复前，损坏的文件会原样另存一份。")
                                      .arg(native(ledger), found));
        TfrmBackup dialog(user, parent, DamagedLedger);
        dialog.exec();
        if (!dialog.Restored() || !LedgerBackup::checkLedger(ledger).isEmpty()) {
            Messages::warning(parent, QStringLiteral("账本没有恢复，程序将关闭。\r\n损坏的账本文件仍在原处，没有被改动：\r\n%1")
                                          .arg(native(ledger)));
            return false;
        }
    }
    try {
        if (!backup.hasBackupOn(Clock::today()))
            withProgress(parent, QStringLiteral("正在做今天的自动备份……"), QFileInfo(ledger).size(),
                         [&](const BackupProgress &p) { backup.makeDailyBackup(p); });
    } catch (const VeloraError &e) {
        Messages::warning(parent, QStringLiteral("今天的自动备份没有成功：\r\n%1").arg(e.message()));
    }
    return true;
}
