/*
 * Runs a modal waiting dialog that sends one fund-server request, chosen by TMain::QueryMode, and
 * stores the reply. exec resets the state, creates a fresh FundClient, starts the request, runs
 * the dialog loop, then deletes the client. The request's finished notice leads to finished().
 * There, take() parses the body, writes its file and only then sets the TMain fields. Failures go
 * through fail(): in quiet mode the window closes with the first message in problem(); otherwise
 * the messages are shown and the window waits for Esc or the close box, and reject() cancels a
 * pending request.
 */
#include "TfrmLoading.h"

#include "FundClient.h"
#include "app/TMain.h"
#include "funds/FundData.h"
#include "funds/FundReplies.h"
#include "widgets/MessageService.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
// The general line: it goes into the label after a failure and joins each specific failure
// message.
const QString kGeneral = QStringLiteral("网络连接故障，请稍后再试。");
}

TfrmLoading::TfrmLoading(TMain &main, QWidget *parent) : QDialog(parent), m_main(main)
{
    setObjectName(QStringLiteral("frmLoading"));
    setWindowTitle(main.AppTitle);
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    lblLoading = new QLabel(QStringLiteral("正在下载数据，请稍候..."), this);
    lblLoading->setObjectName(QStringLiteral("lblLoading"));
    lblLoading->setAlignment(Qt::AlignCenter);
    layout->addWidget(lblLoading);
    // A slow server is no trap: the way out is said from the start.
    lblCancelHint = new QLabel(QStringLiteral("按 Esc 键取消"), this);
    lblCancelHint->setObjectName(QStringLiteral("lblCancelHint"));
    lblCancelHint->setAlignment(Qt::AlignCenter);
    layout->addWidget(lblCancelHint);
    setMinimumWidth(260);
}

TfrmLoading::~TfrmLoading() = default;

int TfrmLoading::exec()
{
    // Reset so that a dialog run more than once starts clean.
    m_failed = false;
    m_problem.clear();
    lblLoading->setText(QStringLiteral("正在下载数据，请稍候..."));
    lblCancelHint->setText(QStringLiteral("按 Esc 键取消"));
    // A client left from an earlier run is removed before a new one is made.
    delete m_client;
    m_client = new FundClient(m_main, this);
    // Any mode other than these two asks for the fund details.
    switch (m_main.QueryMode) {
    case FundNetQuery: m_request = m_client->nav(m_main.QueryFundCode, m_main.QueryDate); break;
    case ListDateQuery: m_request = m_client->listDate(); break;
    default: m_request = m_client->details(m_main.QueryFundCode); break;
    }
    // Connected before the loop starts, so a reply that arrives during exec reaches finished().
    connect(m_request, &FundRequest::finished, this, &TfrmLoading::finished);
    const int result = QDialog::exec();
    // Cleared before the client is deleted, so nothing later touches the request.
    m_request = nullptr;
    delete m_client; // stops a request still out
    m_client = nullptr;
    return result;
}

void TfrmLoading::reject()
{
    // Closing the window while the request is out stops it: nothing is changed.
    if (m_request && m_request->outcome() == FundRequest::Outcome::Pending) m_request->cancel();
    QDialog::reject();
}

void TfrmLoading::finished()
{
    FundRequest *r = m_request;
    // A notice is ignored when there is no request or the window has already closed.
    if (!r || !isVisible()) return;
    switch (r->outcome()) {
    case FundRequest::Outcome::Arrived: {
        QString error;
        // take() succeeding is the only path to Accepted.
        if (take(r->body(), error)) {
            accept();
            return;
        }
        // An empty error means take() failed on the file write, and fail() has already set the
        // state.
        if (!error.isEmpty()) {
            // The reply came but does not read: say why and close.
            m_problem = error;
            if (!m_quiet) Messages::error(this, error);
            QDialog::reject();
        }
        return; // a file that could not be written: fail() has spoken
    }
    case FundRequest::Outcome::TimedOut:
        // The deadline is in milliseconds, and integer division gives seconds: 15000 shows 15,
        // 1500 shows 1.
        fail({QStringLiteral("服务器在 %1 秒内没有送完数据，请稍后再试。").arg(FundServerDeadlineMs(m_main) / 1000),
              kGeneral});
        return;
    case FundRequest::Outcome::Unreachable:
        fail({QStringLiteral("服务器无法访问，请稍后再试。"), kGeneral});
        return;
    case FundRequest::Outcome::ConnectionLost:
        fail({QStringLiteral("检测到互联网连接中断，请稍后再试。"), kGeneral});
        return;
    case FundRequest::Outcome::ErrorStatus:
        // The fund server answers a code it does not know with 400: that is
        // no network fault, and the family is told what to check.
        if (r->status() == 400 && m_main.QueryMode != ListDateQuery) {
            m_problem = QStringLiteral("没有找到基金代码“%1”，请检查基金代码。").arg(m_main.QueryFundCode);
            if (!m_quiet) Messages::information(this, m_problem);
            QDialog::reject();
            return;
        }
        // Any other error status, and a 400 for the list date, gets only the general message.
        [[fallthrough]];
    case FundRequest::Outcome::TooLarge:
        fail({kGeneral});
        return;
    case FundRequest::Outcome::Cancelled:
    // Cancelled follows Esc, which has already closed the window; Pending means nothing has come
    // yet.
    case FundRequest::Outcome::Pending:
        return;
    }
}

void TfrmLoading::fail(const QStringList &messages)
{
    m_failed = true;
    // The first message is kept, so a time-out leaves its own line in problem() rather than the
    // general one.
    m_problem = messages.value(0);
    if (m_quiet) {
        QDialog::reject();
        return;
    }
    // When not quiet, the window stays open with the general line; the hint now says Esc closes
    // it.
    lblLoading->setText(kGeneral);
    lblCancelHint->setText(QStringLiteral("按 Esc 键关闭本窗口"));
    for (const QString &m : messages) Messages::error(this, m);
}

bool TfrmLoading::take(const QByteArray &body, QString &error)
{
    QString writeError;
    // The reply body goes into the fund folder under the mode's file name; a failed write reports
    // the general line and a write message.
    auto write = [&](const QString &name) {
        if (ReplaceFileWith(m_main.FundFolder + name, body, &writeError)) return true;
        fail({kGeneral, QStringLiteral("无法写文件，请稍后再试。")});
        return false;
    };
    switch (m_main.QueryMode) {
    case FundNetQuery: {
        // Each branch parses before writing, so a reply that does not read leaves both the file
        // and TMain untouched. TMain is changed only after the file is written.
        const auto r = ParseNavQuote(body);
        if (!r.ok) {
            error = AsSentence(r.error);
            return false;
        }
        if (!write(QStringLiteral("xml.txt"))) return false;
        m_main.LatestNet = r.value.units;
        m_main.LatestNetDate = r.value.netDate;
        return true;
    }
    case ListDateQuery: {
        const auto r = ParseListDateReply(body);
        if (!r.ok) {
            error = AsSentence(r.error);
            return false;
        }
        if (!write(QStringLiteral("date.xml"))) return false;
        m_main.ServerListDate = r.value;
        return true;
    }
    default: {
        const auto r = ParseFundDetailReply(body);
        if (!r.ok) {
            error = AsSentence(r.error);
            return false;
        }
        if (!write(QStringLiteral("funddetail.txt"))) return false;
        m_main.FundDetails = r.value;
        // The count follows the parsed list's size.
        m_main.FundDetailCount = int(r.value.size());
        return true;
    }
    }
}
