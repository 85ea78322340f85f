/*
 * Drives the ledger page, made of a toolbar of query commands, a day strip with a slider, a search
 * strip, a floating date-range panel parented to the main frame, and the record grid with its
 * entry dialog. Each change of what is shown sets fields on the store (QueryKind,
 * BeginDate/EndDate, DayDate, SearchOn, SearchClause, FilterOn) and then calls Requery. Requery
 * builds and opens the query, sorts it and refreshes the panes. QuickRange, showRecord and the
 * startup range first fill the range panel's spins and date boxes, then call ApplyRange, which
 * reads those boxes. The day strip calls it in day mode on DayDate instead. Closing the day strip
 * or the search strip calls OpenView, which reapplies the panel's range or shows all records,
 * according to QueryKind.
 */
#include "ShouZhiView.h"

#include "app/Clock.h"
#include "dialogs/TfrmShouZhiInput.h"
#include "app/TMain.h"
#include "users/TUser.h"
#include "money/SerialDate.h"
#include "settings/IniFile.h"
#include "store/StoreGrid.h"
#include "store/TMoney.h"
#include "widgets/Hint.h"
#include "widgets/LabelBuddy.h"
#include "widgets/HintToolButton.h"
#include "widgets/MessageService.h"
#include "widgets/NumberBox.h"
#include "widgets/StoreGridView.h"
#include "widgets/GridModel.h"
#include "widgets/WidgetInputForm.h"
#include <QStackedWidget>
#include "widgets/ToolbarLayout.h"

#include <QAction>
#include <QApplication>
#include <QShortcut>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Row backgrounds: income, ordinary expense and large expense. The last two mark records with a
// source, in the first displayed column and in the other columns.
const QColor kLightGreen(0xC0, 0xDC, 0xC0);
const QColor kPeach(0xFF, 0xE4, 0xD0);
const QColor kPink(0xFF, 0x98, 0xD0);
const QColor kLightYellow(0xFF, 0xFF, 0x90);
const QColor kPalePink(0xFF, 0xEA, 0xEA);

// Takes the first of the month, adds one month and steps back one day. For February of a leap year
// this gives the 29th, for April the 30th. The month must be 1 to 12, or the date is invalid.
QDate lastDay(int year, int month) { return QDate(year, month, 1).addMonths(1).addDays(-1); }

// Presses a button when Enter is typed in a box.
class EnterFilter : public QObject {
public:
    // Consumes key presses of Return or keypad Enter on the watched object and runs the callback
    // instead; every other event passes on. As a child of parent, the filter is deleted with it.
    EnterFilter(QObject *parent, std::function<void()> onEnter) : QObject(parent), m_onEnter(std::move(onEnter)) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_onEnter();
                return true;
            }
        }
        return false;
    }

private:
    std::function<void()> m_onEnter;
};
} // namespace

