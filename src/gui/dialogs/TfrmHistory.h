#pragma once
#include <QDialog>

#include <functional>

class History;
class QLabel;
class QPushButton;
class QTreeWidget;

/// The history window "操作历史": the changes of the user's records, newest
/// first, with time, view, what and amount; changes already undone are shown
/// as such until a new change replaces them. "撤销到所选操作" undoes the chosen
/// change and every later one in one step; "重做到所选操作" redoes undone
/// changes up to the chosen one.
class TfrmHistory : public QDialog {
    Q_OBJECT
public:
    TfrmHistory(History &history, const QString &appTitle, QWidget *parent);

    /// Undoes (undo) or redoes the steps up to `step` and shows the record;
    /// true when it was done. Set by the main window.
    std::function<bool(long long step, bool undo)> RunTo;

    /// Lists the history anew, the newest change selected.
    void Reload();
    /// The chosen change: undo back to it, or redo up to it when it is undone.
    void UndoToSelected();
    void RedoToSelected();

    QLabel *lblHistory, *lblHistoryLimit;
    QTreeWidget *lstHistory;
    QPushButton *btnHistoryUndo, *btnHistoryRedo, *btnClose;

private:
    void selectionChanged();
    /// The step of the selected line and whether it is undone; 0 when none.
    long long selectedStep(bool *undone = nullptr) const;
    /// Lines above the selected one that are (or are not) undone: the steps the command covers.
    int stepsTo(bool undone) const;
    /// What the chosen line did, with its amount.
    QString chosenText() const;

    History &m_history;
};
