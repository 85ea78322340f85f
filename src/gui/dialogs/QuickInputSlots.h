#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TfrmShouZhiInput;

/// The five quick-input presets of the ledger dialog, kept in my.ini section
/// "szfastinput": "count" and "slot<N>" = kind, sub-kind, payment mode, card,
/// assignee and description joined by ",".
///
/// A field holding a comma or "%" is written with those characters as %2C and
/// %25, and an empty field as a single blank (as the cash card always was), so
/// no field can shift the ones after it; values written without them read the
/// same as before.
class QuickInputSlots : public QObject {
    Q_OBJECT
public:
    QuickInputSlots(TfrmShouZhiInput &dialog, QGroupBox *slotGroup, QLabel *hotkeyLabel,
                    QGroupBox *setupGroup, QLineEdit *noteBox, QPushButton *saveButton);

    /// Reads the slots and rebuilds the radio items, buttons and labels.
    void Build();
    /// Removes the slot buttons and labels.
    void RemoveButtons();
    /// Applies slot n when it is used.
    void Apply(int n);
    /// "保存到指定编号".
    void Save();
    int Count() const;

    /// The six fields of a slot value, decoded.
    static QStringList SplitValue(const QString &value);
    /// A slot value from six fields, encoded.
    static QString JoinValue(const QStringList &fields);

private:
    QString myIni() const;

    TfrmShouZhiInput &m_dialog;
    QGroupBox *m_slotGroup, *m_setupGroup;
    QLabel *m_hotkeyLabel;
    QLineEdit *m_note;
    QPushButton *m_save;
    QButtonGroup *m_radios;
};
