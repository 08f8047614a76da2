/*
 * Shows the account's system users and lets the user add or edit them. SystemUsersPage loads the
 * list through ui::load into m_list and m_error. render then fills the seats hero with its
 * SeatsRing, three stat tiles, the user count and a lazily built card list filtered by the search
 * text. A card tap, its Edit button or the floating add button pushes a SystemUserForm on the
 * navigator, with m_opening blocking a second push. When the form closes with a message, the page
 * shows it and reloads with revalidation. The form checks its input locally with check, then saves
 * through the API and maps server errors onto its fields.
 */
#include "screens/system_users_page.h"

#include "screens/shared/page_work.h"

#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/shared/nav.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"
#include "widgets/app_drawer.h"
#include "widgets/auth_card.h"
#include "widgets/contact_widgets.h"
#include "widgets/dashboard/common.h"
#include "widgets/form_page.h"
#include "widgets/formats.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/list_panel.h"
#include "widgets/live_data.h"
#include "widgets/sms_widgets.h"
#include "widgets/tappable.h"
#include "widgets/theme.h"

#include <QScrollArea>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace vornix::ui {
namespace {

// Serves both as the drawer place of the page and as the key revalidated after a save.
const QString kPath = QStringLiteral("/system-users");
// Status strings compared exactly against SystemUser::status and used as the Segmented values, so
// spelling and case must match.
const QString kActive = QStringLiteral("Active");
const QString kDeactivated = QStringLiteral("Deactivated");
// The request keys the form has a place for; messages under any other key go to its red box.
const QStringList kFormKeys{QStringLiteral("name"),   QStringLiteral("email"),
                            QStringLiteral("username"), QStringLiteral("phone"),
                            QStringLiteral("status"), QStringLiteral("password"),
                            QStringLiteral("password_confirmation")};

QString day(const QDateTime& t)
{
    // A fixed English (US) locale keeps the month abbreviation independent of the system language.
    // The time is converted to local time first, then shown as day, short month and four-digit
    // year.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(t.toLocalTime(), QStringLiteral("d MMM yyyy"));
}

qint64 codePoints(const QString& text)
{
    // Counts Unicode code points, not UTF-16 units: a character outside the BMP counts as 1, not
    // 2.
    return text.toUcs4().size();
}

// The initials in a circle with a status dot at its lower right.
class Avatar : public QWidget {
public:
    Avatar(QString initials, bool active) : m_initials(std::move(initials)), m_active(active)
    {
        setFixedSize(46, 46);
        setObjectName(QStringLiteral("avatar"));
        setAccessibleName(m_initials);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 42 px circle inset by 1 px. The 13 px status dot at (31, 31) overlaps its lower right,
        // and its 2.5 px surface-coloured ring separates the dot from the circle.
        const QRectF circle(1, 1, 42, 42);
        p.setPen(Qt::NoPen);
        p.setBrush(m_active ? colors::userAvatar : colors::faint);
        p.drawEllipse(circle);
        p.setPen(colors::onDark);
        p.setFont(pxFont(16, QFont::Bold));
        p.drawText(circle, Qt::AlignCenter, m_initials);
        const QRectF dot(31, 31, 13, 13);
        p.setPen(QPen(colors::surface, 2.5));
        p.setBrush(m_active ? colors::success : colors::faint);
        p.drawEllipse(dot);
    }

private:
    QString m_initials;
    bool m_active;
};

// Moves what `w` shows from `shown` to `target` with `anim`, or at once where `jump`.
template <typename T>
void glide(QVariantAnimation* anim, QWidget* w, T& shown, const T& target, bool jump)
{
    // Stopping first keeps a running glide from overwriting a jump. Otherwise the glide starts
    // from the value shown now, so retargeting mid-way continues smoothly. Frame updates arrive
    // through the caller's valueChanged connection to `shown`.
    anim->stop();
    if (jump) {
        shown = target;
        w->update();
        return;
    }
    anim->setStartValue(shown);
    anim->setEndValue(target);
    anim->start();
}

// An icon and one line of text, "—" when the text is empty.
QWidget* line(QStringView icon, const QString& text, const char* name)
{
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    auto* h = layoutOn<QHBoxLayout>(w, {}, 8);
    h->addWidget(iconLabel(icon, 15, colors::grey));
    auto* t = new ElidedText(pxFont(13), colors::detailText);
    t->setObjectName(QStringLiteral("lineText"));
    // An empty text shows "—" so every card keeps the same lines.
    t->setText(text.isEmpty() ? QStringLiteral("—") : text);
    h->addWidget(t, 1);
    return w;
}

QWidget* statTile(const QString& caption, const QString& icon, const QColor& colour, QLabel** count)
{
    // The count label is handed back through `count` so render can update the number without
    // rebuilding the tile.
    auto* tile = new DashPanel(12);
    tile->setObjectName(QStringLiteral("statTile"));
    tile->setProperty("caption", caption);
    auto* v = tile->contentLayout();
    v->setSpacing(4);
    auto* top = nestedLayout<QHBoxLayout>(6);
    top->addWidget(iconLabel(icon, 18, colour));
    top->addStretch(1);
    v->addLayout(top);
    *count = textLabel(QStringLiteral("0"), pxFont(20, QFont::Bold), colors::nearBlack, {.name = "statCount"});
    v->addWidget(*count);
    auto* l = textLabel(caption, pxFont(11.5, QFont::Medium), colour);
    // A minimum width of 1 lets a long caption shrink in a narrow tile instead of widening the row
    // of three.
    l->setMinimumWidth(1);
    v->addWidget(l);
    return tile;
}

// One of the strength meter's bars; a new colour fades in over 200 ms.
class StrengthBar : public QWidget {
public:
    StrengthBar() : m_colour(colors::segmentOff)
    {
        setFixedHeight(5);
        setMinimumWidth(14);
        setObjectName(QStringLiteral("strengthBar"));
        m_anim = new QVariantAnimation(this);
        m_anim->setDuration(200);
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_shown = v.value<QColor>();
            update();
        });
        // The shown colour starts equal to the target, so the first paint needs no animation.
        m_shown = m_colour;
    }
    void setColour(const QColor& colour)
    {
        // The same colour is ignored, so a fade already running towards it is not restarted.
        if (colour == m_colour)
            return;
        m_colour = colour;
        setProperty("colour", colour);
        // A hidden bar or reduced motion takes the colour at once.
        glide(m_anim, this, m_shown, colour, toolkit::Motion::reduced() || !isVisible());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_shown);
        p.drawRoundedRect(QRectF(rect()), 2.5, 2.5);
    }

