#include "screens/notifications_page.h"

#include "screens/shared/page_work.h"

#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/shared/sms_form.h"
#include "toolkit/accessibility.h"
#include "toolkit/clock.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "widgets/app_drawer.h"
#include "widgets/dashboard/common.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/lazy_column.h"
#include "widgets/live_data.h"
#include "widgets/picture_fetcher.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"

#include <climits>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include <cmath>

namespace vornix::ui {
namespace {

using data::AppNotice;
using data::NoticeKind;

// A filled box with round corners.
class RoundBox : public QWidget {
public:
    RoundBox(QColor fill, double radius) : m_fill(fill), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.fillPath(path, m_fill);
    }

private:
    QColor m_fill;
    double m_radius;
};

// A notice's picture across the card's text column, 8 px below the body, its height following
// its width, clipped with round corners. Hidden, and taking no space, until a picture arrives.
class NoticePicture : public QWidget {
public:
    explicit NoticePicture(QString address) : m_address(std::move(address))
    {
        setObjectName(QStringLiteral("noticePicture"));
        setProperty("address", m_address);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMinimumWidth(1);
        setContentsMargins(0, kGap, 0, 0);
        hide();
    }

    const QString& address() const { return m_address; }
    const QImage& image() const { return m_image; }
    void setImage(QImage image)
    {
        m_image = std::move(image);
        setVisible(!m_image.isNull());
        updateGeometry();
        update();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        if (m_image.isNull() || m_image.width() <= 0)
            return 0;
        return kGap + int(std::llround(double(w) * m_image.height() / m_image.width()));
    }
    QSize sizeHint() const override { return QSize(200, heightForWidth(200)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF area(contentsRect());
        QPainterPath clip;
        clip.addRoundedRect(area, 10, 10);
        p.setClipPath(clip);
        p.drawImage(area, m_image);
    }

private:
    static constexpr int kGap = 8;
    QString m_address;
    QImage m_image;
};

// One notice: icon box, title, body, picture and time; tappable as a whole when it leads
// somewhere, with a chevron at the right.
class NoticeCard : public DashPanel {
public:
    NoticeCard(const AppNotice& notice, std::function<void()> onTap) : DashPanel(0), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("noticeCard"));
        setProperty("noticeId", notice.id);
        setProperty("tappable", bool(m_onTap));
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
        // Tab reaches every notice, so a reader can read each; the ones that lead somewhere
        // open with Enter or Space. The mouse gives no focus: a tap looks as it did.
        setFocusPolicy(Qt::TabFocus);
        toolkit::Accessibility::setRole(this, m_onTap ? QAccessible::Button : QAccessible::StaticText);
        setAccessibleName(notice.title);
        const QColor colour = noticeColor(notice);

        auto* row = new QHBoxLayout;
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(12);
        auto* box = new RoundBox(withOpacity(colour, 0.10), 12);
        box->setObjectName(QStringLiteral("noticeIconBox"));
        box->setFixedSize(40, 40);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel;
        icon->setObjectName(QStringLiteral("noticeIcon"));
        const QString iconName = noticeIcon(notice);
        toolkit::Icons::apply(icon, iconName, 21, colour);
        toolkit::Accessibility::hide(box);
        toolkit::Accessibility::hide(icon);
        icon->setProperty("icon", iconName);
        icon->setProperty("colour", colour.name());
        boxLayout->addWidget(icon, 0, Qt::AlignCenter);
        row->addWidget(box, 0, Qt::AlignTop);

        auto* column = nestedLayout<QVBoxLayout>(0);
        auto* title = textLabel(notice.title, pxFont(14.5, QFont::Bold), colors::nearBlack,
                                {.name = "noticeTitle", .wrap = true});
        title->setMinimumWidth(1);
        column->addWidget(title);
        column->addSpacing(3);
        auto* body = textLabel(notice.body, pxFont(13), colors::grey, {.name = "noticeBody", .wrap = true});
        body->setMinimumWidth(1);
        column->addWidget(body);
        if (const std::optional<QString> image = notice.image()) {
            m_picture = new NoticePicture(*image);
            column->addWidget(m_picture);
        }
        QString description = notice.body;
        if (notice.createdAt) {
            const QString when = noticeWhen(*notice.createdAt, toolkit::Clock::now());
            column->addSpacing(6);
            column->addWidget(textLabel(when, pxFont(11.5), colors::faint, {.name = "noticeWhen"}));
            description += u'\n' + when;
        }
        setAccessibleDescription(description);
        row->addLayout(column, 1);
        if (m_onTap) {
            auto* chevron = new QLabel;
            chevron->setObjectName(QStringLiteral("noticeChevron"));
            toolkit::Icons::apply(chevron, u"chevron_right", 20, colors::faint);
            toolkit::Accessibility::hide(chevron);
            row->addWidget(chevron, 0, Qt::AlignVCenter);
        }
        contentLayout()->addLayout(row);
    }

