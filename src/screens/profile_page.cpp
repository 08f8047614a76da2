/*
 * Shows the signed-in user's profile as a gradient header card, then a personal-details panel and,
 * when the profile has a company name, a company panel. The page starts with a load-state body and
 * loads on first mount; it loads again through LiveData, the scaffold's refresh action or a retry.
 * reload() sends every request through ui::load with the shared LoadSequence, so overlapping loads
 * resolve to the newest one, which stores the profile or error and calls render(). render()
 * rebuilds the whole body from m_profile each time instead of updating widgets in place. Editing
 * pushes an edit page and, when that returns a Profile, shows it directly and confirms with a
 * short message.
 */
#include "screens/profile_page.h"

#include "screens/shared/page_work.h"

#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/edit_profile_page.h"
#include "screens/shared/nav.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "widgets/bounded_label.h"
#include "widgets/dashboard/common.h"
#include "widgets/form_page.h"
#include "widgets/layouts.h"
#include "widgets/live_data.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vornix::ui {
namespace {

using Rows = QList<QPair<QString, std::optional<QString>>>;

// Builds one titled card of label/value rows. Rows whose value is absent or only whitespace are
// dropped before layout, so six rows with one blank value show five rows and four dividers.
QWidget* infoPanel(const char* name, const QString& title, const QString& icon, const Rows& rows)
{
    auto* panel = new DashPanel(20);
    panel->setObjectName(QString::fromLatin1(name));
    QVBoxLayout* column = panel->contentLayout();
    column->setSpacing(0);
    auto* header = new PanelHeader(title);
    header->setIcon(toolkit::Icons::icon(icon, colors::primary));
    column->addWidget(header);
    QList<QPair<QString, QString>> shown;
    for (const auto& [label, value] : rows) {
        if (value && !value->trimmed().isEmpty())
            shown.append({label, *value});
    }
    for (int i = 0; i < shown.size(); ++i) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("infoRow"));
        row->setProperty("label", shown[i].first);
        row->setProperty("value", shown[i].second);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 10, 0, 10);
        auto* l = new QLabel(shown[i].first);
        l->setTextFormat(Qt::PlainText);
        // A fixed 120 px label column makes the values in every row of a card start at the same x.
        l->setFixedWidth(120);
        l->setFont(pxFont(13));
        setTextColor(l, colors::grey);
        // Wraps inside long words too: a value never widens the card.
        auto* v = new BoundedLabel(shown[i].second);
        v->setObjectName(QStringLiteral("infoValue"));
        v->setWordWrap(true);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->setFont(pxFont(13.5, QFont::DemiBold));
        setTextColor(v, colors::nearBlack);
        line->addWidget(l, 0, Qt::AlignTop);
        line->addWidget(v, 1);
        column->addWidget(row);
        // Dividers go only between shown rows, so a card with one row has none and none follows
        // the last row.
        if (i + 1 < shown.size()) {
            auto* divider = new QWidget;
            divider->setFixedHeight(1);
            divider->setStyleSheet(StyleSheet().background(colors::groupRule));
            column->addWidget(divider);
        }
    }
    return panel;
}

