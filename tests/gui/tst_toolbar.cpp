/*
 * Tests for customising the ledger and category-analysis toolbars through TfrmCustomToolbar. Each
 * test sets up an OnModal handler for the dialog, then triggers actFuncCustomToolbar, and the
 * handler drives the dialog. Results are checked in three places: the button order read back from
 * the live toolbar, the my.ini section of that toolbar (Count, TextOptions and one ControlN line
 * per button, where a "##" prefix marks a hidden button), and the toolbar rebuilt after a second
 * fx.loggedIn() in the same fixture. The other cases cover Cancel, a stored layout whose Count
 * does not match the toolbar, Reset, a view with no customisable toolbar, and the customisation
 * button, which stays shown whatever is saved.
 */
#include "AccessibleNames.h"
#include "GuiFixture.h"
#include "PlainTestView.h"
#include "dialogs/TfrmCustomToolbar.h"
#include "settings/IniFile.h"
#include "widgets/ToolbarLayout.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

// The ledger toolbar arranged to taste, kept in my.ini across logins.
class TestToolbar : public QObject {
    Q_OBJECT
    static QStringList order(TfrmMain *w)
    {
        // Lists the object name of every action's widget in toolbar order, with no filter on
        // visibility, so hidden buttons keep their place and two arrangements can be compared
        // whole.
        QStringList out;
        auto *bar = Find<QToolBar>(w, "toolbarShouZhi");
        for (QAction *a : bar->actions()) out << bar->widgetForAction(a)->objectName();
        return out;
    }
    // Finds the first row whose visible caption matches, or returns -1. Callers pass the result
    // straight to setCurrentRow, so a missing caption would leave no current row and the key
    // presses would go nowhere.
    static int rowOf(TfrmCustomToolbar *d, const QString &caption)
    {
        for (int i = 0; i < d->lstToolbarControls->count(); ++i)
            if (d->lstToolbarControls->item(i)->text() == caption) return i;
        return -1;
    }

private slots:
    void hideMoveAndCaptionsKeptAcrossLogins();
    void cancelChangesNothing();
    void storedLayoutOfAnotherToolbarIgnored();
    void resetToBuiltIn();
    void nothingInOtherViews();
    void categoryAnalysisToolbar();
    void wayBackCannotBeHidden_data();
    void wayBackCannotBeHidden();
};

