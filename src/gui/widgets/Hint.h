#pragma once
#include <QString>

class QWidget;

/// The short part of a hint "short|long" (the whole hint when it has no "|").
QString HintShort(const QString &hint);
/// The long part of a hint "short|long"; the hint itself when it has no "|".
QString HintLong(const QString &hint);

/// Gives `control` its hint. A hint "short|long" shows the short part as the
/// tooltip and the long part in the main window's status bar while the
/// pointer is over the control; a hint without "|" is shown in both places.
/// An empty hint takes both away.
void SetHint(QWidget *control, const QString &hint);
