#pragma once
#include <QObject>
#include <QString>

#include <memory>

class History;
class QAction;
class TfrmMain;
struct HistoryOutcome;

/// The main window's undo and redo of the user's records and its history
/// window: "撤销" (Ctrl+Z), "重做" (Ctrl+Y) and "操作历史", in the group
/// "系统/工具". Whatever view made a change, undo takes back the newest one
/// and shows the view of its table with the restored record selected; the
/// status bar says what was undone. Both commands are available exactly
/// while there is something to undo or redo, and their hints name it.
class HistoryCommands : public QObject {
    Q_OBJECT
public:
    explicit HistoryCommands(TfrmMain &frame);
    ~HistoryCommands() override;

    QAction *actUndoRecord, *actRedoRecord, *actFuncHistory;

    /// Binds the commands to the logged-in user's database.
    void loggedIn();
    void Undo();
    void Redo();
    /// Undoes (or redoes) every step up to `step`; true when it was done.
    bool RunTo(long long step, bool undo);
    /// The history window, modal.
    void ShowHistoryWindow();
    /// Enables the commands and names what they would do in their hints.
    void UpdateAvailability();
    /// The history of the user's database, or null before a login.
    History *history() const { return m_history.get(); }

private:
    void apply(const HistoryOutcome &outcome, bool undo);
    void say(const QString &text);
    void statusOutdated();

    TfrmMain &m_frame;
    std::unique_ptr<History> m_history;
    bool m_updating = false;
    /// What the status bar was last told about an undo or redo.
    QString m_said;
};