void TestToolbar::hideMoveAndCaptionsKeptAcrossLogins()
{
    GuiFixture fx;
    QStringList arranged;
    {
        auto w = fx.loggedIn();
        const QStringList builtIn = order(w.get());
        // The built-in ledger toolbar has 12 controls, and the dialog lists the same 12 with 增加
        // first.
        QCOMPARE(builtIn.size(), 12);
        bool shown = false;
        OnModal<TfrmCustomToolbar>([&](TfrmCustomToolbar *d) {
            QCOMPARE(d->lstToolbarControls->count(), 12);
            QCOMPARE(d->lstToolbarControls->item(0)->text(), QStringLiteral("增加"));
            // Caption choice 2 is what a fresh user sees. Choice 0, picked below, is saved as
            // TextOptions 0 and gives icon-only buttons after the next login, as the final check
            // shows.
            QCOMPARE(d->cboToolbarTextOptions->currentIndex(), 2);
            const QStringList unnamed = UnnamedInputs(d);
            QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join("\n")));
            ActivateWindow(d);
            // Keyboard only: the sort button unchecked with the space bar ...
            d->lstToolbarControls->setFocus();
            d->lstToolbarControls->setCurrentRow(rowOf(d, "默认排序"));
            QTest::keyClick(d->lstToolbarControls, Qt::Key_Space);
            QCOMPARE(d->lstToolbarControls->currentItem()->checkState(), Qt::Unchecked);
            // ... the search button moved to the front with Ctrl+Up and the button ...
            d->lstToolbarControls->setCurrentRow(rowOf(d, "搜索"));
            // Ctrl+Up and the move-up button make the same move. Between them they must carry 搜索
            // to row 0, and a move at row 0 leaves the order as it is.
            for (int i = 0; i < 3; ++i) QTest::keyClick(d->lstToolbarControls, Qt::Key_Up, Qt::ControlModifier);
            d->btnToolbarMoveUp->click();
            d->btnToolbarMoveUp->click();
            d->btnToolbarMoveUp->click(); // at the top already: stays
            QCOMPARE(d->lstToolbarControls->item(0)->text(), QStringLiteral("搜索"));
            // ... no captions.
            d->cboToolbarTextOptions->setCurrentIndex(0);
            shown = true;
            d->btnToolbarOK->click();
        });
        // The handler has to be in place before the trigger, because the trigger runs the modal
        // dialog. `shown` proves the handler actually ran.
        w->Action("actFuncCustomToolbar")->trigger();
        QVERIFY(shown);
        // OK gives exactly one message, and it is raised on top of the main window.
        QCOMPARE(fx.texts(), QStringList{"收支工具栏自定义已经保存。"});
        QVERIFY(Messages::last().onTop);
        arranged = order(w.get());
        QCOMPARE(arranged.first(), QStringLiteral("btnSearch"));
        // Polled, because hiding the button may be applied only after the dialog has returned.
        QTRY_VERIFY(Find<QToolButton>(w.get(), "btnShouZhiSort")->isHidden());
        const QString my = w->User.MyIni;
        QCOMPARE(ReadIniInteger(my, "toolbarShouZhi", "Count", 0), 12);
        QCOMPARE(ReadIniInteger(my, "toolbarShouZhi", "TextOptions", -1), 0);
        QCOMPARE(ReadIniString(my, "toolbarShouZhi", "Control0", ""), QStringLiteral("btnSearch"));
        // The hidden button's line is its name with "##" in front, at the index it now holds. For
        // example, if btnShouZhiSort ended at index 7, Control7 would read "##btnShouZhiSort".
        const int sortAt = int(arranged.indexOf("btnShouZhiSort"));
        QCOMPARE(ReadIniString(my, "toolbarShouZhi", QStringLiteral("Control%1").arg(sortAt), ""),
                 QStringLiteral("##btnShouZhiSort"));
        w->close();
    }
    // Logged in again: the toolbar as arranged.
    auto w = fx.loggedIn();
    // The second login reads my.ini again, so the order, the hidden sort button and the icon-only
    // style all come from the saved section.
    QCOMPARE(order(w.get()), arranged);
    QVERIFY(Find<QToolButton>(w.get(), "btnShouZhiSort")->isHidden());
    QVERIFY(!Find<QToolButton>(w.get(), "btnSearch")->isHidden());
    QCOMPARE(Find<QToolButton>(w.get(), "btnSearch")->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

void TestToolbar::cancelChangesNothing()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    const QStringList before = order(w.get());
    OnModal<TfrmCustomToolbar>([&](TfrmCustomToolbar *d) {
        // The unchecking happens only in the dialog. Cancel discards it: no message is shown, no
        // button is hidden and no toolbarShouZhi section is written.
        d->lstToolbarControls->item(0)->setCheckState(Qt::Unchecked);
        d->btnToolbarCancel->click();
    });
    w->Action("actFuncCustomToolbar")->trigger();
    QCOMPARE(order(w.get()), before);
    QVERIFY(!Find<QToolButton>(w.get(), "btnInsertRecord")->isHidden());
    QVERIFY(fx.texts().isEmpty());
    QVERIFY(!IniSectionExists(w->User.MyIni, "toolbarShouZhi"));
}

void TestToolbar::storedLayoutOfAnotherToolbarIgnored()
{
    GuiFixture fx;
    {
        auto w = fx.loggedIn();
        // A layout saved by a program with other buttons: 5 controls.
        const QString my = w->User.MyIni;
        // Count 5 does not match the 12 controls, so the stored lines are ignored. btnInsertRecord
        // stays first and visible even though Control0 would hide it.
        WriteIniInteger(my, "toolbarShouZhi", "Count", 5);
        WriteIniString(my, "toolbarShouZhi", "Control0", "##btnInsertRecord");
        WriteIniString(my, "toolbarShouZhi", "Control1", "btnSearch");
        w->close();
    }
    auto w = fx.loggedIn();
    QCOMPARE(order(w.get()).first(), QStringLiteral("btnInsertRecord"));
    QVERIFY(!Find<QToolButton>(w.get(), "btnInsertRecord")->isHidden());
}

