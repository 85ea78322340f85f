/*
 * Routes every message box and file dialog through module-wide state: the caption, and in scripted
 * mode the queues of answers, choices and file names that stand in for the user. show builds a
 * Shown record for each message. In scripted mode it records that message and calls the hook
 * instead of opening a box, and questionYesNoCancel does the same for its three answers. Each
 * message, whether scripted or shown on screen, is appended to g_shown, which clear empties along
 * with the answer queues. Tests turn scripted mode on and queue answers before the code that asks
 * runs.
 */
#include "MessageService.h"

#include "settings/WriteFailure.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
// The caption of every box except informationWithCaption's; setCaption replaces it.
QString g_caption = QStringLiteral("Velora-理财账本");
bool g_scripted = false;
// Yes/no answers taken from the front, so the first queued answers the first question asked.
QList<bool> g_answers;
// Three-way answers for questionYesNoCancel, used before any queued yes/no answer.
QList<Messages::Answer> g_choices;
QList<Messages::Shown> g_shown;
std::function<void(const Messages::Shown &)> g_hook;

bool g_filesScripted = false;
QList<QString> g_fileNames;
// saveFileName and folderName append here before their scripted check, so scripted calls are
// recorded too; openFileName appends nothing.
QStringList g_startPaths;
} // namespace

void Messages::setCaption(const QString &caption) { g_caption = caption; }
QString Messages::caption() { return g_caption; }
void Messages::setScripted(bool on) { g_scripted = on; }
bool Messages::scripted() { return g_scripted; }
void Messages::setNextAnswer(bool yes) { g_answers << yes; }
QList<Messages::Shown> Messages::shown() { return g_shown; }
// With nothing recorded, a value-initialised Shown: kind Information, empty texts, answer false.
Messages::Shown Messages::last() { return g_shown.isEmpty() ? Shown{} : g_shown.last(); }
// Caption, scripted mode, the hook, the file-name queue and the start paths are left as they are.
void Messages::clear()
{
    g_shown.clear();
    g_answers.clear();
    g_choices.clear();
}
void Messages::setNextChoice(Answer a) { g_choices << a; }
void Messages::setHook(std::function<void(const Shown &)> hook) { g_hook = std::move(hook); }

bool Messages::show(QWidget *parent, Kind kind, const QString &caption, const QString &message,
                    bool defaultYes, bool onTop)
{
    // A write failure carries its cause on the disk and what to do.
    const QString text = kind == Kind::Error || kind == Kind::Warning ? WriteFailure::explained(message) : message;
    Shown s{kind, caption, text, onTop, false, {}};
    // The top-level window's object name lets tests tell which window asked; without a parent it
    // stays empty.
    if (parent) s.window = parent->window()->objectName();
    if (g_scripted) {
        // A question with nothing queued takes its default button; every other kind answers false.
        if (kind == Kind::Question) s.answer = g_answers.isEmpty() ? defaultYes : g_answers.takeFirst();
        g_shown << s;
        // The hook runs after the record is in g_shown, so it can read it through shown() or
        // last().
        if (g_hook) g_hook(s);
        return s.answer;
    }
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    if (onTop) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    switch (kind) {
    case Kind::Information: box.setIcon(QMessageBox::Information); break;
    case Kind::Warning: box.setIcon(QMessageBox::Warning); break;
    case Kind::Error: box.setIcon(QMessageBox::Critical); break;
    // A question returns from inside this case, so its box never gets the 确定 button added below.
    case Kind::Question: {
        box.setIcon(QMessageBox::Question);
        QPushButton *yes = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
        QPushButton *no = box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole);
        box.setDefaultButton(defaultYes ? yes : no);
        // Esc and the close button count as 否, so they answer false.
        box.setEscapeButton(no);
        box.exec();
        s.answer = box.clickedButton() == yes;
        g_shown << s;
        return s.answer;
    }
    }
    // Information, warning and error end here with a single 确定 button and always return false.
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.exec();
    g_shown << s;
    return false;
}

void Messages::information(QWidget *parent, const QString &text, bool onTop)
{
    show(parent, Kind::Information, g_caption, text, false, onTop);
}

void Messages::warning(QWidget *parent, const QString &text, bool onTop)
{
    show(parent, Kind::Warning, g_caption, text, false, onTop);
}

void Messages::error(QWidget *parent, const QString &text)
{
    show(parent, Kind::Error, g_caption, text, false, false);
}

bool Messages::question(QWidget *parent, const QString &text, bool defaultYes, bool onTop)
{
    return show(parent, Kind::Question, g_caption, text, defaultYes, onTop);
}

Messages::Answer Messages::questionYesNoCancel(QWidget *parent, const QString &text)
{
    Shown s{Kind::Question, g_caption, text, false, false};
    if (parent) s.window = parent->window()->objectName();
    // In scripted mode with both queues empty, the answer stays Yes.
    Answer a = Answer::Yes;
    if (g_scripted) {
        // A queued yes/no answer maps to Yes or No, never to Cancel.
        if (!g_choices.isEmpty()) a = g_choices.takeFirst();
        else if (!g_answers.isEmpty()) a = g_answers.takeFirst() ? Answer::Yes : Answer::No;
    } else {
        QMessageBox box(parent);
        box.setWindowTitle(g_caption);
        box.setText(text);
        box.setIcon(QMessageBox::Question);
        QPushButton *yes = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
        QPushButton *no = box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole);
        QPushButton *cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(cancel);
        box.exec();
        // Any button other than 是 or 否, including Esc through the escape button, gives Cancel.
        a = box.clickedButton() == yes ? Answer::Yes : box.clickedButton() == no ? Answer::No : Answer::Cancel;
    }
    // Two flags hold the three answers: Yes sets answer, Cancel sets cancelled, No sets neither.
    s.answer = a == Answer::Yes;
    s.cancelled = a == Answer::Cancel;
    g_shown << s;
    if (g_scripted && g_hook) g_hook(s);
    return a;
}

void Messages::informationWithCaption(QWidget *parent, const QString &caption, const QString &text)
{
    show(parent, Kind::Information, caption, text, false, false);
}

QString FileDialogs::saveFileName(QWidget *parent, const QString &caption, const QString &startPath,
                                  const QString &filter, const QString &defaultSuffix)
{
    g_startPaths << startPath;
    // Scripted with nothing queued gives an empty name, the same as a cancelled dialog.
    if (g_filesScripted) return g_fileNames.isEmpty() ? QString() : g_fileNames.takeFirst();
    QFileDialog dialog(parent, caption, startPath, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!defaultSuffix.isEmpty()) dialog.setDefaultSuffix(defaultSuffix);
    // A cancelled dialog or one with no selected file gives an empty name.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString FileDialogs::openFileName(QWidget *parent, const QString &caption, const QString &startPath,
                                  const QString &filter)
{
    if (g_filesScripted) return g_fileNames.isEmpty() ? QString() : g_fileNames.takeFirst();
    return QFileDialog::getOpenFileName(parent, caption, startPath, filter);
}

QString FileDialogs::folderName(QWidget *parent, const QString &caption, const QString &startPath)
{
    g_startPaths << startPath;
    if (g_filesScripted) return g_fileNames.isEmpty() ? QString() : g_fileNames.takeFirst();
    return QFileDialog::getExistingDirectory(parent, caption, startPath);
}

QStringList FileDialogs::startPaths() { return g_startPaths; }

void FileDialogs::setNextFileName(const QString &name) { g_fileNames << name; }
void FileDialogs::setScripted(bool on) { g_filesScripted = on; }
