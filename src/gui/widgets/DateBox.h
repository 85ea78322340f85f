#pragma once
#include <QDateEdit>

class QCalendarWidget;
class QPushButton;

/// A date box whose calendar carries the buttons "今天" (today's date) and
/// "清除" (no date). A cleared box shows nothing and isEmpty() is true until
/// a date is chosen, typed or set; whoever saves it must ask for a date.
class DateBox : public QDateEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget *parent = nullptr);

    bool isEmpty() const { return date() == minimumDate(); }
    /// Today's date (the program's clock), as "今天" gives it.
    void setToday();
    /// No date, as "清除" gives it.
    void clearDate();

    QPushButton *todayButton() const { return m_today; }
    QPushButton *clearButton() const { return m_clear; }

    /// Opens the calendar, as a click on the arrow does.
    void openCalendar();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    /// Alt+Down, Alt+Up and F4 open the calendar, as they open a choice box's list.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void choose(const QDate &date);

    QCalendarWidget *m_calendar;
    QPushButton *m_today, *m_clear;
};
