#include "DateBox.h"

#include "app/Clock.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

namespace {
// The value that stands for "no date": below any date a record holds.
const QDate kNoDate(1752, 9, 14);
} // namespace

DateBox::DateBox(QWidget *parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setMinimumDate(kNoDate);
    // Shown instead of the minimum: a blank box.
    setSpecialValueText(QStringLiteral(" "));

    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("calDateBox"));
    m_calendar->setGridVisible(true);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(4, 2, 4, 4);
    m_today = new QPushButton(QStringLiteral("今天"), m_calendar);
    m_today->setObjectName(QStringLiteral("btnCalendarToday"));
    m_clear = new QPushButton(QStringLiteral("清除"), m_calendar);
    m_clear->setObjectName(QStringLiteral("btnCalendarClear"));
    for (QPushButton *b : {m_today, m_clear}) b->setAutoDefault(false);
    row->addStretch();
    row->addWidget(m_today);
    row->addWidget(m_clear);
    row->addStretch();
    if (auto *v = qobject_cast<QVBoxLayout *>(m_calendar->layout())) v->addLayout(row);
    setCalendarWidget(m_calendar);
    m_calendar->installEventFilter(this);
    connect(m_today, &QPushButton::clicked, this, [this] { choose(Clock::today()); });
    connect(m_clear, &QPushButton::clicked, this, [this] { choose(minimumDate()); });
}

void DateBox::setToday() { setDate(Clock::today()); }

void DateBox::clearDate() { setDate(minimumDate()); }

void DateBox::choose(const QDate &date)
{
    // Through the calendar's selection, so the box takes the date and the
    // closing popup does not put the old one back.
    if (m_calendar->selectedDate() == date) setDate(date);
    else m_calendar->setSelectedDate(date);
    setDate(date);
    if (QWidget *popup = m_calendar->window(); popup != window() && popup->isVisible()) popup->close();
}

bool DateBox::eventFilter(QObject *watched, QEvent *event)
{
    // A cleared box opens its calendar on the current month, not on 1752.
    if (watched == m_calendar && event->type() == QEvent::Show && isEmpty()) {
        const QDate today = Clock::today();
        m_calendar->setCurrentPage(today.year(), today.month());
    }
    return QDateEdit::eventFilter(watched, event);
}

void DateBox::openCalendar()
{
    if (!calendarPopup() || isReadOnly()) return;
    // The date box opens its calendar only from a press on its arrow: the
    // keyboard gives that press where the style draws the arrow.
    QStyleOptionComboBox opt;
    opt.initFrom(this);
    opt.editable = true;
    opt.subControls = QStyle::SC_All;
    const QPoint at = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    mousePressEvent(&press);
}

void DateBox::keyPressEvent(QKeyEvent *event)
{
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (event->key() == Qt::Key_F4 || (alt && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up))) {
        openCalendar();
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}