private:
    QColor m_colour;
    QColor m_shown;
    QVariantAnimation* m_anim;
};

// A check box drawn as a switch.
class Switch : public QCheckBox {
public:
    Switch()
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(sizeHint());
        setProperty(kFocusRadiusProperty, 13);
    }
    QSize sizeHint() const override { return {44, 26}; }

protected:
    // The whole 44 × 26 px area toggles, not only an indicator.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor track = isChecked() ? colors::accent : colors::idleLine;
        if (!isEnabled())
            track = withOpacity(track, 0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(track);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setBrush(colors::surface);
        // A 20 px knob inset by 3 px: unchecked at x = 3, checked at x = 44 − 20 − 3 = 21.
        const double knob = height() - 6;
        p.drawEllipse(QRectF(isChecked() ? width() - knob - 3 : 3, 3, knob, knob));
    }
};

}

// ---------------------------------------------------------------------------- rules

bool seatFree(qint64 users, qint64 max)
{
    // A max below 1 means no limit. For example, 5 users with max 0 are free, 4 of 5 are free, and
    // 5 of 5 are not.
    return max < 1 || users < max;
}

QList<data::SystemUser> filterUsers(const QList<data::SystemUser>& users, const QString& search)
{
    const QString needle = search.trimmed().toLower();
    // An empty or blank search returns the list unchanged.
    if (needle.isEmpty())
        return users;
    QList<data::SystemUser> out;
    for (const data::SystemUser& u : users) {
        for (const QString* field : {&u.name, &u.username, &u.email, &u.phone, &u.status}) {
            // Case-insensitive substring match on any of five fields; break adds a user once even
            // when several fields match.
            if (field->toLower().contains(needle)) {
                out << u;
                break;
            }
        }
    }
    return out;
}

int passwordScore(const QString& password)
{
    // Length is in code points, while the class tests are ASCII-only, so any non-ASCII letter
    // counts as `other`.
    const qint64 length = codePoints(password);
    bool digit = false, upper = false, lower = false, other = false;
    for (const QChar c : password) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            digit = true;
        else if (u >= u'A' && u <= u'Z')
            upper = true;
        else if (u >= u'a' && u <= u'z')
            lower = true;
        else
            other = true;
    }
    // One point each for length ≥ 6, length ≥ 10, a digit, both cases and another character,
    // capped at 4. For example, "abcDEF12" scores 1 + 0 + 1 + 1 + 0 = 3 (Good), "Abcdefghij1!"
    // scores 5 and is capped to 4, and "" scores 0.
    const int score = int(length >= 6) + int(length >= 10) + int(digit) + int(upper && lower) + int(other);
    return std::min(score, 4);
}

QString strengthLabel(int score)
{
    // Scores 0 and 1 (and anything else) are Weak.
    switch (score) {
    case 2:
        return QStringLiteral("Fair");
    case 3:
        return QStringLiteral("Good");
    case 4:
        return QStringLiteral("Strong");
    default:
        return QStringLiteral("Weak");
    }
}

QColor strengthColour(int score)
{
    switch (score) {
    case 2:
        return colors::warning;
    case 3:
        return colors::strengthGood;
    case 4:
        return colors::success;
    default:
        return colors::danger;
    }
}

// ---------------------------------------------------------------------------- ring

SeatsRing::SeatsRing(QWidget* parent) : QWidget(parent), m_anim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("seatsRing"));
    setFixedSize(84, 84);
    m_anim->setDuration(700);
    // Ring changes ease out over 700 ms.
    m_anim->setEasingCurve(toolkit::Motion::easeOut());
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shown = v.toDouble();
        update();
    });
}

