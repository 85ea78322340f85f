#pragma once
#include <QToolButton>

class QAction;

/// A toolbar button for a command, with a hint of its own: a command shared by
/// several toolbars ("增加" adds a transfer on one, a budget on another) keeps
/// each button's hint, also after the command changes (enabled, caption),
/// which would otherwise give the button the command's tooltip back. A button
/// whose command has no caption carries its hint as accessible name. A hint
/// "short|long" shows as SetHint gives it (Hint.h).
class HintToolButton : public QToolButton {
    Q_OBJECT
public:
    HintToolButton(const QString &objectName, QAction *action, const QString &hint, QWidget *parent);
    QString hint() const { return m_hint; }

protected:
    void actionEvent(QActionEvent *e) override;

private:
    void applyHint();
    QString m_hint;
};