// The widgets are added top to bottom: toolbar, day strip, search strip, then the grid with
// stretch 1. The range panel is left out of this layout and floats over the main frame.
ShouZhiView::ShouZhiView(ViewHost &host, TMoney &store, QWidget *parent)
    : View(host, parent), m_store(store)
{
    setObjectName(QStringLiteral("tabShouZhi"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    buildToolbar();
    layout->addWidget(toolbarShouZhi);
    buildDayStrip();
    layout->addWidget(panShouZhiDay);
    buildSearchStrip();
    layout->addWidget(panShouZhiSearch);

    grdShouZhi = new StoreGridView(this);
    grdShouZhi->setObjectName(QStringLiteral("grdShouZhi"));
    // In a wide window the note takes the width the other columns leave.
    grdShouZhi->setSpareWidthField(QStringLiteral("note"));
    layout->addWidget(grdShouZhi, 1);
    // Unlike the analysis view, the column counts here: records with a source colour their first
    // displayed column differently.
    grdShouZhi->gridModel()->setRowColour([this](int row, int col) { return RowColour(row, col); });
    connect(grdShouZhi, &StoreGridView::aboutToPaint, this, &ShouZhiView::readColourSettings);
    connectGrid(grdShouZhi);

    buildRangePanel(m_host.frame());
    // The store and the entry dialog are bound to this page before any query runs, and OpenView
    // binds them again each time it runs.
    m_store.Grid = grdShouZhi->grid();
    frmShouZhiInput = new TfrmShouZhiInput(m_host, m_store, m_host.frame());
    // After every save the whole query is run again, so a new or changed record is filtered,
    // sorted and totalled like the others.
    frmShouZhiInput->AfterSave = [this] { Requery(); };
}

void ShouZhiView::buildToolbar()
{
    toolbarShouZhi = new QToolBar(this);
    toolbarShouZhi->setObjectName(QStringLiteral("toolbarShouZhi"));
    toolbarShouZhi->setIconSize(QSize(16, 16));
    QStyle *st = style();
    // Each button keeps its own hint when its command changes (enabled,
    // image), which would otherwise give it the command's caption as tooltip.
    auto button = [&](const char *name, QAction *action, const QString &hint) {
        auto *b = new HintToolButton(QString::fromLatin1(name), action, hint, toolbarShouZhi);
        toolbarShouZhi->addWidget(b);
        return b;
    };
    // Actions are owned by and added to the main frame with an application-wide shortcut context,
    // so Ctrl+E, Ctrl+T and Ctrl+L work wherever the focus is in the application, not only on this
    // toolbar.
    auto act = [&](const char *name, const QString &caption, const char *shortcut, QStyle::StandardPixmap icon) {
        auto *a = new QAction(st->standardIcon(icon), caption, m_host.frame());
        a->setObjectName(QString::fromLatin1(name));
        if (shortcut) {
            a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
            a->setShortcutContext(Qt::ApplicationShortcut);
        }
        m_host.frame()->addAction(a);
        return a;
    };

    button("btnInsertRecord", m_host.sharedAction(QStringLiteral("actInsertRecord")), QStringLiteral("增加一条收支记录"));
    button("btnEditRecord", m_host.sharedAction(QStringLiteral("actEditRecord")), QStringLiteral("修改当前选中的收支记录"));
    button("btnDeleteRecord", m_host.sharedAction(QStringLiteral("actDeleteRecord")), QStringLiteral("删除选中的收支记录"));

    QAction *actDay = act("actShouZhiDay", QStringLiteral("每日收支"), "Ctrl+E", QStyle::SP_FileDialogInfoView);
    QAction *actThisMonth = act("actShouZhiQueryThisMonth", QStringLiteral("本月收支记录"), "Ctrl+T", QStyle::SP_ArrowDown);
    QAction *actLastMonth = act("actShouZhiQueryLastMonth", QStringLiteral("上月收支记录"), "Ctrl+L", QStyle::SP_ArrowLeft);
    QAction *actAll = act("actShouZhiQueryAll", QStringLiteral("全部显示"), nullptr, QStyle::SP_FileDialogListView);
    actShouZhiDateRange = act("actShouZhiDateRange", QStringLiteral("设定日期范围"), nullptr, QStyle::SP_FileDialogContentsView);
    QAction *actSearch = act("actSearch", QStringLiteral("搜索"), nullptr, QStyle::SP_FileDialogContentsView);
    actSearch->setIcon(st->standardIcon(QStyle::SP_DialogHelpButton));
    QAction *actSort = act("actShouZhiSort", QStringLiteral("默认排序"), nullptr, QStyle::SP_ArrowUp);
    // QuickRange codes: 1 this month, 2 last month, 3 this year, 4 last year, and 1000 + m for
    // month m of the current year.
    connect(actDay, &QAction::triggered, this, [this] { m_host.guard([this] { ShowDayStrip(); }); });
    connect(actThisMonth, &QAction::triggered, this, [this] { m_host.guard([this] { QuickRange(1); }); });
    connect(actLastMonth, &QAction::triggered, this, [this] { m_host.guard([this] { QuickRange(2); }); });
    // All records: any open range panel is closed through the host first, then the range is
    // dropped.
    connect(actAll, &QAction::triggered, this, [this] { m_host.guard([this] { m_host.closeRangePanels(); ShowAll(); }); });
    connect(actShouZhiDateRange, &QAction::triggered, this, &ShouZhiView::ToggleRangePanel);
    connect(actSearch, &QAction::triggered, this, [this] { m_host.guard([this] { ToggleSearch(); }); });
    connect(actSort, &QAction::triggered, this, &ShouZhiView::SortDefault);

    mnuShouZhiQueryMonth = new QMenu(this);
    mnuShouZhiQueryMonth->setObjectName(QStringLiteral("mnuShouZhiQueryMonth"));
    mnuShouZhiQueryMonth->addAction(actDay);
    mnuShouZhiQueryMonth->addSeparator();
    mnuShouZhiQueryMonth->addAction(actThisMonth);
    mnuShouZhiQueryMonth->addAction(actLastMonth);
    QAction *thisYear = mnuShouZhiQueryMonth->addAction(QStringLiteral("今年收支记录"));
    thisYear->setObjectName(QStringLiteral("mnuSZDateThisyear"));
    QAction *lastYear = mnuShouZhiQueryMonth->addAction(QStringLiteral("去年收支记录"));
    lastYear->setObjectName(QStringLiteral("mnuSZDateLastyear"));
    connect(thisYear, &QAction::triggered, this, [this] { m_host.guard([this] { QuickRange(3); }); });
    connect(lastYear, &QAction::triggered, this, [this] { m_host.guard([this] { QuickRange(4); }); });
    mnuShouZhiQueryMonth->addSeparator();
    mnuShouZhiQueryMonth->addAction(actAll);
    mnuShouZhiQueryMonth->addSeparator();
    // Accelerators 1 to 9, 0, - and = let each month be picked with one key in the open menu.
    const char *months[] = {"一月(&1)", "二月(&2)", "三月(&3)", "四月(&4)", "五月(&5)", "六月(&6)",
                            "七月(&7)", "八月(&8)", "九月(&9)", "十月(&0)", "十一月(&-)", "十二月(&=)"};
    for (int m = 1; m <= 12; ++m) {
        QAction *a = mnuShouZhiQueryMonth->addAction(QString::fromUtf8(months[m - 1]));
        a->setObjectName(QStringLiteral("mnuSZMonth%1").arg(m));
        // The tag 1000 + m is read back when the item is clicked and turned into the month in
        // QuickRange's default case. Example: March gives 1003, so m = 3.
        a->setProperty("tag", 1000 + m);
        connect(a, &QAction::triggered, this, [this, a] { m_host.guard([this, a] { QuickRange(a->property("tag").toInt()); }); });
    }

    // Created without an action, so the caption and icon are set by hand; the button only opens
    // the quick menu.
    btnSZQueryMonth = button("btnSZQueryMonth", nullptr, QStringLiteral("按照日、月、年各种方式显示收支记录"));
    btnSZQueryMonth->setText(QStringLiteral("快速浏览"));
    btnSZQueryMonth->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
    btnSZQueryMonth->setMenu(mnuShouZhiQueryMonth);
    btnSZQueryMonth->setPopupMode(QToolButton::InstantPopup);
    // Opening the quick menu closes the range panel, so the two never show at once.
    connect(mnuShouZhiQueryMonth, &QMenu::aboutToShow, this, [this] { m_host.closeRangePanels(); });
    btnSZDateRange = button("btnSZDateRange", actShouZhiDateRange, QStringLiteral("设定默认显示的收支记录范围"));
    button("btnSearch", actSearch, QStringLiteral("按照金额或说明内容搜索符合条件的收支记录"));
    button("btnShouZhiSort", actSort, QStringLiteral("按照日期和序号排序"));
    button("btnPrintPreview", m_host.sharedAction(QStringLiteral("actFuncPrintPreview")),
           QStringLiteral("预览当前电子表格的打印效果"));
    button("btnPrint", m_host.sharedAction(QStringLiteral("actFuncPrint")), QStringLiteral("打印当前电子表格"));
    auto *spacer = new QWidget(toolbarShouZhi);
    spacer->setObjectName(QStringLiteral("spacerShouZhi"));
    spacer->setFixedWidth(16);
    toolbarShouZhi->addWidget(spacer);
    button("btnExportCSV", m_host.sharedAction(QStringLiteral("actFuncExportCSV")),
           QStringLiteral("导出数据为excel\r可以打开的csv格式"));
    button("btnCustomToolbar", m_host.sharedAction(QStringLiteral("actFuncCustomToolbar")),
           QStringLiteral("定义工具栏按钮"));
    // The toolbar starts with the range command showing that no range is in force.
    setRangeImage(false);
}

// Records on the range action whether a range is in force, both as a property and as its icon: the
// apply icon while in force, the plain one otherwise.
void ShouZhiView::setRangeImage(bool inForce)
{
    actShouZhiDateRange->setProperty("rangeInForce", inForce);
    actShouZhiDateRange->setIcon(style()->standardIcon(inForce ? QStyle::SP_DialogApplyButton
                                                                : QStyle::SP_FileDialogContentsView));
}

// The panel's parent is floatingParent (the main frame in the constructor), not this page, so
// ToggleRangePanel places it over other widgets by hand. It starts hidden. Spins and dates start
// at 1900 until ApplyStartupRange, a quick range or showRecord sets them.
void ShouZhiView::buildRangePanel(QWidget *floatingParent)
{
    panShouZhiDateRange = new QFrame(floatingParent);
    panShouZhiDateRange->setObjectName(QStringLiteral("panShouZhiDateRange"));
    panShouZhiDateRange->setFrameShape(QFrame::StyledPanel);
    panShouZhiDateRange->setAutoFillBackground(true);
    auto *g = new QGridLayout(panShouZhiDateRange);
    spinShouzhiYear = new QSpinBox(panShouZhiDateRange);
    spinShouzhiYear->setObjectName(QStringLiteral("spinShouzhiYear"));
    spinShouzhiYear->setRange(1900, 3000);
    spinShouzhiYear->setValue(1900);
    spinShouzhiMonth = new QSpinBox(panShouZhiDateRange);
    spinShouzhiMonth->setObjectName(QStringLiteral("spinShouzhiMonth"));
    spinShouzhiMonth->setRange(1, 12);
    spinShouzhiMonth->setValue(1);
    dateShouZhiBegin = new QDateEdit(panShouZhiDateRange);
    dateShouZhiBegin->setObjectName(QStringLiteral("dateShouZhiBegin"));
    dateShouZhiEnd = new QDateEdit(panShouZhiDateRange);
    dateShouZhiEnd->setObjectName(QStringLiteral("dateShouZhiEnd"));
    for (QDateEdit *d : {dateShouZhiBegin, dateShouZhiEnd}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setDate(QDate(1900, 1, 1));
    }
    g->addWidget(BuddyLabel(QStringLiteral("指定年份："), spinShouzhiYear, panShouZhiDateRange), 0, 0);
    g->addWidget(spinShouzhiYear, 0, 1);
    g->addWidget(BuddyLabel(QStringLiteral("指定月份："), spinShouzhiMonth, panShouZhiDateRange), 0, 2);
    g->addWidget(spinShouzhiMonth, 0, 3);
    g->addWidget(BuddyLabel(QStringLiteral("开始日期："), dateShouZhiBegin, panShouZhiDateRange), 1, 0);
    g->addWidget(dateShouZhiBegin, 1, 1);
    g->addWidget(BuddyLabel(QStringLiteral("结束日期："), dateShouZhiEnd, panShouZhiDateRange), 1, 2);
    g->addWidget(dateShouZhiEnd, 1, 3);
    auto *buttons = new QHBoxLayout;
    auto add = [&](const char *name, const QString &caption, const QString &hint) {
        auto *b = new QPushButton(caption, panShouZhiDateRange);
        b->setObjectName(QString::fromLatin1(name));
        SetHint(b, hint);
        buttons->addWidget(b);
        return b;
    };
    QPushButton *ok = add("btnSZDR_OK", QStringLiteral("确认"), QStringLiteral("按照设定的日期范围显示收支记录，这个范围是临时的，不会保存"));
    QPushButton *cancel = add("btnSZDR_Cancel", QStringLiteral("取消"), QStringLiteral("取消日期范围，显示全部收支记录"));
    QPushButton *setDefault = add("btnSZDR_SetDefault", QStringLiteral("设为默认"), QStringLiteral("保存这个日期范围，下次启动时使用"));
    QPushButton *cancelDefault = add("btnSZDR_CancelDefault", QStringLiteral("取消默认"), QStringLiteral("取消保存的默认日期范围"));
    QPushButton *close = add("btnSZDR_Close", QStringLiteral("关闭"), QString());
    g->addLayout(buttons, 2, 0, 1, 4);
    panShouZhiDateRange->adjustSize();
    panShouZhiDateRange->hide();

    // A change of year or month rewrites both dates to that whole month. Editing a date directly
    // leaves the spins as they are.
    connect(spinShouzhiYear, &QSpinBox::valueChanged, this, &ShouZhiView::spinsChanged);
    connect(spinShouzhiMonth, &QSpinBox::valueChanged, this, &ShouZhiView::spinsChanged);
    connect(ok, &QPushButton::clicked, this, [this] { m_host.guard([this] { ApplyRange(); }); });
    // Resets the spins to today's month; when a spin value changes, spinsChanged resets the dates
    // too. It then takes off the in-force mark, hides the panel and shows all records.
    auto cancelRange = [this] {
        const QDate today = Clock::today();
        spinShouzhiYear->setValue(today.year());
        spinShouzhiMonth->setValue(today.month());
        setRangeImage(false);
        HideRangePanel();
        ShowAll();
    };
    connect(cancel, &QPushButton::clicked, this, [this, cancelRange] { m_host.guard(cancelRange); });
    // The range is applied first. Then the spins and dates are saved under daterange in the user's
    // ini, the dates as serial numbers, and ApplyStartupRange reads them back at the next login.
    connect(setDefault, &QPushButton::clicked, this, [this] {
        m_host.guard([this] {
            ApplyRange();
            const QString my = m_host.user().MyIni, s = QStringLiteral("daterange");
            WriteIniBool(my, s, QStringLiteral("daterange"), true);
            WriteIniInteger(my, s, QStringLiteral("year"), spinShouzhiYear->value());
            WriteIniInteger(my, s, QStringLiteral("month"), spinShouzhiMonth->value());
            WriteIniFloat(my, s, QStringLiteral("begindate"), DateToSerial(dateShouZhiBegin->date()));
            WriteIniFloat(my, s, QStringLiteral("enddate"), DateToSerial(dateShouZhiEnd->date()));
            Messages::information(this, QStringLiteral("日期范围已经保存。"));
        });
    });
    connect(cancelDefault, &QPushButton::clicked, this, [this, cancelRange] {
        m_host.guard([this, cancelRange] {
            // Only the flag is written false. The saved year, month and dates stay in the file,
            // and ApplyStartupRange ignores them while the flag is false.
            WriteIniBool(m_host.user().MyIni, QStringLiteral("daterange"), QStringLiteral("daterange"), false);
            cancelRange();
        });
    });
    connect(close, &QPushButton::clicked, this, &ShouZhiView::HideRangePanel);
    // Enter in a box of the panel confirms the range, as "确认" does.
    for (QAbstractSpinBox *box : std::initializer_list<QAbstractSpinBox *>{spinShouzhiYear, spinShouzhiMonth,
                                                                         dateShouZhiBegin, dateShouZhiEnd})
        box->installEventFilter(new EnterFilter(box, [box, ok] {
            // interpretText commits the typed text to the box's value before the click, so Enter
            // right after typing uses what was typed and not the last committed value.
            box->interpretText();
            ok->click();
        }));
    // Esc closes the floating panel as its "关闭" does (a choice box's or a
    // calendar's own popup takes its Esc first).
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), panShouZhiDateRange, this, &ShouZhiView::HideRangePanel);
    // This context limits Esc to when the focus is inside the panel, so it does not close the
    // panel from elsewhere in the frame.
    esc->setContext(Qt::WidgetWithChildrenShortcut);
}

