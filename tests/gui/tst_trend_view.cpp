/*
 * Tests the income and expense trend view, which lays each month of several years side by side in
 * a grid and a line chart. Each test logs in through GuiFixture, fills the ledger with fill(),
 * opens the view with its action and reads the results back through helpers. Those helpers find a
 * grid column by heading, a chart series by name, a status pane by object name, and the text of a
 * printed PDF. The clock is fixed at 2026-12-12 before every test, so the default span and the
 * December rows are predictable.
 */
#include "AccessibleNames.h"
#include "GuiFixture.h"
#include "StoreFixture.h"
#include "app/Clock.h"
#include "print/TfrmPrintPreview.h"
#include "settings/NumberedList.h"
#include "store/StoreGrid.h"
#include "views/TrendView.h"
#include "widgets/FrozenColumnsGridView.h"

#include <QAction>
#include <QCategoryAxis>
#include <QChart>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineSeries>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

// The trend view 收支趋势: each month of several years side by side, as a
// family compares this year with the last ones.
class TestTrendView : public QObject {
    Q_OBJECT
private slots:
    void init() { Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 0))); }
    void cleanup() { Clock::reset(); }
    void opensWithTheLastYears();
    void filtersAndSpan();
    void printedAndPreviewed();
    void printoutNamesItsFilters();
    void namedForKeyboardAndReaders();