void TestToolbar::resetToBuiltIn()
{
    GuiFixture fx;
    QStringList builtIn;
    {
        auto w = fx.loggedIn();
        builtIn = order(w.get());
        const QString my = w->User.MyIni;
        auto *bar = Find<QToolBar>(w.get(), "toolbarShouZhi");
        // This builds a layout whose Count matches: the first button hidden, caption choice 1,
        // then Control0 and Control8 edited so that btnPrint leads after login. The layout is
        // honoured, which is why the Reset below has something to undo.
        bar->actions()[0]->setVisible(false);
        ToolbarLayout::ApplyTextOptions(bar, 1);
        ToolbarLayout::Save(bar, my);
        WriteIniString(my, "toolbarShouZhi", "Control0", "btnPrint");
        WriteIniString(my, "toolbarShouZhi", "Control8", "##btnInsertRecord");
        w->close();
    }
    auto w = fx.loggedIn();
    QCOMPARE(order(w.get()).first(), QStringLiteral("btnPrint"));
    OnModal<TfrmCustomToolbar>([&](TfrmCustomToolbar *d) {
        // Reset only refills the dialog, with caption choice 2 and every row checked. OK applies
        // it, and the toolbar returns to the built-in order.
        d->btnToolbarReset->click();
        QCOMPARE(d->cboToolbarTextOptions->currentIndex(), 2);
        QCOMPARE(d->lstToolbarControls->item(0)->checkState(), Qt::Checked);
        d->btnToolbarOK->click();
    });
    w->Action("actFuncCustomToolbar")->trigger();
    QCOMPARE(order(w.get()), builtIn);
    QTRY_VERIFY(!Find<QToolButton>(w.get(), "btnInsertRecord")->isHidden());
}

void TestToolbar::nothingInOtherViews()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    QVERIFY(w->Action("actFuncCustomToolbar")->isEnabled());
    // A view with no customisable toolbar is put on pageMain and opened. The customise action is
    // disabled there, and calling CustomizeToolbar directly writes nothing and shows nothing.
    auto *other = new PlainTestView(*w, QStringLiteral("price"), w->pageMain);
    w->registerView(other);
    other->open(PlainTestView::Code);
    QVERIFY(!w->Action("actFuncCustomToolbar")->isEnabled());
    w->CustomizeToolbar(); // even when reached directly: no dialog, no message
    QVERIFY(fx.texts().isEmpty());
    QVERIFY(!IniSectionExists(w->User.MyIni, "toolbarShouZhi"));
    // Going back to the ledger view enables the action again.
    w->Action("actFuncShouZhi")->trigger();
    QVERIFY(w->Action("actFuncCustomToolbar")->isEnabled());
}

