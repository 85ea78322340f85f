#include "HistoryCommands.h"

#include "TfrmMain.h"
#include "dialogs/TfrmHistory.h"
#include "store/History.h"
#include "store/SqliteDb.h"
#include "widgets/MessageService.h"

#include <QAction>
#include <QLabel>
#include <QStyle>

HistoryCommands::HistoryCommands(TfrmMain &frame) : QObject(&frame), m_frame(frame)
{
    auto make = [&](const char *name, const QString &caption, const char *shortcut, QStyle::StandardPixmap icon) {
        auto *a = new QAction(frame.style()->standardIcon(icon), caption, &frame);
        a->setObjectName(QString::fromLatin1(name));
        if (shortcut) {
            a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
            // Only while the main window is active: Ctrl+Z in an entry dialog
            // never reaches back to the records behind it, and a text box of
            // the main window keeps its own Ctrl+Z for its text.
            a->setShortcutContext(Qt::WindowShortcut);
        }
        frame.addAction(a);
        return a;
    };
    // Ctrl+Z and Ctrl+Y: the keys families know for undo and redo; no other command uses them.
    actUndoRecord = make("actUndoRecord", QStringLiteral("撤销"), "Ctrl+Z", QStyle::SP_ArrowBack);
    actRedoRecord = make("actRedoRecord", QStringLiteral("重做"), "Ctrl+Y", QStyle::SP_ArrowForward);
    // Ctrl+H opens the history as in a web browser: the window is reached from the keyboard too.
    actFuncHistory = make("actFuncHistory", QStringLiteral("操作历史"), "Ctrl+H", QStyle::SP_FileDialogDetailedView);
    actUndoRecord->setEnabled(false);
    actRedoRecord->setEnabled(false);
    actFuncHistory->setEnabled(false);
    connect(actUndoRecord, &QAction::triggered, this, &HistoryCommands::Undo);
    connect(actRedoRecord, &QAction::triggered, this, &HistoryCommands::Redo);
    connect(actFuncHistory, &QAction::triggered, this, &HistoryCommands::ShowHistoryWindow);
    // Whichever view, dialog or import changed the records.
    connect(&HistoryNotifier::instance(), &HistoryNotifier::changed, this, &HistoryCommands::UpdateAvailability);
    // "已撤销：…" speaks of the newest change; once another change is made it
    // would mislead, so it goes (an undo or redo says its own afterwards).
    connect(&HistoryNotifier::instance(), &HistoryNotifier::changed, this, &HistoryCommands::statusOutdated);
}

void HistoryCommands::say(const QString &text)
{
    m_frame.showStatus(text);
    m_said = text;
}

void HistoryCommands::statusOutdated()
{
    if (m_said.isEmpty()) return;
    // Only our own words: a message another command put there since stays.
    const auto *pane = m_frame.findChild<QLabel *>(QStringLiteral("panMessage"));
    if (pane && pane->text() == m_said) m_frame.showStatus(QString());
    m_said.clear();
}

HistoryCommands::~HistoryCommands() = default;

void HistoryCommands::loggedIn()
{
    m_frame.Guard([this] {
        m_history = std::make_unique<History>(SqliteDb::Shared(m_frame.User.UserFolder + QStringLiteral("lumb.sqlite")));
    });
    actFuncHistory->setEnabled(bool(m_history));
    UpdateAvailability();
}

void HistoryCommands::UpdateAvailability()
{
    if (m_updating) return;
    m_updating = true;
    bool undo = false, redo = false;
    QString undoText, redoText;
    if (m_history) {
        try {
            if (const std::optional<HistoryItem> next = m_history->NextUndo()) {
                undo = true;
                undoText = next->text();
            }
            if (const std::optional<HistoryItem> next = m_history->NextRedo()) {
                redo = true;
                redoText = next->text();
            }
        } catch (const std::exception &) {
            // A database that cannot be read offers nothing to undo.
        }
    }
    actUndoRecord->setEnabled(undo);
    actRedoRecord->setEnabled(redo);
    auto hint = [](QAction *a, const QString &verb, const QString &what) {
        const QString text = what.isEmpty() ? verb : verb + QStringLiteral("：") + what;
        a->setToolTip(text + QStringLiteral(" (") + a->shortcut().toString(QKeySequence::NativeText) + u')');
        a->setStatusTip(text);
    };
    hint(actUndoRecord, QStringLiteral("撤销"), undoText);
    hint(actRedoRecord, QStringLiteral("重做"), redoText);
    m_updating = false;
}

void HistoryCommands::Undo()
{
    m_frame.CloseRangePanels();
    if (!m_history) return;
    HistoryOutcome outcome;
    if (!m_frame.Guard([&] { outcome = m_history->Undo(); })) return;
    apply(outcome, true);
}

void HistoryCommands::Redo()
{
    m_frame.CloseRangePanels();
    if (!m_history) return;
    HistoryOutcome outcome;
    if (!m_frame.Guard([&] { outcome = m_history->Redo(); })) return;
    apply(outcome, false);
}

bool HistoryCommands::RunTo(long long step, bool undo)
{
    if (!m_history) return false;
    HistoryOutcome outcome;
    if (!m_frame.Guard([&] { outcome = undo ? m_history->UndoTo(step) : m_history->RedoTo(step); })) return false;
    apply(outcome, undo);
    return outcome.done;
}

void HistoryCommands::apply(const HistoryOutcome &outcome, bool undo)
{
    if (!outcome.done) {
        // Refused because a record changed since: a warning. Nothing to do:
        // only the status bar says so.
        if (outcome.refused)
            Messages::warning(&m_frame, outcome.message);
        else
            say(outcome.message);
        UpdateAvailability();
        return;
    }
    // The view of the table, queried again (panes, figures and balances
    // follow), with the restored record selected.
    const bool shown = m_frame.showRecord(outcome.table, outcome.rowId);
    const QString verb = undo ? QStringLiteral("撤销") : QStringLiteral("重做");
    QString text = outcome.steps > 1
                       ? QStringLiteral("已%1 %2 项操作，直到：%3").arg(verb).arg(outcome.steps).arg(outcome.item.text())
                       : QStringLiteral("已%1：%2").arg(verb, outcome.item.text());
    if (outcome.rowId != 0 && !shown) text += QStringLiteral("（这条记录不在当前显示的范围内）");
    say(text);
    UpdateAvailability();
}

void HistoryCommands::ShowHistoryWindow()
{
    m_frame.CloseRangePanels();
    if (!m_history) return;
    TfrmHistory dialog(*m_history, m_frame.Main.AppTitle, &m_frame);
    dialog.RunTo = [this](long long step, bool undo) { return RunTo(step, undo); };
    if (!m_frame.Guard([&] { dialog.Reload(); })) return;
    dialog.exec();
}