private:
    // The view comes from the main window's per-view lookup and is cast without a check, so it is
    // only valid once actFuncTrend has been triggered.
    static TrendView *trend(TfrmMain *w) { return static_cast<TrendView *>(w->ViewFor(ViewTrend)); }
    static QString pane(TfrmMain *w, const char *name) { return Find<QLabel>(w, name)->text(); }
    // Seven records spread over 2022 to 2026, mixing income and expense, two sub-categories and
    // two assignees. The 2022 record lies outside the default span, so totals that leave out its
    // 999 prove the span is applied.
    static void fill(TfrmMain *w)
    {
        TMoney &s = w->ShouZhiStore;
        StoreFixture::addLedger(s, "2022-12-31", "支出", "餐饮", "999", {}, "现金", "全家");  // before the span
        StoreFixture::addLedger(s, "2023-03-05", "支出", "餐饮", "100", {}, "现金", "全家");
        StoreFixture::addLedger(s, "2024-03-09", "支出", "餐饮", "150.5", {}, "现金", "孩子");
        StoreFixture::addLedger(s, "2024-03-10", "支出", "交通", "20", {}, "现金", "全家");
        StoreFixture::addLedger(s, "2025-03-01", "收入", "工资", "9000", {}, "现金", "全家");
        StoreFixture::addLedger(s, "2026-03-31", "支出", "餐饮", "1234.56", {}, "现金", "全家");
        StoreFixture::addLedger(s, "2026-12-01", "收入", "工资", "10000", {}, "现金", "全家");
    }
    /// The grid's text of the row `row` under heading `heading`.
    static QString at(TrendView *v, int row, const QString &heading)
    {
        StoreGrid *g = v->gridView()->grid();
        for (int c = 0; c < g->columnCount(); ++c)
            if (g->column(c).heading == heading) return g->cellText(row, c);
        return QStringLiteral("<no %1>").arg(heading);
    }
    // Matches the chart's series by display name; a match that is not a QLineSeries yields nullptr
    // through qobject_cast, as does no match.
    static QLineSeries *line(TrendView *v, const QString &name)
    {
        for (QAbstractSeries *s : v->chart()->series())
            if (s->name() == name) return qobject_cast<QLineSeries *>(s);
        return nullptr;
    }
    // Converts the PDF with the external pdftotext tool, writing UTF-8 to standard output via "-",
    // and waits up to 30 seconds. If the tool is not on PATH, the start fails and the result is
    // empty, so every text check on it fails.
    static QString pdfText(const QString &pdf)
    {
        QProcess p;
        p.start(QStandardPaths::findExecutable("pdftotext"), {"-enc", "UTF-8", pdf, "-"});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

void TestTrendView::opensWithTheLastYears()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    fill(w.get());
    QAction *open = w->Action("actFuncTrend");
    QCOMPARE(open->text(), QStringLiteral("收支趋势"));
    open->trigger();
    TrendView *v = trend(w.get());
    QCOMPARE(w->Main.CurrentView, int(ViewTrend));
    // The window title ends with the view's name once it is shown.
    QVERIFY(w->windowTitle().endsWith(QStringLiteral("-收支趋势")));
    // The last three full years and this one.
    QCOMPARE(v->FirstYear(), 2023);
    QCOMPARE(v->LastYear(), 2026);
    // A row per month and the year totals; per year income, expense, balance.
    StoreGrid *g = v->gridView()->grid();
    // Twelve month rows plus one totals row give 13; row 12 is the totals row checked below.
    QCOMPARE(g->rowCount(), 13);
    QStringList headings;
    for (int c = 0; c < g->columnCount(); ++c) headings << g->column(c).heading;
    QCOMPARE(headings, (QStringList{"月份", "2023年收入", "2024年收入", "2025年收入", "2026年收入", "2023年支出",
                                    "2024年支出", "2025年支出", "2026年支出", "2023年余额", "2024年余额", "2025年余额",
                                    "2026年余额"}));
    QCOMPARE(at(v, 2, "月份"), QStringLiteral("3月"));
    QCOMPARE(at(v, 2, "2023年支出"), QStringLiteral("100.00"));
    // March 2024 adds both expense records, 150.5 for 餐饮 and 20 for 交通, so 170.50. The money is
    // shown with two decimals and thousands separators.
    QCOMPARE(at(v, 2, "2024年支出"), QStringLiteral("170.50"));
    QCOMPARE(at(v, 2, "2025年收入"), QStringLiteral("9,000.00"));
    // March 2025 has only the 9000 income, so the balance equals the income.
    QCOMPARE(at(v, 2, "2025年余额"), QStringLiteral("9,000.00"));
    QCOMPARE(at(v, 2, "2026年支出"), QStringLiteral("1,234.56"));
    // Row 11 is December: 2026 has only the 10,000 income there, so its balance is 10,000.00.
    QCOMPARE(at(v, 11, "2026年余额"), QStringLiteral("10,000.00"));
    QCOMPARE(at(v, 12, "月份"), QStringLiteral("合计"));
    // The 2026 totals row is 10000 income minus 1234.56 expense = 8765.44.
    QCOMPARE(at(v, 12, "2026年余额"), QStringLiteral("8,765.44"));
    // A month with no records shows 0.00 rather than an empty cell.
    QCOMPARE(at(v, 0, "2023年支出"), QStringLiteral("0.00"));
    // The panes: the span's totals; the label: the span.
    QCOMPARE(pane(w.get(), "panShouru"), QStringLiteral("收入: 19,000.00"));
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 1,505.06"));
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("2023年至2026年"));
    // The chart: a line per year through the twelve months, expense first.
    QCOMPARE(v->chart()->series().size(), 4);
    QLineSeries *y2024 = line(v, "2024年");
    QVERIFY(y2024);
    QCOMPARE(y2024->count(), 12);
    // Points use the month index from 0, so March is x = 2; the default measure is expense, 150.5
    // + 20.
    QCOMPARE(y2024->at(2), QPointF(2, 170.5));
    auto *months = qobject_cast<QCategoryAxis *>(v->chart()->axes(Qt::Horizontal).value(0));
    QVERIFY(months);
    QCOMPARE(months->categoriesLabels().size(), 12);
    QCOMPARE(months->categoriesLabels().front(), QStringLiteral("1月"));
    // Income and balance on request.
    v->SetMeasure(0);
    QCOMPARE(line(v, "2025年")->at(2), QPointF(2, 9000));
    v->SetMeasure(2);
    QCOMPARE(line(v, "2026年")->at(2), QPointF(2, -1234.56));
    QVERIFY(v->chart()->title().contains(QStringLiteral("余额")));
    // With VELORA_SCREENSHOT_DIR set, the view is saved to be looked at.
    const QString dir = qEnvironmentVariable("VELORA_SCREENSHOT_DIR");
    // The screenshot is taken only when the variable is set, so ordinary runs write no file.
    if (!dir.isEmpty()) {
        v->SetMeasure(1);
        w->showNormal();
        w->resize(1270, 760);
        QTest::qWait(200);
        QDir().mkpath(dir);
        QVERIFY(w->grab().save(dir + "/trend-view.png"));
    }
}