void SeatsRing::set(qint64 used, qint64 max)
{
    m_used = used;
    m_max = max;
    // The fraction is clamped to 0–1 and is 0 without a limit. For example, 3 of 10 gives 0.3 and
    // 12 of 10 gives 1.0, while the centre text still shows the raw 12/10.
    const double fraction = max < 1 ? 0.0 : double(std::clamp<qint64>(used, 0, max)) / double(max);
    setAccessibleName(QStringLiteral("%1 of %2 user accounts used").arg(used).arg(max));
    update();
    // An unchanged fraction is skipped unless a glide is running, in which case it is retargeted
    // from where it is.
    if (fraction == m_fraction && m_anim->state() != QAbstractAnimation::Running)
        return;
    m_fraction = fraction;
    glide(m_anim, this, m_shown, fraction, toolkit::Motion::reduced());
}

QString SeatsRing::centreText() const
{
    return QStringLiteral("%1/%2").arg(m_used).arg(m_max);
}

void SeatsRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double stroke = 8;
    // Insetting by half the 8 px stroke plus 1 px keeps the stroke inside the 84 px widget, giving
    // a 74 px ellipse.
    const QRectF r = QRectF(rect()).adjusted(stroke / 2 + 1, stroke / 2 + 1, -stroke / 2 - 1, -stroke / 2 - 1);
    p.setPen(QPen(colors::accentTint, stroke));
    p.drawEllipse(r);
    if (m_shown > 0) {
        QPen pen(colors::accent, stroke);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Qt arc angles are in 1/16 degree. The arc starts at 12 o'clock (90 × 16), and a negative
        // span runs clockwise, so 0.3 gives −1728.
        p.drawArc(r, 90 * 16, -int(std::lround(m_shown * 360 * 16)));
    }
    p.setPen(colors::nearBlack);
    // Texts over five characters, such as "10/100", drop from 17 to 13 px to fit the ring.
    p.setFont(pxFont(centreText().size() > 5 ? 13 : 17, QFont::Bold));
    p.drawText(rect(), Qt::AlignCenter, centreText());
}

// ---------------------------------------------------------------------------- strength

PasswordStrength::PasswordStrength(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("passwordStrength"));
    auto* h = layoutOn<QHBoxLayout>(this, {0, 4, 0, 4}, 6);
    // Four bars; a score of n lights the first n in the score's colour.
    for (int i = 0; i < 4; ++i) {
        auto* bar = new StrengthBar;
        h->addWidget(bar, 1);
        m_bars << bar;
    }
    h->addSpacing(6);
    m_label = textLabel(QString(), pxFont(12, QFont::DemiBold), colors::danger, {.name = "strengthLabel"});
    m_label->setMinimumWidth(48);
    h->addWidget(m_label);
    setPassword(QString());
}

void PasswordStrength::setPassword(const QString& password)
{
    const int score = passwordScore(password);
    // An unchanged score leaves the bars and label alone, so no fade restarts on each keystroke.
    if (score == m_score)
        return;
    m_score = score;
    const QColor colour = strengthColour(score);
    for (int i = 0; i < m_bars.size(); ++i)
        static_cast<StrengthBar*>(m_bars[i])->setColour(i < score ? colour : colors::segmentOff);
    m_label->setText(strengthLabel(score));
    setTextColor(m_label, colour);
    setAccessibleName(QStringLiteral("Password strength: ") + strengthLabel(score));
}

QString PasswordStrength::label() const
{
    return m_label->text();
}

// ---------------------------------------------------------------------------- list page

SystemUsersPage::SystemUsersPage(data::Session* session, QWidget* parent) : toolkit::Page(parent), m_session(session)
{
    // build creates every widget before render runs; render relies on m_fab, m_ring and the labels
    // existing.
    setObjectName(QStringLiteral("SystemUsersPage"));
    build();
    render();
    // LiveData gets a callback that starts load each time it fires while the page is mounted.
    LiveData::whileMounted(this, &m_session->api(), [this] { platform::fireAndForget(load(), "system users load"); });
}

