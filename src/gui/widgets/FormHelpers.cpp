/*
 * Numbers controls with tags and finds the earliest tagged one, reorders list box items, moves
 * entries between list or combo boxes and numbered lists in settings files, and builds named
 * buttons and right-aligned button rows. FindComponentByTag relies on the counter that every
 * SetTag call advances.
 */
#include "FormHelpers.h"

#include "settings/NumberedList.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {
// Grows by one with each SetTag call across all forms, so its value orders tagged controls by when
// they were tagged, not by where they sit among the children.
qint64 g_tagSequence = 0;
}

void SetTag(QObject *control, int tag)
{
    control->setProperty("tag", tag);
    control->setProperty("tagSeq", ++g_tagSequence);
}

QObject *FindComponentByTag(QObject *form, int tag)
{
    QObject *best = nullptr;
    qint64 bestSeq = 0;
    const auto children = form->findChildren<QObject *>();
    for (QObject *o : children) {
        const QVariant t = o->property("tag");
        if (!t.isValid() || t.toInt() != tag) continue;
        const qint64 seq = o->property("tagSeq").toLongLong();
        // The smallest sequence wins: a control tagged 5 at call 3 beats one tagged 5 at call 9,
        // whatever order findChildren returns them in.
        if (!best || seq < bestSeq) {
            best = o;
            bestSeq = seq;
        }
    }
    return best;
}

void DeleteSelectedItem(QListWidget *list)
{
    const int row = list->currentRow();
    // Nothing happens unless there is a current item and it is actually selected.
    if (row < 0 || !list->currentItem() || !list->currentItem()->isSelected()) return;
    delete list->takeItem(row);
    if (list->count() == 0) return;
    // Deleting row 3 selects row 2; deleting row 0 selects the new first row.
    list->setCurrentRow(row > 0 ? row - 1 : 0);
}

static void swapWith(QListWidget *list, int offset)
{
    const int row = list->currentRow();
    if (row < 0 || !list->currentItem() || !list->currentItem()->isSelected()) return;
    const int other = row + offset;
    // At either end the move is refused, so the first item cannot go up and the last cannot go
    // down.
    if (other < 0 || other >= list->count()) return;
    QListWidgetItem *item = list->takeItem(row);
    list->insertItem(other, item);
    list->setCurrentRow(other);
}

void MoveItemUp(QListWidget *list) { swapWith(list, -1); }
void MoveItemDown(QListWidget *list) { swapWith(list, 1); }

void LoadListToComboBox(QComboBox *box, const QString &group, bool selectFirst, const QString &file,
                        const QString &name)
{
    const QStringList items = ReadList(file, group, name);
    if (items.isEmpty()) return;
    // Read before clear() wipes the edit text, so that an editable box left without a selection
    // keeps what the user typed.
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    if (selectFirst) {
        box->setCurrentIndex(0);
    } else {
        box->setCurrentIndex(-1);
        if (box->isEditable()) box->setEditText(text);
    }
}

void LoadListToListBox(QListWidget *list, const QString &group, const QString &file, const QString &name)
{
    list->clear();
    list->addItems(ReadList(file, group, name));
    if (list->count() > 0) list->setCurrentRow(0);
}

void SaveListBoxToList(QListWidget *list, const QString &group, const QString &file, const QString &name)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    SaveList(file, group, name, items);
}

bool SelectComboText(QComboBox *box, const QString &text)
{
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            box->setCurrentIndex(i);
            return true;
        }
    }
    // On a miss no earlier choice may linger, so the box ends with nothing selected and an empty
    // edit text.
    box->setCurrentIndex(-1);
    if (box->isEditable()) box->setEditText(QString());
    return false;
}

QPushButton *NamedButton(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QHBoxLayout *RightButtonRow(std::initializer_list<QWidget *> buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QWidget *b : buttons) row->addWidget(b);
    return row;
}
