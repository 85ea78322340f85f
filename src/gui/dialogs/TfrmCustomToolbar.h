#pragma once
#include <QDialog>

class QComboBox;
class QListWidget;
class QPushButton;
class QToolBar;

/// Arranges a toolbar: which controls show (checked), their order, and how
/// captions show (0 none, 1 on all buttons, 2 beside the buttons that have
/// one, 3 as each button has it). "确定" applies the choice to the toolbar;
/// the caller saves the layout.
class TfrmCustomToolbar : public QDialog {
    Q_OBJECT
public:
    TfrmCustomToolbar(QToolBar *bar, QWidget *parent = nullptr);

    /// Applies the dialog's choice to the toolbar.
    void Apply();

    QListWidget *lstToolbarControls;
    QComboBox *cboToolbarTextOptions;
    QPushButton *btnToolbarMoveUp, *btnToolbarMoveDown, *btnToolbarReset, *btnToolbarOK, *btnToolbarCancel;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void move(int offset);

    QToolBar *m_bar;
};