// The slider moves in steps of one day. ShowDayStrip and DayOk set its range to the days of the
// chosen month.
void ShouZhiView::buildDayStrip()
{
    panShouZhiDay = new QFrame(this);
    panShouZhiDay->setObjectName(QStringLiteral("panShouZhiDay"));
    auto *h = new QHBoxLayout(panShouZhiDay);
    h->setContentsMargins(4, 2, 4, 2);
    trackSZDay = new QSlider(Qt::Horizontal, panShouZhiDay);
    trackSZDay->setObjectName(QStringLiteral("trackSZDay"));
    SetHint(trackSZDay, QStringLiteral("日期轴|拖动滑块查看每一天的收支记录"));
    trackSZDay->setAccessibleName(QStringLiteral("日期轴"));
    trackSZDay->setTickPosition(QSlider::TicksBelow);
    trackSZDay->setTickInterval(1);
    trackSZDay->setPageStep(1);
    spinSZDayYear = new QSpinBox(panShouZhiDay);
    spinSZDayYear->setObjectName(QStringLiteral("spinSZDayYear"));
    spinSZDayYear->setRange(1900, 3000);
    spinSZDayMonth = new QSpinBox(panShouZhiDay);
    spinSZDayMonth->setObjectName(QStringLiteral("spinSZDayMonth"));
    spinSZDayMonth->setRange(1, 12);
    auto *ok = new QPushButton(QStringLiteral("确认"), panShouZhiDay);
    ok->setObjectName(QStringLiteral("btnSZDayOk"));
    auto *close = new QPushButton(QStringLiteral("关闭"), panShouZhiDay);
    close->setObjectName(QStringLiteral("btnSZCDayClose"));
    h->addWidget(trackSZDay, 1);
    h->addWidget(spinSZDayYear);
    h->addWidget(BuddyLabel(QStringLiteral("年"), spinSZDayYear, panShouZhiDay));
    h->addWidget(spinSZDayMonth);
    h->addWidget(BuddyLabel(QStringLiteral("月"), spinSZDayMonth, panShouZhiDay));
    h->addWidget(ok);
    h->addWidget(close);
    panShouZhiDay->hide();
    connect(trackSZDay, &QSlider::valueChanged, this, [this](int day) {
        // m_settingDay is true while ShowDayStrip and DayOk set the slider's range and value, so
        // those changes made in code don't each run a query.
        if (!m_settingDay) m_host.guard([this, day] { DayMoved(day); });
    });
    connect(ok, &QPushButton::clicked, this, [this] { m_host.guard([this] { DayOk(); }); });
    // Enter in the year or the month shows that month, as "确认" does.
    for (QSpinBox *box : {spinSZDayYear, spinSZDayMonth})
        box->installEventFilter(new EnterFilter(box, [box, ok] {
            box->interpretText();
            ok->click();
        }));
    connect(close, &QPushButton::clicked, this, [this] { m_host.guard([this] { DayClose(); }); });
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), panShouZhiDay, this,
                              [this] { m_host.guard([this] { DayClose(); }); });
    esc->setContext(Qt::WidgetWithChildrenShortcut);
}

