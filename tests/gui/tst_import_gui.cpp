// The import window through the main window's command: the file dialog, the
// window with its statuses and corrections, rules kept, the bank statement's
// columns asked once, refused files, a second import finding duplicates, an
// import undone, and the entry dialog's add mode starting the marks empty.
#include "AccessibleNames.h"
#include "GuiFixture.h"
#include "StoreFixture.h"
#include "app/Clock.h"
#include "dialogs/TfrmShouZhiInput.h"
#include "import/ImportRules.h"
#include "settings/NumberedList.h"
#include "import/TfrmBankMapping.h"
#include "import/TfrmImport.h"
#include "import/TfrmImportRule.h"
#include "store/StoreGrid.h"
#include "widgets/StoreGridView.h"
#include "widgets/NumberBox.h"
#include "views/View.h"

#include <QComboBox>
#include <QInputMethodEvent>

#include <sqlite3.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

QString fixture(const QString &name) { return QStringLiteral(VELORA_TEST_DATA "/import/") + name; }

void save(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("VELORA_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    QTest::qWait(100);
    QVERIFY(w->grab().save(dir + "/" + name + ".png"));
}

int ledgerCount(TfrmMain *w)
{
    return w->ShouZhiStore.Connection().scalar(SqlClause::Raw(QStringLiteral("SELECT count(*) FROM shouzhi"))).toInt();
}

QStringList records(TfrmMain *w, const QString &table)
{
    QStringList out;
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = QStringLiteral("SELECT * FROM \"%1\" ORDER BY id").arg(table).toUtf8();
    sqlite3_prepare_v2(w->ShouZhiStore.Connection().handle(), sql.constData(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList cols;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            cols << QString::number(sqlite3_column_type(st, c)) + u':' +
                        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(sqlite3_column_blob(st, c)),
                                                       sqlite3_column_bytes(st, c)).toHex());
        out << cols.join(u',');
    }
    sqlite3_finalize(st);
    return out;
}

// Runs the command on `file`, acting on the import window with `action`.
void importWith(TfrmMain *w, const QString &file, std::function<void(TfrmImport *)> action)
{
    FileDialogs::setNextFileName(file);
    OnModal<TfrmImport>(std::move(action));
    w->Action(QStringLiteral("actFuncImportBill"))->trigger();
}

// Types `text` as a family does: ASCII keys, and Chinese as an input
// method's committed text.
void typeInto(QWidget *target, const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(target, QString(c));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(target, &commit);
        }
    }
}

QString cell(TfrmImport *d, int row, int col) { return d->grdImport->model()->index(row, col).data().toString(); }

} // namespace

class TestImportGui : public QObject {
    Q_OBJECT
private slots:
    void init() { Clock::set(QDateTime(QDate(2024, 4, 2), QTime(9, 0))); }
    void cleanup() { Clock::reset(); }

    void commandInSystemGroup()
    {
        GuiFixture fx;
        auto w = fx.loggedIn();
        auto *button = Find<QToolButton>(w.get(), QStringLiteral("btnBar_actFuncImportBill"));
        QCOMPARE(button->text(), QStringLiteral("导入账单"));
        QCOMPARE(button->parentWidget()->objectName(), QStringLiteral("groupBar3")); // 系统/工具
        QVERIFY(w->Action(QStringLiteral("actFuncImportBill"))->isEnabled());
        // The ledger toolbar keeps its controls (saved layouts stay valid).
        for (QToolButton *b : Find<QToolBar>(w.get(), QStringLiteral("toolbarShouZhi"))->findChildren<QToolButton *>())
            QVERIFY(!b->objectName().contains(QStringLiteral("Import")));
        // Cancelling the file dialog opens nothing.
        w->Action(QStringLiteral("actFuncImportBill"))->trigger();
        QVERIFY(!QApplication::activeModalWidget());
    }

    void alipayImportedThenDuplicates()
    {
        GuiFixture fx;
        auto w = fx.loggedIn();
        StoreFixture::addLedger(w->ShouZhiStore, "2024-02-01", "支出", "餐饮", "20", "手记");
        w->ViewFor(1)->requery();
        bool seen = false;
        importWith(w.get(), fixture("alipay.csv"), [&](TfrmImport *d) {
            seen = true;
            QCOMPARE(d->windowTitle(), QStringLiteral("Velora-理财账本-导入账单"));
            QCOMPARE(d->grdImport->model()->rowCount(), 9);
            QVERIFY(d->lblBillInfo->text().contains(QStringLiteral("支付宝账单 CSV")));
            // The closed taxi order is new but unticked, with its reason.
            QVERIFY2(d->lblSummary->text().contains(QStringLiteral("新记录 5，重复 0，跳过 0，中性 2，退款 1，错误 1。将导入 7 条")),
                     qPrintable(d->lblSummary->text()));
            QCOMPARE(d->grdImport->model()->index(2, ColInclude).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
            QVERIFY(cell(d, 2, ColCount).contains(QStringLiteral("交易关闭")));
            QCOMPARE(cell(d, 0, ColStatus), QStringLiteral("新记录"));
            QCOMPARE(cell(d, 0, ColSubkind), QStringLiteral("餐饮"));
            QCOMPARE(cell(d, 0, ColCartype), QStringLiteral("交通银行信用卡"));
            QCOMPARE(cell(d, 4, ColMoney), QStringLiteral("-128.00"));
            QCOMPARE(cell(d, 5, ColKind), QStringLiteral("转账"));
            QCOMPARE(cell(d, 8, ColMoney), QStringLiteral("12.3x"));
            const QStringList unnamed = UnnamedInputs(d);
            QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));
            save(d, "import-alipay");
            d->btnImport->click();
        });
        QVERIFY(seen);
        QCOMPARE(ledgerCount(w.get()), 6);
        // The ledger view shows the imported records at once.
        QCOMPARE(Find<StoreGridView>(w.get(), "grdShouZhi")->grid()->rowCount(), 6);
        QVERIFY(GuiFixture::texts().last().contains(QStringLiteral("5 条收支记录，2 条转账记录")));

