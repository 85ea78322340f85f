/*
 * Keeps up to five quick-input slots in the user's my.ini, section szfastinput: a count key and
 * keys slot0 to slot4, each a comma-joined record of kind, subkind, payment mode, card type,
 * apply-to and note. Build makes one button and one note label per used slot from the ini and
 * marks the setup radios as used or free. Apply copies a slot back into the dialog's boxes,
 * running the dialog's kind and payment rules between the selections. Save writes the dialog's
 * current choices into the chosen slot, then calls Build again. JoinValue escapes the fields and
 * SplitValue undoes it, so commas and percent signs survive the split.
 */
#include "QuickInputSlots.h"

#include "TfrmShouZhiInput.h"
#include "settings/IniFile.h"
#include "settings/TextHelpers.h"
#include "widgets/FormHelpers.h"
#include "widgets/MessageService.h"
#include "widgets/NumberBox.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
const QString kSection = QStringLiteral("szfastinput");
}

QuickInputSlots::QuickInputSlots(TfrmShouZhiInput &dialog, QGroupBox *slotGroup, QLabel *hotkeyLabel,
                                 QGroupBox *setupGroup, QLineEdit *noteBox, QPushButton *saveButton)
    : QObject(&dialog), m_dialog(dialog), m_slotGroup(slotGroup), m_setupGroup(setupGroup),
      m_hotkeyLabel(hotkeyLabel), m_note(noteBox), m_save(saveButton)
{
    // The radio ids 0 to 4 are the slot numbers that checkedId returns in Save.
    m_radios = new QButtonGroup(this);
    for (int n = 0; n < 5; ++n) {
        auto *r = new QRadioButton(setupGroup);
        r->setObjectName(QStringLiteral("radSlot%1").arg(n));
        r->setGeometry(10, 20 + 22 * n, 150, 20);
        m_radios->addButton(r, n);
    }
    // Five radio rows of 22 pixels starting at y=20, plus 6 of margin, give 136.
    setupGroup->setFixedHeight(20 + 22 * 5 + 6);
    connect(saveButton, &QPushButton::clicked, this, [this] { Save(); });
}

QString QuickInputSlots::myIni() const { return m_dialog.MyIni(); }

int QuickInputSlots::Count() const
{
    // A missing count reads as 0 and an out-of-range one is clamped, so a hand-edited 9 still
    // yields five slots.
    return std::clamp(ReadIniInteger(myIni(), kSection, QStringLiteral("count"), 0), 0, 5);
}

QStringList QuickInputSlots::SplitValue(const QString &value)
{
    QStringList fields;
    const QString sep = QStringLiteral(",");
    for (int i = 1; i <= 6; ++i) {
        QString f = GetWord(i, value, sep);
        // A single space stands for an empty field, as JoinValue writes it; exactly six fields are
        // always returned, which Apply's indexing relies on.
        if (f == QLatin1String(" ")) f.clear();
        // %2C is undone before %25, the reverse of JoinValue's order: a note "a%2Cb" is stored as
        // "a%252Cb" and comes back as "a%2Cb".
        f.replace(QLatin1String("%2C"), QLatin1String(","), Qt::CaseInsensitive);
        f.replace(QLatin1String("%25"), QLatin1String("%"));
        fields << f;
    }
    return fields;
}

QString QuickInputSlots::JoinValue(const QStringList &fields)
{
    QStringList out;
    for (QString f : fields) {
        // The percent sign is escaped first, so the %2C written for a comma is not escaped a
        // second time.
        f.replace(u'%', QLatin1String("%25"));
        f.replace(u',', QLatin1String("%2C"));
        out << (f.isEmpty() ? QStringLiteral(" ") : f);
    }
    return out.join(u',');
}

void QuickInputSlots::RemoveButtons()
{
    for (int n = 0; n < 5; ++n) {
        for (int tag : {100 + n, 200 + n}) {
            while (QObject *o = FindComponentByTag(m_slotGroup, tag)) {
                o->setProperty("tag", QVariant());
                o->deleteLater();
            }
        }
    }
}

