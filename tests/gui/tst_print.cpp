#include "GuiFixture.h"
#include "PlainTestView.h"
#include "StoreFixture.h"
#include "app/Clock.h"
#include "print/GridReport.h"
#include "print/PrintService.h"
#include "print/TfrmPrintPreview.h"
#include "store/SqliteDb.h"
#include "store/StoreGrid.h"
#include "views/ShouZhiView.h"
#include "widgets/StoreGridView.h"

#include <QApplication>
#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QHeaderView>
#include "settings/IniFile.h"
#include "settings/NumberedList.h"

// Paper copies of the grids: printed to PDF files and read back, the preview
// paged through, a long job cancelled.
class TestPrint : public QObject {
    Q_OBJECT

    static QString run(const QString &tool, const QStringList &args)
    {
        const QString exe = QStandardPaths::findExecutable(tool);
        if (exe.isEmpty()) qFatal("%s is missing: scripts/deps.sh installs poppler-utils", qPrintable(tool));
        QProcess p;
        p.start(exe, args);
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    static int pdfPages(const QString &pdf)
    {
        for (const QString &line : run("pdfinfo", {pdf}).split('\n'))
            if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
        return -1;
    }
    static QString pdfText(const QString &pdf, int page = 0)
    {
        QStringList args{"-enc", "UTF-8"};
        if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
        return run("pdftotext", args << pdf << "-");
    }
    static void fillLedger(TfrmMain *w, int rows)
    {
        TMoney &s = w->ShouZhiStore;
        s.Connection().begin();
        for (int i = 0; i < rows; ++i) {
            const bool income = i % 10 == 0;
            // Every column in use somewhere, so that none is left out as empty.
            StoreFixture::addLedger(s, QDate(2026, 1, 1).addDays(i % 300).toString("yyyy-MM-dd"), income ? "收入" : "支出",
                                    income ? "工资" : "餐饮", income ? "12345.6" : QString::number(10 + i % 50) + ".5",
                                    QStringLiteral("第%1笔").arg(i + 1), QStringLiteral("信用卡"), QStringLiteral("全家"),
                                    i % 7 == 0 ? QStringLiteral("美元") : QString(), QStringLiteral("手工"));
        }
        // The card and the marks too: the grid is wider than a sheet.
        s.Connection().exec(SqlClause::Raw(QStringLiteral(
            "UPDATE shouzhi SET cartype='招商银行信用卡', mark1='家庭开支标记', mark2='第二个标记', mark3='报销', "
            "mark4='已核对'")));
        s.Connection().commit();
        static_cast<ShouZhiView *>(w->ViewFor(ViewShouZhi))->ShowAll();
    }
    static ShouZhiView *ledger(TfrmMain *w) { return static_cast<ShouZhiView *>(w->ViewFor(ViewShouZhi)); }

private slots:
    void init() { Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 0))); }
    void cleanup() { Clock::reset(); }
    void ledgerPrintedToPdf();
    void previewPagesAndSheet();
    void rowColoursOnPaper();
    void longJobCancelled();
    void anyRegisteredView();
    void everyViewOfTheProgram_data();
    void everyViewOfTheProgram();
    void keyColumnsOnEveryBand();
    void emptyColumnsLeftOut();
    void periodAndTotals();
    void eachViewSaysItsOwn_data();
    void eachViewSaysItsOwn();
    void exportPdf();
    void exportPdfFromPreview();
};

