/*
 * Builds the modal about box: a version tab with a drawn logo, the program's version and four
 * labels of computer facts, and a contact tab filled once from the installation's about.ini. The
 * fact labels stay empty until showEvent fills them from the facts source, which is held by
 * reference and so must outlive the dialog.
 */
#include "TfrmAbout.h"

#include "app/Version.h"
#include "platform/SystemFacts.h"
#include "settings/IniFile.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Gives the label an object name so it can be found by name later; the parent owns it.
QLabel *named(const char *name, QWidget *parent, const QString &text = {})
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Both address and text are HTML-escaped, so a value such as a&b in about.ini shows literally
// instead of being read as markup.
QString link(const QString &href, const QString &text)
{
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(href.toHtmlEscaped(), text.toHtmlEscaped());
}
} // namespace

QPixmap TfrmAbout::Logo(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs diagonally from the top-left to the bottom-right corner; at size 96 the
    // rounded square spans 2 to 94 with corner radius 16.
    QLinearGradient g(0, 0, size, size);
    g.setColorAt(0, QColor(0x2E, 0x8B, 0x57));
    g.setColorAt(1, QColor(0x1E, 0x5A, 0x9C));
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(2, 2, size - 4, size - 4), size / 6.0, size / 6.0);
    p.fillPath(rounded, g);
    // A ledger page with a coin: the household book.
    p.setPen(QPen(QColor(255, 255, 255, 220), size / 32.0));
    const QRectF page(size * 0.22, size * 0.18, size * 0.44, size * 0.58);
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawRoundedRect(page, size / 24.0, size / 24.0);
    for (int i = 1; i <= 3; ++i) {
        // Dividing by 4.5 puts the three rules at about 22%, 44% and 67% of the page height; at
        // size 96 the page is 42.24 by 55.68 pixels from (21.12, 17.28).
        const double y = page.top() + page.height() * i / 4.5;
        p.drawLine(QPointF(page.left() + size * 0.06, y), QPointF(page.right() - size * 0.06, y));
    }
    p.setBrush(QColor(0xFF, 0xC8, 0x3D));
    p.setPen(QPen(QColor(0xB8, 0x86, 0x0B), size / 40.0));
    // The coin starts at 52% of the size, so it overlaps the page's lower right corner, which ends
    // at 66% across and 76% down.
    const QRectF coin(size * 0.52, size * 0.52, size * 0.32, size * 0.32);
    p.drawEllipse(coin);
    QFont f = p.font();
    f.setPixelSize(int(size * 0.2));
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x8B, 0x5A, 0x00));
    p.drawText(coin, Qt::AlignCenter, QStringLiteral("¥"));
    return pm;
}

TfrmAbout::TfrmAbout(const QString &configFolder, const ISystemFactsSource &facts, QWidget *parent)
    : QDialog(parent), m_facts(facts)
{
    setObjectName(QStringLiteral("TfrmAbout"));
    setWindowTitle(QStringLiteral("Velora-理财账本-关于"));
    setModal(true);
    // Closing only hides the box, so the caller can keep it and show it again, and showEvent then
    // reads fresh facts.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *layout = new QVBoxLayout(this);
    pageAbout = new QTabWidget(this);
    pageAbout->setObjectName(QStringLiteral("pageAbout"));
    layout->addWidget(pageAbout, 1);

    // 版本
    auto *version = new QWidget(pageAbout);
    version->setObjectName(QStringLiteral("tabAboutVersion"));
    auto *vh = new QHBoxLayout(version);
    lblLogo = named("lblLogo", version);
    lblLogo->setPixmap(Logo(96));
    lblLogo->setAccessibleName(QStringLiteral("Velora-理财账本标志"));
    lblLogo->setAlignment(Qt::AlignTop);
    vh->addWidget(lblLogo);
    auto *lines = new QVBoxLayout;
    lblVersion = named("lblVersion", version, QStringLiteral("Velora-理财账本 版本：") + Version::FileVersion());
    QFont big = lblVersion->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.2);
    lblVersion->setFont(big);
    lines->addWidget(lblVersion);
    lines->addSpacing(8);
    lblOS = named("lblOS", version);
    lblCpuType = named("lblCpuType", version);
    lblCPUHz = named("lblCPUHz", version);
    lblMem = named("lblMem", version);
    for (QLabel *l : {lblOS, lblCpuType, lblCPUHz, lblMem}) {
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(l);
    }
    lines->addStretch();
    vh->addLayout(lines, 1);
    pageAbout->addTab(version, QStringLiteral("版本"));

    // 联系方式: the installation says where the maker is reached.
    const QString ini = configFolder + QStringLiteral("about.ini"), s = QStringLiteral("contact");
    // configFolder is joined to the file name without a separator, so it must already end with
    // one; an empty value leaves its label blank while its caption row remains.
    const QString website = ReadIniString(ini, s, QStringLiteral("website"), QString());
    const QString email = ReadIniString(ini, s, QStringLiteral("email"), QString());
    const QString weibo = ReadIniString(ini, s, QStringLiteral("weibo"), QString());
    const QString phone = ReadIniString(ini, s, QStringLiteral("phone"), QString());
    auto *contact = new QWidget(pageAbout);
    contact->setObjectName(QStringLiteral("tabAboutContact"));
    auto *g = new QGridLayout(contact);
    lblWebsite = named("lblWebsite", contact, website.isEmpty() ? QString() : link(website, website));
    lblEmail = named("lblEmail", contact, email.isEmpty() ? QString() : link(QStringLiteral("mailto:") + email, email));
    lblWeibo = named("lblWeibo", contact, weibo.isEmpty() ? QString() : link(weibo, weibo));
    lblPhone = named("lblPhone", contact, phone);
    const QList<QPair<QString, QLabel *>> rows = {{QStringLiteral("官方网站："), lblWebsite},
                                                  {QStringLiteral("电子邮件："), lblEmail},
                                                  {QStringLiteral("新浪微博："), lblWeibo},
                                                  {QStringLiteral("客服热线："), lblPhone}};
    int r = 0;
    for (const auto &[caption, value] : rows) {
        g->addWidget(new QLabel(caption, contact), r, 0);
        // Only the phone is plain text, so it is never parsed as markup; the other three hold
        // escaped links that open externally when clicked.
        value->setTextFormat(value == lblPhone ? Qt::PlainText : Qt::RichText);
        value->setOpenExternalLinks(true);
        value->setTextInteractionFlags(value == lblPhone ? Qt::TextSelectableByMouse
                                                         : Qt::TextBrowserInteraction);
        g->addWidget(value, r++, 1);
    }
    g->setColumnStretch(1, 1);
    // After the loop r is 4, so the empty fifth row takes all spare height and keeps the four rows
    // at the top.
    g->setRowStretch(r, 1);
    pageAbout->addTab(contact, QStringLiteral("联系方式"));

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    bottom->addWidget(btnClose);
    layout->addLayout(bottom);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    resize(480, 300);
}

// The labels are set before the base showEvent so the first paint already shows them; each showing
// reads the facts again.
void TfrmAbout::showEvent(QShowEvent *e)
{
    // The facts of the computer are read when the window is shown.
    const AboutLines l = FormatAboutLines(m_facts.read());
    lblOS->setText(l.os);
    lblCpuType->setText(l.cpuType);
    lblCPUHz->setText(l.cpuHz);
    lblMem->setText(l.memory);
    QDialog::showEvent(e);
}