void SystemUsersPage::build()
{
    m_frame.scaffold = new SmsScaffold(m_session, DrawerPlace::other, kPath, QStringLiteral("System Users"),
                                 QStringLiteral("People who can sign in to your account"));
    const ScrollingBody body = scrollingBody(this, m_frame.scaffold, m_frame.loadState, [this] { return load(); },
                                             "system users retry", "usersContent", "usersScroll");
    m_frame.content = body.scroll;
    QVBoxLayout* column = body.column;
    // The 96 px bottom margin keeps the last card clear of the floating add button.
    column->setContentsMargins(16, 16, 16, 96);  // room for the floating button
    column->setSpacing(0);

    auto* hero = new DashPanel(18, colors::accent);
    hero->setObjectName(QStringLiteral("seatsHero"));
    m_hero = hero;
    auto* heroRow = nestedLayout<QHBoxLayout>(16);
    m_ring = new SeatsRing;
    heroRow->addWidget(m_ring);
    auto* heroText = nestedLayout<QVBoxLayout>(3);
    heroText->addStretch(1);
    heroText->addWidget(textLabel(QStringLiteral("User accounts"), pxFont(17, QFont::Bold), colors::nearBlack));
    m_free = textLabel(QString(), pxFont(13.5, QFont::DemiBold), colors::accent, {.name = "seatsFree"});
    heroText->addWidget(m_free);
    m_upTo = textLabel(QString(), pxFont(12), colors::grey, {.name = "seatsUpTo", .wrap = true});
    heroText->addWidget(m_upTo);
    heroText->addStretch(1);
    heroRow->addLayout(heroText, 1);
    hero->contentLayout()->addLayout(heroRow);
    column->addWidget(hero);
    column->addSpacing(12);

    auto* tiles = nestedLayout<QHBoxLayout>(10);
    const struct {
        const char* caption;
        const char* icon;
        QColor colour;
    } tileRows[] = {{"Active", "how_to_reg", colors::success}, {"Deactivated", "person_off", colors::danger}, {"Reset due", "key", colors::warning}};
    for (const auto& t : tileRows) {
        QLabel* count = nullptr;
        tiles->addWidget(statTile(QString::fromLatin1(t.caption), QString::fromLatin1(t.icon), t.colour, &count), 1);
        m_tileCounts << count;
    }
    column->addLayout(tiles);
    column->addSpacing(20);

    auto* heading = nestedLayout<QHBoxLayout>(8);
    heading->addWidget(textLabel(QStringLiteral("Users"), pxFont(17, QFont::Bold), colors::nearBlack));
    m_userCount = textLabel(QStringLiteral("0"), pxFont(11.5, QFont::Bold), colors::accent, {.name = "userCount"});
    m_userCount->setStyleSheet(StyleSheet().background(colors::accentTint).radius(9).add(u"padding: 1px 8px"));
    heading->addWidget(m_userCount, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    column->addLayout(heading);
    column->addSpacing(10);

    m_searchField = formInput(QStringLiteral("userSearch"));
    m_searchField->setPlaceholderText(QStringLiteral("Search name, username, email…"));
    m_searchField->setAccessibleName(m_searchField->placeholderText());
    m_searchField->addAction(toolkit::Icons::icon(u"search", colors::grey), QLineEdit::LeadingPosition);
    m_searchField->setClearButtonEnabled(true);
    // Each keystroke stores the text and re-renders, refiltering the whole loaded list.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_search = text;
        render();
    });
    column->addWidget(m_searchField);
    column->addSpacing(12);

    m_empty = new EmptyNote(QStringLiteral("group"), QString(), QString(), EmptyNote::panel(colors::accent, 16, 8));
    m_empty->setObjectName(QStringLiteral("emptyUsers"));
    m_empty->titleLine()->setObjectName(QStringLiteral("emptyTitle"));
    m_empty->textLine()->setObjectName(QStringLiteral("emptyText"));
    m_cards = new CardList(column, m_frame.content->findChild<QScrollArea*>(), m_empty, nullptr, this);

    m_fab = new QPushButton;
    m_fab->setObjectName(QStringLiteral("addUser"));
    m_fab->setCursor(Qt::PointingHandCursor);
    m_fab->setFixedHeight(48);
    m_fab->setFont(pxFont(14, QFont::DemiBold));
    m_fab->setIcon(toolkit::Icons::icon(u"person_add", colors::onDark));
    m_fab->setIconSize(QSize(20, 20));
    connect(m_fab, &QPushButton::clicked, this, [this] { add(); });
    m_frame.scaffold->setFloatingButton(m_fab);
}