void TestTrendView::filtersAndSpan()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    fill(w.get());
    w->Action("actFuncTrend")->trigger();
    TrendView *v = trend(w.get());
    // One sub-category.
    v->SetFilters(QStringLiteral("餐饮"), QString());
    QCOMPARE(at(v, 2, "2024年支出"), QStringLiteral("150.50"));
    QCOMPARE(at(v, 12, "2025年收入"), QStringLiteral("0.00"));
    QVERIFY(v->chart()->title().contains(QStringLiteral("餐饮")));
    // And one assignee.
    v->SetFilters(QStringLiteral("餐饮"), QStringLiteral("孩子"));
    QCOMPARE(at(v, 2, "2024年支出"), QStringLiteral("150.50"));
    QCOMPARE(at(v, 2, "2026年支出"), QStringLiteral("0.00"));
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 150.50"));
    // Back to all; a span given the wrong way round is taken in order.
    v->SetFilters(QString(), QString());
    // Years passed high first are swapped, and a year before the default span, 2022, is accepted.
    // Its December 999 lands in row 11, and three years give three series.
    v->SetYears(2024, 2022);
    QCOMPARE(v->FirstYear(), 2022);
    QCOMPARE(v->LastYear(), 2024);
    QCOMPARE(at(v, 11, "2022年支出"), QStringLiteral("999.00"));
    QCOMPARE(v->chart()->series().size(), 3);
    // Through the boxes as a user changes them.
    Find<QSpinBox>(w.get(), "spinTrendFrom")->setValue(2025);
    Find<QSpinBox>(w.get(), "spinTrendTo")->setValue(2026);
    QCOMPARE(v->FirstYear(), 2025);
    QCOMPARE(v->gridView()->grid()->columnCount(), 1 + 6);
    auto *sub = Find<QComboBox>(w.get(), "cboTrendSubkind");
    // The sub-category box starts with the "all" entry at index 0, so a real sub-category is found
    // at a later index.
    QCOMPARE(sub->itemText(0), QStringLiteral("全部"));
    QVERIFY(sub->findText(QStringLiteral("餐饮")) > 0);
    // Never more than the widest span.
    v->SetYears(1950, 2026);
    // A request for 77 years is cut to a span of 30.
    QCOMPARE(v->LastYear() - v->FirstYear() + 1, 30);
}