    NoticePicture* picture() const { return m_picture; }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (m_onTap && event->button() == Qt::LeftButton) {
            m_pressed = true;
            update();
        }
        DashPanel::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        m_pressed = false;
        update();
        if (tap && m_onTap)
            m_onTap();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        const bool press = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
        if (press && m_onTap && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!event->isAutoRepeat())
                m_onTap();
            return;
        }
        DashPanel::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        DashPanel::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        DashPanel::focusOutEvent(event);
        update();
    }
    void paintEvent(QPaintEvent* event) override
    {
        DashPanel::paintEvent(event);
        // Only for focus that came from the keyboard, along the card's round corners.
        if (hasKeyboardFocus(this)) {
            QPainter p(this);
            drawFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 15, colors::primary);
        }
        if (!m_pressed)
            return;
        // The press shade, inside the panel's corners.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        p.fillPath(path, withOpacity(colors::navy, 0.05));
    }

private:
    std::function<void()> m_onTap;
    NoticePicture* m_picture = nullptr;
    bool m_pressed = false;
};

QCoro::Task<void> pushPage(QPointer<toolkit::Navigator> nav, toolkit::Page* page)
{
    co_await nav->push(page);
}

}

std::optional<NoticeTarget> noticeTarget(const AppNotice& notice)
{
    switch (notice.kind()) {
    case NoticeKind::billing:
        return NoticeTarget::billing;
    case NoticeKind::senderId:
        return NoticeTarget::senderIds;
    case NoticeKind::schedule:
        return NoticeTarget::scheduleSms;
    case NoticeKind::offer: {
        const QString open = notice.openPage();
        if (open == u"recharge")
            return NoticeTarget::recharge;
        if (open == u"billing")
            return NoticeTarget::billing;
        if (open == u"send_sms")
            return NoticeTarget::sendSms;
        if (open == u"sender_ids")
            return NoticeTarget::senderIds;
        return std::nullopt;
    }
    case NoticeKind::other:
        break;
    }
    return std::nullopt;
}

toolkit::Page* openNotice(const QWidget* context, data::Session* session, const AppNotice& notice)
{
    session->api().syncNow();
    QPointer<toolkit::Navigator> nav = toolkit::Navigator::of(context);
    if (!nav)
        return nullptr;
    const std::optional<NoticeTarget> target = noticeTarget(notice);
    toolkit::Page* page = target ? pageForNotice(session, *target) : new NotificationsPage(session);
    platform::fireAndForget(pushPage(nav, page), "open notice");
    return page;
}

QColor noticeColor(const AppNotice& notice)
{
    if (notice.isProblem())
        return colors::danger;
    if (notice.isWarning())
        return colors::warning;
    switch (notice.kind()) {
    case NoticeKind::senderId:
        return colors::noticeSenderId;
    case NoticeKind::schedule:
        return colors::noticeSchedule;
    case NoticeKind::offer:
        return colors::noticeOffer;
    case NoticeKind::billing:
    case NoticeKind::other:
        break;
    }
    return colors::noticeBilling;
}

QString noticeIcon(const AppNotice& notice)
{
    switch (notice.kind()) {
    case NoticeKind::offer:
        return QStringLiteral("local_offer");
    case NoticeKind::other:
        return QStringLiteral("notifications_none");
    case NoticeKind::schedule:
        return QStringLiteral("schedule_send");
    case NoticeKind::senderId:
        return QStringLiteral("badge");
    case NoticeKind::billing:
        break;
    }
    if (notice.type == u"recharge_success" || notice.type == u"free_credit")
        return QStringLiteral("account_balance_wallet");
    if (notice.type.startsWith(u"slip"))
        return QStringLiteral("receipt");
    if (notice.type.startsWith(u"balance"))
        return QStringLiteral("savings");
    return QStringLiteral("request_quote");
}