QWidget* SystemUsersPage::userCard(const data::SystemUser& user)
{
    // `me` is optional; only a user whose id matches it gets the "You" badge and is treated as the
    // own account in the form.
    const bool own = m_list->me && *m_list->me == user.id;
    // The user is captured by value, so a card keeps its own copy even after the list reloads.
    auto* card = new Tappable<DashPanel>([this, user] { open(user); }, 16);
    card->setObjectName(QStringLiteral("userCard"));
    card->setProperty("userId", user.id);
    card->setProperty("username", user.username);
    auto* c = card->contentLayout();
    c->setSpacing(10);
    auto* top = nestedLayout<QHBoxLayout>(12);
    top->addWidget(new Avatar(user.initials(), user.active()), 0, Qt::AlignTop);
    auto* names = nestedLayout<QVBoxLayout>(2);
    auto* nameRow = nestedLayout<QHBoxLayout>(6);
    auto* name = new ElidedText(pxFont(15, QFont::Bold), colors::nearBlack);
    name->setObjectName(QStringLiteral("userName"));
    name->setText(user.name);
    nameRow->addWidget(name);
    if (own) {
        auto* you = textLabel(QStringLiteral("You"), pxFont(10.5, QFont::Bold), colors::accent, {.name = "youBadge"});
        you->setStyleSheet(StyleSheet().background(colors::accentTint).radius(6).add(u"padding: 0 6px"));
        you->setFixedHeight(18);
        nameRow->addWidget(you, 0, Qt::AlignVCenter);
    }
    nameRow->addStretch(1);
    names->addLayout(nameRow);
    auto* handle = new ElidedText(pxFont(12.5), colors::grey);
    handle->setObjectName(QStringLiteral("userHandle"));
    handle->setText(u'@' + user.username);
    names->addWidget(handle);
    top->addLayout(names, 1);
    auto* pill = user.active() ? new StatusPill(kActive, colors::success, QStringLiteral("check_circle"))
                               : new StatusPill(kDeactivated, colors::danger, QStringLiteral("remove_circle"));
    pill->setObjectName(QStringLiteral("statusPill"));
    top->addWidget(pill, 0, Qt::AlignTop);
    c->addLayout(top);
    c->addWidget(line(u"mail_outline", user.email, "emailLine"));
    c->addWidget(line(u"phone", user.phone, "phoneLine"));
    c->addWidget(line(u"event", user.createdAt ? QStringLiteral("Added ") + day(*user.createdAt) : QString(),
                      "addedLine"));
    if (user.passwordResetRequired) {
        auto* badge = new QWidget;
        badge->setObjectName(QStringLiteral("resetBadge"));
        badge->setStyleSheet(
            StyleSheet(u"#resetBadge").background(colors::warningFill).border(colors::warningBorder).radius(8));
        auto* b = layoutOn<QHBoxLayout>(badge, {8, 5, 8, 5}, 6);
        b->addWidget(iconLabel(u"key", 14, colors::warning));
        b->addWidget(textLabel(QStringLiteral("Must set a new password at next sign-in"), pxFont(12, QFont::Medium),
                               colors::warningText),
                     1);
        c->addWidget(badge);
    }
    auto* edit = new QPushButton(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("editUser"));
    edit->setAccessibleName(QStringLiteral("Edit ") + user.name);
    edit->setCursor(Qt::PointingHandCursor);
    edit->setIcon(toolkit::Icons::icon(u"edit", colors::accent));
    edit->setFixedHeight(38);
    edit->setStyleSheet(StyleSheet(u"QPushButton").background(colors::surface).color(colors::accent)
                            .border(colors::accentBorder).radius(10).add(u"font-weight: 600")
                            .rule(u"QPushButton:hover").background(colors::accentFill));
    connect(edit, &QPushButton::clicked, this, [this, user] { open(user); });
    c->addWidget(edit);
    return card;
}

void SystemUsersPage::render()
{
    // The add button appears only once a list has loaded.
    m_fab->setVisible(m_list.has_value());
    // Continues only when showContent returns true, since everything below reads m_list.
    if (!m_frame.showContent(m_list.has_value(), m_error))
        return;
    const QList<data::SystemUser>& users = m_list->users;
    const qint64 used = users.size();
    const qint64 max = m_list->max;

    const bool free = seatFree(used, max);
    // For example, 3 of 5 reads "Add user (3/5)". A full account dims the button but leaves it
    // clickable, so add can explain the limit.
    m_fab->setText(buttonText(QStringLiteral("Add user (%1/%2)").arg(used).arg(max)));
    m_fab->setProperty("seatFree", free);
    m_fab->setStyleSheet(StyleSheet(u"QPushButton").background(free ? colors::accent : colors::faint)
                             .color(colors::onDark).add(u"border: none").radius(16).add(u"padding: 0 18px"));
    m_fab->adjustSize();

    m_ring->set(used, max);
    // With max 5, 4 users leave "1 seat available" and 3 leave "2 seats available". A count at or
    // over the limit reads "All seats in use" in the warning colour.
    const qint64 left = max - used;
    m_free->setText(left <= 0 ? QStringLiteral("All seats in use")
                              : QStringLiteral("%1 seat%2 available").arg(left).arg(left == 1 ? QString() : QStringLiteral("s")));
    setTextColor(m_free, left <= 0 ? colors::warning : colors::accent);
    m_upTo->setText(QStringLiteral("Up to %1 logins per customer account").arg(max));
    m_hero->setAccessibleName(m_ring->accessibleName());

    const qint64 active = std::count_if(users.begin(), users.end(), [](const auto& u) { return u.active(); });
    const qint64 reset = std::count_if(users.begin(), users.end(), [](const auto& u) { return u.passwordResetRequired; });
    m_tileCounts[0]->setText(fmtCount(active));
    // The deactivated tile counts every user that is not active, whatever its status string.
    m_tileCounts[1]->setText(fmtCount(used - active));
    m_tileCounts[2]->setText(fmtCount(reset));
    m_userCount->setText(fmtCount(used));

    // The cards are built as the page scrolls to them: a list of any length costs what shows.
    const QList<data::SystemUser> shown = filterUsers(users, m_search);
    // The list gets both the total and the filtered count and builds cards only on demand. Indexes
    // past the filtered list get no card, and `shown` is captured by value, so it outlives this
    // call.
    m_cards->show(users.size(), shown.size(), [this, shown](int index) -> QWidget* {
        return index < shown.size() ? userCard(shown[index]) : nullptr;
    });
    // The empty note's wording depends on the unfiltered list: no users at all, or none matching
    // the search.
    const bool none = users.isEmpty();
    m_empty->setTitle(none ? QStringLiteral("No users yet") : QStringLiteral("No matching users"));
    m_empty->setText(none ? QStringLiteral("Add a user to let someone else sign in to this account.")
                          : QStringLiteral("Try a different search."));
}