void TestTrendView::printedAndPreviewed()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    fill(w.get());
    w->Action("actFuncTrend")->trigger();
    // Printing is enabled while the trend view is shown.
    QVERIFY(w->Action("actFuncPrint")->isEnabled());
    QTemporaryDir out;
    // Printing goes straight to the given PDF file, so the printout's text can be checked.
    PrintService::setNextOutputFile(out.filePath("trend.pdf"));
    w->Action("actFuncPrint")->trigger();
    const QString text = pdfText(out.filePath("trend.pdf"));
    // The printout carries the title, the period line, the grid's headings and figures (including
    // the 8,765.44 total) and the income pane.
    for (const QString &t : {QStringLiteral("收支趋势"), QStringLiteral("期间：2023年至2026年"), QStringLiteral("月份"),
                             QStringLiteral("2024年支出"), QStringLiteral("170.50"), QStringLiteral("合计"),
                             QStringLiteral("8,765.44"), QStringLiteral("收入: 19,000.00")})
        QVERIFY2(text.contains(t), qPrintable(t + " missing:\n" + text));
    bool previewed = false;
    // OnModal is registered before the preview action opens its dialog. The handler records that a
    // page was produced and closes the dialog.
    OnModal<TfrmPrintPreview>([&](TfrmPrintPreview *d) {
        previewed = d->pageCount() >= 1;
        d->reject();
    });
    w->Action("actFuncPrintPreview")->trigger();
    QVERIFY(previewed);
    // The PDF command on the view's own toolbar.
    FileDialogs::setNextFileName(out.filePath("趋势.pdf"));
    Find<QToolButton>(w.get(), "btnTrendExportPDF")->click();
    QVERIFY(pdfText(out.filePath("趋势.pdf")).contains(QStringLiteral("2026年余额")));
}

void TestTrendView::printoutNamesItsFilters()
{
    // The figures of one sub-category and one assignee say so on paper, as
    // the chart's title does: names as text, "<" and "&" included.
    GuiFixture fx;
    auto w = fx.loggedIn();
    TMoney &s = w->ShouZhiStore;
    StoreFixture::addLedger(s, "2025-03-05", "支出", "衣服<童装>", "88.8", {}, "现金", "R&D<宝宝>");
    StoreFixture::addLedger(s, "2025-03-06", "支出", "餐饮", "100", {}, "现金", "全家");
    w->Action("actFuncTrend")->trigger();
    TrendView *v = trend(w.get());
    v->SetFilters(QStringLiteral("衣服<童装>"), QStringLiteral("R&D<宝宝>"));
    // Only the 衣服<童装> record of the 2025 March rows matches both filters.
    QCOMPARE(at(v, 2, "2025年支出"), QStringLiteral("88.80"));
    QTemporaryDir out;
    PrintService::setNextOutputFile(out.filePath("filtered.pdf"));
    w->Action("actFuncPrint")->trigger();
    const QString text = pdfText(out.filePath("filtered.pdf"));
    QVERIFY2(text.contains(QStringLiteral("期间：2023年至2026年（衣服<童装>，分配到R&D<宝宝>）")), qPrintable(text));
    // All records again: the period alone.
    v->SetFilters(QString(), QString());
    PrintService::setNextOutputFile(out.filePath("all.pdf"));
    w->Action("actFuncPrint")->trigger();
    const QString all = pdfText(out.filePath("all.pdf"));
    // Without filters the period line has no assignee part.
    QVERIFY2(all.contains(QStringLiteral("期间：2023年至2026年")) && !all.contains(QStringLiteral("分配到R&D")),
             qPrintable(all));
}

void TestTrendView::namedForKeyboardAndReaders()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->Action("actFuncTrend")->trigger();
    // Every input of the view must carry an accessible name; the failure message lists the unnamed
    // ones.
    QVERIFY2(UnnamedInputs(trend(w.get())).isEmpty(), qPrintable(UnnamedInputs(trend(w.get())).join(", ")));
    // Keyboard only: the years take typed digits once complete, and recompute.
    auto *from = Find<QSpinBox>(w.get(), "spinTrendFrom");
    QVERIFY(ActivateWindow(w.get()));
    from->setFocus();
    from->selectAll();
    QTest::keyClicks(from, "2025");
    // Typed digits alone do not change the span; the view keeps the default 2023 until Return
    // commits the value.
    QCOMPARE(trend(w.get())->FirstYear(), 2023); // not yet: the year may go on
    QTest::keyClick(from, Qt::Key_Return);
    QCOMPARE(trend(w.get())->FirstYear(), 2025);
}

QTEST_MAIN(TestTrendView)
#include "tst_trend_view.moc"