void TestPrint::ledgerPrintedToPdf()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    fillLedger(w.get(), 130);
    // The range panel open: the command closes it first.
    w->Action("actShouZhiDateRange")->trigger();
    QVERIFY(Find<QWidget>(w.get(), "panShouZhiDateRange")->isVisible());
    QTemporaryDir out;
    const QString pdf = out.filePath("ledger.pdf");
    PrintService::setNextOutputFile(pdf);
    w->Action("actFuncPrint")->trigger();
    QVERIFY(!Find<QWidget>(w.get(), "panShouZhiDateRange")->isVisible());
    QVERIFY(QFileInfo::exists(pdf));

    // The same layout as the report gives on A4.
    QPrinter printer(QPrinter::HighResolution);
    GridReport::SetupPrinter(printer);
    GridReport report(ledger(w.get())->grid(), w->windowTitle(), QDateTime::currentDateTime());
    report.layout(&printer, printer.paperRect(QPrinter::DevicePixel));
    const int pages = report.pageCount();
    QVERIFY(pages >= 4); // 130 rows on pages of ~55, the 18 columns in two bands
    QCOMPARE(pdfPages(pdf), pages);

    const QString first = pdfText(pdf, 1);
    for (const char *s : {"Velora-理财账本-收支", "序号", "日期", "类别", "金额", "子类", "打印时间：",
                             "2026-12-12 09:00", "页：1/", "12,345.60", "11.50", "第1笔", "2026-01-01"})
        QVERIFY2(first.contains(QString::fromUtf8(s)), qPrintable(QString::fromUtf8(s) + " missing from page 1:\n" + first));
    const QString all = pdfText(pdf);
    // Every record on paper: the last one too, and the last page number.
    QVERIFY(all.contains("第130笔"));
    QVERIFY(all.contains(QStringLiteral("页：%1/%1").arg(pages)));
    // Columns that do not fit continue on a page of their own.
    QVERIFY(report.bandCount() >= 2);
    QVERIFY(all.contains("分配到"));
}

void TestPrint::previewPagesAndSheet()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    fillLedger(w.get(), 200);
    bool checked = false;
    OnModal<TfrmPrintPreview>([&](TfrmPrintPreview *d) {
        QVERIFY(d->isModal());
        const int pages = d->pageCount();
        QVERIFY(pages > 3);
        QCOMPARE(d->lblPreviewPages->text().trimmed(), QStringLiteral("/ %1").arg(pages));
        QCOMPARE(d->currentPage(), 0);
        // The page shows ink: the title, captions, rows.
        const QImage img = d->pageImage();
        int ink = 0;
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2) ink += qGray(img.pixel(x, y)) < 128;
        QVERIFY(ink > 200);
        ActivateWindow(d);
        // The keys go where the user's keys go: to the widget with the focus.
        auto key = [&](Qt::Key k) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus && d->isAncestorOf(focus));
            QTest::keyClick(focus, k);
        };
        key(Qt::Key_PageDown);
        QCOMPARE(d->currentPage(), 1);
        QCOMPARE(d->spinPreviewPage->value(), 2);
        key(Qt::Key_End);
        QCOMPARE(d->currentPage(), pages - 1);
        key(Qt::Key_PageDown); // past the end: stays
        QCOMPARE(d->currentPage(), pages - 1);
        key(Qt::Key_Home);
        QCOMPARE(d->currentPage(), 0);
        d->spinPreviewPage->setValue(3);
        QCOMPARE(d->currentPage(), 2);
        // A sheet turned sideways holds every column: fewer pages.
        d->findChild<QAction *>("actPreviewLandscape")->trigger();
        QVERIFY(d->pageCount() < pages);
        QCOMPARE(d->report().bandCount(), 1);
        const double zoom = d->zoom();
        d->findChild<QAction *>("actPreviewZoomIn")->trigger();
        QVERIFY(d->zoom() > zoom);
        checked = true;
        QTest::keyClick(d, Qt::Key_Escape);
    });
    w->Action("actFuncPrintPreview")->trigger();
    QVERIFY(checked);
    // The keyboard opens it too, from the ledger's grid.
    checked = false;
    OnModal<TfrmPrintPreview>([&](TfrmPrintPreview *d) {
        checked = d->pageCount() > 3;
        d->reject();
    });
    ActivateWindow(w.get());
    w->ViewFor(ViewShouZhi)->gridView()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(checked);
}