void SystemUsersPage::add()
{
    // m_opening blocks a second form while one is on the stack, for instance from a double tap.
    if (!m_list || m_opening)
        return;
    if (seatFree(m_list->users.size(), m_list->max)) {
        open(std::nullopt);
        return;
    }
    showResult(this,
               QStringLiteral("Account limit reached — a maximum of %1 users is allowed.").arg(m_list->max), true);
}

void SystemUsersPage::open(std::optional<data::SystemUser> user)
{
    if (!m_list || m_opening)
        return;
    platform::fireAndForget(runOpen(QPointer<SystemUsersPage>(this), std::move(user)), "system user form");
}

QCoro::Task<void> SystemUsersPage::runOpen(QPointer<SystemUsersPage> page, std::optional<data::SystemUser> user)
{
    toolkit::Navigator* nav = page->navigator();
    if (!nav)
        co_return;
    // `own` is passed to the form so it refuses to deactivate the signed-in user.
    const bool own = user && page->m_list->me && *page->m_list->me == user->id;
    // m_opening is set before the push and cleared only after the form closes, and only if the
    // page still exists.
    page->m_opening = true;
    const toolkit::Outcome result = co_await nav->push(new SystemUserForm(page->m_session, user, own));
    if (!page)
        co_return;
    page->m_opening = false;
    // A form closed with a message means a save succeeded; a form closed without one ends here,
    // with no toast and no reload.
    const QString text = result ? result->toString() : QString();
    if (!page->mounted() || text.isEmpty())
        co_return;
    showResult(page, text);
    // Reloads with afterWrite, so the list is fetched fresh rather than served from before the
    // save.
    co_await page->load(true);
}

QCoro::Task<void> SystemUsersPage::load(bool afterWrite)
{
    // The API pointer is captured instead of `this`, so the fetch lambda does not depend on the
    // page.
    data::ApiClient* api = &m_session->api();
    // After a save the cached list is from before it: it is fetched again first, so the new
    // user and the seat count show at once.
    return ui::load<data::SystemUserList>(m_loads, this, m_session,
                                          {.call = [api] { return api->systemUsers(); },
                                           .revalidate = afterWrite ? QStringList{kPath} : QStringList{},
                                           .failure = u"Failed to load users."_qs},
                                          {.value = m_list, .error = m_error, .render = [this] { render(); }});
}

// ---------------------------------------------------------------------------- form

