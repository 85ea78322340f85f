#include "GuiFixture.h"
#include "app/Clock.h"
#include "mainwindow/TfrmMain.h"

#include <QAccessible>
#include <QAction>
#include <QImage>
#include <QStackedWidget>
#include <QToolBox>
#include <QToolButton>

// The side group bar from the keyboard: Tab to the open group, arrows from command to
// command and from group to group, Enter and Space run the command, the
// focused command drawn with a mark, everything named for a screen reader.
class TestGroupBar : public QObject {
    Q_OBJECT
private slots:
    void init() { Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 0))); }
    void cleanup() { Clock::reset(); }
    void tabReachesTheOpenGroupsCommands();
    void arrowsWalkTheCommandsAndGroups();
    void enterAndSpaceRunTheCommand_data();
    void enterAndSpaceRunTheCommand();
    void focusIsDrawn();
    void namedForScreenReaders();

private:
    static QString focusName()
    {
        QWidget *f = QApplication::focusWidget();
        return f ? f->objectName() : QStringLiteral("(none)");
    }
    static void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m);
    }
};

void TestGroupBar::tabReachesTheOpenGroupsCommands()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    QVERIFY(ActivateWindow(w.get()));
    auto *bar = Find<QToolBox>(w.get(), "barMain");
    QWidget *start = Find<QWidget>(w.get(), "grdShouZhi");
    // Tab all the way round the window: the commands of the open group, in
    // their order, and none of a closed group.
    auto commandsByTab = [&] {
        QStringList commands;
        start->setFocus();
        for (int i = 0; i < 200; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *f = QApplication::focusWidget();
            if (f == start) break;
            if (bar->isAncestorOf(f) && f->objectName().startsWith("btnBar_")) commands << f->objectName();
        }
        return commands;
    };
    start->setFocus();
    QTRY_VERIFY(start->hasFocus());
    QCOMPARE(commandsByTab(), (QStringList{"btnBar_actFuncShouZhi", "btnBar_actFuncSZKind", "btnBar_actFuncMAK",
                                           "btnBar_actFuncTrend", "btnBar_actFuncTrans", "btnBar_actFuncBudget",
                                           "btnBar_actFuncPrice"}));
    bar->setCurrentIndex(2);
    QCOMPARE(commandsByTab(), (QStringList{"btnBar_actFuncSetup", "btnBar_actFuncNewUser"}));
}

void TestGroupBar::arrowsWalkTheCommandsAndGroups()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    QVERIFY(ActivateWindow(w.get()));
    auto *bar = Find<QToolBox>(w.get(), "barMain");
    Find<QToolButton>(w.get(), "btnBar_actFuncShouZhi")->setFocus(Qt::TabFocusReason);
    QCOMPARE(focusName(), QStringLiteral("btnBar_actFuncShouZhi"));
    key(Qt::Key_Down);
    QCOMPARE(focusName(), QStringLiteral("btnBar_actFuncSZKind"));
    key(Qt::Key_End);
    QCOMPARE(focusName(), QStringLiteral("btnBar_actFuncPrice"));
    // Past the last command: the next group opens on its first one.
    key(Qt::Key_Down);
    QCOMPARE(bar->currentIndex(), 1);
    QCOMPARE(focusName(), QStringLiteral("btnBar_actFuncFund"));
    // And back: the previous group on its last command.
    key(Qt::Key_Up);
    QCOMPARE(bar->currentIndex(), 0);
    QCOMPARE(focusName(), QStringLiteral("btnBar_actFuncPrice"));
    key(Qt::Key_Home);
    QCOMPARE(focusName(), QStringLiteral("btnBar_actFuncShouZhi"));
    key(Qt::Key_Right);
    QCOMPARE(bar->currentIndex(), 1);
    key(Qt::Key_Right);
    QCOMPARE(bar->currentIndex(), 2);
    QCOMPARE(focusName(), QStringLiteral("btnBar_actFuncSetup"));
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    key(Qt::Key_Left); // round to the last group
    QCOMPARE(bar->currentIndex(), bar->count() - 1);
    QCOMPARE(focusName(), QStringLiteral("btnBar_actFuncAbout"));
    // A command that cannot run (undo with nothing to undo) is passed over.
    QVERIFY(!w->Action("actUndoRecord")->isEnabled());
    bar->setCurrentIndex(3);
    Find<QToolButton>(w.get(), "btnBar_actFuncCheckUpdate")->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Down);
    QCOMPARE(focusName(), QStringLiteral("btnBar_actFuncHistory"));
}

void TestGroupBar::enterAndSpaceRunTheCommand_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestGroupBar::enterAndSpaceRunTheCommand()
{
    QFETCH(int, key);
    GuiFixture fx;
    auto w = fx.loggedIn();
    QVERIFY(ActivateWindow(w.get()));
    Find<QToolButton>(w.get(), "btnBar_actFuncShouZhi")->setFocus(Qt::TabFocusReason);
    TestGroupBar::key(Qt::Key_Down);
    TestGroupBar::key(Qt::Key_Down);
    QCOMPARE(focusName(), QStringLiteral("btnBar_actFuncMAK"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QTRY_VERIFY2(w->windowTitle().endsWith(QStringLiteral("年度分析")), qPrintable(w->windowTitle()));
}

void TestGroupBar::focusIsDrawn()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    QVERIFY(ActivateWindow(w.get()));
    auto *b = Find<QToolButton>(w.get(), "btnBar_actFuncSZKind");
    const QImage plain = b->grab().toImage();
    b->setFocus(Qt::TabFocusReason);
    QVERIFY(b->hasFocus());
    const QImage marked = b->grab().toImage();
    QVERIFY(plain != marked);
    // The mark is in the selection colour, on the button's edge.
    const QColor mark = b->palette().color(QPalette::Highlight);
    int hits = 0;
    for (int x = 0; x < marked.width(); ++x)
        if (QColor(marked.pixel(x, 1)) == mark) ++hits;
    QVERIFY2(hits > marked.width() / 2, qPrintable(QString::number(hits)));
}

void TestGroupBar::namedForScreenReaders()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    auto *bar = Find<QToolBox>(w.get(), "barMain");
    auto name = [](QWidget *x) {
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(x);
        return i ? i->text(QAccessible::Name) : QString();
    };
    QCOMPARE(name(bar), QStringLiteral("功能栏"));
    QCOMPARE(name(bar->widget(0)), QStringLiteral("收支"));
    QCOMPARE(name(bar->widget(3)), QStringLiteral("系统/工具"));
    for (QToolButton *b : bar->findChildren<QToolButton *>()) {
        if (!b->defaultAction()) continue; // the group headings name themselves by their caption
        QCOMPARE(name(b), b->defaultAction()->text().remove(u'&'));
    }
}

QTEST_MAIN(TestGroupBar)
#include "tst_group_bar.moc"