void TestPrint::rowColoursOnPaper()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    TMoney &s = w->ShouZhiStore;
    StoreFixture::addLedger(s, "2026-12-01", "收入", "工资", "12000");
    StoreFixture::addLedger(s, "2026-12-02", "支出", "餐饮", "20");
    StoreFixture::addLedger(s, "2026-12-03", "支出", "房租物业", "3500");
    ledger(w.get())->ShowAll();
    GridReport report(ledger(w.get())->grid(), "t", QDateTime::currentDateTime());
    QImage page(1240, 1754, QImage::Format_RGB32); // A4 at 150 dpi
    page.setDotsPerMeterX(5906);
    page.setDotsPerMeterY(5906);
    page.fill(Qt::white);
    report.layout(&page, QRectF(0, 0, 1240, 1754));
    {
        QPainter p(&page);
        report.paintPage(p, 0);
    }
    // A pixel of each row's background, just right of the first column's line.
    auto colourOf = [&](int row) {
        const QRectF r = report.rowRect(row);
        return QColor(page.pixel(int(r.left() + 4), int(r.center().y() - r.height() * 0.35)));
    };
    QCOMPARE(colourOf(0), QColor(0xC0, 0xDC, 0xC0)); // income
    QCOMPARE(colourOf(1), QColor(0xFF, 0xE4, 0xD0)); // expense
    QCOMPARE(colourOf(2), QColor(0xFF, 0x98, 0xD0)); // large expense
}

void TestPrint::longJobCancelled()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    fillLedger(w.get(), 30000);
    QTemporaryDir out;
    const QString pdf = out.filePath("long.pdf");
    PrintService::setNextOutputFile(pdf);
    int shownAt = -1;
    OnModal<QProgressDialog>(
        [&](QProgressDialog *d) {
            QCOMPARE(d->labelText(), QStringLiteral("正在打印，请稍候……"));
            shownAt = d->value();
            d->cancel();
        },
        20000);
    w->Action("actFuncPrint")->trigger();
    QVERIFY(shownAt > 0);
    QVERIFY(!QFileInfo::exists(pdf)); // no half document left
    QVERIFY(fx.texts().isEmpty());    // a cancel is no error
}

void TestPrint::anyRegisteredView()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    auto *view = new PlainTestView(*w, QStringLiteral("price"), w->pageMain);
    w->registerView(view);
    view->open(PlainTestView::Code);
    view->store()->InsertValues({"2026-12-01", "大米", "公斤", "5.98", "超市"});
    view->requery();
    QTemporaryDir out;
    const QString pdf = out.filePath("price.pdf");
    PrintService::setNextOutputFile(pdf);
    w->Action("actFuncPrint")->trigger();
    QCOMPARE(pdfPages(pdf), 1);
    const QString text = pdfText(pdf);
    for (const char *s : {"Velora-理财账本-测试视图", "物品名称", "物品单价", "大米", "5.98", "页：1/1"})
        QVERIFY2(text.contains(QString::fromUtf8(s)), qPrintable(QString::fromUtf8(s) + " missing:\n" + text));
    // The ledger's toolbar is not this view's: nothing to arrange here.
    QVERIFY(!w->Action("actFuncCustomToolbar")->isEnabled());
    QVERIFY(w->Action("actFuncPrintPreview")->isEnabled());
}

void TestPrint::everyViewOfTheProgram_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("then");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("grid");
    QTest::newRow("category analysis") << "actFuncSZKind" << "" << 2 << "grdSZKind";
    QTest::newRow("transfers") << "actFuncTrans" << "" << 3 << "grdTrans";
    QTest::newRow("account balances") << "actFuncTrans" << "actTransBal" << 201 << "grdTrans";
    QTest::newRow("budget") << "actFuncBudget" << "" << 4 << "grdBudget";
    QTest::newRow("goods prices") << "actFuncPrice" << "" << 6 << "grdPrice";
    QTest::newRow("annual analysis") << "actFuncMAK" << "" << 200 << "grdMak";
}