void TestToolbar::categoryAnalysisToolbar()
{
    GuiFixture fx;
    {
        auto w = fx.loggedIn();
        // The category analysis view reports CurrentView 2, and its toolbar can be customised as
        // well.
        w->Action("actFuncSZKind")->trigger();
        QCOMPARE(w->Main.CurrentView, 2);
        QVERIFY(w->Action("actFuncCustomToolbar")->isEnabled());
        bool shown = false;
        OnModal<TfrmCustomToolbar>([&](TfrmCustomToolbar *d) {
            const int preview = rowOf(d, "打印预览");
            QVERIFY(preview >= 0);
            d->lstToolbarControls->item(preview)->setCheckState(Qt::Unchecked);
            d->cboToolbarTextOptions->setCurrentIndex(1);
            shown = true;
            d->btnToolbarOK->click();
        });
        w->Action("actFuncCustomToolbar")->trigger();
        QVERIFY(shown);
        QCOMPARE(fx.texts(), QStringList{"收支归类分析工具栏自定义已经保存。"});
        QVERIFY(Messages::last().onTop);
        const QString my = w->User.MyIni;
        auto *bar = Find<QToolBar>(w.get(), "toolbarSZK");
        // Count equals the number of actions on toolbarSZK. The only row unchecked was 打印预览, and
        // its button RzToolButton1 is the one saved with "##".
        QCOMPARE(ReadIniInteger(my, "toolbarSZK", "Count", 0), int(bar->actions().size()));
        QCOMPARE(ReadIniInteger(my, "toolbarSZK", "TextOptions", -1), 1);
        QStringList lines;
        for (int i = 0; i < bar->actions().size(); ++i)
            lines << ReadIniString(my, "toolbarSZK", QStringLiteral("Control%1").arg(i), "");
        QVERIFY2(lines.contains("##RzToolButton1"), qPrintable(lines.join(",")));
        QVERIFY(!IniSectionExists(my, "toolbarShouZhi")); // the ledger's toolbar is not touched
        w->close();
    }
    auto w = fx.loggedIn();
    QVERIFY(Find<QToolButton>(w.get(), "RzToolButton1")->isHidden());
    // Caption choice 1 is read back after login as text under the icon.
    QCOMPARE(Find<QToolButton>(w.get(), "RzToolButton2")->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // Right after login the view is not open, so these checks use isVisible only once the view has
    // been opened again. RzToolButton1 stays hidden, and its neighbour is shown.
    w->Action("actFuncSZKind")->trigger();
    QVERIFY(!Find<QToolButton>(w.get(), "RzToolButton1")->isVisible());
    QVERIFY(Find<QToolButton>(w.get(), "RzToolButton2")->isVisible());
}

void TestToolbar::wayBackCannotBeHidden_data()
{
    QTest::addColumn<QString>("view");   // the command opening the view
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QString>("button"); // the button that customises the toolbar
    QTest::newRow("ledger") << "actFuncShouZhi" << "toolbarShouZhi" << "btnCustomToolbar";
    QTest::newRow("category analysis") << "actFuncSZKind" << "toolbarSZK" << "RzToolButton17";
}

void TestToolbar::wayBackCannotBeHidden()
{
    // Hiding the customisation button would leave nothing to bring a hidden
    // button back: the list refuses to uncheck it, and a layout saved with it
    // hidden (an older version) still shows it.
    QFETCH(QString, view);
    QFETCH(QString, bar);
    QFETCH(QString, button);
    // Shown on the toolbar (a narrow window may still fold it into the overflow menu).
    auto shownOn = [&](TfrmMain *w) {
        auto *b = Find<QToolBar>(w, bar);
        for (QAction *a : b->actions())
            if (b->widgetForAction(a) == Find<QToolButton>(w, button)) return a->isVisible();
        return false;
    };
    GuiFixture fx;
    {
        auto w = fx.loggedIn();
        w->Action(view)->trigger();
        bool shown = false;
        OnModal<TfrmCustomToolbar>([&](TfrmCustomToolbar *d) {
            QVERIFY(ActivateWindow(d));
            int row = -1;
            for (int i = 0; i < d->lstToolbarControls->count(); ++i)
                if (d->lstToolbarControls->item(i)->data(Qt::UserRole).toString() == button) row = i;
            QVERIFY(row >= 0);
            QListWidgetItem *item = d->lstToolbarControls->item(row);
            // The row is not user-checkable, so the Space key below cannot clear its check.
            QVERIFY(!(item->flags() & Qt::ItemIsUserCheckable));
            QCOMPARE(item->checkState(), Qt::Checked);
            d->lstToolbarControls->setFocus();
            d->lstToolbarControls->setCurrentRow(row);
            QTest::keyClick(d->lstToolbarControls, Qt::Key_Space);
            QCOMPARE(item->checkState(), Qt::Checked);
            // Set unchecked by other means, it is still shown once applied.
            item->setCheckState(Qt::Unchecked);
            shown = true;
            d->btnToolbarOK->click();
        });
        w->Action("actFuncCustomToolbar")->trigger();
        QVERIFY(shown);
        QTRY_VERIFY(shownOn(w.get()));
        // The line saved for it carries no "##".
        QStringList lines;
        // Reads one line per saved Control index, up to the stored Count.
        for (int i = 0; i < ReadIniInteger(w->User.MyIni, bar, "Count", 0); ++i)
            lines << ReadIniString(w->User.MyIni, bar, QStringLiteral("Control%1").arg(i), "");
        QVERIFY2(lines.contains(button) && !lines.contains("##" + button), qPrintable(lines.join(',')));
        // A layout written with it hidden.
        const int at = int(lines.indexOf(button));
        // Writes the button back as hidden. The next login must still show it and keep the
        // customise action enabled.
        WriteIniString(w->User.MyIni, bar, QStringLiteral("Control%1").arg(at), "##" + button);
        w->close();
    }
    auto w = fx.loggedIn();
    w->Action(view)->trigger();
    QVERIFY(shownOn(w.get()));
    QVERIFY(w->Action("actFuncCustomToolbar")->isEnabled());
}

QTEST_MAIN(TestToolbar)
#include "tst_toolbar.moc"