// The gradient card with the initials, name, username and company pill.
class Header : public QWidget {
public:
    // The company name is copied once here; with no company, m_company is empty and no pill is
    // created.
    explicit Header(const data::Profile& profile) : m_company(profile.companyName.value_or(QString()))
    {
        setObjectName(QStringLiteral("profileHeader"));
        auto* row = layoutOn<QHBoxLayout>(this, {20, 20, 20, 20}, 16);
        auto* avatar = new QLabel(profile.user.initials());
        avatar->setObjectName(QStringLiteral("profileInitials"));
        avatar->setTextFormat(Qt::PlainText);
        avatar->setFixedSize(64, 64);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setFont(pxFont(22, QFont::Bold));
        avatar->setStyleSheet(StyleSheet().background(colors::surface).color(colors::navy).radius(32));
        row->addWidget(avatar);
        auto* texts = nestedLayout<QVBoxLayout>(4);
        auto* name = new BoundedLabel(profile.user.name);
        name->setObjectName(QStringLiteral("profileName"));
        name->setWordWrap(true);
        name->setMaxLines(3);
        name->setFont(pxFont(20, QFont::Bold));
        setTextColor(name, colors::onDark);
        texts->addWidget(name);
        auto* user = new BoundedLabel(QStringLiteral("@") + profile.user.username);
        user->setObjectName(QStringLiteral("profileUsername"));
        user->setFont(pxFont(13.5));
        setTextColor(user, withAlpha(colors::onDark, 190));
        texts->addWidget(user);
        if (profile.companyName) {
            m_pill = new BoundedLabel(m_company);
            m_pill->setObjectName(QStringLiteral("companyPill"));
            m_pill->setFont(pxFont(12, QFont::DemiBold));
            // Style sheets draw square corners when the radius is over half the height: the
            // height is fixed so that the ends stay round.
            m_pill->setFixedHeight(24);
            m_pill->setStyleSheet(
                StyleSheet().background(colors::glassBorder).color(colors::onDark).radius(11).add(u"padding: 0px 10px"));
            // The Ignored horizontal policy lets the pill shrink below its text width, so the
            // maximum width set in resizeEvent bounds it rather than the text.
            m_pill->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            texts->addSpacing(4);
            texts->addWidget(m_pill, 0, Qt::AlignLeft);
        }
        row->addLayout(texts, 1);
    }
    // Empty when the profile has no company, because m_pill then stays null.
    QString pillText() const { return m_pill ? m_pill->shownText() : QString(); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (!m_pill)
            return;
        // One line, cut with an ellipsis to the card's room.
        const int room = qMax(40, width() - 20 - 64 - 16 - 20 - 20);
        m_pill->setMaximumWidth(room + 20);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, colors::profileHeader.from);
        g.setColorAt(1, colors::profileHeader.to);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(rect(), 20, 20);
    }

private:
    QString m_company;
    BoundedLabel* m_pill = nullptr;
};

QCoro::Task<void> snack(QPointer<toolkit::OverlayHost> host, QString text)
{
    // The host is held by QPointer, so if the overlay host is destroyed before this runs, nothing
    // is shown.
    if (host)
        co_await host->showMessage(text, {.durationMs = 4000});
}

}

std::optional<QString> titleCase(const std::optional<QString>& text)
{
    // Absent and empty input come back unchanged.
    if (!text || text->isEmpty())
        return text;
    QString spaced = *text;
    spaced.replace(u'_', u' ');
    // Pieces are split on single spaces and only their first character is raised: "VIP_user"
    // becomes "VIP User", and "a__b" becomes "A  B" because empty pieces are kept and joined back.
    QStringList pieces = spaced.split(u' ');
    for (QString& piece : pieces) {
        if (!piece.isEmpty())
            piece[0] = piece[0].toUpper();
    }
    return pieces.join(u' ');
}

