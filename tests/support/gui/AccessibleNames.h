#pragma once
#include <QString>
#include <QStringList>

class QWidget;

/// Walks `root` and everything below it (hidden controls included, other
/// windows not) through QAccessible, as a screen reader or a GUI automation
/// tool sees it, and lists the controls that such a tool cannot name:
///
/// - input controls (entry boxes, choice boxes, spin and date boxes, lists,
///   check boxes, radio buttons, sliders) whose accessible name is empty, or
///   is only the title of the group box around them, or still ends in the
///   label's colon ("金额：" instead of "金额");
/// - buttons with neither a caption nor an accessible name (a tool button
///   showing only an icon must carry its hint as accessible name).
///
/// Each entry reads "<object name or class> (<role>): <accessible name>",
/// so a failing test says which control lacks what. Qt's own helper widgets
/// (object names starting with "qt_") are not listed.
///
///     QVERIFY2(UnnamedInputs(&dialog).isEmpty(), qPrintable(UnnamedInputs(&dialog).join("\n")));
QStringList UnnamedInputs(QWidget *root);

/// The name a screen reader speaks for `widget`: its accessible name, for a
/// choice box the text of the label that is its buddy (without the colon).
QString AccessibleName(QWidget *widget);
