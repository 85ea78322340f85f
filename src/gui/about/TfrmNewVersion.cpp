/*
 * Shows a modal offer of a newer version built from an UpdateInfo: a headline with an optional
 * release date, the running version, the notes as plain text and the download address, with
 * buttons to open the address or decline. Opening goes through a replaceable function kept at file
 * scope, falling back to the desktop's URL handler when none is set.
 */
#include "TfrmNewVersion.h"
#include "widgets/LabelBuddy.h"

#include "app/Version.h"
#include "widgets/MessageService.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Shared by every dialog of this kind; empty until setUrlOpener is called.
std::function<bool(const QUrl &)> g_opener;
} // namespace

void TfrmNewVersion::setUrlOpener(std::function<bool(const QUrl &)> opener) { g_opener = std::move(opener); }

TfrmNewVersion::TfrmNewVersion(const UpdateInfo &info, QWidget *parent) : QDialog(parent), m_info(info)
{
    setObjectName(QStringLiteral("frmNewVersion"));
    setWindowTitle(Messages::caption() + QStringLiteral("-发现新版本"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    QString headline = QStringLiteral("发现新版本：") + info.version;
    if (!info.date.isEmpty()) headline += QStringLiteral("（发布日期：") + info.date + QStringLiteral("）");
    lblNewVersion = new QLabel(headline, this);
    lblNewVersion->setObjectName(QStringLiteral("lblNewVersion"));
    QFont f = lblNewVersion->font();
    f.setBold(true);
    lblNewVersion->setFont(f);
    lblCurrentVersion = new QLabel(QStringLiteral("您现在使用的版本：") + Version::FileVersion(), this);
    lblCurrentVersion->setObjectName(QStringLiteral("lblCurrentVersion"));
    layout->addWidget(lblNewVersion);
    layout->addWidget(lblCurrentVersion);
    txtNotes = new QTextBrowser(this);
    txtNotes->setObjectName(QStringLiteral("txtNotes"));
    // setPlainText keeps any markup in the server's notes from being rendered; the lines are
    // joined with a newline.
    txtNotes->setPlainText(info.notes.join(u'\n'));
    auto *notesLabel = BuddyLabel(QStringLiteral("新版本说明："), txtNotes, this);
    layout->addWidget(notesLabel);
    layout->addWidget(txtNotes, 1);
    lblDownload = new QLabel(QStringLiteral("下载地址：") + info.url, this);
    lblDownload->setObjectName(QStringLiteral("lblDownload"));
    lblDownload->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblDownload->setWordWrap(true);
    layout->addWidget(lblDownload);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnUpdateDownload = new QPushButton(QStringLiteral("打开下载页面"), this);
    btnUpdateDownload->setObjectName(QStringLiteral("btnUpdateDownload"));
    btnUpdateDownload->setDefault(true);
    btnUpdateLater = new QPushButton(QStringLiteral("以后再说"), this);
    btnUpdateLater->setObjectName(QStringLiteral("btnUpdateLater"));
    buttons->addWidget(btnUpdateDownload);
    buttons->addWidget(btnUpdateLater);
    layout->addLayout(buttons);

    // Only a web address is opened: the file comes from a server and must not
    // start anything on this computer.
    const QUrl url(info.url);
    // An address with any other scheme, such as file or ftp, or one that fails to parse leaves the
    // button disabled, so only the selectable text remains.
    const bool web = url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    btnUpdateDownload->setEnabled(web);
    connect(btnUpdateDownload, &QPushButton::clicked, this, [this, url] {
        // The address is captured by value when the dialog is built. A failed open warns with the
        // raw address so it can be copied, and the dialog is accepted either way.
        const bool opened = g_opener ? g_opener(url) : QDesktopServices::openUrl(url);
        if (!opened) Messages::warning(this, QStringLiteral("无法打开下载页面，请在浏览器中打开：\r\n") + m_info.url);
        accept();
    });
    connect(btnUpdateLater, &QPushButton::clicked, this, &QDialog::reject);
    resize(440, 320);
}
