/*
 * Downloads the fund list files one after another behind a modal progress dialog, then turns what
 * went wrong into messages. Run builds the batch, the dialog and a FundClient, starts the first
 * request through next() and enters the dialog's event loop. Each finished request reaches
 * fileDone, which records its outcome in the shared flags and the arrived count, then calls next()
 * for the following index. next() closes the dialog once the batch is cancelled, the connection
 * fails or the last list is done, and Run then derives allArrived and the problem text from those
 * flags.
 */
#include "FundListBatch.h"

#include "FundClient.h"
#include "app/TMain.h"
#include "funds/FundData.h"
#include "funds/FundListFile.h"
#include "funds/FundTypes.h"
#include "widgets/MessageService.h"

#include <QProgressDialog>

namespace {
// Each file owns 100 steps of the bar. Its progress notices fill the first 99, and the next file's
// start moves the bar to the next multiple. File index 2, with 50 of 100 bytes received, shows 200
// + 50 * 99 / 100 = 249.
constexpr int kStepsPerFile = 100;
}

FundListBatch::FundListBatch(TMain &main, QWidget *parent) : m_main(main), m_parent(parent) {}

FundListBatch::Result FundListBatch::Run(TMain &main, QWidget *parent, bool quiet)
{
    FundListBatch batch(main, parent);
    QProgressDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgFundDownload"));
    dialog.setWindowTitle(QStringLiteral("下载数据文件"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    dialog.setWindowModality(Qt::ApplicationModal);
    // Without these two calls, reaching the maximum would hide or reset the dialog; here only
    // next() closes it.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(0);
    dialog.setRange(0, funds::kListCount * kStepsPerFile);
    dialog.setMinimumWidth(320);
    FundClient client(main);
    batch.m_dialog = &dialog;
    batch.m_client = &client;
    // next() sees the cancelled flag and closes the dialog instead of starting another file.
    QObject::connect(&dialog, &QProgressDialog::canceled, &batch, [&batch] {
        batch.m_result.cancelled = true;
        if (batch.m_request) batch.m_request->cancel();
    });
    batch.next();
    dialog.exec();
    // Only a batch in which every one of the kListCount files was written counts as complete; a
    // cancelled batch or one ended early leaves arrived lower.
    batch.m_result.allArrived = batch.m_result.arrived == funds::kListCount;
    QStringList problems;
    // There is one message per kind, however many files hit it, in this fixed order; value(0)
    // leaves problem empty when there were none.
    if (batch.m_connectionFailed) problems << QStringLiteral("服务器连接故障，请稍后再试。");
    if (batch.m_fileMissing) problems << QStringLiteral("服务器数据文件访问故障，请稍后再试。");
    if (batch.m_listIncomplete) problems << QStringLiteral("服务器的基金列表不完整，原来的列表保留不变，请稍后再试。");
    if (batch.m_writeFailed) problems << QStringLiteral("无法写文件，请稍后再试。");
    batch.m_result.problem = problems.value(0);
    if (!quiet)
        for (const QString &p : problems) Messages::error(parent, p);
    return batch.m_result;
}

void FundListBatch::next()
{
    // Only a cancel or a connection failure ends the batch early; a missing file, an incomplete
    // list or a failed write lets it go on.
    if (m_result.cancelled || m_connectionFailed || m_index >= funds::kListCount) {
        // Cleared so that a later cancel does not reach a request that has already finished.
        m_request = nullptr;
        // Closed from the event loop, so exec() has started even when the
        // batch ends before its dialog was shown.
        QMetaObject::invokeMethod(m_dialog, [d = m_dialog] { d->accept(); }, Qt::QueuedConnection);
        return;
    }
    m_dialog->setLabelText(QStringLiteral("正在下载基金数据（%1/%2）...").arg(m_index + 1).arg(funds::kListCount));
    showProgress(m_index * kStepsPerFile);
    m_request = m_client->list(m_index);
    const int base = m_index * kStepsPerFile;
    // base is captured per file, so each file's notices stay in its own slice. A total of zero or
    // less, which means the length is unknown, leaves the bar unchanged.
    connect(m_request, &FundRequest::progress, this, [this, base](qint64 received, qint64 total) {
        if (total > 0) showProgress(base + int(received * (kStepsPerFile - 1) / total));
    });
    connect(m_request, &FundRequest::finished, this, &FundListBatch::fileDone);
}

void FundListBatch::showProgress(int value)
{
    // A modal progress dialog handles events inside setValue(); a progress
    // notice arriving in there must not set the value again.
    if (m_showing) return;
    m_showing = true;
    m_dialog->setValue(value);
    m_showing = false;
}

void FundListBatch::fileDone()
{
    // Taken and cleared first, so the cancel handler no longer sees a finished request.
    FundRequest *r = m_request;
    m_request = nullptr;
    switch (r->outcome()) {
    case FundRequest::Outcome::Arrived:
        // Only a file that reads as a fund list replaces the one held: an
        // error page or a body cut short without a declared length does not.
        if (!IsWholeFundList(r->body())) {
            m_listIncomplete = true;
        } else if (ReplaceFileWith(FundListPath(m_main, m_index), r->body())) {
            ++m_result.arrived;
        } else {
            m_writeFailed = true;
        }
        break;
    case FundRequest::Outcome::ErrorStatus:
        // 404 or 410 means the file is not on the server, and the batch goes on. Any other status
        // counts as a connection failure and ends it.
        if (r->status() == 404 || r->status() == 410) m_fileMissing = true;
        else m_connectionFailed = true;
        break;
    // The cancel handler has already set the flag, and next() ends the batch on it.
    case FundRequest::Outcome::Cancelled: break;
    default: m_connectionFailed = true; break;
    }
    // deleteLater is used because this runs inside the request's own finished notice.
    r->deleteLater();
    // The index moves on whatever the outcome, so no file is retried within one batch.
    ++m_index;
    next();
}
