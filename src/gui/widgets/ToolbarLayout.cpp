/*
 * Keeps a toolbar's control order, visibility and caption style, both in dynamic properties on the
 * QToolBar and in an ini file. Each control is one action, named by its widget's object name or
 * else by the action's own name. Arrange, BuiltIn and Restore first record the layout the toolbar
 * was built with, so BuiltIn can return it after later changes. Save writes the current order, and
 * Restore moves actions back into it one position at a time. Arrange and Restore always show the
 * customisation button, so a hidden button can still be brought back.
 */
#include "ToolbarLayout.h"

#include "settings/IniFile.h"

#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// The toolbar's controls in their current order: each action stands for one
// named widget (a button or a spacer).
QList<QAction *> controls(QToolBar *bar) { return bar->actions(); }

// A button or spacer widget carries the name; an action with no widget falls back to its own
// object name.
QString controlName(QToolBar *bar, QAction *a)
{
    QWidget *w = bar->widgetForAction(a);
    return w ? w->objectName() : a->objectName();
}

// The control that runs the toolbar customisation (actFuncCustomToolbar).
bool opensCustomisation(QToolBar *bar, QAction *a)
{
    // Only a tool button whose default action is named actFuncCustomToolbar counts; a spacer or
    // any other widget gives false.
    auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(a));
    return b && b->defaultAction() && b->defaultAction()->objectName() == QLatin1String("actFuncCustomToolbar");
}

} // namespace

namespace ToolbarLayout {

namespace {
// The built-in layout, kept on the toolbar the first time a layout is applied.
void rememberBuiltIn(QToolBar *bar)
{
    // The first call wins: later calls come after the toolbar may have been rearranged, and they
    // must not overwrite the built-in layout.
    if (bar->property("builtInOrder").isValid()) return;
    QStringList order, hidden;
    for (const Control &c : Controls(bar)) {
        order << c.name;
        if (!c.visible) hidden << c.name;
    }
    bar->setProperty("builtInOrder", order);
    bar->setProperty("builtInHidden", hidden);
    // TextOptions gives 2 when no mode has been set yet, so a toolbar never given a mode records
    // mode 2 as its built-in mode.
    bar->setProperty("builtInText", TextOptions(bar));
}
} // namespace

QList<Control> Controls(QToolBar *bar)
{
    QList<Control> out;
    for (QAction *a : controls(bar)) {
        QWidget *w = bar->widgetForAction(a);
        Control c;
        c.name = controlName(bar, a);
        c.alwaysShown = opensCustomisation(bar, a);
        // Reported visible even when its action is hidden, the same way Arrange and Restore treat
        // it.
        c.visible = a->isVisible() || c.alwaysShown;
        if (auto *b = qobject_cast<QToolButton *>(w)) {
            c.caption = b->text();
            // A button without text uses its hint instead. Carriage returns become spaces so the
            // dialog shows the hint on one line, and & mnemonic markers are dropped.
            if (c.caption.isEmpty()) c.caption = b->toolTip().replace(u'\r', u' ');
            c.caption.remove(u'&');
        }
        // Non-button widgets, and buttons with neither text nor hint, are listed as a spacer.
        if (c.caption.isEmpty()) c.caption = QStringLiteral("（间隔）");
        out << c;
    }
    return out;
}

void Arrange(QToolBar *bar, const QList<Control> &wanted)
{
    rememberBuiltIn(bar);
    int position = 0;
    for (const Control &c : wanted) {
        QAction *found = nullptr;
        // The scan does not stop at the first match, so when names repeat the last such action
        // wins.
        for (QAction *a : controls(bar))
            if (controlName(bar, a) == c.name) found = a;
        // An unknown name is skipped without advancing position, so the next known control takes
        // that slot.
        if (!found) continue;
        const QList<QAction *> list = controls(bar);
        if (list.indexOf(found) != position) {
            bar->removeAction(found);
            const QList<QAction *> rest = controls(bar);
            // The action is taken out and put back before whatever now sits at position; a null
            // target appends it at the end. Example: wanting B then A on a bar of A B C. B is at
            // index 1, so it is removed (A C) and inserted before A, giving B A C. A is then
            // already at 1 and stays.
            bar->insertAction(position < rest.size() ? rest[position] : nullptr, found);
        }
        found->setVisible(c.visible || opensCustomisation(bar, found));
        ++position;
    }
}

QList<Control> BuiltIn(QToolBar *bar, int *textOptions)
{
    rememberBuiltIn(bar);
    const QStringList order = bar->property("builtInOrder").toStringList();
    const QStringList hidden = bar->property("builtInHidden").toStringList();
    if (textOptions) *textOptions = bar->property("builtInText").toInt();
    QList<Control> current = Controls(bar), out;
    // Follows the stored built-in order, not the current one. Names no longer on the toolbar drop
    // out, and captions come from the current buttons.
    for (const QString &name : order)
        for (const Control &c : current)
            if (c.name == name) out << Control{c.name, c.caption, !hidden.contains(name)};
    return out;
}

// Defaults to 2, captions beside the buttons that have one, when no mode has been applied.
int TextOptions(QToolBar *bar) { return bar->property("textOptions").isValid() ? bar->property("textOptions").toInt() : 2; }

void ApplyTextOptions(QToolBar *bar, int options)
{
    // Stored before the switch, so TextOptions and Save report the mode even for values the switch
    // leaves alone.
    bar->setProperty("textOptions", options);
    for (QAction *a : controls(bar)) {
        auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(a));
        if (!button) continue;
        switch (options) {
        case 0: button->setToolButtonStyle(Qt::ToolButtonIconOnly); break;
        case 1: button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon); break;
        case 2:
            button->setToolButtonStyle(button->text().isEmpty() ? Qt::ToolButtonIconOnly
                                                                : Qt::ToolButtonTextBesideIcon);
            break;
        default: break; // custom: each button keeps its own style
        }
    }
}