// The money combo's indices are used as fixed codes in SearchMoney: 0 is >=, 1 is <=, 2 is =, and
// 3 is between, the only one that shows the second amount.
void ShouZhiView::buildSearchStrip()
{
    panShouZhiSearch = new QFrame(this);
    panShouZhiSearch->setObjectName(QStringLiteral("panShouZhiSearch"));
    auto *h = new QHBoxLayout(panShouZhiSearch);
    h->setContentsMargins(4, 2, 4, 2);

    auto *noteGroup = new QGroupBox(QStringLiteral("说明内容搜索"), panShouZhiSearch);
    auto *ng = new QHBoxLayout(noteGroup);
    txtSZSearchNoteKeyword = new QLineEdit(noteGroup);
    txtSZSearchNoteKeyword->setObjectName(QStringLiteral("txtSZSearchNoteKeyword"));
    txtSZSearchNoteKeyword->setMaxLength(30);
    auto *noteButton = new QPushButton(QStringLiteral("搜索"), noteGroup);
    noteButton->setObjectName(QStringLiteral("btnSZSearchNote"));
    ng->addWidget(BuddyLabel(QStringLiteral("关键字："), txtSZSearchNoteKeyword, noteGroup));
    ng->addWidget(txtSZSearchNoteKeyword);
    ng->addWidget(noteButton);

    auto *moneyGroup = new QGroupBox(QStringLiteral("金额搜索"), panShouZhiSearch);
    auto *mg = new QHBoxLayout(moneyGroup);
    txtSZSearchMoney1 = new NumberBox(moneyGroup);
    txtSZSearchMoney1->setObjectName(QStringLiteral("txtSZSearchMoney1"));
    txtSZSearchMoney1->setDisplayFormat(QStringLiteral(",#.##"));
    cboSZSearchMoney = new QComboBox(moneyGroup);
    cboSZSearchMoney->setObjectName(QStringLiteral("cboSZSearchMoney"));
    cboSZSearchMoney->addItems({QStringLiteral("大于等于"), QStringLiteral("小于等于"), QStringLiteral("等于"), QStringLiteral("介于")});
    cboSZSearchMoney->setCurrentIndex(0);
    cboSZSearchMoney->setAccessibleName(QStringLiteral("搜索方式"));
    txtSZSearchMoney2 = new NumberBox(moneyGroup);
    txtSZSearchMoney2->setObjectName(QStringLiteral("txtSZSearchMoney2"));
    txtSZSearchMoney2->setDisplayFormat(QStringLiteral(",#.##"));
    lblSZSearchMoney2 = BuddyLabel(QStringLiteral("和 金额："), txtSZSearchMoney2, moneyGroup);
    lblSZSearchMoney2->setObjectName(QStringLiteral("lblSZSearchMoney2"));
    auto *moneyButton = new QPushButton(QStringLiteral("搜索"), moneyGroup);
    moneyButton->setObjectName(QStringLiteral("btnSZSearchMoney"));
    mg->addWidget(BuddyLabel(QStringLiteral("金额："), txtSZSearchMoney1, moneyGroup));
    mg->addWidget(txtSZSearchMoney1);
    mg->addWidget(cboSZSearchMoney);
    mg->addWidget(lblSZSearchMoney2);
    mg->addWidget(txtSZSearchMoney2);
    mg->addWidget(moneyButton);
    lblSZSearchMoney2->hide();
    txtSZSearchMoney2->hide();

    auto *close = new QPushButton(QStringLiteral("关闭"), panShouZhiSearch);
    close->setObjectName(QStringLiteral("btnSZSearchClose"));
    h->addWidget(noteGroup);
    h->addWidget(moneyGroup);
    h->addStretch();
    h->addWidget(close);
    panShouZhiSearch->hide();

    connect(cboSZSearchMoney, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Only "between" (index 3) shows the second amount and its label; in other modes it is
        // hidden and SearchMoney does not read it.
        lblSZSearchMoney2->setVisible(i == 3);
        txtSZSearchMoney2->setVisible(i == 3);
    });
    connect(noteButton, &QPushButton::clicked, this, [this] { m_host.guard([this] { SearchNote(); }); });
    connect(moneyButton, &QPushButton::clicked, this, [this] { m_host.guard([this] { SearchMoney(); }); });
    connect(close, &QPushButton::clicked, this, [this] { m_host.guard([this] { SearchClose(); }); });
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), panShouZhiSearch, this,
                              [this] { m_host.guard([this] { SearchClose(); }); });
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    // These filters are children of the view, not of the box, so they live as long as the page.
    txtSZSearchNoteKeyword->installEventFilter(new EnterFilter(this, [this] { m_host.guard([this] { SearchNote(); }); }));
    txtSZSearchMoney1->installEventFilter(new EnterFilter(this, [this] {
        // In "between" mode, Enter in the first amount moves on to the second and does not search
        // yet.
        if (cboSZSearchMoney->currentIndex() == 3) txtSZSearchMoney2->setFocus();
        else m_host.guard([this] { SearchMoney(); });
    }));
    txtSZSearchMoney2->installEventFilter(new EnterFilter(this, [this] { m_host.guard([this] { SearchMoney(); }); }));
}

