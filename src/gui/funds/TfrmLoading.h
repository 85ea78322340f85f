#pragma once
#include <QDialog>

class QLabel;
class FundClient;
class FundRequest;
class TMain;

/// The waiting window: small, modal, without buttons, "正在下载数据，请稍候..."
/// with the line "按 Esc 键取消" below it from the start.
/// Shown, it fetches what TMain::QueryMode names (the NAV of QueryFundCode on
/// QueryDate, the list date, or the recent NAVs of QueryFundCode) and closes
/// when the reply is in and taken. A reply is taken only whole: it is parsed
/// first, then written to its file through a temporary file, and only then
/// are LatestNet, ServerListDate or FundDetails changed. A failed request
/// shows its messages and leaves the window open (Esc or the close box
/// closes it); a reply that does not read shows why and closes the window;
/// either way nothing is changed.
class TfrmLoading : public QDialog {
    Q_OBJECT
public:
    TfrmLoading(TMain &main, QWidget *parent);
    ~TfrmLoading() override;

    /// Runs the request; Accepted when its result was taken.
    int exec() override;
    /// True once the request failed (the window then waits to be closed).
    bool failed() const { return m_failed; }
    /// Quiet (a download the program starts by itself): a failure shows no
    /// box and closes the window; problem() then says what went wrong.
    void setQuiet(bool quiet) { m_quiet = quiet; }
    /// Why the last run took nothing (the first message of its failure).
    QString problem() const { return m_problem; }

    /// Closing (Esc, the close box) stops a request still out.
    void reject() override;

    QLabel *lblLoading;
    /// "按 Esc 键取消", shown from the start.
    QLabel *lblCancelHint;

private:
    void finished();
    void fail(const QStringList &messages);
    bool take(const QByteArray &body, QString &error);

    TMain &m_main;
    FundClient *m_client = nullptr;
    FundRequest *m_request = nullptr;
    bool m_failed = false;
    bool m_quiet = false;
    QString m_problem;
};
