#pragma once

#include "data/windows_updater.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vornix::ui {

struct UpdateDialogOptions {
    data::WindowsUpdater* updater = nullptr;  // null: WindowsUpdater::instance()
};

// The update dialog's content: the offer, the download with its progress, and the failure
// with a way out to the maker's download page.
class UpdateDialogContent : public QWidget {
    Q_OBJECT
public:
    UpdateDialogContent(data::WindowsRelease release, UpdateDialogOptions options,
                        QWidget* parent = nullptr);

    static constexpr int kPreferredWidth = 480;

    bool downloading() const { return m_downloading; }
    QSize sizeHint() const override;
    // Stops a running download; the dialog calls it when it closes.
    void stopDownload();

    // "Downloading…" while the size is unknown, else with the whole percentage (0 … 100).
    static QString progressText(std::optional<double> progress);

    static QString generalFailureText();

private:
    void render();
    bool isShown() const;
    static QCoro::Task<void> runUpdate(QPointer<UpdateDialogContent> self);
    static QCoro::Task<void> openDownloadPage(QUrl url);

    data::WindowsRelease m_release;
    data::WindowsUpdater* m_updater;

    bool m_downloading = false;
    std::optional<double> m_progress;
    std::optional<QString> m_error;

    QLabel* m_versionLine = nullptr;
    QWidget* m_notesBlock = nullptr;
    QWidget* m_progressBlock = nullptr;
    QWidget* m_errorBlock = nullptr;
    QLabel* m_notesHeading = nullptr;
    QLabel* m_notes = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressLabel = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_websiteLink = nullptr;
    QPushButton* m_laterButton = nullptr;
    QPushButton* m_mainButton = nullptr;
};

// Shows the update dialog over `context` and completes when it has closed. Returns at once,
// showing nothing, while another update dialog is showing. Throws when the dialog cannot be
// shown (no overlay host around `context`).
QCoro::Task<void> showUpdateDialog(QWidget* context, data::WindowsRelease release,
                                   UpdateDialogOptions options = {});

bool isUpdateDialogShowing();

// The root's update check: first after 8 s, then every 6 hours. A build is offered once per
// run this way (the settings page offers it again on demand); every failure is ignored.
class PeriodicUpdateCheck : public QObject {
    Q_OBJECT
public:
    // `context` gives the widget to show the dialog over, or null while no page is shown.
    explicit PeriodicUpdateCheck(std::function<QWidget*()> context, UpdateDialogOptions options = {},
                                 QObject* parent = nullptr);

    static constexpr int firstDelayMs = 8'000;
    static constexpr int periodMs = 21'600'000;

    void start();
    void stop();

    // One check; never throws.
    QCoro::Task<void> checkForUpdate();

    qint64 lastShownBuild() const { return m_lastShownBuild; }

private:
    static QCoro::Task<void> run(QPointer<PeriodicUpdateCheck> self);

    std::function<QWidget*()> m_context;
    UpdateDialogOptions m_options;
    QTimer* m_timer = nullptr;
    qint64 m_lastShownBuild = 0;
};

}