QString noticeWhen(const QDateTime& time, const QDateTime& now)
{
    // Whole units of the elapsed time, truncated; a time ahead of now is "Just now".
    const qint64 ms = time.msecsTo(now);
    const qint64 minutes = ms / 60'000;
    if (minutes < 1)
        return QStringLiteral("Just now");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" min ago");
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + QStringLiteral(" h ago");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime local = time.toLocalTime();
    if (hours / 24 < 7)
        return english.toString(local, QStringLiteral("ddd, h:mm AP"));
    return english.toString(local, QStringLiteral("d MMM yyyy, h:mm AP"));
}

// ---- NotificationsPage ----

NotificationsPage::NotificationsPage(data::Session* session, PictureFetcher* pictures, QWidget* parent)
    : toolkit::Page(parent), m_session(session), m_pictures(pictures ? pictures : new PictureFetcher)
{
    setObjectName(QStringLiteral("NotificationsPage"));
    // The pictures' fetches end with the page.
    m_pictures->setParent(this);
    build();
    render();
    LiveData::whileMounted(this, &m_session->api(), [this] { platform::fireAndForget(load(), "notifications load"); });
}

void NotificationsPage::build()
{
    m_scaffold = new SmsScaffold(m_session, DrawerPlace::notifications, std::nullopt, QStringLiteral("Notifications"),
                                 QStringLiteral("Offers, billing, Sender IDs and scheduled SMS"));
    // The pull-down: a forced revalidation, awaited; a changed list comes back through the
    // data-change signal.
    data::ApiClient* api = &m_session->api();
    m_scaffold->setRefreshAction([api] { return api->syncNowAndWait(); });

    const LoadingBody body = loadingBody(this, m_scaffold, m_loadState, [this] { return load(); }, "notifications retry");

    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("emptyNotifications"));
    auto* e = layoutOn<QVBoxLayout>(m_empty, {32, 0, 32, 0}, 10);
    e->addStretch(1);
    auto* bell = new QLabel;
    toolkit::Icons::apply(bell, u"notifications_none", 52, colors::faint);
    toolkit::Accessibility::hide(bell);
    e->addWidget(bell, 0, Qt::AlignHCenter);
    auto* heading = textLabel(QStringLiteral("No notifications yet"), pxFont(16, QFont::Bold), colors::nearBlack,
                              {.name = "emptyTitle"});
    e->addWidget(heading, 0, Qt::AlignHCenter);
    auto* text = textLabel(
        QStringLiteral("Invoices, payments, Sender ID approvals and scheduled SMS updates will show up here."),
        pxFont(13), colors::grey, {.name = "emptyText", .wrap = true, .align = Qt::AlignHCenter});
    e->addWidget(text);
    e->addStretch(1);
    body.layout->addWidget(m_empty, 1);

    m_scroll = clearScroll();
    m_scroll->setObjectName(QStringLiteral("noticeScroll"));
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto* column = layoutOn<QVBoxLayout>(inner, {16, 16, 16, 32}, 0);
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(10);
    column->addLayout(m_cards);
    m_lazyCards = new LazyColumn(m_cards, m_scroll, this);
    column->addStretch(1);
    m_scroll->setWidget(inner);
    // setWidget turns the content's fill on, which hid the page's backdrop.
    inner->setAutoFillBackground(false);
    body.layout->addWidget(m_scroll, 1);
    m_scaffold->setBody(body.widget);
}

void NotificationsPage::render()
{
    const bool loaded = m_notices.has_value();
    m_loadState->setVisible(!loaded);
    m_loadState->setError(m_error);
    m_empty->setVisible(loaded && m_notices->isEmpty());
    m_scroll->setVisible(loaded && !m_notices->isEmpty());
    if (!loaded)
        return;

    // The cards (and their pictures) are built as the page scrolls to them.
    m_lazyCards->reset(int(std::min<qsizetype>(m_notices->size(), INT_MAX)), [this](int index) -> QWidget* {
        if (!m_notices || index >= m_notices->size())
            return nullptr;
        const AppNotice notice = (*m_notices)[index];
        std::function<void()> onTap;
        if (noticeTarget(notice))
            onTap = [this, notice] { tapped(notice); };
        auto* card = new NoticeCard(notice, std::move(onTap));
        if (NoticePicture* picture = card->picture()) {
            const auto known = m_pictureState.constFind(picture->address());
            if (known != m_pictureState.constEnd() && known->done)
                picture->setImage(known->image);
            else
                wantPicture(picture->address());
        }
        return card;
    });
}

