#pragma once
#include <QList>
#include <QStringList>
#include <QString>

#include <functional>

class QWidget;

/// Every message box of the program goes through here: caption AppTitle,
/// the icon of its kind, Yes/No questions with No the default unless the
/// caller says otherwise. Tests switch it to scripted mode: nothing is shown,
/// each message is recorded, and questions take the answers queued with
/// setNextAnswer (or their default button).
class Messages {
public:
    enum class Kind { Information, Warning, Error, Question };
    struct Shown {
        Kind kind;
        QString caption;
        QString text;
        bool onTop = false;
        bool answer = false;
        /// Object name of the window the box belongs to (its parent's window).
        QString window;
        /// For a 是/否/取消 question, 取消 was the answer.
        bool cancelled = false;
    };

    static void information(QWidget *parent, const QString &text, bool onTop = false);
    static void warning(QWidget *parent, const QString &text, bool onTop = false);
    static void error(QWidget *parent, const QString &text);
    /// True for Yes.
    static bool question(QWidget *parent, const QString &text, bool defaultYes = false, bool onTop = false);
    /// The three answers of a question about unsaved changes.
    enum class Answer { Yes, No, Cancel };
    /// 是 / 否 / 取消, 是 the default (the typed input is kept on a stray
    /// Enter) and Esc 取消. Scripted: the answer queued with setNextChoice,
    /// else one queued with setNextAnswer, else 是.
    static Answer questionYesNoCancel(QWidget *parent, const QString &text);
    static void setNextChoice(Answer a);
    /// A message with a caption of its own (the single-instance notice).
    static void informationWithCaption(QWidget *parent, const QString &caption, const QString &text);

    static void setCaption(const QString &caption);
    static QString caption();

    // Scripted mode for tests.
    static void setScripted(bool on);
    static bool scripted();
    static void setNextAnswer(bool yes);
    static QList<Shown> shown();
    static Shown last();
    static void clear();
    /// Called with every message as it is recorded (tests act on it).
    static void setHook(std::function<void(const Shown &)> hook);

private:
    static bool show(QWidget *parent, Kind kind, const QString &caption, const QString &text,
                     bool defaultYes, bool onTop);
};

/// The file dialogs of the program; tests queue the name the user "chooses".
class FileDialogs {
public:
    /// The chosen file, or empty when cancelled.
    static QString saveFileName(QWidget *parent, const QString &caption, const QString &startPath,
                                const QString &filter, const QString &defaultSuffix = {});
    /// The file chosen to open, or empty when cancelled.
    static QString openFileName(QWidget *parent, const QString &caption, const QString &startPath,
                                const QString &filter);
    /// The folder chosen, or empty when cancelled.
    static QString folderName(QWidget *parent, const QString &caption, const QString &startPath);
    static void setNextFileName(const QString &name);
    static void setScripted(bool on);
    /// The start paths the dialog was opened with (tests read them back).
    static QStringList startPaths();
};
