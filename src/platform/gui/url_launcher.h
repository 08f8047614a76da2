#pragma once

#include <QCoroTask>
#include <QList>
#include <QUrl>

namespace vornix::platform {

// Opens an address outside the program.
class UrlLauncher {
public:
    enum class Mode { ExternalBrowser, InAppView };
    virtual ~UrlLauncher() = default;
    // False when nothing could open it.
    virtual QCoro::Task<bool> open(QUrl url, Mode mode = Mode::ExternalBrowser) = 0;
};

// The desktop's default handler; desktops have no in-app browser view, so both modes use it.
class DesktopUrlLauncher final : public UrlLauncher {
public:
    QCoro::Task<bool> open(QUrl url, Mode mode) override;
};

// For tests: records what was opened and answers as told.
class RecordingUrlLauncher final : public UrlLauncher {
public:
    QCoro::Task<bool> open(QUrl url, Mode mode) override;
    QList<QUrl> opened;
    QList<Mode> modes;
    bool succeed = true;
};

}