// --- Opening and ranges ------------------------------------------------------

void ShouZhiView::OpenView()
{
    // Opens the shouzhi table in the user's folder and binds the store to this page's grid and
    // input form, with ordering by money turned off for the ledger.
    m_store.Open(m_host.user().UserFolder, QStringLiteral("shouzhi"));
    activateAs(ViewShouZhi);
    m_store.OrderByMoney = false;
    m_store.Grid = grdShouZhi->grid();
    m_store.InputForm = frmShouZhiInput->InputForm();
    // The query runs once, below, with the range mode's conditions: running it
    // first with the old ones as well would read a large ledger twice for
    // rows that are replaced at once.
    if (m_store.QueryKind == QueryRange) ApplyRange();
    else ShowAll();
}

// Each query path ends here, so the income, expense and range panes always match the rows shown.
void ShouZhiView::afterQuery()
{
    m_host.refreshPanes();
}

// Two statistics are computed in turn on the same store, StatKind 5000 for the income pane and
// 5001 for the expense pane. The date label comes from the store's range.
ViewPanes ShouZhiView::panes()
{
    ViewPanes p;
    m_store.StatKind = 5000;
    m_store.ComputeStat();
    p.income = ViewPanes::Total::show(m_store.StatAmount);
    m_store.StatKind = 5001;
    m_store.ComputeStat();
    p.expense = ViewPanes::Total::show(m_store.StatAmount);
    p.dateLabel = LedgerRangeLabel(m_store);
    return p;
}

