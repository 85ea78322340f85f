/*
 * Builds one row of repeat controls on the parent widget: a period choice, an end choice with its
 * label, an end date and a count, laid out in Row for the caller to place. showEnd shows only the
 * end controls that apply, and it runs on every change of either choice. setRule fills the row
 * from a stored rule and chosen reads one back. StoredText turns the chosen rule into the text
 * kept with a record, refusing an end date that is not after the record's date.
 */
#include "RepeatEditor.h"

#include "DateBox.h"
#include "LabelBuddy.h"
#include "app/Clock.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

namespace {
// Indices of cboRepeatEnd's items, in the order they are added below.
enum EndKind { EndNever, EndDate, EndCount };
}

RepeatEditor::RepeatEditor(QWidget *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("panRepeat"));
    auto *row = new QHBoxLayout;
    Row = row;
    row->setContentsMargins(0, 0, 0, 0);
    cboRepeat = new QComboBox(parent);
    cboRepeat->setObjectName(QStringLiteral("cboRepeat"));
    cboRepeat->addItems(RepeatRule::Captions());
    cboRepeatEnd = new QComboBox(parent);
    cboRepeatEnd->setObjectName(QStringLiteral("cboRepeatEnd"));
    cboRepeatEnd->addItems({QStringLiteral("一直重复"), QStringLiteral("截止日期"), QStringLiteral("重复次数")});
    cboRepeatEnd->setToolTip(QStringLiteral("一直重复，到某一天为止，或者一共重复几次（包括这一条）"));
    datRepeatUntil = new DateBox(parent);
    datRepeatUntil->setObjectName(QStringLiteral("datRepeatUntil"));
    datRepeatUntil->setAccessibleName(QStringLiteral("截止日期"));
    spinRepeatCount = new QSpinBox(parent);
    spinRepeatCount->setObjectName(QStringLiteral("spinRepeatCount"));
    spinRepeatCount->setAccessibleName(QStringLiteral("重复次数"));
    // The tooltip counts the record itself among the repetitions, so the smallest count is 2.
    spinRepeatCount->setRange(2, 9999);
    spinRepeatCount->setValue(12);
    spinRepeatCount->setSuffix(QStringLiteral(" 次"));
    lblRepeatEnd = BuddyLabel(QStringLiteral("结束："), cboRepeatEnd, parent);
    lblRepeatEnd->setObjectName(QStringLiteral("lblRepeatEnd"));
    row->addWidget(cboRepeat, 1);
    row->addWidget(lblRepeatEnd);
    row->addWidget(cboRepeatEnd);
    row->addWidget(datRepeatUntil);
    row->addWidget(spinRepeatCount);
    connect(cboRepeat, &QComboBox::currentIndexChanged, this, &RepeatEditor::showEnd);
    connect(cboRepeatEnd, &QComboBox::currentIndexChanged, this, &RepeatEditor::showEnd);
    // Sets the starting values and, through showEnd, hides every end control.
    clear();
}

void RepeatEditor::showEnd()
{
    // Index 0 of cboRepeat means no repeat; chosen reads it the same way.
    const bool repeats = cboRepeat->currentIndex() > 0;
    lblRepeatEnd->setVisible(repeats);
    cboRepeatEnd->setVisible(repeats);
    datRepeatUntil->setVisible(repeats && cboRepeatEnd->currentIndex() == EndDate);
    spinRepeatCount->setVisible(repeats && cboRepeatEnd->currentIndex() == EndCount);
}

void RepeatEditor::clear()
{
    cboRepeat->setCurrentIndex(0);
    cboRepeatEnd->setCurrentIndex(EndNever);
    // The end date starts one year after today as Clock gives it.
    datRepeatUntil->setDate(Clock::today().addYears(1));
    spinRepeatCount->setValue(12);
    showEnd();
}

void RepeatEditor::setRule(const RepeatRule &rule)
{
    // Clearing first keeps an end from an earlier rule from carrying over; a rule with both until
    // and count shows only until.
    clear();
    cboRepeat->setCurrentIndex(int(rule.period));
    if (rule.until.isValid()) {
        cboRepeatEnd->setCurrentIndex(EndDate);
        datRepeatUntil->setDate(rule.until);
    } else if (rule.count > 0) {
        cboRepeatEnd->setCurrentIndex(EndCount);
        spinRepeatCount->setValue(rule.count);
    }
    showEnd();
}

RepeatRule RepeatEditor::chosen() const
{
    RepeatRule r;
    const int p = cboRepeat->currentIndex();
    if (p <= 0) return r;
    // Combo index p stands for RepeatRule::Period(p), the order of RepeatRule::Captions.
    r.period = RepeatRule::Period(p);
    // An empty date box under 截止日期 gives a rule with no end at all, the same as 一直重复.
    if (cboRepeatEnd->currentIndex() == EndDate && !datRepeatUntil->isEmpty()) r.until = datRepeatUntil->date();
    else if (cboRepeatEnd->currentIndex() == EndCount) r.count = spinRepeatCount->value();
    return r;
}

QString RepeatEditor::StoredText(const QDate &oldDate, const QDate &date, const RepeatRule &old, QString *problem) const
{
    const RepeatRule c = chosen();
    // No repeat and a refused end both give an empty text; only a refusal fills problem.
    if (c.isNone()) return QString();
    // An end date equal to the record's date is refused too, since until must come strictly later.
    if (c.until.isValid() && c.until <= date) {
        if (problem) *problem = QStringLiteral("重复的截止日期必须晚于记录的日期，请重新选择。");
        return QString();
    }
    return c.ForRecord(oldDate, date, old).text();
}

void RepeatEditor::chainTabOrder(QWidget *before, QWidget *after)
{
    // The chain runs through hidden controls as well; Tab passes over them while they are hidden.
    QWidget::setTabOrder(before, cboRepeat);
    QWidget::setTabOrder(cboRepeat, cboRepeatEnd);
    QWidget::setTabOrder(cboRepeatEnd, datRepeatUntil);
    QWidget::setTabOrder(datRepeatUntil, spinRepeatCount);
    QWidget::setTabOrder(spinRepeatCount, after);
}
