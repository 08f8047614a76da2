/*
 * Builds a placeholder page for a menu entry that has no native screen. The scaffold carries the
 * entry's path and name, and its body is one centred panel with an icon chosen from the path, the
 * entry's name, a fixed notice and a button. Pressing the button calls openInPortal. That asks
 * portalUrl for an address and, only when one comes back, hands it to the URL launcher for the
 * external browser without waiting for the result. Nothing is loaded from the network, so the page
 * is complete as soon as it is constructed.
 */
#include "screens/portal_page.h"

#include "platform/async.h"
#include "platform/gui/url_launcher.h"
#include "screens/shared/nav.h"
#include "toolkit/icons.h"
#include "widgets/app_drawer.h"
#include "widgets/comm_network.h"
#include "widgets/dashboard/common.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"
#include "widgets/ui_services.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vornix::ui {
namespace {

// The 72 px circle behind the area's icon.
class IconCircle : public QWidget {
public:
    IconCircle(const QString& icon, QWidget* parent) : QWidget(parent), m_icon(icon)
    {
        setObjectName(QStringLiteral("portalIcon"));
        setProperty("icon", icon);
        // The fixed square size makes drawEllipse over rect() a circle rather than an oval.
        setFixedSize(72, 72);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors::primary, 0.10));
        p.drawEllipse(rect());
        // The 34 px icon at offset 19 leaves 19 px on each side (19 + 34 + 19 = 72), so it sits at
        // the circle's centre; passing the device pixel ratio keeps it sharp on high-density
        // screens.
        p.drawPixmap(QPointF(19, 19), toolkit::Icons::pixmap(m_icon, 34, colors::primary, devicePixelRatioF()));
    }

private:
    QString m_icon;
};

}

QString sectionIconForPath(const QString& path)
{
    // Only the first non-empty segment counts, so leading or doubled slashes are skipped:
    // "/finance/invoices" and "finance//x" both give "finance", while "" or "///" leave first
    // empty and fall through to the default.
    QString first;
    for (const QString& piece : path.split(u'/')) {
        if (!piece.isEmpty()) {
            first = piece;
            break;
        }
    }
    // "sms" and "sender-ids" share one section icon, and the next four map to a section of the
    // same name; any other segment, including a different case such as "SMS", gets the generic
    // browser icon.
    if (first == u"sms" || first == u"sender-ids")
        return sectionIcon(QStringLiteral("sms"));
    if (first == u"contacts" || first == u"analytics" || first == u"finance" || first == u"settings")
        return sectionIcon(first);
    if (first == u"system-users")
        return sectionIcon(QStringLiteral("administration"));
    return QStringLiteral("open_in_browser");
}

PortalPage::PortalPage(data::Session* session, data::MenuItem item, QWidget* parent)
    : toolkit::Page(parent)
    , m_session(session)
    , m_item(std::move(item))
{
    setObjectName(QStringLiteral("PortalPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colors::plainPage);
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new SmsScaffold(session, DrawerPlace::other, m_item.path, m_item.name, {}, this);
    // The backdrop fills its area itself: it draws on this page's own grey.
    m_scaffold->background()->network()->setBackgroundFill(colors::plainPage);
    layout->addWidget(m_scaffold);

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("portalBody"));
    auto* centre = new QVBoxLayout(body);
    centre->setContentsMargins(20, 24, 20, 24);
    centre->addStretch(1);
    auto* panel = new DashPanel(24);
    panel->setObjectName(QStringLiteral("portalPanel"));
    panel->setMaximumWidth(440);
    QVBoxLayout* column = panel->contentLayout();
    column->setSpacing(14);
    column->addWidget(new IconCircle(sectionIconForPath(m_item.path), panel), 0, Qt::AlignHCenter);
    auto* name = new QLabel(panel);
    name->setObjectName(QStringLiteral("portalName"));
    name->setTextFormat(Qt::PlainText);
    name->setText(m_item.name);
    name->setFont(pxFont(20, QFont::Bold));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    setTextColor(name, colors::nearBlack);
    column->addWidget(name);
    auto* text = new QLabel(panel);
    text->setObjectName(QStringLiteral("portalText"));
    text->setTextFormat(Qt::RichText);
    // Line height 1.4 needs the rich-text engine; the text is the app's own.
    text->setText(QStringLiteral("<div style=\"line-height: 140%;\">This page is coming to the app soon. Until then, "
                                 "open it in the VORNIX web portal.</div>"));
    text->setFont(pxFont(14));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    setTextColor(text, colors::grey);
    column->addWidget(text);
    column->addSpacing(4);
    m_open = new QPushButton(QStringLiteral("Open in web portal"), panel);
    m_open->setObjectName(QStringLiteral("openInPortalButton"));
    m_open->setIcon(toolkit::Icons::icon(u"open_in_new", colors::onDark));
    m_open->setIconSize(QSize(18, 18));
    m_open->setCursor(Qt::PointingHandCursor);
    setRole(m_open, "primary");
    connect(m_open, &QPushButton::clicked, this, &PortalPage::openInPortal);
    column->addWidget(m_open);
    // As wide as the page allows, up to the panel's maximum, and centred.
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The stretch factors 1, 100 and 1 give the panel nearly all the row's width until it reaches
    // its 440 px maximum; the leftover is then split evenly between the outer stretches, which
    // centres it.
    row->addWidget(panel, 100);
    row->addStretch(1);
    centre->addLayout(row);
    // With stretch 1 above and 2 below, spare height divides one third above and two thirds below,
    // so the panel sits above the vertical middle.
    centre->addStretch(2);
    m_scaffold->setBody(body);
}

void PortalPage::openInPortal()
{
    // A path with no portal address makes the click do nothing; no message is shown.
    const std::optional<QUrl> url = portalUrl(m_item.path);
    if (!url)
        return;  // could not be opened: nothing to show
    platform::fireAndForget(
        [](QUrl u) -> QCoro::Task<void> {
            co_await urlLauncher().open(u, platform::UrlLauncher::Mode::ExternalBrowser);
        }(*url),
        "open portal");
}

}
