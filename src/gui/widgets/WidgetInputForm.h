#pragma once
#include "store/InputForm.h"

class QWidget;

/// The store's view of a real dialog: controls found by their number among
/// the dialog's children; date edits, combo boxes, number boxes and line
/// edits take part.
class WidgetInputForm : public IInputForm {
public:
    explicit WidgetInputForm(QWidget *form) : m_form(form) {}
    ControlKind controlKind(int tag) const override;
    QVariant takeValue(int tag) const override;
    void putValue(int tag, const QVariant &value) override;

private:
    QWidget *m_form;
};