        // The same bill again: every line imported before is a duplicate.
        importWith(w.get(), fixture("alipay.csv"), [&](TfrmImport *d) {
            QVERIFY2(d->lblSummary->text().contains(QStringLiteral("重复 7")), qPrintable(d->lblSummary->text()));
            QVERIFY(!d->btnImport->isEnabled());
            QCOMPARE(cell(d, 0, ColStatus), QStringLiteral("重复"));
            QCOMPARE(d->grdImport->model()->index(0, ColInclude).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
            // The top-up imported as a transfer is still one, not an expense.
            QCOMPARE(cell(d, 5, ColStatus), QStringLiteral("重复"));
            QCOMPARE(cell(d, 5, ColKind), QStringLiteral("转账"));
            QCOMPARE(cell(d, 5, ColSubkind), QString());
            d->btnClose->click();
        });
        QCOMPARE(ledgerCount(w.get()), 6);
    }

    void correctionsKeptAsRules()
    {
        GuiFixture fx;
        auto w = fx.loggedIn();
        importWith(w.get(), fixture("wechat.csv"), [&](TfrmImport *d) {
            QAbstractItemModel *m = d->grdImport->model();
            QCOMPARE(cell(d, 1, ColSubkind), QStringLiteral("其他支出"));
            // The entry dialog's rules: a new kind starts at its first sub-category,
            // cash has no card, a single quote is refused.
            QVERIFY(m->setData(m->index(1, ColKind), QStringLiteral("收入")));
            QCOMPARE(cell(d, 1, ColSubkind), QStringLiteral("工资"));
            QVERIFY(m->setData(m->index(1, ColKind), QStringLiteral("支出")));
            QVERIFY(m->setData(m->index(1, ColSubkind), QStringLiteral("水果")));
            QVERIFY(m->setData(m->index(1, ColPaymode), QStringLiteral("现金")));
            QCOMPARE(cell(d, 1, ColCartype), QString());
            QVERIFY(!(m->flags(m->index(1, ColCartype)) & Qt::ItemIsEditable));
            QVERIFY(!m->setData(m->index(1, ColNote), QStringLiteral("Tom's")));
            QCOMPARE(Messages::last().text, QStringLiteral("输入的内容中有不合法字符，请重新输入。"));
            QVERIFY(!m->setData(m->index(1, ColMoney), QStringLiteral("abc")));
            // Keep the correction as a rule through the button.
            d->grdImport->setCurrentIndex(m->index(1, ColSubkind));
            d->btnKeepRule->click();
            QCOMPARE(d->lstRules->count(), 2);
            QVERIFY(d->lstRules->item(0)->text().contains(QStringLiteral("果蔬店")));
            // Said in the window's own status line, not behind it in the main window's.
            QVERIFY2(d->lblImportStatus->text().contains(QStringLiteral("已保存 2 条映射规则")),
                     qPrintable(d->lblImportStatus->text()));
            // The refund follows the purchase it refunds (line 7; the withdrawal's
            // fee is a line of its own after line 5).
            QVERIFY(m->setData(m->index(7, ColSubkind), QStringLiteral("教育")));
            QCOMPARE(cell(d, 8, ColSubkind), QStringLiteral("教育"));
            QCOMPARE(cell(d, 8, ColMoney), QStringLiteral("-100.00"));
            d->btnImport->click();
        });
        // The new sub-category grew the user's list, as in the entry dialog.
        QVERIFY(ReadList(w->User.ListIni, "shouzhi", "zhichu").contains(QStringLiteral("水果")));
        ImportRules rules;
        rules.load(w->User.UserFolder + ImportRules::FileName());
        QVERIFY(rules.rules.size() >= 3); // the kept one, its payment rule, and the refund's purchase on import
        QCOMPARE(rules.rules[0].subkind, QStringLiteral("水果"));
        QCOMPARE(w->ShouZhiStore.Connection()
                     .scalar(SqlClause::Raw(QStringLiteral("SELECT subkind FROM shouzhi WHERE note LIKE '%红富士%'")))
                     .toString(),
                 QStringLiteral("水果"));
        // A later bill from the same shop gets the rule; removing it in the window works.
        importWith(w.get(), fixture("wechat.xlsx"), [&](TfrmImport *d) {
            QCOMPARE(d->lblBillInfo->text().contains(QStringLiteral("XLSX")), true);
            QCOMPARE(cell(d, 1, ColSubkind), QStringLiteral("水果"));
            save(d, "import-wechat-xlsx");
            d->tabImport->setCurrentIndex(1);
            d->lstRules->setCurrentRow(0);
            Messages::setNextAnswer(true);
            const int before = d->lstRules->count();
            d->btnDeleteRule->click();
            QCOMPARE(d->lstRules->count(), before - 1);
            QCOMPARE(cell(d, 1, ColSubkind), QStringLiteral("其他支出"));
            d->btnClose->click();
        });
    }

