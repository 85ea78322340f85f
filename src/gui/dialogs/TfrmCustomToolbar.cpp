/*
 * Lets the user choose which of a toolbar's controls show, in what order, and how their captions
 * show, using a checkable list that mirrors the toolbar. The list is filled from
 * ToolbarLayout::Controls when the dialog is built and from ToolbarLayout::BuiltIn on reset. Each
 * item keeps its control's name under kNameRole and its visibility as the check state. The move
 * buttons and Ctrl+Up/Down on the list both go through move(). The toolbar itself changes only in
 * Apply, which 确定 runs before accept, so 取消 leaves it as it was.
 */
#include "TfrmCustomToolbar.h"
#include "widgets/LabelBuddy.h"

#include "widgets/MessageService.h"
#include "widgets/ToolbarLayout.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Item data role that holds the control's name, which Apply reads back; the item text is only the
// caption shown.
constexpr int kNameRole = Qt::UserRole;

// Replaces the list's items with one per control in the given order, so the list order becomes the
// order Apply hands on.
void fillList(QListWidget *list, const QList<ToolbarLayout::Control> &controls)
{
    list->clear();
    for (const ToolbarLayout::Control &c : controls) {
        auto *item = new QListWidgetItem(c.caption, list);
        item->setData(kNameRole, c.name);
        item->setCheckState(c.visible ? Qt::Checked : Qt::Unchecked);
        if (c.alwaysShown) {
            // The way back to this dialog cannot be hidden; it can still be moved.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setToolTip(QStringLiteral("用这个按钮定义工具栏，它总是显示在工具栏上。"));
            // Apply takes the caption from item->text(), so this suffix is part of the caption it
            // passes on.
            item->setText(c.caption + QStringLiteral("（总是显示）"));
        } else {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        }
    }
    // Makes the first row current so move() has a row to work on at once; an empty list leaves the
    // current row at -1, which move() ignores.
    if (list->count() > 0) list->setCurrentRow(0);
}
} // namespace

