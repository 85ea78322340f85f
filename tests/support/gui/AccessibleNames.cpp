#include "AccessibleNames.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QGroupBox>
#include <QMetaEnum>
#include <QWidget>

namespace {

bool isInput(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::List:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Slider:
    case QAccessible::Dial:
        return true;
    default:
        return false;
    }
}

bool isButton(QAccessible::Role role)
{
    return role == QAccessible::Button || role == QAccessible::ButtonMenu || role == QAccessible::ButtonDropDown ||
           role == QAccessible::ButtonDropGrid;
}

// Controls whose children are parts of the control itself (the line edit and
// list of a choice box, the rows of a list or grid): not walked into.
bool isLeaf(QAccessible::Role role)
{
    return isInput(role) || role == QAccessible::Table || role == QAccessible::Tree;
}

bool qtInternal(const QObject *o) { return o && o->objectName().startsWith(QLatin1String("qt_")); }

QString describe(QObject *o, QAccessible::Role role, const QString &name)
{
    QString what = o->objectName();
    if (what.isEmpty()) {
        what = QString::fromLatin1(o->metaObject()->className());
        // Say where an unnamed object sits: the nearest named ancestor.
        for (QObject *p = o->parent(); p; p = p->parent())
            if (!p->objectName().isEmpty()) {
                what += QStringLiteral(" in ") + p->objectName();
                break;
            }
    }
    const char *roleName = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return QStringLiteral("%1 (%2): \"%3\"").arg(what, QString::fromLatin1(roleName ? roleName : "?"), name);
}

bool nameLacking(QObject *o, QAccessible::Role role, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return true;
    if (isButton(role)) return false;
    if (trimmed.endsWith(u'：') || trimmed.endsWith(u':')) return true;
    // Qt falls back on the title of the group box around a control that has
    // no label of its own; that names the group, not the control.
    auto *w = qobject_cast<QWidget *>(o);
    if (w && w->accessibleName().isEmpty())
        if (auto *group = qobject_cast<QGroupBox *>(w->parentWidget()))
            if (trimmed == group->title().trimmed()) return true;
    return false;
}

// The name a screen reader speaks. A choice box on Linux reports its current
// value as its name and is named by the label that points at it (the label
// relation), as the reader does it.
QString spokenName(QAccessibleInterface *iface)
{
    if (iface->role() != QAccessible::ComboBox) return iface->text(QAccessible::Name);
    if (auto *w = qobject_cast<QWidget *>(iface->object()); w && !w->accessibleName().isEmpty())
        return w->accessibleName();
    for (const auto &rel : iface->relations(QAccessible::Label)) {
        QString text = rel.first->text(QAccessible::Name).trimmed();
        while (text.endsWith(u'：') || text.endsWith(u':')) text.chop(1);
        if (!text.isEmpty()) return text;
    }
    return {};
}

void walk(QAccessibleInterface *iface, QStringList &out, int depth)
{
    if (!iface || !iface->isValid() || depth > 64) return;
    QObject *o = iface->object();
    if (qtInternal(o)) return;
    const QAccessible::Role role = iface->role();
    if (o && (isInput(role) || isButton(role))) {
        const QString name = spokenName(iface);
        if (nameLacking(o, role, name)) out << describe(o, role, name);
    }
    if (isLeaf(role)) return;
    const int n = iface->childCount();
    for (int i = 0; i < n; ++i) walk(iface->child(i), out, depth + 1);
}

} // namespace

QString AccessibleName(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? spokenName(iface) : QString();
}

QStringList UnnamedInputs(QWidget *root)
{
    QStringList out;
    if (root) walk(QAccessible::queryAccessibleInterface(root), out, 0);
    return out;
}