void ShouZhiView::runEntryDialog(int mode)
{
    // The edit mode is set on the store before the modal dialog runs.
    m_store.EditMode = mode;
    frmShouZhiInput->exec();
}

// At login the view opens and is sorted first. A saved default range, if any, is then applied on
// top, and the toolbar layout is restored last.
void ShouZhiView::loggedIn()
{
    OpenView();
    m_store.DefaultSort();
    ApplyStartupRange();
    RestoreToolbarLayout();
}

bool ShouZhiView::showRecord(qlonglong id)
{
    // The base class is tried first; id 0 always gives false without a lookup.
    if (View::showRecord(id) || id == 0) return id != 0;
    // Outside the range or the search: the record's month, without the search.
    SqlClause q;
    q.raw(QStringLiteral("SELECT date FROM ")).ident(QStringLiteral("shouzhi")).raw(QStringLiteral(" where "));
    q.append(SqlClause::Equals(QStringLiteral("id"), id));
    // An id that matches no record gives an empty date text, which parses to an invalid date, and
    // false is returned with nothing changed.
    const QDate day = QDate::fromString(m_store.QueryText(q, QStringLiteral("date")), QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid()) return false;
    // Both strips are closed and the search dropped, so the record's whole month is shown.
    // Example: a record dated the 17th of a March shows the 1st to the 31st of March, then it is
    // selected.
    panShouZhiSearch->hide();
    panShouZhiDay->hide();
    m_store.SearchOn = false;
    // The spins alone would already set these dates through spinsChanged; the dates are set again
    // here in any case.
    spinShouzhiYear->setValue(day.year());
    spinShouzhiMonth->setValue(day.month());
    dateShouZhiBegin->setDate(QDate(day.year(), day.month(), 1));
    dateShouZhiEnd->setDate(lastDay(day.year(), day.month()));
    ApplyRange();
    return selectRecord(id);
}

bool ShouZhiView::confirmDelete(int row)
{
    // A record mirrored from a spending plan is better deleted there.
    StoreGrid *g = grdShouZhi->grid();
    const int sourceCol = g->columnIndex(QStringLiteral("source"));
    // Records with no source column or an empty source are deleted without asking. For the others
    // the user's answer to the question decides.
    if (sourceCol < 0 || g->cellText(row, sourceCol).isEmpty()) return true;
    return Messages::question(this,
                              QStringLiteral("您选中的记录是通过\"收支方案\"功能增加后自动\r\n同步到收支中。删除的话有可能造成数据不同步，\r\n"
                                             "建议您在收支方案功能中进行删除。\r\n\r\n如果您确认要收支中删除的话，请选择\"是\"按钮。"),
                              false, true);
}

// Day mode uses DayDate for both ends; otherwise the range panel's dates are used. The panel is
// hidden and the range marked in force before SetDateClause turns the store's dates into the
// query's condition and Requery runs.
void ShouZhiView::ApplyRange(bool dayMode)
{
    m_host.closeRangePanels();
    m_store.QueryKind = QueryRange;
    setRangeImage(true);
    HideRangePanel();
    if (dayMode) {
        m_store.BeginDate = m_store.DayDate;
        m_store.EndDate = m_store.DayDate;
    } else {
        m_store.BeginDate = dateShouZhiBegin->date();
        m_store.EndDate = dateShouZhiEnd->date();
    }
    m_store.SetDateClause();
    Requery();
}

// QueryKind is set before SetDateClause so the date condition is rebuilt for no range.
void ShouZhiView::ShowAll()
{
    m_store.QueryKind = QueryAll;
    m_store.SetDateClause();
    Requery();
}

// Fills the panel's spins and dates for the chosen period, then applies them. A month code outside
// 1001 to 1012 returns before ApplyRange, so only the range panels close.
void ShouZhiView::QuickRange(int code)
{
    m_host.closeRangePanels();
    const QDate today = Clock::today();
    switch (code) {
    case 1:
        spinShouzhiYear->setValue(today.year());
        spinShouzhiMonth->setValue(today.month());
        dateShouZhiBegin->setDate(QDate(today.year(), today.month(), 1));
        dateShouZhiEnd->setDate(lastDay(today.year(), today.month()));
        break;
    case 2: {
        // In January, last month is December of the previous year. The dates come from
        // addMonths(-1) on the first of this month, which crosses the year the same way.
        if (today.month() == 1) {
            spinShouzhiMonth->setValue(12);
            spinShouzhiYear->setValue(today.year() - 1);
        } else {
            spinShouzhiYear->setValue(today.year());
            spinShouzhiMonth->setValue(today.month() - 1);
        }
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        dateShouZhiBegin->setDate(first);
        dateShouZhiEnd->setDate(lastDay(first.year(), first.month()));
        break;
    }
    // The year codes set only the year spin. Its change makes spinsChanged set one month's dates,
    // which the next two lines replace with the whole year.
    case 3:
        spinShouzhiYear->setValue(today.year());
        dateShouZhiBegin->setDate(QDate(today.year(), 1, 1));
        dateShouZhiEnd->setDate(QDate(today.year(), 12, 31));
        break;
    case 4:
        spinShouzhiYear->setValue(today.year() - 1);
        dateShouZhiBegin->setDate(QDate(today.year() - 1, 1, 1));
        dateShouZhiEnd->setDate(QDate(today.year() - 1, 12, 31));
        break;
    default: {
        const int m = code - 1000;
        if (m < 1 || m > 12) return;
        spinShouzhiMonth->setValue(m);
        // A month code always uses today's year for the dates, whatever the year spin shows.
        dateShouZhiBegin->setDate(QDate(today.year(), m, 1));
        dateShouZhiEnd->setDate(lastDay(today.year(), m));
        break;
    }
    }
    ApplyRange();
}