TfrmCustomToolbar::TfrmCustomToolbar(QToolBar *bar, QWidget *parent) : QDialog(parent), m_bar(bar)
{
    setObjectName(QStringLiteral("frmCustomToolbar"));
    setWindowTitle(Messages::caption() + QStringLiteral("-自定义工具栏"));

    auto *grid = new QGridLayout(this);
    lstToolbarControls = new QListWidget(this);
    lstToolbarControls->setObjectName(QStringLiteral("lstToolbarControls"));
    auto *listLabel = BuddyLabel(QStringLiteral("工具栏按钮（勾选的按钮显示在工具栏上）(&B)："), lstToolbarControls, this);
    grid->addWidget(listLabel, 0, 0, 1, 2);
    grid->addWidget(lstToolbarControls, 1, 0);

    auto *side = new QVBoxLayout;
    auto button = [&](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        side->addWidget(b);
        return b;
    };
    btnToolbarMoveUp = button("btnToolbarMoveUp", QStringLiteral("向上移动(&U)"));
    btnToolbarMoveDown = button("btnToolbarMoveDown", QStringLiteral("向下移动(&D)"));
    btnToolbarReset = button("btnToolbarReset", QStringLiteral("恢复默认(&R)"));
    side->addStretch();
    grid->addLayout(side, 1, 1);

    cboToolbarTextOptions = new QComboBox(this);
    cboToolbarTextOptions->setObjectName(QStringLiteral("cboToolbarTextOptions"));
    cboToolbarTextOptions->addItems({QStringLiteral("不显示文字"), QStringLiteral("所有按钮显示文字"),
                                     QStringLiteral("文字显示在按钮右侧"), QStringLiteral("按各按钮的设定")});
    auto *textLabel = BuddyLabel(QStringLiteral("按钮文字(&T)："), cboToolbarTextOptions, this);
    auto *textRow = new QHBoxLayout;
    textRow->addWidget(textLabel);
    textRow->addWidget(cboToolbarTextOptions, 1);
    grid->addLayout(textRow, 2, 0, 1, 2);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnToolbarOK = new QPushButton(QStringLiteral("确定"), this);
    btnToolbarOK->setObjectName(QStringLiteral("btnToolbarOK"));
    btnToolbarOK->setDefault(true);
    btnToolbarCancel = new QPushButton(QStringLiteral("取消"), this);
    btnToolbarCancel->setObjectName(QStringLiteral("btnToolbarCancel"));
    btnToolbarCancel->setAutoDefault(false);
    buttons->addWidget(btnToolbarOK);
    buttons->addWidget(btnToolbarCancel);
    grid->addLayout(buttons, 3, 0, 1, 2);

    fillList(lstToolbarControls, ToolbarLayout::Controls(bar));
    const int options = ToolbarLayout::TextOptions(bar);
    // Only 0 to 3 match a combo entry; any other value falls back to 2, captions beside the
    // buttons. For example, -1 and 7 both select 文字显示在按钮右侧.
    cboToolbarTextOptions->setCurrentIndex(options >= 0 && options <= 3 ? options : 2);

    // The filter lets eventFilter catch Ctrl+Up and Ctrl+Down before the list uses the arrow keys
    // to change its current row.
    lstToolbarControls->installEventFilter(this);
    connect(btnToolbarMoveUp, &QPushButton::clicked, this, [this] { move(-1); });
    connect(btnToolbarMoveDown, &QPushButton::clicked, this, [this] { move(1); });
    connect(btnToolbarReset, &QPushButton::clicked, this, [this] {
        // Starts at 2 so the fallback still holds if BuiltIn does not write the text option
        // through the pointer it is given.
        int options = 2;
        fillList(lstToolbarControls, ToolbarLayout::BuiltIn(m_bar, &options));
        cboToolbarTextOptions->setCurrentIndex(options >= 0 && options <= 3 ? options : 2);
    });
    // Apply runs before accept, so the toolbar is already rearranged when exec returns Accepted.
    connect(btnToolbarOK, &QPushButton::clicked, this, [this] {
        Apply();
        accept();
    });
    connect(btnToolbarCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, 420);
}

bool TfrmCustomToolbar::eventFilter(QObject *watched, QEvent *e)
{
    // Ctrl+Up and Ctrl+Down move the current control, as the buttons do.
    if (watched == lstToolbarControls && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Only Ctrl with no other modifier counts. Any other combination falls through to
        // QDialog::eventFilter, and the list handles the key as usual.
        if (k->modifiers() == Qt::ControlModifier && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down)) {
            move(k->key() == Qt::Key_Up ? -1 : 1);
            // Returning true stops the list from also moving its current row.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Moves the current item offset rows (-1 up, +1 down) by taking it out and reinserting it, so it
// keeps its data and check state. Up on the first row gives other = -1 and Down on the last row
// gives other = count, and neither moves anything.
void TfrmCustomToolbar::move(int offset)
{
    QListWidget *l = lstToolbarControls;
    const int row = l->currentRow();
    const int other = row + offset;
    if (row < 0 || other < 0 || other >= l->count()) return;
    QListWidgetItem *item = l->takeItem(row);
    l->insertItem(other, item);
    // takeItem changes the current row, so the moved item is made current again and repeated
    // presses keep moving the same control.
    l->setCurrentRow(other);
}

// Builds the wanted layout from the list top to bottom: the name from kNameRole, the caption from
// the item text, and visible when the item is checked.
void TfrmCustomToolbar::Apply()
{
    QList<ToolbarLayout::Control> wanted;
    for (int i = 0; i < lstToolbarControls->count(); ++i) {
        const QListWidgetItem *item = lstToolbarControls->item(i);
        wanted << ToolbarLayout::Control{item->data(kNameRole).toString(), item->text(),
                                         item->checkState() == Qt::Checked};
    }
    ToolbarLayout::Arrange(m_bar, wanted);
    ToolbarLayout::ApplyTextOptions(m_bar, cboToolbarTextOptions->currentIndex());
}
