#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

class QNetworkAccessManager;

namespace vornix::data {

// One entry of the release feed on the maker's web site.
struct WindowsRelease {
    QString version;
    qint64 build = 0;
    QString url;     // the installer's address
    QString sha256;  // lower-case hexadecimal
    qint64 size = 0; // the installer's size in bytes, 0 when unknown
    QString notes;   // trimmed

    // Throws RecordError when "build" or "size" is neither a number nor missing.
    static WindowsRelease fromJson(const nlohmann::ordered_json& object);

    bool operator==(const WindowsRelease&) const = default;
};

// A failed check, download or installer start. The message names the step and the
// HTTP status where there is one ("Update check failed (404)").
class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString message() const { return QString::fromUtf8(what()); }
};

// The downloaded installer does not match the feed's digest. A kind of its own: the
// update dialog shows this message, and a general one for every other failure.
class UpdateDamagedError : public std::runtime_error {
public:
    UpdateDamagedError();
    QString message() const { return QString::fromUtf8(what()); }
};

// Where the running program's version and build come from; tests count the reads.
class PackageInfo {
public:
    virtual ~PackageInfo() = default;
    virtual QString version() const = 0;
    virtual QString buildNumber() const = 0;
};

// The build settings compiled into the program.
std::shared_ptr<PackageInfo> buildPackageInfo();

struct WindowsUpdaterOptions {
    std::shared_ptr<PackageInfo> package;  // empty: the build settings
    QString siteUrl;                       // empty: BuildSettings::siteUrl()
    std::function<void(int)> exit;         // empty: ends the application with the code
    int idleTimeoutMs = 30'000;            // a download that receives nothing this long fails
    qint64 minSizeCap = qint64(512) << 20; // a download is stopped past max(4 × the feed's size, this)
    qint64 maxFeedBytes = 256 << 10;       // the feed is a few hundred bytes; a longer one fails the check
};

// Reads the release feed, downloads and verifies the installer and starts it. The program
// uses the one `instance()`; tests construct their own with injected options and may
// override the operations to drive the update dialog.
class WindowsUpdater : public QObject {
    Q_OBJECT
public:
    static WindowsUpdater& instance();

    explicit WindowsUpdater(WindowsUpdaterOptions options = {}, QObject* parent = nullptr);
    ~WindowsUpdater() override;

    // The running version as "<version> (<build>)", empty until the first check read it.
    virtual QString currentLabel() const { return m_currentLabel; }
    // The result of the last check.
    std::optional<WindowsRelease> available() const { return m_available; }

    // The newer release that the feed offers, or none; failures reach the caller.
    virtual QCoro::Task<std::optional<WindowsRelease>> check();

    // Downloads the installer into a new temporary folder and verifies its digest.
    // `onProgress` gets the fraction received (0 to 1) whenever the total size is known.
    // Returns the installer's absolute path. Throws UpdateDamagedError on a digest
    // mismatch, UpdateError on any other failure; the folder is removed on every failure.
    virtual QCoro::Task<QString> download(WindowsRelease release, std::function<void(double)> onProgress);
    // Stops the running download: it fails with "Download cancelled" and leaves no file.
    virtual void cancelDownload();

    // Starts the installer silently and ends the program with code 0. Throws UpdateError
    // when it cannot be started; the program then keeps running.
    virtual QCoro::Task<void> install(QString file);

    // The running build, read from the package information until it is known.
    QCoro::Task<qint64> currentBuild();

    // The installer's file name for a release: the version and build become one file-name
    // component (separators, ".." and characters Windows forbids give "_").
    static QString installerFileName(const QString& version, qint64 build);

    // The address of the maker's download page.
    QUrl downloadPageUrl() const;

    static constexpr int feedTimeoutMs = 20'000;
    static const QStringList installerArguments;

Q_SIGNALS:
    void availableChanged();

private:
    WindowsUpdaterOptions m_options;
    QNetworkAccessManager* m_network = nullptr;
    qint64 m_currentBuild = 0;
    QString m_currentLabel;
    std::optional<WindowsRelease> m_available;
    std::function<void()> m_cancel;
};

}
