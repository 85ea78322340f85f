/*
 * Offers the user's standing-order copies that fell due, in the TfrmRepeatDue window. It does so
 * after login, on a one-minute timer that checks at most once per day, and from the 重复记录 action at
 * any time. loggedIn must run first: without a schedule, the action stays disabled and the timer
 * never starts. After the window writes records, the shouzhi and trans stores are told their rows
 * changed, and the current view and the panes refresh.
 */
#include "RepeatCommands.h"

#include "TfrmMain.h"
#include "app/Clock.h"
#include "dialogs/TfrmRepeatDue.h"
#include "store/RepeatSchedule.h"
#include "store/TMoney.h"
#include "views/View.h"

#include <QAction>
#include <QApplication>
#include <QStyle>
#include <QTimer>

RepeatCommands::RepeatCommands(TfrmMain &frame) : QObject(&frame), m_frame(frame)
{
    actFuncRepeat = new QAction(frame.style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("重复记录"), &frame);
    actFuncRepeat->setObjectName(QStringLiteral("actFuncRepeat"));
    actFuncRepeat->setToolTip(QStringLiteral("到期的重复记录和所有重复规则"));
    actFuncRepeat->setEnabled(false);
    frame.addAction(actFuncRepeat);
    connect(actFuncRepeat, &QAction::triggered, this, &RepeatCommands::ShowWindow);
    tmrRepeat = new QTimer(this);
    tmrRepeat->setObjectName(QStringLiteral("tmrRepeat"));
    tmrRepeat->setInterval(60 * 1000);
    connect(tmrRepeat, &QTimer::timeout, this, &RepeatCommands::CheckDue);
}

RepeatCommands::~RepeatCommands() = default;

void RepeatCommands::loggedIn()
{
    m_frame.Guard([this] { m_schedule = std::make_unique<RepeatSchedule>(m_frame.User.UserFolder); });
    actFuncRepeat->setEnabled(bool(m_schedule));
    if (!m_schedule) return;
    tmrRepeat->start();
    CheckDue();
}

void RepeatCommands::CheckDue()
{
    // m_checkedOn starts as a null date, so the first check after login goes ahead; later ticks on
    // the same day return at once.
    if (!m_schedule || m_checkedOn == Clock::today()) return;
    // Never on top of a dialog the family is working in: the next tick asks again.
    if (QApplication::activeModalWidget()) return;
    // Marked before running, so a day with nothing due is not checked again either.
    m_checkedOn = Clock::today();
    run(true);
}

void RepeatCommands::ShowWindow()
{
    m_frame.CloseRangePanels();
    if (m_schedule) run(false);
}

void RepeatCommands::run(bool onlyWhenDue)
{
    TfrmRepeatDue window(*m_schedule, Clock::today(), &m_frame);
    if (onlyWhenDue && window.DueCount() == 0) return;
    window.AfterWrite = [this] {
        // The view shown reads the records again, its panes with it.
        m_frame.Guard([this] {
            for (const char *table : {"shouzhi", "trans"})
                if (TMoney *s = m_frame.sharedStore(QString::fromLatin1(table))) s->RowsChanged();
            if (View *v = m_frame.CurrentViewPage()) v->requery();
        });
        m_frame.RefreshPanes();
    };
    window.exec();
}