void QuickInputSlots::Build()
{
    const int count = Count();
    for (int n = 0; n < 5; ++n)
        m_radios->button(n)->setText(QStringLiteral("#%1").arg(n) +
                                     (n < count ? QStringLiteral(" 已使用") : QStringLiteral(" 可以使用")));
    // An exclusive group will not uncheck its checked button, so exclusivity is lifted while all
    // five are cleared.
    m_radios->setExclusive(false);
    for (QAbstractButton *b : m_radios->buttons()) b->setChecked(false);
    m_radios->setExclusive(true);
    // The last used slot is preselected; with a count of 0 none is, and Save then asks the user to
    // choose.
    if (count > 0) m_radios->button(count - 1)->setChecked(true);
    m_save->move(m_save->x(), m_setupGroup->geometry().bottom() + 10);
    m_note->clear();

    RemoveButtons();
    for (int n = 0; n < count; ++n) {
        const QStringList fields = SplitValue(ReadIniString(myIni(), kSection, QStringLiteral("slot%1").arg(n), QString()));
        auto *button = new QPushButton(QStringLiteral("#%1").arg(n), m_slotGroup);
        button->setObjectName(QStringLiteral("btnSlot%1").arg(n));
        SetTag(button, 100 + n);
        button->setGeometry(10, 20 + 30 * n, 30, 24);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, n] { Apply(n); });
        auto *label = new QLabel(fields.value(5), m_slotGroup);
        label->setObjectName(QStringLiteral("lblSlot%1").arg(n));
        SetTag(label, 200 + n);
        label->setGeometry(50, 25 + 30 * n, 140, 18);
        button->show();
        label->show();
    }
    // Slot rows are 30 pixels apart from y=20, so three slots give a height of 110.
    m_slotGroup->setFixedHeight(20 + 30 * count);
    m_hotkeyLabel->move(m_hotkeyLabel->x(), m_slotGroup->geometry().bottom() + 10);
}

void QuickInputSlots::Apply(int n)
{
    // Slots at or above the stored count are ignored, even when their keys are still in the ini.
    if (n < 0 || n >= Count()) return;
    const QStringList f = SplitValue(ReadIniString(myIni(), kSection, QStringLiteral("slot%1").arg(n), QString()));
    SelectComboText(m_dialog.cboKind, f[0]);
    m_dialog.KindRule();
    SelectComboText(m_dialog.cboSubKind, f[1]);
    SelectComboText(m_dialog.cboPaymode, f[2]);
    m_dialog.PaymodeRule();
    // Cash slots store no card type, so the card box keeps whatever PaymodeRule left in it.
    if (m_dialog.cboPaymode->currentText() != QStringLiteral("现金")) SelectComboText(m_dialog.cboCardType, f[3]);
    SelectComboText(m_dialog.cboApplyTo, f[4]);
    m_dialog.txtMoney->setFocus();
}

void QuickInputSlots::Save()
{
    if (m_note->text().isEmpty()) {
        Messages::information(&m_dialog, QStringLiteral("请输入\"说明\"内容，\r\n作为快速输入编号的说明内容，\r\n帮助记忆。"));
        m_note->setFocus();
        return;
    }
    // checkedId is -1 when no radio is checked, which only happens when the count was 0 at the
    // last Build.
    int n = m_radios->checkedId();
    int count = Count();
    if (n < 0) {
        Messages::information(&m_dialog, QStringLiteral("请选择要设置到哪一个编号。"));
        return;
    }
    if (n < count) {
        if (!Messages::question(&m_dialog, QStringLiteral("您选定的快速输入的编号已经被使用，\r\n是否要覆盖？"))) return;
    } else {
        // A free number above the first free one takes the first free one, so
        // the used slots stay 0 … count−1 and none is lost.
        n = count;
        ++count;
    }
    const bool cash = m_dialog.cboPaymode->currentText() == QStringLiteral("现金");
    const QString value = JoinValue({m_dialog.cboKind->currentText(), m_dialog.cboSubKind->currentText(),
                                     m_dialog.cboPaymode->currentText(),
                                     cash ? QString() : m_dialog.cboCardType->currentText(),
                                     m_dialog.cboApplyTo->currentText(), m_note->text().left(20)});
    // For a free slot the count grows by one, e.g. from 2 to 3 with the new entry written to
    // slot2.
    WriteIniInteger(myIni(), kSection, QStringLiteral("count"), count);
    WriteIniString(myIni(), kSection, QStringLiteral("slot%1").arg(n), value);
    Messages::information(&m_dialog, QStringLiteral("收支快速输入已经保存。"));
    m_dialog.txtMoney->setFocus();
    Build();
}