void TestPrint::everyViewOfTheProgram()
{
    QFETCH(QString, command);
    QFETCH(QString, then);
    QFETCH(int, code);
    QFETCH(QString, grid);
    GuiFixture fx;
    auto w = fx.loggedIn();
    if (!w->ViewFor(code)) QSKIP("this view is not part of the program yet");
    // A record in every table, so that every grid has a row to print.
    auto opened = [&](TMoney &s, const char *table) -> TMoney & {
        if (!s.IsConnected()) s.Open(w->User.UserFolder, QString::fromLatin1(table));
        return s;
    };
    StoreFixture::addLedger(w->ShouZhiStore, "2026-12-01", "支出", "餐饮", "12345.6");
    opened(w->TransStore, "trans").InsertValues(
        {"2026-12-01", "现金", "银行卡", "2345.67", "备注", QString(), QString(), "3", "0", {}, {}, {}});
    opened(w->BudgetStore, "budget").InsertValues(
        {"2026", "12", "餐饮", "800.4", "0", "0", "备注", "支出", QString(), QString(), {}, {}, {}});
    opened(w->PriceStore, "price").InsertValues({"2026-12-01", "大米", "公斤", "5.98", QString()});
    w->Action("actFuncShouZhi")->trigger(); // the ledger's range takes in the record
    w->Action("actShouZhiDateRange")->trigger();
    w->Action(command)->trigger();
    if (!then.isEmpty()) w->findChild<QAction *>(then)->trigger();
    QCOMPARE(w->Main.CurrentView, code);
    StoreGridView *shown = w->CurrentGrid();
    QVERIFY(shown);
    QCOMPARE(shown->objectName(), grid);
    QTemporaryDir out;
    const QString pdf = out.filePath("view.pdf");
    PrintService::setNextOutputFile(pdf);
    w->Action("actFuncPrint")->trigger();
    QVERIFY(!Find<QWidget>(w.get(), "panShouZhiDateRange")->isVisible());
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(w->windowTitle()), qPrintable(text));
    // Every caption the grid shows is on paper.
    QVERIFY(shown->model()->columnCount() > 0);
    // Every caption the grid shows is on paper, but for columns empty in every row.
    const QStringList empty = GridReport(shown, w->windowTitle(), QDateTime()).emptyColumns();
    for (int c = 0; c < shown->model()->columnCount(); ++c) {
        if (shown->isColumnHidden(c)) continue;
        const QString caption = shown->model()->headerData(c, Qt::Horizontal).toString();
        if (empty.contains(caption)) continue;
        QVERIFY2(text.contains(caption), qPrintable(caption + " missing:\n" + text));
    }
    // And the first row as the grid shows it (formats included).
    QVERIFY(shown->model()->rowCount() > 0);
    for (int c = 0; c < shown->model()->columnCount(); ++c) {
        if (shown->isColumnHidden(c)) continue;
        const QString cell = shown->model()->data(shown->model()->index(0, c)).toString();
        QVERIFY2(text.contains(cell), qPrintable(cell + " missing:\n" + text));
    }
    QVERIFY(pdfPages(pdf) >= 1);
}

void TestPrint::keyColumnsOnEveryBand()
{
    // A ledger too wide for the sheet: the pages beside the first repeat 序号
    // and 日期, so each figure there has its row.
    GuiFixture fx;
    auto w = fx.loggedIn();
    fillLedger(w.get(), 60);
    QTemporaryDir out;
    const QString pdf = out.filePath("ledger.pdf");
    PrintService::setNextOutputFile(pdf);
    w->Action("actFuncPrint")->trigger();
    QPrinter printer(QPrinter::HighResolution);
    GridReport::SetupPrinter(printer);
    GridReport report(ledger(w.get())->grid(), w->windowTitle(), QDateTime::currentDateTime());
    report.layout(&printer, printer.paperRect(QPrinter::DevicePixel));
    QVERIFY(report.bandCount() >= 2);
    QCOMPARE(pdfPages(pdf), report.pageCount());
    for (int b = 1; b < report.bandCount(); ++b) {
        const QStringList captions = report.bandCaptions(b);
        QCOMPARE(captions.mid(0, 2), (QStringList{"序号", "日期"}));
        // Paper: the page of this band for the first rows names the rows.
        const QString page = pdfText(pdf, b + 1);
        for (const char *t : {"序号", "日期", "2026-01-01", "2026-01-02"})
            QVERIFY2(page.contains(QString::fromUtf8(t)), qPrintable(QString::fromUtf8(t) + " missing:\n" + page));
        // And its own columns, each only once over the bands.
        QVERIFY(captions.size() > 2);
        for (const QString &c : captions.mid(2)) QVERIFY(!report.bandCaptions(0).contains(c));
    }
}

