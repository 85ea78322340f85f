#pragma once
#include <QString>

#include <initializer_list>

class QObject;
class QComboBox;
class QHBoxLayout;
class QListWidget;
class QPushButton;
class QWidget;

/// Gives a control its number (the `tag` property); the order of the calls is
/// the creation order FindComponentByTag goes by.
void SetTag(QObject *control, int tag);
/// The first control below `form`, in creation order, carrying `tag`; null when none.
QObject *FindComponentByTag(QObject *form, int tag);

/// Deletes the selected item, then selects the one before it (or the first).
void DeleteSelectedItem(QListWidget *list);
/// Exchanges the selected item with the one above and keeps it selected.
void MoveItemUp(QListWidget *list);
/// Exchanges the selected item with the one below and keeps it selected.
void MoveItemDown(QListWidget *list);

/// Fills a combo box from a numbered list. An empty list leaves the box as
/// it is; otherwise the items become the entries, with the first selected
/// when `selectFirst`, else none (the box's text stays).
void LoadListToComboBox(QComboBox *box, const QString &group, bool selectFirst, const QString &file,
                        const QString &name);
/// The list box's items become the entries; the first is selected.
void LoadListToListBox(QListWidget *list, const QString &group, const QString &file, const QString &name);
/// Writes count, then the items in order.
void SaveListBoxToList(QListWidget *list, const QString &group, const QString &file, const QString &name);
/// Selects the first item equal to `text` ignoring case; none (and an empty
/// text) when there is no such item. Returns whether one was found.
bool SelectComboText(QComboBox *box, const QString &text);

/// A push button with its caption and object name.
QPushButton *NamedButton(const QString &text, const char *name, QWidget *parent);
/// A row of buttons at the right end, in the order given.
QHBoxLayout *RightButtonRow(std::initializer_list<QWidget *> buttons);
