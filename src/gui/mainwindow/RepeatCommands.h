#pragma once
#include <QDate>
#include <QObject>

#include <memory>

class QAction;
class QTimer;
class RepeatSchedule;
class TfrmMain;

/// The standing orders in the main window: at login, and once a day while
/// the program runs, the copies that fell due are offered in the window
/// "重复记录"; the command "重复记录" (group "系统/工具") opens it at any time
/// to see the standing orders and end one.
class RepeatCommands : public QObject {
    Q_OBJECT
public:
    explicit RepeatCommands(TfrmMain &frame);
    ~RepeatCommands() override;

    QAction *actFuncRepeat;
    /// Checks once a minute whether a new day began.
    QTimer *tmrRepeat;

    /// After the login: the user's schedule, and the copies due today.
    void loggedIn();
    /// Offers the copies due when today was not checked yet and no other
    /// window waits for an answer (then the next tick tries again).
    void CheckDue();
    /// Opens the window whether or not anything is due.
    void ShowWindow();

private:
    /// Shows the window; `onlyWhenDue`: not when nothing is due.
    void run(bool onlyWhenDue);
    TfrmMain &m_frame;
    std::unique_ptr<RepeatSchedule> m_schedule;
    QDate m_checkedOn;
};
