#pragma once
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

/// Runs a check when the focus leaves an entry box for another control of the
/// same dialog (not when it goes to the box's own popup, to a message box or
/// to another window), and gives the focus back when a check refuses the text.
class LeaveWatcher : public QObject {
    Q_OBJECT
public:
    explicit LeaveWatcher(QWidget *dialog);
    /// `onLeave` runs each time the focus leaves `box`.
    void watch(QWidget *box, std::function<void()> onLeave);
    /// No checks while on (a dialog being filled or closed).
    void setSuspended(bool on) { m_suspended = on; }
    bool suspended() const { return m_suspended; }

    /// When the text of `box` holds a single quote: after the focus change has
    /// finished, shows "输入的内容中有不合法字符，请重新输入。", gives the box
    /// the focus back and selects its text. True when it refused.
    bool refuseQuote(QWidget *box);
    /// After the focus change has finished, shows `message`, gives the box
    /// the focus back and selects its text.
    void refuse(QWidget *box, const QString &message);
    /// The refusal message of a single quote.
    static QString quoteRefused();
    /// The text a line edit or choice box shows.
    static QString textOf(const QWidget *box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_dialog;
    QList<QPair<QPointer<QWidget>, std::function<void()>>> m_boxes;
    bool m_suspended = false;
};
