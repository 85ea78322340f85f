#include "ToolbarLayout.h"

#include "settings/IniFile.h"

#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// The toolbar's controls in their current order: each action stands for one
// named widget (a button or a spacer).
QList<QAction *> controls(QToolBar *bar) { return bar->actions(); }

QString controlName(QToolBar *bar, QAction *a)
{
    QWidget *w = bar->widgetForAction(a);
    return w ? w->objectName() : a->objectName();
}

} // namespace

namespace ToolbarLayout {

int TextOptions(QToolBar *bar) { return bar->property("textOptions").isValid() ? bar->property("textOptions").toInt() : 2; }

void ApplyTextOptions(QToolBar *bar, int options)
{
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
    const QString section = bar->objectName();
    QList<QAction *> list = controls(bar);
    const int count = ReadIniInteger(file, section, QStringLiteral("Count"), 0);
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
            found->setVisible(!hidden);
            list = controls(bar);
        }
    }
    const int options = ReadIniInteger(file, section, QStringLiteral("TextOptions"), -1);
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
        WriteIniString(file, section, QStringLiteral("Control%1").arg(i),
                       list[i]->isVisible() ? name : QStringLiteral("##") + name);
    }
}

} // namespace ToolbarLayout
