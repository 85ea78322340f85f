#pragma once
#include "store/RepeatRule.h"

#include <QObject>

class DateBox;
class QComboBox;
class QHBoxLayout;
class QWidget;
class QLabel;
class QSpinBox;

/// The 重复 boxes of an entry dialog: how often the record repeats
/// (`cboRepeat`: 不重复, 每天 … 每年) and how the repeating ends
/// (`cboRepeatEnd`: 一直重复, 截止日期 with `datRepeatUntil`, 重复次数 with
/// `spinRepeatCount`, the times in all with the record itself). The end boxes
/// are offered only while the record repeats. The boxes are children of
/// `parent`, beside the dialog's own label "重复：" (a label names the boxes
/// among its siblings), and sit in `Row`, which the dialog places.
class RepeatEditor : public QObject {
    Q_OBJECT
public:
    explicit RepeatEditor(QWidget *parent);

    QHBoxLayout *Row;
    QComboBox *cboRepeat, *cboRepeatEnd;
    DateBox *datRepeatUntil;
    QSpinBox *spinRepeatCount;
    QLabel *lblRepeatEnd;

    /// Shows `rule` (its period and end); None shows 不重复.
    void setRule(const RepeatRule &rule);
    /// The period and end chosen; the next date is left for the record to give.
    RepeatRule chosen() const;
    /// 不重复.
    void clear();
    /// Tab goes from `before` through the 重复 boxes to `after`.
    void chainTabOrder(QWidget *before, QWidget *after);
    /// The text to store for a record dated `date` that held `old` on
    /// `oldDate` (a new record: no old rule): the schedule goes on, or starts
    /// again from a new date. Empty when it does not repeat. An end date
    /// before the record's date gives `problem` and an empty text.
    QString StoredText(const QDate &oldDate, const QDate &date, const RepeatRule &old, QString *problem) const;

private:
    void showEnd();
};
