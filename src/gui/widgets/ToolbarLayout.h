#pragma once
#include <QList>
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

/// One control of a toolbar as the customisation dialog lists it.
struct Control {
    QString name;     ///< object name of the button or spacer
    QString caption;  ///< its caption, else its hint, else "（间隔）" for a spacer
    bool visible = true;
    /// The button that opens the customisation itself: it always shows, or
    /// nothing would bring a hidden button back.
    bool alwaysShown = false;
};
/// The toolbar's controls, left to right.
QList<Control> Controls(QToolBar *bar);
/// Puts the named controls in this order (names the toolbar does not know
/// are skipped; controls not named keep their place after the named ones)
/// and shows or hides each.
void Arrange(QToolBar *bar, const QList<Control> &controls);
/// The layout the toolbar had when it was built, before any stored layout
/// was applied (Restore keeps it), with its caption mode.
QList<Control> BuiltIn(QToolBar *bar, int *textOptions = nullptr);
}