SystemUserForm::SystemUserForm(data::Session* session, std::optional<data::SystemUser> user, bool ownAccount,
                               QWidget* parent)
    : AccountForm(session, parent)
    , m_user(std::move(user))
    , m_own(ownAccount)
    , m_status(m_user ? m_user->status : kActive)
{
    // A new user starts with status Active; an edited user starts with their current status.
    setObjectName(QStringLiteral("SystemUserForm"));
    m_form = formFrame(this, editing() ? QStringLiteral("Edit user") : QStringLiteral("Add user"),
                       editing() ? u'@' + m_user->username : QStringLiteral("A new login for your company"),
                       "userFormPanel");
    QVBoxLayout* column = m_form.column;
    const struct {
        const char* key;
        const char* caption;
        Qt::InputMethodHints hints;
    } rows[] = {{"name", "Name", Qt::ImhNone},
                {"email", "Email", Qt::ImhEmailCharactersOnly},
                {"username", "Username", Qt::ImhNone},
                {"phone", "Phone number", Qt::ImhDialableCharactersOnly}};
    // Values in the same order as rows: name, email, username, phone.
    const QStringList values = m_user ? QStringList{m_user->name, m_user->email, m_user->username, m_user->phone}
                                      : QStringList{QString(), QString(), QString(), QString()};
    QLineEdit* previous = nullptr;
    for (int i = 0; i < 4; ++i) {
        const QString key = QString::fromLatin1(rows[i].key);
        QLineEdit* edit = formInput(key);
        edit->setText(values[i]);
        edit->setInputMethodHints(rows[i].hints | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        if (key == u"phone")
            edit->setPlaceholderText(QStringLiteral("07XXXXXXXX"));
        m_fields.insert(key, edit);
        m_form.addInput(QString::fromLatin1(rows[i].caption), edit, key, 14);
        // Return in each field moves focus to the next one; the last row's Return goes to the
        // password (below), and Return in the confirmation saves.
        if (previous)
            connect(previous, &QLineEdit::returnPressed, edit, [edit] { edit->setFocus(Qt::TabFocusReason); });
        previous = edit;
    }

    m_statusControl = new Segmented({{kActive, kActive}, {kDeactivated, kDeactivated}}, m_status, true);
    m_statusControl->setObjectName(QStringLiteral("statusControl"));
    connect(m_statusControl, &Segmented::changed, this, [this](const QVariant& v) { chooseStatus(v.toString()); });
    m_form.addInput(QStringLiteral("Status"), m_statusControl, QStringLiteral("status"), 14);

    m_password = formInput(QStringLiteral("password"));
    // When editing, a blank password keeps the current one, and check allows it.
    m_password->setPlaceholderText(editing() ? QStringLiteral("Leave blank to keep the current one")
                                             : QStringLiteral("At least 6 characters"));
    m_confirm = formInput(QStringLiteral("password_confirmation"));
    for (QLineEdit* edit : {m_password, m_confirm})
        edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    connect(previous, &QLineEdit::returnPressed, m_password, [this] { m_password->setFocus(Qt::TabFocusReason); });
    connect(m_password, &QLineEdit::returnPressed, m_confirm, [this] { m_confirm->setFocus(Qt::TabFocusReason); });
    connect(m_confirm, &QLineEdit::returnPressed, this, [this] { save(); });
    // Each keystroke in the password re-renders the strength meter and the sign-out note.
    connect(m_password, &QLineEdit::textChanged, this, [this] { render(); });
    m_form.addInput(editing() ? QStringLiteral("New password (optional)") : QStringLiteral("Password"), m_password,
                    QStringLiteral("password"), 14);
    m_form.addInput(QStringLiteral("Confirm password"), m_confirm, QStringLiteral("password_confirmation"), 14);

    m_strength = new PasswordStrength;
    column->addWidget(m_strength);
    column->addSpacing(6);

    m_show = new QCheckBox(QStringLiteral("Show passwords"));
    m_show->setObjectName(QStringLiteral("showPasswords"));
    m_show->setFont(pxFont(13.5));
    connect(m_show, &QCheckBox::toggled, this, [this] { render(); });
    column->addWidget(m_show);
    column->addSpacing(14);

    auto* resetRow = nestedLayout<QHBoxLayout>(12);
    auto* resetText = nestedLayout<QVBoxLayout>(2);
    resetText->addWidget(textLabel(QStringLiteral("Require password change"), pxFont(14, QFont::DemiBold),
                                   colors::nearBlack));
    auto* resetLine = textLabel(QStringLiteral("Ask them to set a new password at next sign-in"), pxFont(12),
                                colors::grey, {.wrap = true});
    resetText->addWidget(resetLine);
    resetRow->addLayout(resetText, 1);
    m_reset = new Switch;
    m_reset->setObjectName(QStringLiteral("requireReset"));
    m_reset->setAccessibleName(QStringLiteral("Require password change"));
    // Only an edited user that already has the flag starts switched on.
    m_reset->setChecked(m_user && m_user->passwordResetRequired);
    resetRow->addWidget(m_reset, 0, Qt::AlignVCenter);
    column->addLayout(resetRow);
    column->addSpacing(14);

    auto* note = new QWidget;
    note->setObjectName(QStringLiteral("signOutNote"));
    note->setStyleSheet(
        StyleSheet(u"#signOutNote").background(colors::warningFill).border(colors::warningBorder).radius(10));
    auto* n = layoutOn<QHBoxLayout>(note, {12, 10, 12, 10}, 10);
    n->addWidget(iconLabel(u"info", 18, colors::warning), 0, Qt::AlignTop);
    auto* noteText = textLabel(
        QStringLiteral("Saving signs this user out everywhere, including PIN sign-in on their phones."), pxFont(12.5),
        colors::warningText, {.wrap = true});
    n->addWidget(noteText, 1);
    auto* noteBox = new QVBoxLayout;
    noteBox->setContentsMargins(0, 0, 0, 0);
    noteBox->addWidget(note);
    noteBox->addSpacing(14);
    m_signOutNote = note;
    column->addLayout(noteBox);

    m_button = new PrimaryButton(editing() ? QStringLiteral("Save changes") : QStringLiteral("Create user"),
                                 QStringLiteral("Saving..."));
    m_button->setObjectName(QStringLiteral("saveUser"));
    m_button->setOnPressed([this] { save(); });
    column->addWidget(m_button);
    render();
}

void SystemUserForm::render()
{
    m_form.showErrors(m_error, m_fieldErrors);
    m_statusControl->setCurrent(m_status);
    const QString password = m_password->text();
    m_strength->setPassword(password);
    // The meter shows only once something is typed.
    m_strength->setVisible(!password.isEmpty());
    const auto mode = m_show->isChecked() ? QLineEdit::Normal : QLineEdit::Password;
    for (QLineEdit* edit : {m_password, m_confirm})
        if (edit->echoMode() != mode)
            edit->setEchoMode(mode);
    // The note shows only when editing someone else and either deactivating them or setting a new
    // password.
    m_signOutNote->setVisible(editing() && !m_own && (m_status == kDeactivated || !password.isEmpty()));
    // While a save runs, every input is disabled so the sent values cannot change under it.
    for (QLineEdit* edit : m_fields)
        edit->setEnabled(!m_busy);
    for (QWidget* w : std::initializer_list<QWidget*>{m_password, m_confirm, m_statusControl, m_show, m_reset})
        w->setEnabled(!m_busy);
    m_button->setBusy(m_busy);
}

void SystemUserForm::chooseStatus(const QString& status)
{
    if (m_busy)
        return;
    // The signed-in user cannot deactivate themselves; m_status stays Active, and the render below
    // puts the control back.
    if (m_own && status != kActive) {
        showResult(this, QStringLiteral("You can't deactivate your own account."), true);
    } else {
        m_status = status;
    }
    render();
}

QList<QPair<QString, QString>> SystemUserForm::check(bool editing, const QString& name, const QString& email,
                                                     const QString& username, const QString& phone,
                                                     const QString& password, const QString& confirmation)
{
    static const QRegularExpression emailPattern(QRegularExpression::anchoredPattern(QStringLiteral("\\S+@\\S+\\.\\S+")),
                                                 QRegularExpression::UseUnicodePropertiesOption);
    // Exactly "07" followed by eight digits, ten characters in all.
    static const QRegularExpression phonePattern(QRegularExpression::anchoredPattern(QStringLiteral("07[0-9]{8}")));
    QList<QPair<QString, QString>> out;
    if (name.trimmed().isEmpty())
        out.append({QStringLiteral("name"), QStringLiteral("Name is required.")});
    if (!emailPattern.match(email.trimmed()).hasMatch())
        out.append({QStringLiteral("email"), QStringLiteral("Enter a valid email.")});
    if (username.trimmed().isEmpty())
        out.append({QStringLiteral("username"), QStringLiteral("Username is required.")});
    if (!phonePattern.match(phone.trimmed()).hasMatch())
        out.append({QStringLiteral("phone"), QStringLiteral("Enter the phone as 07XXXXXXXX.")});
    // As typed: blanks are characters of a password, and a character is a code point.
    const qint64 length = codePoints(password);
    // When creating, an empty password is required text. At any time 1–5 code points is too short
    // (for example "abc" is 3), and 6 or more passes.
    if (!editing && length == 0)
        out.append({QStringLiteral("password"), QStringLiteral("Password is required.")});
    else if (length >= 1 && length <= 5)
        out.append({QStringLiteral("password"), QStringLiteral("At least 6 characters.")});
    // The confirmation is compared exactly, untrimmed, so a trailing blank in one of them fails.
    if (confirmation != password)
        out.append({QStringLiteral("password_confirmation"), QStringLiteral("Passwords do not match.")});
    return out;
}

void SystemUserForm::save()
{
    if (m_busy)
        return;
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    // Text fields are trimmed before both checking and sending; passwords go as typed.
    const QString name = m_fields[QStringLiteral("name")]->text().trimmed();
    const QString email = m_fields[QStringLiteral("email")]->text().trimmed();
    const QString username = m_fields[QStringLiteral("username")]->text().trimmed();
    const QString phone = m_fields[QStringLiteral("phone")]->text().trimmed();
    const QString password = m_password->text();
    const QString confirmation = m_confirm->text();
    const QList<QPair<QString, QString>> problems = check(editing(), name, email, username, phone, password, confirmation);
    // Local problems replace all field errors, clear the general error and stop before any
    // request.
    if (!problems.isEmpty()) {
        m_fieldErrors.clear();
        for (const auto& [key, message] : problems)
            m_fieldErrors.insert(key, message);
        m_error.reset();
        render();
        return;
    }
    data::ApiClient* api = &m_session->api();
    // Without a user the id is empty, so the API call creates instead of updating.
    const std::optional<qint64> id = m_user ? std::optional<qint64>(m_user->id) : std::nullopt;
    // Status and reset are copied now, so the request uses the values at the moment of saving.
    const QString status = m_status;
    const bool reset = m_reset->isChecked();
    platform::fireAndForget(act<void>(this, m_session, {
        .call = [=] { return api->saveSystemUser(id, name, username, email, phone, status, password, confirmation, reset); },
        .busy = busyFlag(m_busy, [this] {
            // The callback given to busyFlag clears earlier errors and re-renders, so the disabled
            // inputs and busy button appear.
            m_error.reset();
            m_fieldErrors.clear();
            render();
        }),
        .done = [this, id] {
            // Closing with a message makes the list page show it and reload.
            if (auto* nav = navigator())
                nav->closePage(this, id ? QStringLiteral("User updated successfully.")
                                        : QStringLiteral("User created successfully."));
        },
        .failed = [this](std::exception_ptr failure) {
            // Messages under a key in kFormKeys go beside that field; the rest go to m_error, with
            // the fallback text when none applies.
            work::spreadFailure(failure, kFormKeys, m_fieldErrors, m_error, QStringLiteral("Save failed. Please try again."),
                                "System user save");
            render();
        },
    }), "system user save");
}

}