void TestPrint::emptyColumnsLeftOut()
{
    // Columns empty in every row (no card, no marks, no foreign currency)
    // are not printed; the others keep their order.
    GuiFixture fx;
    auto w = fx.loggedIn();
    TMoney &s = w->ShouZhiStore;
    StoreFixture::addLedger(s, "2026-12-01", "支出", "餐饮", "20", "午饭");
    StoreFixture::addLedger(s, "2026-12-02", "收入", "工资", "8000", "十二月");
    ledger(w.get())->ShowAll();
    StoreGridView *grid = ledger(w.get())->grid();
    GridReport report(grid, "t", QDateTime::currentDateTime());
    QPrinter printer(QPrinter::HighResolution);
    GridReport::SetupPrinter(printer);
    report.layout(&printer, printer.paperRect(QPrinter::DevicePixel));
    for (const char *c : {"卡种", "外币", "汇率", "外币金额", "分配到", "来源"})
        QVERIFY2(report.emptyColumns().contains(QString::fromUtf8(c)), qPrintable(report.emptyColumns().join(",")));
    // What prints fits one band, in the grid's order.
    QCOMPARE(report.bandCount(), 1);
    QStringList shownOrder;
    for (int v = 0; v < grid->horizontalHeader()->count(); ++v) {
        const int c = grid->horizontalHeader()->logicalIndex(v);
        if (grid->isColumnHidden(c)) continue;
        const QString caption = grid->model()->headerData(c, Qt::Horizontal).toString();
        if (!report.emptyColumns().contains(caption)) shownOrder << caption;
    }
    QCOMPARE(report.bandCaptions(0), shownOrder);
    for (const char *c : {"序号", "日期", "金额", "说明"}) QVERIFY(shownOrder.contains(QString::fromUtf8(c)));
    QTemporaryDir out;
    PrintService::setNextOutputFile(out.filePath("a.pdf"));
    w->Action("actFuncPrint")->trigger();
    QCOMPARE(pdfPages(out.filePath("a.pdf")), 1);
    QVERIFY(!pdfText(out.filePath("a.pdf")).contains(QStringLiteral("卡种")));
    // One record with a foreign currency brings its group back.
    StoreFixture::addLedger(s, "2026-12-03", "支出", "餐饮", "30", "晚饭", "现金", QString(), "美元");
    ledger(w.get())->ShowAll();
    GridReport again(grid, "t", QDateTime::currentDateTime());
    QVERIFY(!again.emptyColumns().contains(QStringLiteral("外币")));
    QVERIFY(!again.emptyColumns().contains(QStringLiteral("外币金额")));
    QVERIFY(again.emptyColumns().contains(QStringLiteral("卡种")));
}