void Restore(QToolBar *bar, const QString &file)
{
    rememberBuiltIn(bar);
    const QString section = bar->objectName();
    QList<QAction *> list = controls(bar);
    const int count = ReadIniInteger(file, section, QStringLiteral("Count"), 0);
    // A saved layout is used only when its Count matches the toolbar's present number of controls.
    // A layout saved for a different set of controls is ignored as a whole.
    if (count > 0 && count == list.size()) {
        for (int i = 0; i < count; ++i) {
            QString name = ReadIniString(file, section, QStringLiteral("Control%1").arg(i), QString());
            if (name.isEmpty()) continue;
            const bool hidden = name.startsWith(QLatin1String("##"));
            if (hidden) name = name.mid(2);
            QAction *found = nullptr;
            for (QAction *a : list)
                if (controlName(bar, a) == name) found = a;
            if (!found) continue;
            // Move the control to position i.
            if (controls(bar).indexOf(found) != i) {
                bar->removeAction(found);
                list = controls(bar);
                bar->insertAction(i < list.size() ? list[i] : nullptr, found);
            }
            // A layout saved with the customisation button hidden still shows it.
            found->setVisible(!hidden || opensCustomisation(bar, found));
            // Re-read after each step, because removeAction and insertAction shift the indices.
            list = controls(bar);
        }
    }
    const int options = ReadIniInteger(file, section, QStringLiteral("TextOptions"), -1);
    // -1 means the key is absent. The caption mode is applied even when the saved order was
    // rejected above.
    if (options != -1) ApplyTextOptions(bar, options);
}

void Save(QToolBar *bar, const QString &file)
{
    const QString section = bar->objectName();
    WriteIniInteger(file, section, QStringLiteral("TextOptions"), TextOptions(bar));
    const QList<QAction *> list = controls(bar);
    WriteIniInteger(file, section, QStringLiteral("Count"), int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const QString name = controlName(bar, list[i]);
        // A hidden control is written with "##" before its name, the prefix Restore strips off.
        WriteIniString(file, section, QStringLiteral("Control%1").arg(i),
                       list[i]->isVisible() ? name : QStringLiteral("##") + name);
    }
}

} // namespace ToolbarLayout
