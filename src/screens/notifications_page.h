#pragma once

#include "data/notifications.h"
#include "screens/shared/nav.h"
#include "screens/shared/page_forward.h"
#include "toolkit/load_sequence.h"
#include "toolkit/page.h"

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QToolButton>

#include <optional>

namespace vornix::ui {

class LazyColumn;

class PictureFetcher;

// The page a notice concerns, decided from the notice alone (no page is built): by kind, and
// for an offer by its exact "open" text; none when it leads nowhere.
std::optional<NoticeTarget> noticeTarget(const data::AppNotice& notice);

// Starts a forced revalidation without waiting for it and pushes the notice's page, or the
// notifications list when it leads nowhere, on the navigator enclosing `context`. Returns the
// page pushed (null without a navigator).
toolkit::Page* openNotice(const QWidget* context, data::Session* session, const data::AppNotice& notice);

// The look of a notice card.
QColor noticeColor(const data::AppNotice& notice);
QString noticeIcon(const data::AppNotice& notice);  // a Material icon name
// The time label of a notice created at `time`, seen at `now`: by the time elapsed between the
// two instants, so a clock change moves no label.
QString noticeWhen(const QDateTime& time, const QDateTime& now);

// The notices of the account, newest first as the service lists them; showing them marks them
// seen. A card whose notice leads somewhere opens that page over the list.
class NotificationsPage : public toolkit::Page {
    Q_OBJECT
public:
    // `pictures` (taken over; null: a fetcher of the page's own) loads the notices' pictures.
    explicit NotificationsPage(data::Session* session, PictureFetcher* pictures = nullptr, QWidget* parent = nullptr);

    const std::optional<QList<data::AppNotice>>& notices() const { return m_notices; }
    const std::optional<QString>& error() const { return m_error; }
    SmsScaffold* scaffold() const { return m_scaffold; }

    QCoro::Task<void> load();

private:
    struct Picture {
        bool done = false;
        QImage image;  // null when it failed
    };

    void build();
    void render();
    void tapped(const data::AppNotice& notice);
    void wantPicture(const QString& address);
    void showPicture(const QString& address);
    static QCoro::Task<void> runPicture(QPointer<NotificationsPage> page, QPointer<PictureFetcher> fetcher,
                                        QString address);

    data::Session* m_session;
    PictureFetcher* m_pictures;
    std::optional<QList<data::AppNotice>> m_notices;
    std::optional<QString> m_error;
    toolkit::LoadSequence m_loads;
    QHash<QString, Picture> m_pictureState;  // every address asked for while the page lives
    QPointer<toolkit::Page> m_opened;        // the page the last tap opened

    SmsScaffold* m_scaffold = nullptr;
    LoadState* m_loadState = nullptr;
    QWidget* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_cards = nullptr;
    LazyColumn* m_lazyCards = nullptr;
};

// The top bar's bell: follows the unread count with a red badge ("1" to "9", then "9+") and
// opens the notifications list, one at a time.
class NotificationBell : public QToolButton {
    Q_OBJECT
public:
    explicit NotificationBell(data::Session* session, QWidget* parent = nullptr);

    // "" while nothing is unread.
    QString badgeText() const;
    static QString badgeText(qint64 unread);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void open();

    data::Session* m_session;
    qint64 m_unread = 0;
    QPointer<toolkit::Page> m_opened;
};

}