void TestPrint::periodAndTotals()
{
    // The heading names the period shown and every page's foot the panes' totals.
    GuiFixture fx;
    auto w = fx.loggedIn();
    fillLedger(w.get(), 130);
    QTemporaryDir out;
    PrintService::setNextOutputFile(out.filePath("all.pdf"));
    w->Action("actFuncPrint")->trigger();
    const int pages = pdfPages(out.filePath("all.pdf"));
    QVERIFY(pages >= 2);
    const QString income = Find<QLabel>(w.get(), "panShouru")->text();
    QVERIFY(income.startsWith(QStringLiteral("收入: ")));
    for (int p = 1; p <= pages; ++p) {
        const QString page = pdfText(out.filePath("all.pdf"), p);
        for (const QString &t : {QStringLiteral("日期：全部"), income, Find<QLabel>(w.get(), "panZhichu")->text(),
                                 Find<QLabel>(w.get(), "panYuE")->text()})
            QVERIFY2(page.contains(t), qPrintable(t + " missing on page " + QString::number(p) + ":\n" + page));
    }
    // A month of the ledger: its range in the heading, its totals in the foot.
    ledger(w.get())->QuickRange(1001); // January of this year
    const QString range = Find<QLabel>(w.get(), "lblDateRange")->text();
    QVERIFY(range.contains(QStringLiteral("2026-01-01")));
    PrintService::setNextOutputFile(out.filePath("month.pdf"));
    w->Action("actFuncPrint")->trigger();
    const QString month = pdfText(out.filePath("month.pdf"), 1);
    QVERIFY2(month.contains(range), qPrintable(range + " missing:\n" + month));
    QVERIFY(month.contains(Find<QLabel>(w.get(), "panZhichu")->text()));
    // The annual analysis: its year and its panes.
    w->Action("actFuncMAK")->trigger();
    PrintService::setNextOutputFile(out.filePath("year.pdf"));
    w->Action("actFuncPrint")->trigger();
    const QString year = pdfText(out.filePath("year.pdf"));
    QVERIFY2(year.contains(QStringLiteral("期间：2026年")), qPrintable(year));
    QVERIFY(year.contains(Find<QLabel>(w.get(), "panShouru")->text()));
}

void TestPrint::eachViewSaysItsOwn_data()
{
    // Views whose label and panes speak of the ledger's range: their
    // printouts name the rows they print and the totals of those rows.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("foot");
    // Opening 100 + 5,000.50, an expense of 12.34 last year, an income of
    // 1,000.00 this January, a transfer between the two: 6,088.16 in all,
    // whichever account each record is counted in.
    QTest::newRow("account balances") << "actFuncTrans" << "actTransBal" << "日期：全部"
                                      << "期初金额: 5,100.50    收支净额: 987.66    净资产: 6,088.16";
    QTest::newRow("transfers") << "actFuncTrans" << "" << "日期：全部" << "";
    QTest::newRow("goods prices") << "actFuncPrice" << "" << "日期：全部" << "";
    QTest::newRow("fund records") << "actFuncFund" << "" << "日期：全部" << "";
}

void TestPrint::eachViewSaysItsOwn()
{
    QFETCH(QString, command);
    QFETCH(QString, then);
    QFETCH(QString, period);
    QFETCH(QString, foot);
    GuiFixture fx;
    auto w = fx.loggedIn();
    SaveList(w->User.ListIni, "trans", "fromkind", {"现金", "银行卡"});
    WriteIniFloat(w->User.MyIni, "trans_firstmoney", "现金", 100);
    WriteIniFloat(w->User.MyIni, "trans_firstmoney", "银行卡", 5000.5);
    StoreFixture::addLedger(w->ShouZhiStore, "2025-06-01", "支出", "餐饮", "12.34", "去年", "现金");
    StoreFixture::addLedger(w->ShouZhiStore, "2026-01-15", "收入", "工资", "1000", "一月", "银行卡");
    TMoney &trans = w->TransStore;
    if (!trans.IsConnected()) trans.Open(w->User.UserFolder, "trans");
    trans.InsertValues({"2024-03-01", "现金", "银行卡", "30", "存钱", QString(), QString(), "3", "0", {}, {}, {}});
    TMoney &price = w->PriceStore;
    if (!price.IsConnected()) price.Open(w->User.UserFolder, "price");
    price.InsertValues({"2023-12-01", "大米", "公斤", "5.98", QString()});
    // The ledger shows January of this year: its label and panes say so.
    w->Action("actFuncShouZhi")->trigger();
    ledger(w.get())->QuickRange(1001);
    const QString range = Find<QLabel>(w.get(), "lblDateRange")->text();
    QVERIFY(range.contains(QStringLiteral("2026-01-01")));
    w->Action(command)->trigger();
    if (!then.isEmpty()) w->findChild<QAction *>(then)->trigger();
    QTemporaryDir out;
    const QString pdf = out.filePath("view.pdf");
    PrintService::setNextOutputFile(pdf);
    w->Action("actFuncPrint")->trigger();
    const QString text = pdfText(pdf).simplified();
    QVERIFY2(text.contains(period), qPrintable(period + " missing:\n" + text));
    QVERIFY2(!text.contains(range), qPrintable(range + " is the ledger's, printed here:\n" + text));
    for (const QString &total : foot.split(QStringLiteral("    "), Qt::SkipEmptyParts))
        QVERIFY2(text.contains(total), qPrintable(total + " missing:\n" + text));
    // No total of the ledger's January under rows that are not its records.
    for (const QString &pane : {QStringLiteral("收入: 1,000.00"), QStringLiteral("支出: 0.00")})
        QVERIFY2(!text.contains(pane), qPrintable(pane + " printed here:\n" + text));
}

