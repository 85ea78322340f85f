#pragma once
#include <QString>

class QToolBar;

/// Toolbar layouts kept in the user's my.ini, one section per toolbar named
/// after it: TextOptions (0 no captions, 1 captions on all buttons, 2 captions
/// beside the buttons that have one, 3 custom), Count, and Control<i> = the
/// name of the control at position i, "##" before the name of a hidden one.
namespace ToolbarLayout {
/// Restores a saved layout when its Count matches the toolbar's controls;
/// unknown names are skipped.
void Restore(QToolBar *bar, const QString &file);
void Save(QToolBar *bar, const QString &file);
int TextOptions(QToolBar *bar);
void ApplyTextOptions(QToolBar *bar, int options);
}