void ShouZhiView::spinsChanged()
{
    // Example: year spin at a leap year and month spin at 2 give the 1st to the 29th of February
    // in the date boxes.
    const QDate first(spinShouzhiYear->value(), spinShouzhiMonth->value(), 1);
    if (!first.isValid()) return;
    dateShouZhiBegin->setDate(first);
    dateShouZhiEnd->setDate(lastDay(first.year(), first.month()));
}

void ShouZhiView::ToggleRangePanel()
{
    if (panShouZhiDateRange->isVisible()) {
        HideRangePanel();
        return;
    }
    // Left edge at the button's left edge, top one pixel below its bottom.
    QWidget *host = panShouZhiDateRange->parentWidget();
    // Puts the panel's left edge at the button's left edge and its top one pixel below the
    // button's bottom, mapped into the panel's parent. adjustSize runs first, so the panel shows
    // at its preferred size.
    const QPoint at = btnSZDateRange->mapTo(host, QPoint(0, btnSZDateRange->height() + 1));
    panShouZhiDateRange->adjustSize();
    panShouZhiDateRange->move(at);
    panShouZhiDateRange->raise();
    panShouZhiDateRange->show();
    // Opened from the keyboard as from the mouse: the keys go on in the panel.
    spinShouzhiYear->setFocus(Qt::OtherFocusReason);
}

void ShouZhiView::HideRangePanel()
{
    // The focus inside the panel goes back to the records, not to whatever
    // control happens to follow the hidden one.
    const bool hadFocus = panShouZhiDateRange->isAncestorOf(QApplication::focusWidget());
    panShouZhiDateRange->hide();
    if (hadFocus) grdShouZhi->setFocus(Qt::OtherFocusReason);
}

// Only with the saved flag set are the spins and dates read back and applied. The spins are set
// before the dates, because their change rewrites the dates through spinsChanged and would
// overwrite the saved ones. Without the flag only the spins go to today's month, and the query
// stays as OpenView left it.
void ShouZhiView::ApplyStartupRange()
{
    const QString my = m_host.user().MyIni, s = QStringLiteral("daterange");
    const QDate today = Clock::today();
    if (ReadIniBool(my, s, QStringLiteral("daterange"), false)) {
        spinShouzhiYear->setValue(ReadIniInteger(my, s, QStringLiteral("year"), today.year()));
        spinShouzhiMonth->setValue(ReadIniInteger(my, s, QStringLiteral("month"), today.month()));
        dateShouZhiBegin->setDate(SerialToDate(ReadIniFloat(my, s, QStringLiteral("begindate"), 0)));
        dateShouZhiEnd->setDate(SerialToDate(ReadIniFloat(my, s, QStringLiteral("enddate"), 0)));
        ApplyRange();
    } else {
        spinShouzhiYear->setValue(today.year());
        spinShouzhiMonth->setValue(today.month());
    }
}

void ShouZhiView::Requery()
{
    // The one path after every change of the query: the grid is set up by
    // OpenQuery, then the default order, the panes and the availability.
    m_store.BuildSelect();
    m_store.OpenQuery();
    m_store.DefaultSort();
    afterQuery();
}

// Unlike Requery, no query is run: the columns are set up again, the rows sorted and the panes
// refreshed on the rows the grid already holds.
void ShouZhiView::AfterRecordChanged()
{
    SetupGridColumns(*grdShouZhi->grid());
    m_store.DefaultSort();
    afterQuery();
}

void ShouZhiView::RestoreToolbarLayout()
{
    ToolbarLayout::Restore(toolbarShouZhi, m_host.user().MyIni);
}

// --- Daily strip -----------------------------------------------------------

void ShouZhiView::ShowDayStrip()
{
    // The day strip and the search strip are never shown together.
    panShouZhiDay->show();
    panShouZhiSearch->hide();
    // The arrow keys move the day at once.
    if (!panShouZhiDay->isAncestorOf(QApplication::focusWidget())) trackSZDay->setFocus(Qt::OtherFocusReason);
    const QDate today = Clock::today();
    m_settingDay = true;
    // The slider runs over today's month, for example 1 to 30 in a 30-day month, and starts at
    // today.
    trackSZDay->setRange(1, today.daysInMonth());
    trackSZDay->setValue(today.day());
    m_settingDay = false;
    m_store.DayDate = today;
    spinSZDayYear->setValue(today.year());
    spinSZDayMonth->setValue(today.month());
    ApplyRange(true);
}

void ShouZhiView::DayMoved(int day)
{
    // The year and month of DayDate stay and only the day changes. A day the month doesn't have
    // gives an invalid date and is ignored.
    const QDate d(m_store.DayDate.year(), m_store.DayDate.month(), day);
    if (!d.isValid()) return;
    m_store.DayDate = d;
    ApplyRange(true);
}

void ShouZhiView::DayOk()
{
    // Moves to the chosen month and shows its last day. Example: February of a non-leap year sets
    // the slider to 28 and shows the 28th.
    const QDate first(spinSZDayYear->value(), spinSZDayMonth->value(), 1);
    if (!first.isValid()) return;
    m_store.DayDate = first;
    m_settingDay = true;
    // The maximum is set before the value, because setValue clamps to the current range: going
    // from a 30-day month to a 31-day one would otherwise leave the slider at 30.
    trackSZDay->setMaximum(first.daysInMonth());
    trackSZDay->setValue(first.daysInMonth());
    m_settingDay = false;
    m_store.DayDate = lastDay(first.year(), first.month());
    ApplyRange(true);
}

