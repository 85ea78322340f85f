#pragma once
#include <QObject>

class QProgressDialog;
class QWidget;
class FundClient;
class FundRequest;
class TMain;

/// Fetches the nine fund list files into the fund folder behind a modal
/// progress dialog ("下载数据文件", "取消"); file and server names are not
/// shown. Each file replaces the old one only when it arrived complete and
/// reads as a fund list; a file missing on the server, or one that is not a
/// whole list (empty, its last line cut), leaves the old one and the batch
/// goes on; a connection failure ends the
/// batch. The messages come after the dialog closed, once per kind.
class FundListBatch : public QObject {
    Q_OBJECT
public:
    struct Result {
        bool allArrived = false; ///< all nine files replaced
        bool cancelled = false;
        int arrived = 0;
        QString problem; ///< the first failure message, empty when none
    };

    /// Runs the batch modally and shows its failure messages (`quiet`: shows
    /// none; Result::problem says the first).
    static Result Run(TMain &main, QWidget *parent, bool quiet = false);

private:
    FundListBatch(TMain &main, QWidget *parent);
    void next();
    void fileDone();
    void showProgress(int value);

    TMain &m_main;
    QWidget *m_parent;
    QProgressDialog *m_dialog = nullptr;
    FundClient *m_client = nullptr;
    FundRequest *m_request = nullptr;
    int m_index = 0;
    Result m_result;
    bool m_connectionFailed = false;
    bool m_fileMissing = false;
    bool m_listIncomplete = false;
    bool m_writeFailed = false;
    bool m_showing = false;
};