    void bankColumnsAskedOnce()
    {
        GuiFixture fx;
        auto w = fx.loggedIn();
        bool asked = false, shown = false;
        FileDialogs::setNextFileName(fixture("bank.csv"));
        OnModal<TfrmBankMapping>([&](TfrmBankMapping *m) {
            asked = true;
            QCOMPARE(m->cboMapDate->currentText(), QStringLiteral("第1列 交易日期"));
            QCOMPARE(m->cboMapExpense->currentText(), QStringLiteral("第4列 支出金额"));
            QCOMPARE(m->cboMapEncoding->currentText(), QStringLiteral("GBK"));
            QCOMPARE(m->grdMapPreview->rowCount(), 5);
            const QStringList unnamed = UnnamedInputs(m);
            QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));
            m->txtMapName->setText(QStringLiteral("测试银行借记卡"));
            save(m, "import-bank-mapping");
            OnModal<TfrmImport>([&](TfrmImport *d) {
                shown = true;
                QCOMPARE(d->grdImport->model()->rowCount(), 5);
                QVERIFY(d->lblBillInfo->text().contains(QStringLiteral("测试银行借记卡")));
                QCOMPARE(cell(d, 4, ColStatus), QStringLiteral("错误"));
                save(d, "import-bank");
                d->btnImport->click();
            });
            m->btnMapOk->click();
        });
        w->Action(QStringLiteral("actFuncImportBill"))->trigger();
        QVERIFY(asked && shown);
        QCOMPARE(ledgerCount(w.get()), 4);
        // The same header again: no question, and every line is known.
        asked = false;
        OnModal<TfrmBankMapping>([&](TfrmBankMapping *m) {
            asked = true;
            m->reject();
        }, 1500);
        importWith(w.get(), fixture("bank.csv"), [&](TfrmImport *d) {
            QVERIFY2(d->lblSummary->text().contains(QStringLiteral("重复 4")), qPrintable(d->lblSummary->text()));
            d->btnClose->click();
        });
        QVERIFY(!asked);
    }

    void refusedFilesWriteNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("cut");
        QTest::newRow("cut alipay") << "alipay.csv" << 40;
        QTest::newRow("cut xlsx") << "wechat.xlsx" << 900;
    }
    void refusedFilesWriteNothing()
    {
        QFETCH(QString, name);
        QFETCH(int, cut);
        GuiFixture fx;
        auto w = fx.loggedIn();
        QFile in(fixture(name));
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const QString damaged = fx.app.path() + QStringLiteral("damaged-") + name;
        QFile out(damaged);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes.left(bytes.size() - cut));
        out.close();
        const QStringList before = records(w.get(), QStringLiteral("shouzhi"));
        bool opened = false;
        OnModal<TfrmImport>([&](TfrmImport *d) {
            opened = true;
            d->close();
        }, 1000);
        FileDialogs::setNextFileName(damaged);
        w->Action(QStringLiteral("actFuncImportBill"))->trigger();
        QVERIFY(!opened);
        QCOMPARE(Messages::last().kind, Messages::Kind::Warning);
        QVERIFY2(Messages::last().text.contains(QStringLiteral("没有写入任何记录")), qPrintable(Messages::last().text));
        QCOMPARE(records(w.get(), QStringLiteral("shouzhi")), before);
    }

    void importUndoneInTheWindow()
    {
        GuiFixture fx;
        auto w = fx.loggedIn();
        StoreFixture::addLedger(w->ShouZhiStore, "2024-02-01", "支出", "餐饮", "20.05", "手记");
        const QStringList ledgerBefore = records(w.get(), QStringLiteral("shouzhi"));
        const QStringList transBefore = records(w.get(), QStringLiteral("trans"));
        importWith(w.get(), fixture("wechat.csv"), [&](TfrmImport *d) { d->btnImport->click(); });
        QVERIFY(ledgerCount(w.get()) > 1);
        importWith(w.get(), fixture("wechat.csv"), [&](TfrmImport *d) {
            d->tabImport->setCurrentIndex(2);
            QCOMPARE(d->lstImports->rowCount(), 1);
            QCOMPARE(d->lstImports->item(0, 1)->text(), QStringLiteral("wechat.csv"));
            save(d, "import-history");
            d->lstImports->selectRow(0);
            // From the list, Tab goes on to its button (not through the cells).
            QVERIFY(ActivateWindow(d));
            d->lstImports->setFocus();
            QTest::keyClick(d->lstImports, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), d->btnUndoImport);
            Messages::setNextAnswer(true);
            d->btnUndoImport->click();
            QCOMPARE(d->lstImports->rowCount(), 0);
            // The bill's lines are new again.
            QVERIFY2(d->lblSummary->text().contains(QStringLiteral("重复 0")), qPrintable(d->lblSummary->text()));
            QVERIFY2(d->lblSummary->text().contains(QStringLiteral("将导入 9 条")), qPrintable(d->lblSummary->text()));
            QCOMPARE(d->grdImport->model()->index(0, ColInclude).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
            d->btnClose->click();
        });
        QCOMPARE(records(w.get(), QStringLiteral("shouzhi")), ledgerBefore);
        QCOMPARE(records(w.get(), QStringLiteral("trans")), transBefore);
        QCOMPARE(Find<StoreGridView>(w.get(), "grdShouZhi")->grid()->rowCount(), 1);
    }

    void addModeStartsMarksEmpty()
    {
        GuiFixture fx;
        auto w = fx.loggedIn();
        importWith(w.get(), fixture("alipay.csv"), [&](TfrmImport *d) { d->btnImport->click(); });
        // Change an imported record: the store reads its marks.
        StoreGridView *grid = Find<StoreGridView>(w.get(), "grdShouZhi");
        grid->grid()->setCurrentRow(0);
        OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
            d->txtNote->setText(QStringLiteral("改过的说明"));
            d->btnSaveQuit->click();
        });
        w->actEditRecord->trigger();
        QVERIFY(!w->ShouZhiStore.FieldDefs[14].Value.toString().isEmpty()); // mark1 of the changed row
        // A record entered by hand next carries no bill number, and "继续增加" neither.
        OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
            d->txtMoney->setValue(9.5);
            d->txtNote->setText(QStringLiteral("手记一"));
            d->btnSaveRecord->click();
            d->txtMoney->setValue(3);
            d->txtNote->setText(QStringLiteral("手记二"));
            d->btnSaveQuit->click();
        });
        w->actInsertRecord->trigger();
        auto &db = w->ShouZhiStore.Connection();
        QCOMPARE(db.scalar(SqlClause::Raw(QStringLiteral("SELECT count(*) FROM shouzhi WHERE note LIKE '手记%'"))).toInt(), 2);
        QCOMPARE(db.scalar(SqlClause::Raw(QStringLiteral(
                     "SELECT count(*) FROM shouzhi WHERE note LIKE '手记%' AND (mark1<>'' OR mark2<>'')"))).toInt(), 0);
        // The changed record kept its marks: it is still a duplicate on the next import.
        QCOMPARE(db.scalar(SqlClause::Raw(QStringLiteral(
                     "SELECT count(*) FROM shouzhi WHERE note='改过的说明' AND mark1 LIKE '支付宝:%'"))).toInt(), 1);
    }

    void keyboardOnly()
    {
        GuiFixture fx;
        auto w = fx.loggedIn();
        importWith(w.get(), fixture("wechat.csv"), [&](TfrmImport *d) {
            QVERIFY(ActivateWindow(d));
            QTableView *g = d->grdImport;
            QCOMPARE(QApplication::focusWidget(), g);
            // Down to the third line, over to 子类, F2, type, Enter.
            QTest::keyClick(g, Qt::Key_Down);
            QTest::keyClick(g, Qt::Key_Down);
            for (int i = ColDate; i < ColSubkind; ++i) QTest::keyClick(g, Qt::Key_Right);
            QCOMPARE(g->currentIndex(), g->model()->index(2, ColSubkind));
            QTest::keyClick(g, Qt::Key_F2);
            QWidget *editor = QApplication::focusWidget();
            QVERIFY(editor && editor != g);
            QCOMPARE(cell(d, 2, ColSubkind), QStringLiteral("其他支出"));
            QTest::keyClick(editor, Qt::Key_Up); // the entry above in the list
            QTest::keyClick(editor, Qt::Key_Return);
            // The view commits the editor's value from the event loop.
            QTRY_COMPARE(cell(d, 2, ColSubkind), QStringLiteral("保险"));
            // Over to 说明: typing starts the edit.
            for (int i = ColSubkind; i < ColNote; ++i) QTest::keyClick(g, Qt::Key_Right);
            QTest::keyClick(g, Qt::Key_S);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("nacks"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_COMPARE(cell(d, 2, ColNote), QStringLiteral("snacks"));
            // Space on the first column takes the line out.
            g->setCurrentIndex(g->model()->index(2, ColInclude));
            QTest::keyClick(g, Qt::Key_Space);
            QCOMPARE(g->model()->index(2, ColInclude).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
            save(d, "import-wechat-keyboard");
            Messages::setNextAnswer(true); // drop the corrections
            QTest::keyClick(d, Qt::Key_Escape);
        });
        QCOMPARE(ledgerCount(w.get()), 0);
    }

    void tabLeavesGridAndCloseAsks()
    {
        GuiFixture fx;
        auto w = fx.loggedIn();
        importWith(w.get(), fixture("wechat.csv"), [&](TfrmImport *d) {
            QVERIFY(ActivateWindow(d));
            QTableView *g = d->grdImport;
            QCOMPARE(QApplication::focusWidget(), g);
            // Tab leaves the grid for the next button; the arrows stay in it.
            QTest::keyClick(g, Qt::Key_Right);
            QCOMPARE(g->currentIndex().column(), int(ColKind));
            QTest::keyClick(g, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), d->btnKeepRule);
            QTest::keyClick(d->btnKeepRule, Qt::Key_Tab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), g);
            // Without corrections Esc just closes; with one it asks first.
            QAbstractItemModel *m = g->model();
            QVERIFY(m->setData(m->index(0, ColNote), QStringLiteral("早饭")));
            const int shown = int(Messages::shown().size());
            QTest::keyClick(g, Qt::Key_Escape); // No: the window stays with the correction
            QCOMPARE(int(Messages::shown().size()), shown + 1);
            QCOMPARE(Messages::last().kind, Messages::Kind::Question);
            QVERIFY(d->isVisible());
            QCOMPARE(cell(d, 0, ColNote), QStringLiteral("早饭"));
            Messages::setNextAnswer(true);
            d->btnClose->click();
            QVERIFY(!d->isVisible());
        });
        QCOMPARE(ledgerCount(w.get()), 0);
        // Nothing corrected: closing asks nothing.
        importWith(w.get(), fixture("wechat.csv"), [&](TfrmImport *d) {
            const int shown = int(Messages::shown().size());
            QTest::keyClick(d->grdImport, Qt::Key_Escape);
            QVERIFY(!d->isVisible());
            QCOMPARE(int(Messages::shown().size()), shown);
        });
    }

    void bankMappingByKeyboard()
    {
        GuiFixture fx;
        auto w = fx.loggedIn();
        bool asked = false;
        FileDialogs::setNextFileName(fixture("bank.csv"));
        OnModal<TfrmBankMapping>([&](TfrmBankMapping *m) {
            asked = true;
            QVERIFY(ActivateWindow(m));
            // The name comes first, selected: typing replaces it.
            QCOMPARE(QApplication::focusWidget(), m->txtMapName);
            QTest::keyClicks(m->txtMapName, QStringLiteral("Salary card"));
            QCOMPARE(m->txtMapName->text(), QStringLiteral("Salary card"));
            // Tab goes as the boxes read: across each row, then down.
            const QList<QWidget *> order{m->cboMapEncoding,     m->cboMapDate,      m->cboMapDateOrder,
                                         m->cboMapAmount,       m->chkMapExpensePositive, m->cboMapDirection,
                                         m->cboMapNote,         m->cboMapIncome,    m->cboMapExpense,
                                         m->cboMapCounterparty, m->cboMapNumber,    m->cboMapCard,
                                         m->cboMapStatus,       m->grdMapPreview,   m->btnMapOk};
            for (QWidget *next : order) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget(), next);
            }
            OnModal<TfrmImport>([&](TfrmImport *d) {
                QVERIFY(d->lblBillInfo->text().contains(QStringLiteral("Salary card")));
                d->btnClose->click();
            });
            QTest::keyClick(m, Qt::Key_Return);
        });
        w->Action(QStringLiteral("actFuncImportBill"))->trigger();
        QVERIFY(asked);
    }

    void unreadableImportSettingsReported()
    {
        GuiFixture fx;
        auto w = fx.loggedIn();
        // A folder where the rules file should be: the command says so, and
        // nothing is imported.
        QVERIFY(QDir().mkpath(w->User.UserFolder + ImportRules::FileName()));
        bool opened = false;
        OnModal<TfrmImport>([&](TfrmImport *d) {
            opened = true;
            d->done(QDialog::Rejected);
        }, 1000);
        FileDialogs::setNextFileName(fixture("alipay.csv"));
        w->Action(QStringLiteral("actFuncImportBill"))->trigger();
        QVERIFY(!opened);
        QCOMPARE(Messages::last().kind, Messages::Kind::Error);
        QVERIFY2(Messages::last().text.contains(ImportRules::FileName()), qPrintable(Messages::last().text));
        QCOMPARE(ledgerCount(w.get()), 0);
    }

    // "以后都跳过此交易对方", "以后此交易对方都作为转账": kept in the rules file,
    // listed, applied at once and on the next import, removable.
    void actionRulesKeptFromTheGrid()
    {
        GuiFixture fx;
        auto w = fx.loggedIn();
        importWith(w.get(), fixture("wechat.csv"), [&](TfrmImport *d) {
            QAbstractItemModel *m = d->grdImport->model();
            QCOMPARE(cell(d, 0, ColStatus), QStringLiteral("新记录"));
            d->grdImport->setCurrentIndex(m->index(0, ColNote)); // 早点铺子
            d->btnRuleSkip->click();
            QCOMPARE(cell(d, 0, ColStatus), QStringLiteral("跳过"));
            QCOMPARE(m->index(0, ColInclude).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
            QVERIFY2(d->lblImportStatus->text().contains(QStringLiteral("早点铺子")), qPrintable(d->lblImportStatus->text()));
            QVERIFY2(d->lblImportStatus->text().contains(QStringLiteral("本账单中 1 行")), qPrintable(d->lblImportStatus->text()));
            // A rule on the bill's own kind of line says how many lines it takes in.
            d->grdImport->setCurrentIndex(m->index(2, ColNote)); // 扫二维码付款
            d->btnRuleKindTransfer->click();
            QVERIFY2(d->lblImportStatus->text().contains(QStringLiteral("分类 包含“扫二维码付款” → 转账（本账单中 1 行）")),
                     qPrintable(d->lblImportStatus->text()));
            QCOMPARE(cell(d, 2, ColKind), QStringLiteral("转账"));
            d->tabImport->setCurrentIndex(1);
            d->lstRules->setCurrentRow(1);
            Messages::setNextAnswer(true);
            d->btnDeleteRule->click();
            d->tabImport->setCurrentIndex(0);
            QCOMPARE(cell(d, 2, ColKind), QStringLiteral("支出"));
            // The grid's context menu holds the same commands.
            QAction *toTransfer = d->grdImport->findChild<QAction *>(QStringLiteral("actRuleTransfer"));
            QVERIFY(toTransfer && d->grdImport->actions().contains(toTransfer));
            QCOMPARE(d->grdImport->contextMenuPolicy(), Qt::ActionsContextMenu);
            QCOMPARE(cell(d, 6, ColKind), QStringLiteral("收入")); // a red packet from a friend
            d->grdImport->setCurrentIndex(m->index(6, ColNote));
            toTransfer->trigger();
            QCOMPARE(cell(d, 6, ColStatus), QStringLiteral("中性"));
            QCOMPARE(cell(d, 6, ColKind), QStringLiteral("转账"));
            QCOMPARE(cell(d, 6, ColFrom), QStringLiteral("测试好友丙"));
            QCOMPARE(cell(d, 6, ColTo), QStringLiteral("微信零钱"));
            QCOMPARE(d->lstRules->count(), 2);
            QVERIFY(d->lstRules->item(0)->text().contains(QStringLiteral("早点铺子")));
            QVERIFY(d->lstRules->item(0)->text().contains(QStringLiteral("跳过")));
            QVERIFY(d->lstRules->item(1)->text().contains(QStringLiteral("转账")));
            save(d, "import-action-rules");
            d->btnImport->click();
        });
        ImportRules kept;
        kept.load(w->User.UserFolder + ImportRules::FileName());
        QCOMPARE(kept.rules.size(), 2);
        QCOMPARE(kept.rules[0].action, RuleAction::Skip);
        QCOMPARE(kept.rules[1].action, RuleAction::Transfer);
        auto &db = w->ShouZhiStore.Connection();
        QCOMPARE(db.scalar(SqlClause::Raw(QStringLiteral("SELECT count(*) FROM shouzhi WHERE note LIKE '%早点铺子%'"))).toInt(), 0);
        QCOMPARE(db.scalar(SqlClause::Raw(QStringLiteral("SELECT count(*) FROM trans WHERE fromkind='测试好友丙'"))).toInt(), 1);
        // The next bill: the shop's line is skipped by the rule; removing the
        // rule brings it back.
        importWith(w.get(), fixture("wechat.xlsx"), [&](TfrmImport *d) {
            QCOMPARE(cell(d, 0, ColStatus), QStringLiteral("跳过"));
            QVERIFY(d->grdImport->model()->index(0, ColCount).data().toString().contains(QStringLiteral("规则")));
            d->tabImport->setCurrentIndex(1);
            d->lstRules->setCurrentRow(0);
            Messages::setNextAnswer(true);
            d->btnDeleteRule->click();
            QCOMPARE(cell(d, 0, ColStatus), QStringLiteral("新记录"));
            d->btnClose->click();
        });
        kept.load(w->User.UserFolder + ImportRules::FileName());
        QCOMPARE(kept.rules.size(), 1);
    }

    // A rule of combined conditions made from the line the user is on: the
    // shop only within an amount range; a bad range is said and kept open.
    void combinedRuleFromTheGrid()
    {
        GuiFixture fx;
        auto w = fx.loggedIn();
        importWith(w.get(), fixture("wechat.csv"), [&](TfrmImport *d) {
            QAbstractItemModel *m = d->grdImport->model();
            d->grdImport->setCurrentIndex(m->index(1, ColNote)); // 果蔬店, 28.16
            OnModal<TfrmImportRule>([&](TfrmImportRule *r) {
                QCOMPARE(r->txtRuleText->text(), QStringLiteral("果蔬店"));
                QCOMPARE(r->cboRuleDirection->currentText(), QStringLiteral("支出"));
                QCOMPARE(r->txtRuleText->accessibleName(), QStringLiteral("条件"));
                r->txtRuleMin->setText(QStringLiteral("50"));
                r->txtRuleMax->setText(QStringLiteral("20"));
                r->cboRuleSubkind->setEditText(QStringLiteral("买菜"));
                r->btnRuleOk->click();
                QVERIFY(r->isVisible()); // the lower bound is above the upper one
                QVERIFY2(Messages::last().text.contains(QStringLiteral("下限大于上限")), qPrintable(Messages::last().text));
                r->txtRuleMin->setText(QStringLiteral("20"));
                r->txtRuleMax->setText(QStringLiteral("50"));
                r->btnRuleOk->click();
            });
            d->grdImport->findChild<QAction *>(QStringLiteral("actNewRule"))->trigger();
            QCOMPARE(cell(d, 1, ColSubkind), QStringLiteral("买菜"));
            QVERIFY2(d->lblImportStatus->text().contains(QStringLiteral("且金额在 20.00 至 50.00 之间")),
                     qPrintable(d->lblImportStatus->text()));
            QCOMPARE(d->lstRules->count(), 1);
            d->btnClose->click();
        });
        ImportRules kept;
        kept.load(w->User.UserFolder + ImportRules::FileName());
        QCOMPARE(kept.rules.size(), 1);
        QCOMPARE(kept.rules[0].minFen, 2000);
        QCOMPARE(kept.rules[0].maxFen, 5000);
        QCOMPARE(kept.rules[0].direction, QStringLiteral("支出"));
    }

    // A bad amount typed into a cell: the message, then back in the cell with
    // the text typed (not on the next button); the cell takes as many
    // characters as the program's amount boxes.
    void badAmountBackInTheCell()
    {
        GuiFixture fx;
        auto w = fx.loggedIn();
        importWith(w.get(), fixture("wechat.csv"), [&](TfrmImport *d) {
            QVERIFY(ActivateWindow(d));
            QTableView *g = d->grdImport;
            for (int i = ColDate; i < ColMoney; ++i) QTest::keyClick(g, Qt::Key_Right);
            QCOMPARE(g->currentIndex(), g->model()->index(0, ColMoney));
            QTest::keyClick(g, Qt::Key_F2);
            auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            QVERIFY(editor);
            QCOMPARE(editor->maxLength(), 12);
            editor->selectAll();
            QTest::keyClicks(editor, QStringLiteral("12345678901234"));
            QCOMPARE(editor->text(), QStringLiteral("123456789012"));
            editor->selectAll();
            QTest::keyClicks(editor, QStringLiteral("8.5x"));
            const int shown = int(Messages::shown().size());
            QTest::keyClick(editor, Qt::Key_Return);
            QTRY_COMPARE(int(Messages::shown().size()), shown + 1);
            QVERIFY2(Messages::last().text.contains(QStringLiteral("不是金额")), qPrintable(Messages::last().text));
            QCOMPARE(cell(d, 0, ColMoney), QStringLiteral("8.50"));
            QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
            auto *again = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            QCOMPARE(again->objectName(), QStringLiteral("txtImportEdit"));
            QCOMPARE(again->text(), QStringLiteral("8.5x"));
            QCOMPARE(g->currentIndex(), g->model()->index(0, ColMoney));
            QVERIFY(QApplication::focusWidget() != d->btnClose);
            // Corrected in place.
            again->selectAll();
            QTest::keyClicks(again, QStringLiteral("9.5"));
            QTest::keyClick(again, Qt::Key_Return);
            QTRY_COMPARE(cell(d, 0, ColMoney), QStringLiteral("9.50"));
            QCOMPARE(int(Messages::shown().size()), shown + 1);
            Messages::setNextAnswer(true);
            d->btnClose->click();
        });
    }

    // An account name the settings file cannot hold as a key of its own ("=",
    // a leading "[", another account's name in other letter case) typed into
    // 转出 or 转入 of a transfer line: refused with the reason, then back in
    // the cell with the text typed; a good name afterwards is taken, imported
    // and joins the account list.
    void accountNameRefusedInTheGrid_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        QTest::newRow("= in 转入") << int(ColTo) << "工行=储蓄" << "中有“=”";
        QTest::newRow("[ in 转出") << int(ColFrom) << "[现金]" << "“[”";
    }

    void accountNameRefusedInTheGrid()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        GuiFixture fx;
        auto w = fx.loggedIn();
        AppendToList(QStringLiteral("Visa卡"), QStringLiteral("trans"), w->User.ListIni, QStringLiteral("fromkind"));
        importWith(w.get(), fixture("alipay.csv"), [&](TfrmImport *d) {
            QVERIFY(ActivateWindow(d));
            QTableView *g = d->grdImport;
            QCOMPARE(cell(d, 5, ColKind), QStringLiteral("转账"));
            const QString before = cell(d, 5, column);
            g->setFocus();
            g->setCurrentIndex(g->model()->index(5, column));
            QTest::keyClick(g, Qt::Key_F2);
            const QModelIndex at = g->model()->index(5, column);
            auto *box = qobject_cast<QComboBox *>(g->indexWidget(at));
            QVERIFY(box && box->isEditable());
            box->lineEdit()->selectAll();
            typeInto(box->lineEdit(), typed);
            const int shown = int(Messages::shown().size());
            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
            QTRY_COMPARE(int(Messages::shown().size()), shown + 1);
            QVERIFY2(Messages::last().text.contains(reason), qPrintable(Messages::last().text));
            QCOMPARE(cell(d, 5, column), before);
            // Back in the cell with the text typed, to correct it.
            QTRY_VERIFY(qobject_cast<QComboBox *>(g->indexWidget(at)));
            auto *again = qobject_cast<QComboBox *>(g->indexWidget(at));
            QCOMPARE(again->objectName(), QStringLiteral("cboImportEdit"));
            QTRY_VERIFY(again->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == again);
            QCOMPARE(again->currentText(), typed);
            QCOMPARE(g->currentIndex(), g->model()->index(5, column));
            again->lineEdit()->selectAll();
            typeInto(again->lineEdit(), QStringLiteral("招行储蓄卡"));
            QTest::keyClick(again->lineEdit(), Qt::Key_Return);
            QTRY_COMPARE(cell(d, 5, column), QStringLiteral("招行储蓄卡"));
            QCOMPARE(int(Messages::shown().size()), shown + 1);
            d->btnImport->click();
        });
        const QString field = column == ColFrom ? QStringLiteral("fromkind") : QStringLiteral("tokind");
        QCOMPARE(w->TransStore.Connection()
                     .scalar(SqlClause::Raw(QStringLiteral("SELECT count(*) FROM trans WHERE %1='招行储蓄卡'").arg(field)))
                     .toInt(),
                 1);
        const QStringList names = ReadList(w->User.ListIni, QStringLiteral("trans"), QStringLiteral("fromkind"));
        QVERIFY(names.contains(QStringLiteral("招行储蓄卡")));
        QVERIFY(!names.contains(typed));
    }

    // Another account's name in other letter case cannot even be entered by
    // keyboard: the box completes it to the account the list holds, so the
    // transfer goes to that account and no second one with the same balance
    // key appears.
    void accountInOtherCaseBecomesTheListedOne()
    {
        GuiFixture fx;
        auto w = fx.loggedIn();
        AppendToList(QStringLiteral("Visa卡"), QStringLiteral("trans"), w->User.ListIni, QStringLiteral("fromkind"));
        importWith(w.get(), fixture("alipay.csv"), [&](TfrmImport *d) {
            QVERIFY(ActivateWindow(d));
            QTableView *g = d->grdImport;
            g->setFocus();
            g->setCurrentIndex(g->model()->index(5, ColTo));
            QTest::keyClick(g, Qt::Key_F2);
            auto *box = qobject_cast<QComboBox *>(g->indexWidget(g->model()->index(5, ColTo)));
            QVERIFY(box);
            box->lineEdit()->selectAll();
            typeInto(box->lineEdit(), QStringLiteral("VISA卡"));
            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
            QTRY_COMPARE(cell(d, 5, ColTo), QStringLiteral("Visa卡"));
            d->btnImport->click();
        });
        const QStringList names = ReadList(w->User.ListIni, QStringLiteral("trans"), QStringLiteral("fromkind"));
        QCOMPARE(names.count(QStringLiteral("Visa卡")), 1);
        QVERIFY(!names.contains(QStringLiteral("VISA卡")));
    }

    // A line corrected by hand and imported is found again on the next import
    // of the same bill, though its amount still does not read there.
    void correctedLineDuplicateNextTime()
    {
        GuiFixture fx;
        auto w = fx.loggedIn();
        importWith(w.get(), fixture("alipay.csv"), [&](TfrmImport *d) {
            QAbstractItemModel *m = d->grdImport->model();
            QCOMPARE(m->index(8, ColMoney).data(Qt::EditRole).toString(), QStringLiteral("12.3x")); // the bill's text to correct
            QVERIFY(m->setData(m->index(8, ColMoney), QStringLiteral("12.30")));
            QCOMPARE(cell(d, 8, ColStatus), QStringLiteral("新记录"));
            d->btnImport->click();
        });
        QCOMPARE(ledgerCount(w.get()), 6);
        importWith(w.get(), fixture("alipay.csv"), [&](TfrmImport *d) {
            QAbstractItemModel *m = d->grdImport->model();
            QCOMPARE(cell(d, 8, ColStatus), QStringLiteral("重复"));
            QCOMPARE(cell(d, 8, ColMoney), QStringLiteral("12.3x"));
            QVERIFY(m->setData(m->index(8, ColMoney), QStringLiteral("12.30")));
            QCOMPARE(cell(d, 8, ColStatus), QStringLiteral("重复"));
            QVERIFY(!d->btnImport->isEnabled());
            d->btnImport->click();
            Messages::setNextAnswer(true);
            d->btnClose->click();
        });
        QCOMPARE(ledgerCount(w.get()), 6);
    }

    // A bill a family deleted private rows from: asked once, 否 the default
    // (nothing shown, nothing written); 是 shows the lines present with both
    // numbers in the window's status line.
    void fewerLinesThanStatedAsked()
    {
        GuiFixture fx;
        auto w = fx.loggedIn();
        QString text = QStringLiteral("微信支付账单明细\n共66笔记录\n"
                                      "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n");
        for (int i = 1; i <= 5; ++i)
            text += QStringLiteral("2024-04-0%1 10:00:00,商户消费,果蔬店,香蕉,支出,¥9.90,零钱,支付成功,T%1,/,/\n").arg(i);
        const QString bill = fx.app.path() + QStringLiteral("kept5.csv");
        QFile f(bill);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        f.close();
        const QString question = QStringLiteral("账单注明共 66 笔记录，文件中有 5 笔。只导入文件中的这 5 笔吗？");
        bool opened = false;
        OnModal<TfrmImport>([&](TfrmImport *d) {
            opened = true;
            d->close();
        }, 1000);
        FileDialogs::setNextFileName(bill);
        w->Action(QStringLiteral("actFuncImportBill"))->trigger(); // no answer queued: the default button
        QVERIFY(!opened);
        QCOMPARE(Messages::last().kind, Messages::Kind::Question);
        QCOMPARE(Messages::last().text, question);
        QVERIFY(!Messages::last().answer);
        QCOMPARE(ledgerCount(w.get()), 0);
        for (const QPointer<QTimer> &t : PendingModalTimers())
            if (t) t->stop(); // the window that did not open is waited for no more

        Messages::setNextAnswer(true);
        importWith(w.get(), bill, [&](TfrmImport *d) {
            QCOMPARE(d->Rows().size(), 5);
            QVERIFY2(d->lblImportStatus->text().contains(QStringLiteral("共 66 笔记录，文件中有 5 笔")),
                     qPrintable(d->lblImportStatus->text()));
            d->btnImport->click();
        });
        QCOMPARE(ledgerCount(w.get()), 5);
    }

    // Cancelling the import is no error: no box, a neutral word in the
    // window's status line, nothing written; importing again works.
    void cancelledImportIsNoError()
    {
        GuiFixture fx;
        auto w = fx.loggedIn();
        bool closed = false;
        importWith(w.get(), fixture("wechat.csv"), [&](TfrmImport *d) {
            const int shown = int(Messages::shown().size());
            // The user presses 取消 in the progress box while it runs.
            QTimer::singleShot(0, d, [d] {
                if (auto *p = d->findChild<QProgressDialog *>(QStringLiteral("dlgImportProgress"))) p->cancel();
            });
            d->btnImport->click();
            QVERIFY(d->isVisible());
            QCOMPARE(int(Messages::shown().size()), shown);
            QVERIFY2(d->lblImportStatus->text().contains(QStringLiteral("已取消")), qPrintable(d->lblImportStatus->text()));
            QCOMPARE(ledgerCount(w.get()), 0);
            d->tabImport->setCurrentIndex(2);
            QCOMPARE(d->lstImports->rowCount(), 0);
            d->btnImport->click();
            closed = !d->isVisible();
        });
        QVERIFY(closed);
        QCOMPARE(ledgerCount(w.get()), 7);
    }

    // A failed import (the database refuses a line half way through a large
    // bill, after the progress box came up) takes the progress box down
    // before it tells why, and tells it in the import window: the error box
    // is never left behind the progress box.
    void failedImportBoxNotBehindProgress()
    {
        GuiFixture fx;
        auto w = fx.loggedIn();
        QString text = QStringLiteral("交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n");
        for (int i = 0; i < 2100; ++i)
            text += QStringLiteral("2024-03-02 08:05:10,商户消费,菜场,青菜,支出,¥%1.00,零钱,支付成功,42%2,/,/\n")
                        .arg(i == 2050 ? 4321 : 1 + i % 50)
                        .arg(i, 8, 10, QLatin1Char('0'));
        const QString bill = fx.app.path() + QStringLiteral("large.csv");
        QFile out(bill);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
        out.close();
        // The disk refuses the line of 4321.00, after the first 2000 lines.
        w->ShouZhiStore.Connection().exec(SqlClause::Raw(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON shouzhi WHEN NEW.money = 4321 "
            "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")));
        bool progressShown = false, progressBehind = false;
        QString boxWindow;
        Messages::setHook([&](const Messages::Shown &s) {
            if (s.kind != Messages::Kind::Error) return;
            boxWindow = s.window;
            for (QWidget *t : QApplication::allWidgets())
                if (t->objectName() == QLatin1String("dlgImportProgress") && t->isVisible()) progressBehind = true;
        });
        importWith(w.get(), bill, [&](TfrmImport *d) {
            // The progress box is up by the time the first 2000 lines are written.
            QTimer::singleShot(0, d, [&, d] {
                if (auto *p = d->findChild<QProgressDialog *>(QStringLiteral("dlgImportProgress"))) {
                    p->show();
                    progressShown = true;
                }
            });
            d->btnImport->click();
            QVERIFY(d->isVisible());
            Messages::setNextAnswer(true);
            d->btnClose->click();
        });
        Messages::setHook({});
        QVERIFY(progressShown);
        QVERIFY2(Messages::last().text.contains(QStringLiteral("database or disk is full")), qPrintable(Messages::last().text));
        QVERIFY(!progressBehind);
        QCOMPARE(boxWindow, QStringLiteral("frmImport"));
        QCOMPARE(ledgerCount(w.get()), 0);
    }

    // Reading a large bill shows a progress box whose 取消 stops the reading:
    // no import window, no box, nothing written.
    void readingCancelled()
    {
        GuiFixture fx;
        auto w = fx.loggedIn();
        QString text = QStringLiteral("交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n");
        for (int i = 0; i < 20000; ++i)
            text += QStringLiteral("2024-03-02 08:05:10,商户消费,菜场,青菜,支出,¥%1.00,零钱,支付成功,42%2,/,/\n")
                        .arg(1 + i % 50)
                        .arg(i, 8, 10, QLatin1Char('0'));
        const QString bill = fx.app.path() + QStringLiteral("large.csv");
        QFile out(bill);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
        out.close();
        const int shown = int(Messages::shown().size());
        // The user presses 取消 as soon as the progress box is there.
        bool cancelled = false;
        QTimer press;
        press.setInterval(0);
        connect(&press, &QTimer::timeout, [&] {
            for (QWidget *t : QApplication::allWidgets())
                if (auto *p = qobject_cast<QProgressDialog *>(t); p && p->objectName() == QLatin1String("dlgReadProgress")) {
                    p->cancel();
                    cancelled = true;
                    press.stop();
                }
        });
        press.start();
        bool opened = false;
        OnModal<TfrmImport>([&](TfrmImport *d) {
            opened = true;
            d->btnClose->click();
        }, 1500);
        FileDialogs::setNextFileName(bill);
        w->Action(QStringLiteral("actFuncImportBill"))->trigger();
        press.stop();
        QVERIFY(cancelled);
        QVERIFY(!opened);
        QCOMPARE(int(Messages::shown().size()), shown);
        QCOMPARE(ledgerCount(w.get()), 0);
    }

    void longNoteKeptWhenChanged()
    {
        GuiFixture fx;
        auto w = fx.loggedIn();
        // A shop's item text longer than the entry dialog's 80 characters.
        QString item;
        for (int i = 0; i < 12; ++i) item += QStringLiteral("有机蔬菜礼盒%1号，").arg(i);
        const QString bill = fx.app.path() + QStringLiteral("long.csv");
        QFile out(bill);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QStringLiteral("交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n"
                                 "2024-03-02 08:05:10,商户消费,菜场,%1,支出,¥88.00,零钱,支付成功,4200000001,/,/\n")
                      .arg(item)
                      .toUtf8());
        out.close();
        importWith(w.get(), bill, [&](TfrmImport *d) { d->btnImport->click(); });
        auto &db = w->ShouZhiStore.Connection();
        const QString note = db.scalar(SqlClause::Raw(QStringLiteral("SELECT note FROM shouzhi"))).toString();
        QVERIFY2(note.size() > 80, qPrintable(note));
        // Changing only the amount keeps the whole note.
        Find<StoreGridView>(w.get(), "grdShouZhi")->grid()->setCurrentRow(0);
        OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *e) {
            QCOMPARE(e->txtNote->text(), note);
            e->txtMoney->setValue(90);
            e->btnSaveQuit->click();
        });
        w->actEditRecord->trigger();
        QCOMPARE(db.scalar(SqlClause::Raw(QStringLiteral("SELECT money FROM shouzhi"))).toDouble(), 90.0);
        QCOMPARE(db.scalar(SqlClause::Raw(QStringLiteral("SELECT note FROM shouzhi"))).toString(), note);
    }
};

QTEST_MAIN(TestImportGui)
#include "tst_import_gui.moc"
