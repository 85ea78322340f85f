/*
 * Builds the history window's list, refills it from History::Items, and turns the chosen line into
 * an undo or redo run through the RunTo callback. Reload clears the tree, stores each item's step
 * and undone flag on column 0, selects the top line and calls selectionChanged. selectionChanged
 * enables at most one of the two buttons and makes the enabled one the default. UndoToSelected and
 * RedoToSelected read the chosen step and count the steps it covers with stepsTo, asking first
 * when there is more than one. They then call RunTo, accepting the dialog when it succeeds and
 * reloading the list when it fails; while RunTo is unset both do nothing.
 */
#include "TfrmHistory.h"

#include "store/History.h"
#include "widgets/LabelBuddy.h"
#include "widgets/MessageService.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Column indexes shared by the header labels and the item texts; ColCount is the number of columns
// and also bounds the loop that greys undone lines.
enum Column { ColTime, ColView, ColWhat, ColAmount, ColState, ColCount };
// Both roles live on column 0 of each line: the history step number and whether that step is
// undone. selectedStep and stepsTo read them back.
constexpr int kStepRole = Qt::UserRole;
constexpr int kUndoneRole = Qt::UserRole + 1;
} // namespace

TfrmHistory::TfrmHistory(History &history, const QString &appTitle, QWidget *parent)
    : QDialog(parent), m_history(history)
{
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(appTitle + QStringLiteral("-操作历史"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(760, 460);

    auto *layout = new QVBoxLayout(this);
    lstHistory = new QTreeWidget(this);
    lstHistory->setObjectName(QStringLiteral("lstHistory"));
    // The label names the list for screen readers (a list view takes no name from its buddy).
    lblHistory = BuddyLabel(QStringLiteral("操作历史（最近的操作在最上面）："), lstHistory, this);
    lblHistory->setObjectName(QStringLiteral("lblHistory"));
    layout->addWidget(lblHistory);

    lstHistory->setColumnCount(ColCount);
    lstHistory->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("视图"), QStringLiteral("操作"), QStringLiteral("金额"),
                                 QStringLiteral("状态")});
    lstHistory->setRootIsDecorated(false);
    lstHistory->setUniformRowHeights(true);
    lstHistory->setAlternatingRowColors(true);
    lstHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    lstHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With the last section not stretching, the "操作" column takes the spare width and the other
    // four keep their fixed widths.
    lstHistory->header()->setStretchLastSection(false);
    lstHistory->header()->setSectionResizeMode(ColWhat, QHeaderView::Stretch);
    lstHistory->setColumnWidth(ColTime, 150);
    lstHistory->setColumnWidth(ColView, 100);
    lstHistory->setColumnWidth(ColAmount, 120);
    lstHistory->setColumnWidth(ColState, 70);
    layout->addWidget(lstHistory, 1);

    lblHistoryLimit = new QLabel(this);
    lblHistoryLimit->setObjectName(QStringLiteral("lblHistoryLimit"));
    layout->addWidget(lblHistoryLimit);

    auto *buttons = new QHBoxLayout;
    btnHistoryUndo = new QPushButton(QStringLiteral("撤销到所选操作(&U)"), this);
    btnHistoryUndo->setObjectName(QStringLiteral("btnHistoryUndo"));
    btnHistoryUndo->setToolTip(QStringLiteral("撤销所选的操作和它之后的所有操作"));
    btnHistoryRedo = new QPushButton(QStringLiteral("重做到所选操作(&R)"), this);
    btnHistoryRedo->setObjectName(QStringLiteral("btnHistoryRedo"));
    btnHistoryRedo->setToolTip(QStringLiteral("重做已撤销的操作，直到所选的操作"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnHistoryUndo);
    buttons->addWidget(btnHistoryRedo);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    // Keeps the enabled and default states of the two buttons in step with the chosen line.
    connect(lstHistory, &QTreeWidget::itemSelectionChanged, this, &TfrmHistory::selectionChanged);
    // Double-click does what Enter does: the command the chosen line offers.
    connect(lstHistory, &QTreeWidget::itemDoubleClicked, this, [this] {
        // When neither button is enabled, as when nothing is selected, a double-click does
        // nothing.
        if (btnHistoryUndo->isEnabled()) UndoToSelected();
        else if (btnHistoryRedo->isEnabled()) RedoToSelected();
    });
    connect(btnHistoryUndo, &QPushButton::clicked, this, &TfrmHistory::UndoToSelected);
    connect(btnHistoryRedo, &QPushButton::clicked, this, &TfrmHistory::RedoToSelected);
    // Closing only rejects, so the caller sees Accepted only after RunTo has succeeded.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmHistory::Reload()
{
    lstHistory->clear();
    const QList<HistoryItem> items = m_history.Items();
    for (const HistoryItem &h : items) {
        auto *item = new QTreeWidgetItem(lstHistory);
        item->setText(ColTime, h.time);
        item->setText(ColView, h.view);
        item->setText(ColWhat, h.what);
        item->setText(ColAmount, h.amount);
        item->setTextAlignment(ColAmount, Qt::AlignRight | Qt::AlignVCenter);
        // The state column is left empty for a change that is not undone.
        item->setText(ColState, h.undone ? QStringLiteral("已撤销") : QString());
        item->setData(0, kStepRole, h.step);
        item->setData(0, kUndoneRole, h.undone);
        // Undone lines are drawn in the palette's disabled text colour in every column.
        if (h.undone)
            for (int c = 0; c < ColCount; ++c) item->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
    }
    // Example: 3 items with a limit of 50 shows "共 3 项操作；保留最近的 50 项。"; an empty history shows only
    // the first text.
    lblHistoryLimit->setText(items.isEmpty() ? QStringLiteral("还没有可以撤销的操作。")
                                             : QStringLiteral("共 %1 项操作；保留最近的 %2 项。").arg(items.size()).arg(m_history.Limit()));
    // On an empty list topLevelItem(0) is null, so nothing is selected and both buttons end up
    // disabled.
    if (QTreeWidgetItem *first = lstHistory->topLevelItem(0)) {
        lstHistory->setCurrentItem(first);
        first->setSelected(true);
    }
    // Called directly, so the buttons match the new list even when it is empty.
    selectionChanged();
    lstHistory->setFocus();
}

long long TfrmHistory::selectedStep(bool *undone) const
{
    const QList<QTreeWidgetItem *> chosen = lstHistory->selectedItems();
    // Step 0 stands for "no line chosen" in every caller, so a real step can never be 0 here.
    if (chosen.isEmpty()) return 0;
    // Single selection holds at most one item, so the front item is the selection.
    if (undone) *undone = chosen.front()->data(0, kUndoneRole).toBool();
    return chosen.front()->data(0, kStepRole).toLongLong();
}

void TfrmHistory::selectionChanged()
{
    bool undone = false;
    const long long step = selectedStep(&undone);
    // Undo is offered on a line not yet undone, redo on an undone line.
    btnHistoryUndo->setEnabled(step != 0 && !undone);
    btnHistoryRedo->setEnabled(step != 0 && undone);
    // Enter runs the command the chosen line offers.
    btnHistoryUndo->setDefault(btnHistoryUndo->isEnabled());
    btnHistoryRedo->setDefault(btnHistoryRedo->isEnabled());
}

int TfrmHistory::stepsTo(bool undone) const
{
    // Counts from the current item, which Reload sets to the same line it selects.
    const int chosen = lstHistory->indexOfTopLevelItem(lstHistory->currentItem());
    int n = 0;
    if (!undone) {
        // Undo: the changes not yet undone from the newest down to the chosen one.
        for (int i = 0; i <= chosen; ++i)
            n += lstHistory->topLevelItem(i)->data(0, kUndoneRole).toBool() ? 0 : 1;
    } else {
        // Redo: the undone changes from the oldest of them up to the chosen one.
        for (int i = chosen; i < lstHistory->topLevelItemCount(); ++i)
            n += lstHistory->topLevelItem(i)->data(0, kUndoneRole).toBool() ? 1 : 0;
    }
    // Example: lines top to bottom A (undone), B, C, D. Undoing to C counts rows 0 to 2 and gives
    // 2. With A and B undone and C not, redoing to A counts rows 0 to the end and gives 2.
    return n;
}

QString TfrmHistory::chosenText() const
{
    const QTreeWidgetItem *item = lstHistory->currentItem();
    const QString amount = item->text(ColAmount);
    // Example: "买入" with amount "1,000.00" gives "买入 1,000.00"; without an amount only "买入".
    return amount.isEmpty() ? item->text(ColWhat) : item->text(ColWhat) + u' ' + amount;
}

void TfrmHistory::UndoToSelected()
{
    bool undone = false;
    const long long step = selectedStep(&undone);
    // The button states should already exclude these cases, but a double-click or a direct call
    // also arrives here.
    if (step == 0 || undone || !RunTo) return;
    const int n = stepsTo(false);
    const QString what = chosenText();
    // One step runs without asking; several steps first ask, naming their count and the chosen
    // line.
    if (n > 1 && !Messages::question(this, QStringLiteral("将撤销最近的 %1 项操作，直到“%2”。\r\n是否继续？").arg(n).arg(what)))
        return;
    // After a failure the list is read again from the history, so it shows what is now recorded.
    if (RunTo(step, true)) accept();
    else Reload();
}

void TfrmHistory::RedoToSelected()
{
    bool undone = false;
    const long long step = selectedStep(&undone);
    // The mirror of undo: only an undone line can be redone up to.
    if (step == 0 || !undone || !RunTo) return;
    const int n = stepsTo(true);
    const QString what = chosenText();
    if (n > 1 && !Messages::question(this, QStringLiteral("将重做 %1 项操作，直到“%2”。\r\n是否继续？").arg(n).arg(what)))
        return;
    if (RunTo(step, false)) accept();
    else Reload();
}