void ShouZhiView::DayClose()
{
    const bool hadFocus = panShouZhiDay->isAncestorOf(QApplication::focusWidget());
    panShouZhiDay->hide();
    if (hadFocus) grdShouZhi->setFocus(Qt::OtherFocusReason);
    // The day strip left QueryKind at QueryRange, so OpenView applies the range panel's dates and
    // does not show all records.
    OpenView();
}

// --- Searches and order ----------------------------------------------------

void ShouZhiView::ToggleSearch()
{
    // Any floating range panel closes first. A second press closes the search and shows the
    // records again.
    m_host.closeRangePanels();
    if (panShouZhiSearch->isVisible()) {
        SearchClose();
        return;
    }
    panShouZhiSearch->show();
    panShouZhiDay->hide();
    txtSZSearchNoteKeyword->setFocus(Qt::OtherFocusReason);
}

void ShouZhiView::SearchNote()
{
    const QString keyword = txtSZSearchNoteKeyword->text();
    // An empty keyword turns the search off, but FilterOn is set either way and the query runs
    // again. No status message is shown then.
    if (keyword.isEmpty()) {
        m_store.SearchOn = false;
    } else {
        m_store.SearchOn = true;
        m_store.SearchClause = SqlClause::Contains(QStringLiteral("note"), keyword);
    }
    m_store.FilterOn = true;
    Requery();
    // An empty grid after a search is no fault of the ledger: say why.
    if (!keyword.isEmpty())
        m_host.showStatus(grdShouZhi->grid()->rowCount() == 0
                              ? QStringLiteral("没有找到说明中含有“%1”的记录").arg(keyword)
                              : QString());
}

void ShouZhiView::SearchMoney()
{
    // Both amounts are read whatever the mode; the second is used only in "between" mode.
    const double a = txtSZSearchMoney1->value(), b = txtSZSearchMoney2->value();
    auto compare = [](const QString &op, double v) {
        SqlClause c;
        c.ident(QStringLiteral("money")).raw(op).value(ValueText(v), v);
        return c;
    };
    SqlClause clause;
    switch (cboSZSearchMoney->currentIndex()) {
    case 0: clause = compare(QStringLiteral(" >= "), a); break;
    case 1: clause = compare(QStringLiteral(" <= "), a); break;
    case 2: clause = compare(QStringLiteral(" = "), a); break;
    default:
        // "Between" needs the first amount strictly smaller, so equal amounts are refused as well.
        // Example: 100 and 50 give the warning, put the focus back on the first amount and run no
        // query.
        if (!(a < b)) {
            Messages::warning(this, QStringLiteral("选择\"介于\"搜索方式，前面的金额必须小于后面的金额。"));
            txtSZSearchMoney1->setFocus();
            return;
        }
        clause = compare(QStringLiteral(" >= "), a);
        // Both ends are inclusive: money >= a and money <= b.
        clause.raw(QStringLiteral(" and ")).append(compare(QStringLiteral("<= "), b));
        break;
    }
    m_store.SearchOn = true;
    m_store.SearchClause = clause;
    m_store.FilterOn = true;
    Requery();
    m_host.showStatus(grdShouZhi->grid()->rowCount() == 0 ? QStringLiteral("没有找到金额符合条件的记录")
                                                          : QString());
}

void ShouZhiView::SearchClose()
{
    // Clears the search and reopens the view, which keeps the date range in force through
    // OpenView.
    const bool hadFocus = panShouZhiSearch->isAncestorOf(QApplication::focusWidget());
    panShouZhiSearch->hide();
    if (hadFocus) grdShouZhi->setFocus(Qt::OtherFocusReason);
    m_store.SearchOn = false;
    OpenView();
}

void ShouZhiView::SortDefault()
{
    m_host.closeRangePanels();
    // Only sorts when the ledger is the current view; a press from another page still closes the
    // range panels.
    if (m_host.app().CurrentView == ViewShouZhi) m_store.DefaultSort();
}

// --- Row colours -----------------------------------------------------------

void ShouZhiView::readColourSettings()
{
    // Read at every repaint, so a change in the settings shows at once.
    const QString my = m_host.user().MyIni;
    if (my.isEmpty()) return;
    m_showBigColor = ReadIniBool(my, QStringLiteral("shouzhi"), QStringLiteral("showbigcolor"), true);
    m_showBig = ReadIniFloat(my, QStringLiteral("shouzhi"), QStringLiteral("showbig"), 1000);
}

// Kind sets the colour first, as in the analysis view. A non-empty source then overrides it
// whatever the kind: light yellow in the first displayed column, pale pink in the rest. Rows that
// match neither rule return a default-constructed QColor.
QColor ShouZhiView::RowColour(int row, int column) const
{
    const StoreGrid *g = grdShouZhi->grid();
    const int kindCol = g->columnIndex(QStringLiteral("kind"));
    const int moneyCol = g->columnIndex(QStringLiteral("money"));
    const int sourceCol = g->columnIndex(QStringLiteral("source"));
    QColor colour;
    if (kindCol >= 0) {
        const QString kind = g->cellText(row, kindCol);
        if (kind == QStringLiteral("收入")) {
            colour = kLightGreen;
        } else if (kind == QStringLiteral("支出")) {
            const double money = moneyCol >= 0 ? g->cellValue(row, moneyCol).toDouble() : 0;
            colour = m_showBigColor && Amount::fromDouble(money) >= Amount::fromDouble(m_showBig) ? kPink : kPeach;
        }
    }
    if (sourceCol >= 0 && !g->cellText(row, sourceCol).isEmpty())
        colour = g->displayOrder().front() == column ? kLightYellow : kPalePink;
    return colour;
}
