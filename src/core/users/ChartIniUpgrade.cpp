/*
 * Renames three point labels in a user's chart.ini before version 2, rewriting only the labels
 * that still hold their first shipped value.
 */
#include "ChartIniUpgrade.h"

#include "settings/IniFile.h"
#include "users/TUser.h"

#include <QFileInfo>

void UpgradeChartLabels(const TUser &user)
{
    const QString file = user.ChartIni;
    if (file.isEmpty() || !QFileInfo(file).isFile()) return;
    IniDocument ini = IniDocument::loadForWrite(file);
    // A copy marked version 2 or above has been corrected already.
    if (ini.readInteger(QStringLiteral("version"), QStringLiteral("ver"), 0) >= 2) return;
    static const struct {
        const char *section, *was, *now;
    } fixes[] = {
        {"chart_3503", "cartype", "paymode"},
        {"chart_3504", "cartype", "paymode"},
        {"chart_3508", "currencymark", "subkind"},
    };
    const QString key = QStringLiteral("XLabel");
    bool changed = false;
    for (const auto &f : fixes) {
        const QString section = QString::fromLatin1(f.section);
        // Blanks around the stored value are ignored, so " cartype " still counts as the shipped
        // value.
        if (ini.readString(section, key, QString()).trimmed() != QLatin1String(f.was)) continue;
        ini.writeString(section, key, QString::fromLatin1(f.now));
        changed = true;
    }
    // One replacement of the file: a crash leaves the old copy or the corrected one.
    if (changed) ini.save(file);
}
