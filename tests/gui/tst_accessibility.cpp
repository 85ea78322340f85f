#include "AccessibleNames.h"
#include "GuiFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

// Every input control can be named by assistive technology and GUI
// automation: the label's text without its colon, or a button's hint.
class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void unnamedInputsFindsWhatAToolCannotName();
};

void TestAccessibility::unnamedInputsFindsWhatAToolCannotName()
{
    QWidget w;
    w.setObjectName("frmProbe");
    auto *layout = new QVBoxLayout(&w);
    auto labelled = [&](const QString &caption, QWidget *control, const QString &name) {
        auto *l = new QLabel(caption, &w);
        l->setBuddy(control);
        if (!name.isEmpty()) control->setAccessibleName(name);
        layout->addWidget(l);
        layout->addWidget(control);
    };
    auto *money = new QLineEdit(&w);
    money->setObjectName("txtMoney");
    labelled("金额：", money, "金额");
    auto *note = new QLineEdit(&w);
    note->setObjectName("txtNote");
    labelled("说明：", note, {}); // buddy only: the name keeps the colon
    auto *bare = new QLineEdit(&w);
    bare->setObjectName("txtBare");
    layout->addWidget(bare);
    auto *hidden = new QSpinBox(&w);
    hidden->setObjectName("spinHidden");
    hidden->hide();
    auto *group = new QGroupBox("高级", &w);
    auto *inGroup = new QComboBox(group);
    inGroup->setObjectName("cboInGroup");
    auto *namedInGroup = new QComboBox(group);
    namedInGroup->setObjectName("cboNamed");
    namedInGroup->setEditable(true);
    namedInGroup->setAccessibleName("分配到");
    layout->addWidget(group);
    layout->addWidget(new QCheckBox("下次跳过用户登录", &w));
    auto *iconOnly = new QToolButton(&w);
    iconOnly->setObjectName("btnIconOnly");
    iconOnly->setToolTip("only a tooltip");
    auto *hinted = new QToolButton(&w);
    hinted->setObjectName("btnHinted");
    hinted->setAccessibleName("展开或者收缩窗口");
    layout->addWidget(new QPushButton("确认", &w));
    // Another window is not part of this one.
    auto *other = new QDialog(&w);
    new QLineEdit(other);
    w.show();

    QStringList found = UnnamedInputs(&w);
    found.sort();
    QCOMPARE(found, (QStringList{"btnIconOnly (Button): \"\"", "cboInGroup (ComboBox): \"高级\"",
                                 "spinHidden (SpinBox): \"\"", "txtBare (EditableText): \"\"",
                                 "txtNote (EditableText): \"说明：\""}));
    QVERIFY(UnnamedInputs(other).size() == 1);
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