void TestPrint::exportPdf()
{
    // 导出PDF writes the printout through the PDF output, where the file dialog says.
    GuiFixture fx;
    auto w = fx.loggedIn();
    fillLedger(w.get(), 30);
    QTemporaryDir out;
    QAction *pdf = w->Action("actFuncExportPDF");
    QVERIFY(pdf->isEnabled());
    QCOMPARE(pdf->text(), QStringLiteral("导出PDF"));
    FileDialogs::setNextFileName(out.filePath("十二月"));
    pdf->trigger();
    const QString file = out.filePath("十二月.pdf");
    QVERIFY(QFileInfo::exists(file));
    const QString text = pdfText(file);
    for (const QString &t : {w->windowTitle(), QStringLiteral("序号"), QStringLiteral("第30笔"), QStringLiteral("日期：全部"),
                             Find<QLabel>(w.get(), "panShouru")->text()})
        QVERIFY2(text.contains(t), qPrintable(t + " missing:\n" + text));
    QCOMPARE(Messages::last().kind, Messages::Kind::Information);
    QVERIFY(Messages::last().text.contains(QStringLiteral("十二月.pdf")));
    QCOMPARE(ReadIniString(w->User.MyIni, "Export", "PdfPath", ""), QFileInfo(file).absolutePath());
    // Cancelled: nothing written, nothing said.
    Messages::clear();
    pdf->trigger();
    QVERIFY(Messages::shown().isEmpty());
    // A folder that cannot be written: a warning, no half file.
    FileDialogs::setNextFileName(out.filePath("no/such/folder/x.pdf"));
    pdf->trigger();
    QCOMPARE(Messages::last().kind, Messages::Kind::Warning);
    QCOMPARE(Messages::last().text, QStringLiteral("PDF文件导出失败，请检查导出路径是否可以写入。"));
    QVERIFY(!QFileInfo::exists(out.filePath("no/such/folder/x.pdf")));
}

void TestPrint::exportPdfFromPreview()
{
    // Beside 打印 in the preview: the pages as shown, turned sideways too.
    GuiFixture fx;
    auto w = fx.loggedIn();
    fillLedger(w.get(), 30);
    QTemporaryDir out;
    bool ran = false;
    OnModal<TfrmPrintPreview>([&](TfrmPrintPreview *d) {
        ran = true;
        d->findChild<QAction *>("actPreviewLandscape")->trigger();
        FileDialogs::setNextFileName(out.filePath("wide.pdf"));
        d->findChild<QAction *>("actPreviewExportPDF")->trigger();
        d->reject();
    });
    w->Action("actFuncPrintPreview")->trigger();
    QVERIFY(ran);
    const QString file = out.filePath("wide.pdf");
    QVERIFY(QFileInfo::exists(file));
    QVERIFY(run("pdfinfo", {file}).contains(QStringLiteral("landscape")) ||
            run("pdfinfo", {file}).contains(QStringLiteral("842 x 595")));
    QVERIFY(pdfText(file).contains(QStringLiteral("第30笔")));
}

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
