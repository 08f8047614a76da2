#pragma once

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace vornix::ui {

// Loads the optional pictures of notices from the service's picture hosts: a network manager
// of its own (no credentials, no cookies, no cache), https only, redirects that stay on https,
// a size and a time limit and a check of the picture's size before it is decoded. Every fetch
// still running is aborted when the fetcher goes away.
class PictureFetcher : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 maxBytes = 2 * 1024 * 1024;
        int timeoutMs = 15'000;  // for the whole fetch
        int maxSide = 4096;      // pixels, each side
    };

    explicit PictureFetcher(QObject* parent = nullptr);
    PictureFetcher(Limits limits, QObject* parent = nullptr);
    ~PictureFetcher() override;

    const Limits& limits() const { return m_limits; }

    // The picture at `address`, or none when it is refused, fails, is too large or is no picture.
    // Never throws.
    virtual QCoro::Task<std::optional<QImage>> fetch(QUrl address);

protected:
    // Whether the fetcher goes to `address` (also each redirect's target): https with a host.
    virtual bool allowed(const QUrl& address) const;

private:
    static QCoro::Task<std::optional<QImage>> run(QPointer<PictureFetcher> self, QUrl address);
    QNetworkAccessManager* manager();

    Limits m_limits;
    QNetworkAccessManager* m_manager = nullptr;
    QList<QPointer<QNetworkReply>> m_running;
};

}
