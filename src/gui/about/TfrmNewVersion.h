#pragma once
#include "update/UpdateInfo.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTextBrowser;

/// The update facility's offer of a newer version: what it is, what is new,
/// and the way to it (the download address opens in the web browser).
class TfrmNewVersion : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNewVersion(const UpdateInfo &info, QWidget *parent = nullptr);

    /// Opens an address in the browser (tests replace it).
    static void setUrlOpener(std::function<bool(const QUrl &)> opener);

    QLabel *lblNewVersion, *lblCurrentVersion, *lblDownload;
    QTextBrowser *txtNotes;
    QPushButton *btnUpdateDownload, *btnUpdateLater;

private:
    UpdateInfo m_info;
};
