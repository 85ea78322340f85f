#pragma once
#include <QToolBox>
#include <QToolButton>

class QAction;

/// One command of the side group bar: a flat button that shows clearly when
/// it holds the keyboard focus and runs its command on Enter as on Space.
class GroupBarButton : public QToolButton {
    Q_OBJECT
public:
    explicit GroupBarButton(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

/// The side group bar: groups of commands, one group open at a time. From the
/// keyboard Tab reaches the commands of the open group; Up and Down move from
/// command to command and on into the next or previous group, Left and Right
/// open the previous or next group, Home and End go to the first and last
/// command of the open group.
class GroupBar : public QToolBox {
    Q_OBJECT
public:
    explicit GroupBar(QWidget *parent);

    /// Adds a group of commands; returns its page. `buttonName` makes each
    /// button's object name from its action's.
    QWidget *addGroup(const QString &caption, const QList<QAction *> &actions, const QString &pageName,
                      const QString &buttonPrefix);
    /// The commands of group `index` that the keyboard can reach (shown and enabled).
    QList<GroupBarButton *> reachable(int index) const;
    /// Moves the focus `step` commands on (−1 back), across groups.
    void moveFocus(GroupBarButton *from, int step);
    /// Focus to the first (or last) reachable command of group `index`, opening it.
    void focusGroup(int index, bool last = false);
};
