#pragma once
#include <QObject>

/// Shows where the keyboard is as soon as the user types: styles draw the
/// focus frame of buttons and boxes only once a window has seen a Tab, so a
/// family that moves through a dialog with Enter, the arrows or a shortcut
/// would otherwise press an unmarked button. Any key pressed in a window
/// turns its focus marks on (a mouse user who never types sees none).
class KeyboardFocusMark : public QObject {
    Q_OBJECT
public:
    /// Watches every window of the application; more calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