void NotificationsPage::tapped(const AppNotice& notice)
{
    // One page per tap: nothing while the page opened last is still there.
    if (m_opened && m_opened->mounted())
        return;
    m_opened = openNotice(this, m_session, notice);
}

void NotificationsPage::wantPicture(const QString& address)
{
    // Each address once while the page lives, whatever became of it.
    if (m_pictureState.contains(address))
        return;
    m_pictureState.insert(address, Picture{});
    platform::fireAndForget(runPicture(this, m_pictures, address), "notice picture");
}

QCoro::Task<void> NotificationsPage::runPicture(QPointer<NotificationsPage> page, QPointer<PictureFetcher> fetcher,
                                                QString address)
{
    if (!fetcher)
        co_return;
    std::optional<QImage> image = co_await fetcher->fetch(QUrl(address));
    if (!page)
        co_return;
    Picture& state = page->m_pictureState[address];
    state.done = true;
    state.image = image.value_or(QImage());
    page->showPicture(address);
}

void NotificationsPage::showPicture(const QString& address)
{
    const Picture state = m_pictureState.value(address);
    for (auto* card : m_scroll->widget()->findChildren<QWidget*>(QStringLiteral("noticeCard"))) {
        if (NoticePicture* picture = static_cast<NoticeCard*>(card)->picture(); picture && picture->address() == address)
            picture->setImage(state.image);
    }
}

QCoro::Task<void> NotificationsPage::load()
{
    data::Session* session = m_session;
    return ui::load<QList<AppNotice>>(m_loads, this, m_session, {
        .call = [session] { return session->api().notifications(); },
        .apply = [this, session](QList<AppNotice> list) {
            m_notices = list;
            m_error.reset();
            render();
            platform::fireAndForget(session->notices().markSeen(std::move(list)), "notices seen");
        },
        // A list already on screen stays as it is.
        .failed = failedInto(m_error, [this] { render(); }, m_notices),
        .failure = QStringLiteral("Failed to load notifications."),
    });
}

// ---- NotificationBell ----

NotificationBell::NotificationBell(data::Session* session, QWidget* parent) : QToolButton(parent), m_session(session)
{
    setObjectName(QStringLiteral("notificationBell"));
    toolkit::Accessibility::nameIcon(this, QStringLiteral("Notifications"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIcon(toolkit::Icons::icon(u"notifications_none", colors::navy));
    setIconSize(QSize(24, 24));
    setFixedSize(40, 40);
    m_unread = session->notices().unread();
    setProperty("badgeText", badgeText());
    connect(&session->notices(), &data::NoticeCenter::unreadChanged, this, [this](qint64 unread) {
        m_unread = unread;
        setProperty("badgeText", badgeText());
        update();
    });
    connect(this, &QToolButton::clicked, this, &NotificationBell::open);
}

QString NotificationBell::badgeText(qint64 unread)
{
    if (unread <= 0)
        return {};
    return unread <= 9 ? QString::number(unread) : QStringLiteral("9+");
}

QString NotificationBell::badgeText() const { return badgeText(m_unread); }

void NotificationBell::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    const QString text = badgeText();
    if (text.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = pxFont(10, QFont::Bold);
    p.setFont(font);
    const double w = std::max(16.0, QFontMetricsF(font).horizontalAdvance(text) + 8);
    const QRectF pill(width() / 2.0 + 2, 4, w, 16);
    p.setPen(QPen(colors::surface, 1.5));
    p.setBrush(colors::unreadBadge);
    p.drawRoundedRect(pill, 8, 8);
    p.setPen(colors::onDark);
    p.drawText(pill, Qt::AlignCenter, text);
}

void NotificationBell::open()
{
    if (m_opened && m_opened->mounted())
        return;
    QPointer<toolkit::Navigator> nav = toolkit::Navigator::of(this);
    if (!nav)
        return;
    auto* page = new NotificationsPage(m_session);
    m_opened = page;
    platform::fireAndForget(pushPage(nav, page), "open notifications");
}

}
