#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class QTabWidget;
class ISystemFactsSource;

/// The about box: the program's logo and version with facts about the
/// computer, and the maker's contact page (links read from the
/// installation's config/about.ini, so an installer can set them).
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    TfrmAbout(const QString &configFolder, const ISystemFactsSource &facts, QWidget *parent = nullptr);

    /// The program's logo, drawn.
    static QPixmap Logo(int size);

    QTabWidget *pageAbout;
    QLabel *lblLogo, *lblVersion, *lblOS, *lblCpuType, *lblCPUHz, *lblMem;
    QLabel *lblWebsite, *lblEmail, *lblWeibo, *lblPhone;
    QPushButton *btnClose;

protected:
    void showEvent(QShowEvent *e) override;

private:
    const ISystemFactsSource &m_facts;
};
