/*
 * Shows the page seen after signing in: an app bar whose menu button opens the side drawer, and a
 * body naming the signed-in user and their company. The constructor builds the widgets once and
 * connects the session's changed signal to render, so the labels follow every change of the
 * session's info, including its going away.
 */
#include "screens/home_page.h"

#include "widgets/theme.h"
#include "data/session.h"
#include "platform/async.h"
#include "toolkit/icons.h"
#include "widgets/app_drawer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornix::ui {

HomePage::HomePage(data::Session* session, QWidget* parent)
    : toolkit::Page(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("HomePage"));
    setAutoFillBackground(true);
    // The page and the bar fill their own backgrounds from their palettes, so the bar's surface
    // colour stands apart from the page colour behind the body.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colors::page);
    setPalette(pal);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setAutoFillBackground(true);
    QPalette barPal = bar->palette();
    barPal.setColor(QPalette::Window, colors::surface);
    bar->setPalette(barPal);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 16, 8);
    auto* menu = new QToolButton(bar);
    menu->setObjectName(QStringLiteral("menuButton"));
    menu->setAutoRaise(true);
    menu->setIcon(toolkit::Icons::icon(QStringLiteral("menu"), colors::navy));
    menu->setIconSize(QSize(24, 24));
    menu->setToolTip(QStringLiteral("Menu"));
    connect(menu, &QToolButton::clicked, this, &HomePage::openMenu);
    auto* title = new QLabel(QStringLiteral("Dashboard"), bar);
    title->setFont(pxFont(18, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: #0D2D6B;"));
    barLayout->addWidget(menu);
    // The stretch factor of 1 lets the title take all the width left after the menu button.
    barLayout->addWidget(title, 1);

    m_greeting = new QLabel(this);
    m_greeting->setObjectName(QStringLiteral("greeting"));
    // Plain text, so a name or company holding markup characters is shown literally.
    m_greeting->setTextFormat(Qt::PlainText);
    m_greeting->setFont(pxFont(20, QFont::Bold));
    m_greeting->setStyleSheet(QStringLiteral("color: #0D2D6B;"));
    m_greeting->setWordWrap(true);
    m_company = new QLabel(this);
    m_company->setObjectName(QStringLiteral("company"));
    m_company->setTextFormat(Qt::PlainText);
    m_company->setFont(pxFont(14));
    m_company->setStyleSheet(QStringLiteral("color: #64748B;"));
    m_company->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 24, 20, 24);
    body->setSpacing(6);
    body->addWidget(m_greeting);
    body->addWidget(m_company);
    body->addStretch(1);
    layout->addLayout(body, 1);

    // Connected before the first render, so any change after construction also reaches the labels.
    connect(session, &data::Session::changed, this, &HomePage::render);
    render();
}

void HomePage::render()
{
    const auto& info = m_session->info();
    // With no session info both labels are emptied rather than keeping the last user's details.
    if (!info) {
        m_greeting->setText(QString());
        m_company->setText(QString());
        return;
    }
    // An empty full name falls back to the username: a user with name "" and username "kim" is
    // greeted "Signed in as kim".
    const QString name = info->user.name.isEmpty() ? info->user.username : info->user.name;
    m_greeting->setText(u"Signed in as "_qs + name);
    // A session without a company name shows an empty line.
    m_company->setText(info->companyName.value_or(QString()));
}

void HomePage::openMenu()
{
    // The drawer is opened as a detached task with the dashboard marked as the current place.
    platform::fireAndForget(AppDrawer::open(this, m_session, DrawerPlace::dashboard), "drawer");
}

}