ProfilePage::ProfilePage(data::Session* session, QWidget* parent) : toolkit::Page(parent), m_session(session)
{
    setObjectName(QStringLiteral("ProfilePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new SmsScaffold(session, DrawerPlace::profile, std::nullopt, QStringLiteral("My Profile"), {}, this);
    layout->addWidget(m_scaffold);
    // The Edit button sits in the scaffold's title bar and stays hidden until render() finds a
    // profile.
    m_edit = new QPushButton(toolkit::Icons::icon(u"edit", colors::primary), QStringLiteral("Edit"), m_scaffold->titleBar());
    m_edit->setObjectName(QStringLiteral("editButton"));
    setRole(m_edit, "text");
    m_edit->setCursor(Qt::PointingHandCursor);
    m_edit->hide();
    // It joins the bar's layout only when that layout is a QHBoxLayout; otherwise it stays a child
    // of the bar outside any layout.
    if (auto* bar = qobject_cast<QHBoxLayout*>(m_scaffold->titleBar()->layout()))
        bar->addWidget(m_edit);
    connect(m_edit, &QPushButton::clicked, this, [this] { edit(); });
    // LiveData is given load() as its callback, so it can start fresh loads besides the explicit
    // ones.
    m_live = new LiveData(this, &session->api(), [this] { load(); });
    m_scaffold->setRefreshAction([this] { return reload(); });
    // This first render() runs with neither profile nor error, so the body starts as a load state
    // until the first load completes.
    render();
    whenFirstMounted([this] { load(); });
}

void ProfilePage::load() { platform::fireAndForget(reload(), "profile load"); }

QCoro::Task<void> ProfilePage::reload()
{
    data::ApiClient* api = &m_session->api();
    // Reloads overlap (data changes, pull-to-refresh, a save): only the newest one is drawn.
    return ui::load<data::Profile>(m_loads, this, m_session,
                                   {.call = [api] { return api->profile(); }, .failure = u"Failed to load profile."_qs},
                                   {.value = m_profile, .error = m_error, .render = [this] { render(); }});
}

void ProfilePage::render()
{
    // Editing needs a profile to start from, so the button's visibility follows m_profile.
    m_edit->setVisible(m_profile.has_value());
    if (!m_profile) {
        // With no profile, the load state shows m_error if one is set and offers load() as the
        // retry.
        auto* state = new LoadState(m_error, [this] { load(); });
        state->setObjectName(QStringLiteral("profileLoadState"));
        m_scaffold->setBody(state);
        return;
    }
    const data::Profile& p = *m_profile;
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("profileList"));
    auto* column = layoutOn<QVBoxLayout>(list, {16, 16, 16, 24}, 0);
    column->addWidget(new Header(p));
    column->addSpacing(16);
    // Formatted in local time with an English locale as day, abbreviated month and four-digit
    // year, whatever the system locale; with no creation time the value is none and infoPanel
    // drops the row.
    const std::optional<QString> since =
        p.createdAt ? std::optional<QString>(QLocale(QLocale::English).toString(p.createdAt->toLocalTime(),
                                                                                QStringLiteral("d MMM yyyy")))
                    : std::nullopt;
    column->addWidget(infoPanel("personalPanel", QStringLiteral("Personal details"), QStringLiteral("person_outline"),
                                {{QStringLiteral("Full name"), p.user.name},
                                 {QStringLiteral("Username"), p.user.username},
                                 {QStringLiteral("Email"), p.user.email},
                                 {QStringLiteral("Phone"), p.user.phone},
                                 {QStringLiteral("Status"), p.status},
                                 {QStringLiteral("Member since"), since}}));
    // The company panel appears only when companyName is present; its other rows can still be
    // dropped one by one by infoPanel.
    if (p.companyName) {
        column->addSpacing(16);
        column->addWidget(infoPanel("companyPanel", QStringLiteral("Company"), QStringLiteral("business"),
                                    {{QStringLiteral("Company"), p.companyName},
                                     {QStringLiteral("Contact person"), p.contactPerson},
                                     {QStringLiteral("Email"), p.email},
                                     {QStringLiteral("Phone"), p.phone},
                                     {QStringLiteral("Address"), p.address},
                                     {QStringLiteral("Account type"), titleCase(p.accountType)},
                                     {QStringLiteral("Account status"), titleCase(p.customerStatus)}}));
    }
    column->addStretch(1);
    m_scaffold->setBody(glassScroll(list));
}

void ProfilePage::edit()
{
    // Ignored with no profile to edit or while an edit page is already open, so repeated taps push
    // only one page.
    if (!m_profile || m_editing)
        return;
    platform::fireAndForget(runEdit(QPointer<ProfilePage>(this)), "profile edit");
}

QCoro::Task<void> ProfilePage::runEdit(QPointer<ProfilePage> self)
{
    // The page is reached through a QPointer so that it can be checked for deletion after the
    // await.
    auto* nav = self->navigator();
    if (!nav)
        co_return;
    // Set before the push and cleared when it returns; with no navigator it is never set.
    self->m_editing = true;
    const toolkit::Outcome result = co_await nav->push(new EditProfilePage(self->m_session, *self->m_profile));
    // The page may have been destroyed while the edit page was open, and its members must not be
    // touched then.
    if (!self)
        co_return;
    self->m_editing = false;
    // Only a result convertible to Profile counts as a save; a cancel, an empty outcome or an
    // unmounted page leaves the shown profile as it was.
    if (!self->mounted() || !result || !result->canConvert<data::Profile>())
        co_return;
    // The saved profile is newer than whatever a load started before the save brings.
    self->m_loads.drop();
    // The saved profile is shown directly, with no reload from the server.
    self->m_profile = result->value<data::Profile>();
    self->render();
    platform::fireAndForget(snack(self->overlays(), QStringLiteral("Profile updated")), "snack");
}

}
