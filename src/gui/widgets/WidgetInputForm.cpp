/*
 * Connects tag-numbered controls of a dialog to the store's input form. Each call looks the tag up
 * among the form's children again, and the control's class decides how the value is read or
 * written.
 */
#include "WidgetInputForm.h"

#include "FormHelpers.h"
#include "NumberBox.h"
#include "money/SerialDate.h"
#include "store/SqlClause.h"
#include "store/TColumnDef.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

#include <algorithm>

ControlKind WidgetInputForm::controlKind(int tag) const
{
    // The checks run in this order and the first matching class decides the kind; a missing or
    // unmatched control is None.
    QObject *o = FindComponentByTag(m_form, tag);
    if (!o) return ControlKind::None;
    if (qobject_cast<QDateEdit *>(o)) return ControlKind::Date;
    if (qobject_cast<QComboBox *>(o)) return ControlKind::Choice;
    if (qobject_cast<NumberBox *>(o)) return ControlKind::Number;
    if (qobject_cast<QLineEdit *>(o)) return ControlKind::Text;
    return ControlKind::None;
}

QVariant WidgetInputForm::takeValue(int tag) const
{
    QObject *o = FindComponentByTag(m_form, tag);
    // Dates are handed over as DateText strings rather than as QDate values.
    if (auto *d = qobject_cast<QDateEdit *>(o)) return DateText(d->date());
    if (auto *c = qobject_cast<QComboBox *>(o)) return c->currentText();
    if (auto *n = qobject_cast<NumberBox *>(o)) return n->value();
    if (auto *t = qobject_cast<QLineEdit *>(o)) return t->text();
    return {};
}

void WidgetInputForm::putValue(int tag, const QVariant &value)
{
    QObject *o = FindComponentByTag(m_form, tag);
    if (auto *d = qobject_cast<QDateEdit *>(o)) {
        d->setDate(ValueAsDate(value));
    } else if (auto *c = qobject_cast<QComboBox *>(o)) {
        SelectComboText(c, ValueText(value));
    } else if (auto *n = qobject_cast<NumberBox *>(o)) {
        // Starts at 0, which is the value shown if ValueAsNumber does not set it.
        double x = 0;
        ValueAsNumber(ValueText(value), x);
        n->setValue(x);
    } else if (auto *t = qobject_cast<QLineEdit *>(o)) {
        // A stored text longer than the box's limit (an imported bill's
        // note) is shown whole: a box cuts what it is given at its limit,
        // and saving would write the cut text back.
        const QString text = ValueText(value);
        // The box's designed limit is remembered once per box in a dynamic property, so a later,
        // shorter text brings the limit back down. Example: with a base of 50, an 80-character
        // note raises the limit to 80, and the next 10-character note restores 50.
        QVariant base = t->property("velora_baseMaxLength");
        if (!base.isValid()) {
            base = t->maxLength();
            t->setProperty("velora_baseMaxLength", base);
        }
        const int limit = std::max(base.toInt(), int(text.size()));
        if (t->maxLength() != limit) t->setMaxLength(limit);
        t->setText(text);
    }
}
