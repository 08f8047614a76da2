/*
 * Builds the Schedule SMS page, where two tabs switch a stacked widget between a form that
 * schedules a promotional message to a contact group and a list of already scheduled messages. The
 * form stays behind a load state until loadMeta brings the groups, senders and sending window.
 * From then on, render() copies m_meta and the chosen group, sender, date and slot into the
 * widgets, and shows error texts once m_attempted is set. Time slots come from timeSlots over the
 * meta's window, and setDate, loadMeta and submit each drop a chosen slot that is no longer
 * offered. submit validates the form, then runSubmit confirms, sends, resets the form, switches to
 * the list tab and reloads it. renderList rebuilds the banner, status chips and a lazily filled
 * card column from m_schedules on each load or filter change.
 */
#include "screens/schedule_sms_page.h"

#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/shared/nav.h"
#include "screens/shared/page_work.h"
#include "screens/shared/sms_form.h"
#include "toolkit/clock.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "widgets/bounded_label.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/lazy_column.h"
#include "widgets/auth_card.h"
#include "widgets/dashboard/common.h"
#include "widgets/formats.h"
#include "widgets/live_data.h"
#include "widgets/chip_row.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"

#include <QCalendarWidget>
#include <climits>
#include <QHBoxLayout>
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vornix::ui {
namespace {

// Fallback sending window, used wherever the meta's start or end does not parse with minutesOf,
// both for the offered slots and for the note under the date.
const QString kDefaultStart = QStringLiteral("08:00");
const QString kDefaultEnd = QStringLiteral("19:30");
// The statuses that get their own chip, in chip order; an entry with any other status is counted
// and shown only under "All".
const QStringList kStatuses{QStringLiteral("Scheduled"), QStringLiteral("Processing"), QStringLiteral("Sent"),
                            QStringLiteral("Partially Sent"), QStringLiteral("Failed")};

// A fixed US English locale, so the dates and the "h:mm AP" times read the same whatever the
// system locale is.
QLocale us() { return QLocale(QLocale::English, QLocale::UnitedStates); }

// True only for a non-empty run of ASCII 0–9, so toInt below never sees signs, spaces or other
// scripts' digits.
bool digits(QStringView s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// "H:mm" or "HH:mm" (anything after a second ":" ignored) to minutes after midnight.
std::optional<int> minutesOf(const QString& text)
{
    // Examples: "9:05" gives ["9","05"] and so 545; "09:5" fails because the minute needs two
    // characters; "24:00" fails the range check; "8" has one part and gives nullopt; "23:59:59"
    // gives 1439.
    const QStringList parts = text.split(u':');
    if (parts.size() < 2)
        return std::nullopt;
    const QString& h = parts[0];
    const QString& m = parts[1];
    if (h.size() < 1 || h.size() > 2 || m.size() != 2 || !digits(h) || !digits(m))
        return std::nullopt;
    const int hour = h.toInt();
    const int minute = m.toInt();
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return hour * 60 + minute;
}

// Turns minutes after midnight back into a zero-padded "HH:mm" for 0..1439: 545 gives "09:05" and
// 1170 gives "19:30".
QString slotOf(int minutes)
{
    return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The two tabs under the title, on the bar's white with its light line at the foot: labels in
// grey, the shown tab's in blue over a 3 px line.
QWidget* tabStrip(QTabBar* tabs)
{
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("scheduleTabStrip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(
        StyleSheet(u"QWidget#scheduleTabStrip").background(colors::surface).border(u"border-bottom", colors::border));
    // The 1 px bottom margin keeps the strip's border-bottom line visible under the tab bar.
    auto* layout = layoutOn<QVBoxLayout>(strip, {0, 0, 0, 1}, 0);
    // Every tab reserves a transparent 3 px bottom border, so the selected tab's blue line takes
    // no extra height and the labels do not shift when the selection moves.
    tabs->setStyleSheet(StyleSheet(u"QTabBar").add(u"background: transparent")
                            .rule(u"QTabBar::tab").add(u"background: transparent").color(colors::grey)
                            .add(u"border: none; border-bottom: 3px solid transparent")
                            .add(u"padding: 12px 12px 9px 12px; font-size: 14px; font-weight: 600")
                            .rule(u"QTabBar::tab:selected").color(colors::primary).border(u"border-bottom", colors::primary, 3)
                            .rule(u"QTabBar::tab:!selected:hover").color(colors::nearBlack)
                            .background(withAlpha(colors::primary, 12)));
    layout->addWidget(tabs);
    return strip;
}

// The date as a field like its neighbours: a calendar icon and the day, in the input's box. A
// click, Space or Enter opens the calendar.
QPushButton* dateField()
{
    // A push button rather than a line edit, so the day cannot be typed; the constructor connects
    // its clicked signal to pickDate.
    auto* field = new QPushButton;
    field->setObjectName(QStringLiteral("dateInput"));
    field->setCursor(Qt::PointingHandCursor);
    field->setIcon(toolkit::Icons::icon(u"calendar_today", colors::grey));
    field->setIconSize(QSize(18, 18));
    field->setMinimumHeight(44);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    field->setFont(pxFont(14));
    field->setProperty(kFocusRadiusProperty, 10);
    field->setStyleSheet(StyleSheet(u"QPushButton#dateInput").background(colors::inputFill).color(colors::nearBlack)
                             .border(colors::inputBorder).radius(10).add(u"padding: 0px 12px; text-align: left")
                             .rule(u"QPushButton#dateInput:focus").border(colors::primary, 1.5)
                             .rule(u"QPushButton#dateInput:disabled").color(colors::hint));
    return field;
}

// Days outside [first, last] look like the other months' days, in the disabled text colour. The
// calendar already refuses to select them, but Qt draws them as it draws the days on offer.
void greyOutside(QCalendarWidget* calendar, const QDate& first, const QDate& last)
{
    QTextCharFormat off;
    off.setForeground(calendar->palette().brush(QPalette::Disabled, QPalette::Text));
    // The pages that can be shown are the months of `first` to `last`: six weeks either side
    // cover every cell they show.
    for (int i = 1; i <= 42; ++i) {
        // Only the look changes here; the range itself is enforced by setDateRange in pickDay.
        // With `first` on 10 March, the 42 days before it (27 January through 9 March) are greyed.
        calendar->setDateTextFormat(first.addDays(-i), off);
        calendar->setDateTextFormat(last.addDays(i), off);
    }
}

// The calendar in a dialog, showing `shown` and offering `first` to `last`. A click on a day,
// or Enter on the selected one, picks it; "Cancel", Esc and the scrim pick nothing.
QCoro::Task<std::optional<QDate>> pickDay(QPointer<QWidget> context, QDate shown, QDate first, QDate last)
{
    // Without a context widget, or without an OverlayHost above it, there is nowhere to show the
    // dialog, so nothing is picked.
    toolkit::OverlayHost* host = context ? toolkit::OverlayHost::of(context) : nullptr;
    if (!host)
        co_return std::nullopt;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("datePickerDialog"));
    auto* column = layoutOn<QVBoxLayout>(content, {16, 18, 16, 10}, 10);
    auto* title = new QLabel(QStringLiteral("Select date"), content);
    title->setObjectName(QStringLiteral("datePickerTitle"));
    title->setFont(pxFont(13, QFont::DemiBold));
    title->setContentsMargins(4, 0, 0, 0);
    setTextColor(title, colors::grey);
    column->addWidget(title);

    // Parented to `content`, so the calendar and the Cancel button go away with the dialog's
    // content.
    auto* calendar = new QCalendarWidget(content);
    calendar->setObjectName(QStringLiteral("datePicker"));
    calendar->setLocale(us());
    calendar->setFirstDayOfWeek(Qt::Sunday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    calendar->setGridVisible(false);
    // The range makes days outside [first, last] unselectable and limits which months the
    // navigation reaches.
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(shown);
    calendar->setFont(pxFont(14));
    calendar->setMinimumHeight(300);  // day cells big enough to hit
    QTextCharFormat weekend;
    weekend.setForeground(colors::nearBlack);
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    greyOutside(calendar, first, last);
    calendar->setStyleSheet(
        StyleSheet(u"QCalendarWidget QWidget#qt_calendar_navigationbar").colorProperty(u"background-color", colors::surface)
            .rule(u"QCalendarWidget QToolButton").color(colors::navy).add(u"background: transparent; border: none")
            .radius(8).add(u"padding: 6px 8px; font-size: 15px; font-weight: 600")
            .rule(u"QCalendarWidget QToolButton:hover").background(withAlpha(colors::primary, 20))
            .rule(u"QCalendarWidget QToolButton::menu-indicator").add(u"image: none; width: 0px")
            .rule(u"QCalendarWidget QAbstractItemView").colorProperty(u"selection-background-color", colors::primary)
            .colorProperty(u"selection-color", colors::onDark).add(u"outline: 0"));
    // The lookups use the object names of Qt's own navigation buttons; if a button is not found,
    // its default icon stays.
    if (auto* prev = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
        prev->setIcon(toolkit::Icons::icon(u"chevron_left", colors::navy));
    if (auto* next = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
        next->setIcon(toolkit::Icons::icon(u"chevron_right", colors::navy));
    column->addWidget(calendar);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), content);
    cancel->setObjectName(QStringLiteral("datePickerCancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    setRole(cancel, "text");
    row->addWidget(cancel);
    column->addLayout(row);

    // A mouse click and an activation (Enter or double-click) both close the dialog with the day
    // as its result, while Cancel closes it without one.
    QObject::connect(calendar, &QCalendarWidget::clicked, content, [content](QDate d) { toolkit::closeOverlay(content, d); });
    QObject::connect(calendar, &QCalendarWidget::activated, content, [content](QDate d) { toolkit::closeOverlay(content, d); });
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { toolkit::closeOverlay(content); });

    toolkit::DialogOptions options;
    options.minWidth = 300;
    options.maxWidth = 380;
    options.focus = calendar;
    const toolkit::Outcome outcome = co_await host->showDialog(content, options);
    // Any result that is not a QDate, from Cancel, Esc or the scrim, becomes nullopt.
    if (!outcome || outcome->typeId() != QMetaType::QDate)
        co_return std::nullopt;
    co_return outcome->toDate();
}

}

// Offers slots 30 minutes apart from start to end, both ends included. On today, only slots
// strictly later than the current minute are kept. Example: with the window 08:00–19:30 and now at
// 13:30 today, the first slot is "14:00" and the last is "19:30"; on any other date it gives all
// 24 slots, since (1170 − 480) / 30 + 1 = 24. A start later than the end gives an empty list.
QStringList timeSlots(const QDate& date, const QString& start, const QString& end, const QDateTime& now)
{
    // Dereferencing is sound because both default constants parse.
    const int from = minutesOf(start).value_or(*minutesOf(kDefaultStart));
    const int to = minutesOf(end).value_or(*minutesOf(kDefaultEnd));
    const bool today = date == now.date();
    // Seconds are dropped: at 13:29:59 the current minute is 809, so the 13:30 slot (810) is still
    // offered.
    const int current = now.time().hour() * 60 + now.time().minute();
    QStringList out;
    for (int offset = from; offset <= to; offset += 30)
        if (!today || current < offset)
            out << slotOf(offset);
    return out;
}

QString slotLabel(const QString& slot)
{
    // An unparseable slot falls back to 0 minutes and reads "12:00 AM"; "19:30" reads "7:30 PM".
    const int minutes = minutesOf(slot).value_or(0);
    return us().toString(QTime(0, 0).addSecs(minutes * 60), QStringLiteral("h:mm AP"));
}

// Maps each known status to its colour and icon for pills and chips; any other status gets grey
// with a help icon.
ScheduleStyle scheduleStyle(const QString& status)
{
    if (status == u"Scheduled")
        return {colors::infoText, QStringLiteral("schedule")};
    if (status == u"Processing")
        return {colors::warningStrong, QStringLiteral("autorenew")};
    if (status == u"Sent")
        return {colors::successText, QStringLiteral("check_circle")};
    if (status == u"Partially Sent")
        return {colors::attentionStrong, QStringLiteral("donut_large")};
    if (status == u"Failed")
        return {colors::dangerText, QStringLiteral("cancel")};
    return {colors::grey, QStringLiteral("help_outline")};
}

// m_date starts as today's clock date; once meta arrives, loadMeta may move it to tomorrow.
ScheduleSmsPage::ScheduleSmsPage(data::Session* session, QWidget* parent)
    : toolkit::Page(parent)
    , m_session(session)
    , m_date(toolkit::Clock::now().date())
{
    setObjectName(QStringLiteral("ScheduleSmsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new SmsScaffold(session, DrawerPlace::other, QStringLiteral("/sms/schedule"),
                                 QStringLiteral("Schedule SMS"), QStringLiteral("Promotional messages to a contact group"),
                                 this);
    layout->addWidget(m_scaffold);
    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("scheduleTabs"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    m_tabs->addTab(QStringLiteral("New schedule"));
    m_tabs->addTab(QStringLiteral("Scheduled"));
    m_scaffold->setBottom(tabStrip(m_tabs));

    m_pages = new QStackedWidget;
    // A tab's index is also its page's index (0 for the form, 1 for the list), which holds only
    // while the pages are added in this order below.
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    // New schedule.
    m_formStack = new QStackedWidget;
    // m_formStack index 0 is the load state, whose retry calls loadMeta; index 1 is the form's
    // scroll area. render picks between them by whether m_meta exists.
    m_metaState = new LoadState(std::nullopt, [this] { loadMeta(); });
    m_formStack->addWidget(m_metaState);
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = formScroll(m_formStack, &column);
    scroll->setObjectName(QStringLiteral("scheduleForm"));
    auto* panel = new DashPanel(18);
    QVBoxLayout* form = panel->contentLayout();
    form->setSpacing(14);
    form->addWidget(new KindHeader(true, QStringLiteral("Schedule Promotional SMS"),
                                   QStringLiteral("Sent automatically at the chosen time")));
    // Groups match by id, so after a reload brings new objects the current selection still shows
    // as selected.
    m_groupPicker = new PickerField<data::ContactGroup>(
        QStringLiteral("Recipient group"), [](const data::ContactGroup& g) { return g.name; },
        [](const data::ContactGroup& a, const data::ContactGroup& b) { return a.id == b.id; });
    m_groupPicker->setObjectName(QStringLiteral("groupPicker"));
    m_groupPicker->setHint(QStringLiteral("Select contact group"));
    m_groupPicker->setIcon(QStringLiteral("groups"));
    m_groupPicker->setEmptyNote(QStringLiteral("No active contact groups yet. Add them in the web portal (Contacts)."));
    m_groupPicker->setOnChanged([this](std::optional<data::ContactGroup> g) { setGroup(std::move(g)); });
    form->addWidget(m_groupPicker);
    m_senderPicker = new SenderPicker;
    m_senderPicker->setEmptyNote(QStringLiteral("No active promotional sender ID on this account yet."));
    m_senderPicker->setOnChanged([this](std::optional<data::Sender> s) { setSender(std::move(s)); });
    form->addWidget(m_senderPicker);

    auto* row = nestedLayout<QHBoxLayout>(12);
    m_dateField = dateField();
    connect(m_dateField, &QPushButton::clicked, this, &ScheduleSmsPage::pickDate);
    auto* dateBox = new QWidget;
    auto* dateColumn = new QVBoxLayout(dateBox);
    dateColumn->setContentsMargins(0, 0, 0, 0);
    dateColumn->addWidget(new LabeledField(QStringLiteral("Date"), m_dateField));
    dateColumn->addStretch(1);
    row->addWidget(dateBox, 1);
    // The items are raw "HH:mm" strings and are shown through slotLabel; those strings are what
    // gets sent.
    m_slotPicker = new PickerField<QString>(QStringLiteral("Time"), [](const QString& s) { return slotLabel(s); });
    m_slotPicker->setObjectName(QStringLiteral("slotPicker"));
    m_slotPicker->setHint(QStringLiteral("Select"));
    m_slotPicker->setIcon(QStringLiteral("access_time"));
    m_slotPicker->setOnChanged([this](std::optional<QString> s) { setSlot(std::move(s)); });
    row->addWidget(m_slotPicker, 1, Qt::AlignTop);
    form->addLayout(row);
    m_windowNote = textLabel({}, pxFont(12), colors::grey,
                             {.name = "windowNote", .wrap = true, .kind = LabelKind::fixed});
    form->addWidget(m_windowNote);
    m_message = new MessageField(QStringLiteral("Type your promotional message..."));
    // Every edit re-renders, which keeps the SMS count and the "Type a message." error current.
    connect(m_message->editor(), &QPlainTextEdit::textChanged, this, [this] { render(); });
    form->addWidget(m_message);
    m_submit = submitButton(QStringLiteral("schedule_send"), QStringLiteral("Scheduling..."), colors::scheduleAction,
                            [this] { submit(); });
    m_submit->setObjectName(QStringLiteral("scheduleButton"));
    m_submit->setLabel(QStringLiteral("Schedule SMS"));
    form->addWidget(m_submit);
    column->addWidget(panel);
    column->addStretch(1);
    m_formStack->addWidget(scroll);
    m_pages->addWidget(m_formStack);

    // Scheduled.
    m_listStack = new QStackedWidget;
    // The list has the same two-index arrangement as the form: load state at 0, the scroll area at
    // 1, chosen by renderList.
    m_listState = new LoadState(std::nullopt, [this] { loadHistory(); });
    m_listStack->addWidget(m_listState);
    QScrollArea* listScroll = formScroll(m_listStack, &m_listLayout);
    m_listScroll = listScroll;
    listScroll->setObjectName(QStringLiteral("scheduleList"));
    m_listContent = listScroll->widget();
    m_listStack->addWidget(listScroll);
    m_pages->addWidget(m_listStack);
    m_scaffold->setBody(m_pages);
    // The scaffold's refresh action reloads only the list, not the meta. The QPointer lets the
    // task run safely after the page has gone.
    m_scaffold->setRefreshAction([p = QPointer<ScheduleSmsPage>(this)]() -> QCoro::Task<void> {
        if (p)
            p->loadHistory();
        co_return;
    });

    // Both loads go through this callback, which is tied to the page through whileMounted; the
    // calls that follow show the load states before any answer arrives.
    m_live = LiveData::whileMounted(this, &session->api(), [this] {
        loadMeta();
        loadHistory();
    });
    render();
    renderList();
}

int ScheduleSmsPage::currentTab() const { return m_tabs->currentIndex(); }

QStringList ScheduleSmsPage::slotsNow() const
{
    // With no meta there is no window, so no slot is offered.
    if (!m_meta)
        return {};
    return timeSlots(m_date, m_meta->start, m_meta->end, toolkit::Clock::now());
}

// A date left open across midnight is pulled forward to today; any date from today on is kept.
void ScheduleSmsPage::pastDateToToday()
{
    const QDate today = toolkit::Clock::now().date();
    if (m_date < today)
        m_date = today;
}

void ScheduleSmsPage::loadMeta()
{
    // "Try again" shows the spinner while it asks. A reload for a data change leaves a failure
    // shown until its own answer or failure: against a stalled service such reloads come far
    // more often than a time-out passes, and each one would hide the failure behind the spinner
    // again, for a whole further time-out.
    if (!LiveData::reloading()) {
        m_metaError.reset();
        render();
    }
    // The lambdas capture the ApiClient pointer rather than reaching it through the page.
    data::ApiClient* api = &m_session->api();
    platform::fireAndForget(ui::load<data::ScheduleMeta>(m_metaLoads, this, m_session, {
        .call = [api] { return api->scheduleMeta(); },
        .apply = [this](data::ScheduleMeta meta) {
            m_meta = std::move(meta);
            m_metaError.reset();
            // The selections are re-fitted to the new lists by rebound before anything renders.
            m_group = rebound(m_group, m_meta->groups);
            m_sender = rebound(m_sender, m_meta->senders);
            pastDateToToday();
            const QDate today = toolkit::Clock::now().date();
            // Only today moves on when its window has passed; a date the user chose stays.
            if (m_date == today && slotsNow().isEmpty())
                m_date = today.addDays(1);
            // This check runs after the date may have moved, so a slot the new date does not offer
            // is cleared instead of shown.
            if (m_slot && !slotsNow().contains(*m_slot))
                m_slot.reset();
            render();
        },
        .failed = failedInto(m_metaError, [this] { render(); }),
        .failure = QStringLiteral("Failed to load groups / sender IDs."),
    }), "schedule options");
}

// With afterWrite set, this page's route goes into .revalidate; submit's done handler passes true.
void ScheduleSmsPage::loadHistory(bool afterWrite)
{
    data::ApiClient* api = &m_session->api();
    platform::fireAndForget(ui::load<QList<data::ScheduledSms>>(m_listLoads, this, m_session, {
        .call = [api] { return api->schedules(); },
        .revalidate = afterWrite ? QStringList{QStringLiteral("/sms/schedule")} : QStringList{},
        .apply = [this](QList<data::ScheduledSms> list) {
            m_schedules = std::move(list);
            m_listError.reset();
            renderList();
        },
        .failed = failedInto(m_listError, [this] { renderList(); }),
        .failure = QStringLiteral("Failed to load scheduled SMS."),
    }), "scheduled list");
}

void ScheduleSmsPage::setDate(const QDate& date)
{
    m_date = date;
    // A slot valid for the old date but not offered on the new one (say 09:00 after moving to
    // today at 10:15) is cleared.
    if (m_slot && !slotsNow().contains(*m_slot))
        m_slot.reset();
    render();
}

void ScheduleSmsPage::pickDate()
{
    // Allows one dialog at a time, none while a submit runs, and none before meta arrives, when
    // the form is not shown.
    if (m_picking || m_submitting || !m_meta)
        return;
    m_picking = true;
    platform::fireAndForget(runPickDate(QPointer<ScheduleSmsPage>(this)), "schedule date");
}

QCoro::Task<void> ScheduleSmsPage::runPickDate(QPointer<ScheduleSmsPage> page)
{
    const QDate today = toolkit::Clock::now().date();
    // The offered range runs from today to 365 days ahead, opening on the current date. The page
    // is not checked before this read, because pickDate has just created the pointer from `this`.
    const std::optional<QDate> picked = co_await pickDay(page.data(), page->m_date, today, today.addDays(365));
    // The page may be destroyed while the dialog is open; if so, nothing further is touched.
    if (!page)
        co_return;
    page->m_picking = false;
    // A picked day is applied only while the page is still mounted, but m_picking is cleared
    // either way, so a later click can open the dialog again.
    if (picked && page->mounted())
        page->setDate(*picked);
}

void ScheduleSmsPage::setSlot(std::optional<QString> slot)
{
    m_slot = std::move(slot);
    render();
}

void ScheduleSmsPage::setGroup(std::optional<data::ContactGroup> group)
{
    m_group = std::move(group);
    render();
}

void ScheduleSmsPage::setSender(std::optional<data::Sender> sender)
{
    m_sender = std::move(sender);
    render();
}

void ScheduleSmsPage::setStatusFilter(std::optional<QString> status)
{
    m_statusFilter = std::move(status);
    renderList();
}

void ScheduleSmsPage::submit()
{
    // m_busy is set both while the confirmation is open and while the call runs, so a second press
    // does nothing.
    if (m_busy || !m_meta)
        return;
    dropFocus(this);
    // From here on, render shows the error text of each empty field.
    m_attempted = true;
    pastDateToToday();
    // A slot that passed while the form was open is never sent.
    if (m_slot && !slotsNow().contains(*m_slot))
        m_slot.reset();
    // This render runs before the checks below, so a failed check needs no message of its own; the
    // errors come from render. A message over MessageField::kMaxParts pages is also refused here,
    // with the count shown through render.
    render();
    const QString message = m_message->editor()->toPlainText();
    const data::SmsCount count = data::SmsCount::of(message);
    if (!m_group || !m_sender || !m_slot || message.trimmed().isEmpty() || count.parts > MessageField::kMaxParts)
        return;
    platform::fireAndForget(runSubmit(), "schedule sms");
}

QCoro::Task<bool> ScheduleSmsPage::runSubmit()
{
    // Every value is copied now, so edits made while the confirmation is open do not change what
    // is sent or what the dialog lists.
    const QString message = m_message->editor()->toPlainText();
    const data::SmsCount count = data::SmsCount::of(message);
    const data::ContactGroup group = *m_group;
    const data::Sender sender = *m_sender;
    const QString slot = *m_slot;
    const QDate date = m_date;
    data::ApiClient* api = &m_session->api();
    // Label/value rows for the confirmation dialog; the "When" row shows, for example, "Fri, 7 Mar
    // 2025 · 2:30 PM".
    QList<QPair<QString, QString>> rows;
    rows.append({QStringLiteral("Group"), group.name});
    rows.append({QStringLiteral("Sender ID"), sender.senderId});
    rows.append({QStringLiteral("When"),
                 us().toString(date, QStringLiteral("ddd, d MMM yyyy")) + u" · "_qs + slotLabel(slot)});
    rows.append({QStringLiteral("Pages"), QString::number(count.parts)
                                               + (count.unicode ? QStringLiteral(" (Unicode)") : QString())
                                               + QStringLiteral(" per contact")});
    // The request goes through act: confirm shows the dialog, call sends the copied values with
    // the date as "yyyy-MM-dd" and the slot as "HH:mm", and done receives the service's text.
    return act<QString>(this, m_session, {
        .confirm = [this, message, rows] {
            return confirmSend(this, QStringLiteral("Schedule"), message, rows, QStringLiteral("Schedule this SMS?"));
        },
        .asking = [this](bool on) { m_busy = on; },
        .call = [api, date, groupId = group.id, message, senderId = sender.id, slot] {
            return api->schedule(date.toString(QStringLiteral("yyyy-MM-dd")), groupId, message, senderId, slot);
        },
        .busy = [this](bool on) {
            // m_submitting drives the button spinner and the locked fields in render, and also
            // blocks pickDate.
            m_submitting = on;
            m_busy = on;
            render();
        },
        .failure = QStringLiteral("Failed to schedule SMS. Please try again."),
        .done = [this](QString text) {
            showResult(this, text);
            m_message->editor()->clear();
            // The date is not reset, so the next schedule starts from the same day.
            m_group.reset();
            m_sender.reset();
            m_slot.reset();
            m_attempted = false;
            // Switching tabs also switches m_pages through the currentChanged connection.
            m_tabs->setCurrentIndex(1);
            render();
            // The stored list is from before the write: fetched again before it shows.
            loadHistory(true);
        },
    });
}

void ScheduleSmsPage::render()
{
    m_metaState->setError(m_metaError);
    // Index 1 (the form) shows only once meta has loaded; until then only the load state's error
    // is kept up to date.
    m_formStack->setCurrentIndex(m_meta ? 1 : 0);
    if (!m_meta)
        return;
    const QDate today = toolkit::Clock::now().date();
    m_dateField->setText(us().toString(m_date, QStringLiteral("d MMM yyyy")));

    m_groupPicker->setItems(m_meta->groups);
    m_groupPicker->setValue(m_group);
    m_groupPicker->setErrorText(m_attempted && !m_group ? std::optional<QString>(QStringLiteral("Select a contact group."))
                                                        : std::nullopt);
    m_senderPicker->setItems(m_meta->senders);
    m_senderPicker->setValue(m_sender);
    m_senderPicker->setErrorText(m_attempted && !m_sender ? std::optional<QString>(QStringLiteral("Select a sender ID."))
                                                          : std::nullopt);
    const QStringList offered = slotsNow();
    m_slotPicker->setItems(offered);
    m_slotPicker->setValue(m_slot);
    // When no slot is offered at all, the picker shows no error; the window note below explains
    // instead.
    m_slotPicker->setErrorText(m_attempted && !m_slot && !offered.isEmpty()
                                   ? std::optional<QString>(QStringLiteral("Pick a time."))
                                   : std::nullopt);
    // The "ended" note shows only for today; on another date an empty list, from a window whose
    // start is after its end, still gets the normal note.
    if (offered.isEmpty() && m_date == today) {
        m_windowNote->setText(QStringLiteral("Today's sending window has ended — pick a later date."));
        setTextColor(m_windowNote, colors::warning);
    } else {
        // The note uses the same fallback as timeSlots, so the window it names matches the slots
        // on offer.
        const QString start = minutesOf(m_meta->start) ? m_meta->start : kDefaultStart;
        const QString end = minutesOf(m_meta->end) ? m_meta->end : kDefaultEnd;
        m_windowNote->setText(u"Promotional SMS can only go out "_qs + slotLabel(start) + u" – "_qs + slotLabel(end)
                              + u", in 30-minute slots."_qs);
        setTextColor(m_windowNote, colors::grey);
    }
    const QString message = m_message->editor()->toPlainText();
    m_message->setCount(data::SmsCount::of(message));
    m_message->setErrorText(m_attempted && message.trimmed().isEmpty()
                                ? std::optional<QString>(QStringLiteral("Type a message."))
                                : std::nullopt);
    m_submit->setBusy(m_submitting);
    m_message->editor()->setReadOnly(m_submitting);
    m_groupPicker->setEnabled(!m_submitting);
    m_senderPicker->setEnabled(!m_submitting);
    m_slotPicker->setEnabled(!m_submitting);
    m_dateField->setEnabled(!m_submitting);
}

// One scheduled SMS: when, its status, the group and sender, three lines of the message.
static QWidget* scheduleCard(const data::ScheduledSms& s)
{
    auto* card = new DashPanel(14);
    card->setObjectName(QStringLiteral("scheduleCard"));
    QVBoxLayout* c = card->contentLayout();
    c->setSpacing(6);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel;
    toolkit::Icons::apply(icon, u"event", 18, colors::navy);
    top->addWidget(icon);
    const auto when = s.when();
    // When s.when() gives no date-time, the raw schDate and schTime strings are shown joined by a
    // space.
    const QString whenText = when ? us().toString(*when, QStringLiteral("ddd, d MMM yyyy · h:mm AP"))
                                  : s.schDate + u' ' + s.schTime;
    auto* whenLabel = textLabel(whenText, pxFont(14, QFont::Bold), colors::nearBlack,
                                {.name = "scheduleWhen", .wrap = true, .kind = LabelKind::fixed});
    top->addWidget(whenLabel, 1);
    const ScheduleStyle style = scheduleStyle(s.status);
    top->addWidget(new StatusPill(s.status, style.colour, style.icon));
    c->addLayout(top);
    // The group and the sender, each after its icon, on one line; long names are cut, and share
    // the line alike when both are long.
    auto* meta = nestedLayout<QHBoxLayout>(4);
    const auto addMeta = [meta](QStringView icon, const QString& text, const char* name) {
        auto* mark = new QLabel;
        mark->setObjectName(QString::fromLatin1(name) + u"Icon"_qs);
        toolkit::Icons::apply(mark, icon, 14, colors::grey);
        meta->addWidget(mark);
        auto* label = new BoundedLabel(text);
        label->setObjectName(QString::fromLatin1(name));
        label->setFont(pxFont(12));
        setTextColor(label, colors::grey);
        // The Maximum policy keeps a label from growing past its text, while the stretch of 1 lets
        // the group and sender labels shrink alike when both are long.
        label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        meta->addWidget(label, 1);
    };
    addMeta(u"groups", s.groupName, "scheduleGroup");
    meta->addSpacing(10);
    addMeta(u"badge", s.senderId, "scheduleSender");
    meta->addStretch();
    c->addLayout(meta);
    // Three lines at most; the label wraps, its height is capped.
    auto* msg = textLabel(s.msg, pxFont(13), colors::nearBlack,
                          {.name = "scheduleMessage", .wrap = true, .kind = LabelKind::fixed});
    // Caps the height at three of the font's line spacings plus 2 px, so a longer message is
    // clipped after the third line.
    msg->setMaximumHeight(msg->fontMetrics().lineSpacing() * 3 + 2);
    c->addWidget(msg);
    return card;
}

void ScheduleSmsPage::renderList()
{
    m_listState->setError(m_listError);
    m_listStack->setCurrentIndex(m_schedules ? 1 : 0);
    // The tab's count is the whole list, whatever filter is set.
    m_tabs->setTabText(1, m_schedules ? QStringLiteral("Scheduled (%1)").arg(m_schedules->size()) : QStringLiteral("Scheduled"));
    if (!m_schedules)
        return;
    // The chip that has the focus is rebuilt below: its successor takes the focus over.
    QString focusedChip;
    // Chips are deleted below, so the focused one is remembered by object name (such as
    // "chip_Sent") and looked up again in the new row.
    if (auto* chip = qobject_cast<CountChip*>(QApplication::focusWidget());
        chip && m_listLayout->parentWidget()->isAncestorOf(chip))
        focusedChip = chip->objectName();
    // deleteLater rather than delete: this often runs from a chip's own clicked handler, through
    // setStatusFilter, while that chip is still emitting.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const QList<data::ScheduledSms>& all = *m_schedules;
    int upcoming = 0;
    std::optional<QDateTime> next;
    // The banner counts only entries with status Scheduled and a parseable time, and keeps the
    // earliest of them. The times are compared with each other, not with the clock.
    for (const auto& s : all) {
        if (s.status != data::kScheduleStatusScheduled)
            continue;
        if (const auto when = s.when()) {
            ++upcoming;
            if (!next || *when < *next)
                next = when;
        }
    }
    // `next` is always set when upcoming > 0, because each counted entry either sets it or is
    // later than it.
    if (upcoming > 0) {
        auto* banner = textLabel(QString::number(upcoming) + u" upcoming · next "_qs
                                 + us().toString(*next, QStringLiteral("ddd d MMM, h:mm AP")),
                                 pxFont(13, QFont::DemiBold), colors::infoText,
                                 {.name = "upcomingBanner", .kind = LabelKind::fixed});
        banner->setStyleSheet(StyleSheet().background(colors::infoFill).radius(12).add(u"padding: 10px 14px"));
        m_listLayout->addWidget(banner);
    }
    // The shared row: it scrolls sideways with its bar under the chips and keeps the chosen
    // chip in view, also when rebuilt here.
    auto* chipRow = new ChipRow;
    chipRow->setObjectName(QStringLiteral("statusChips"));
    chipRow->setMargins(7, 7);
    chipRow->setThinBar();
    // "All" is shown as selected exactly when no status filter is set, and it counts the whole
    // list.
    auto* allChip = new CountChip(QStringLiteral("All"), all.size(), !m_statusFilter, colors::accent);
    allChip->setObjectName(QStringLiteral("chip_All"));
    connect(allChip, &QAbstractButton::clicked, this, [this] { setStatusFilter(std::nullopt); });
    chipRow->addChip(allChip);
    for (const QString& status : kStatuses) {
        // Counts exact status matches, so a status outside kStatuses adds to "All" only.
        const qint64 n = std::count_if(all.begin(), all.end(), [&](const auto& s) { return s.status == status; });
        auto* chip = new CountChip(status, n, m_statusFilter == status, scheduleStyle(status).colour);
        chip->setObjectName(u"chip_"_qs + status);
        connect(chip, &QAbstractButton::clicked, this, [this, status] {
            // Clicking the selected chip again clears the filter; clicking any other chip switches
            // to it.
            setStatusFilter(m_statusFilter == status ? std::nullopt : std::optional<QString>(status));
        });
        chipRow->addChip(chip);
    }
    m_listLayout->addWidget(chipRow);
    if (!focusedChip.isEmpty())
        if (auto* chip = chipRow->findChild<QWidget*>(focusedChip))
            chip->setFocus(Qt::OtherFocusReason);

    // The cards are built as the list scrolls to them: a list of any length costs what shows.
    QList<qsizetype> passing;
    // `passing` keeps indices into m_schedules rather than copies; each card is built from the
    // stored entry when it scrolls into view.
    for (qsizetype i = 0; i < all.size(); ++i)
        if (!m_statusFilter || all[i].status == *m_statusFilter)
            passing << i;
    const qsizetype shown = passing.size();
    auto* cardsHolder = new QWidget;
    auto* cardsColumn = layoutOn<QVBoxLayout>(cardsHolder, {}, m_listLayout->spacing());
    m_listLayout->addWidget(cardsHolder);
    auto* lazy = new LazyColumn(cardsColumn, m_listScroll, cardsHolder);
    // The count is capped to fit reset's int. The builder checks bounds again because a later load
    // can replace m_schedules while this column still exists, and it returns no widget for an
    // index that is gone.
    lazy->reset(int(std::min<qsizetype>(shown, INT_MAX)), [this, passing](int index) -> QWidget* {
        if (!m_schedules || index >= passing.size() || passing[index] >= m_schedules->size())
            return nullptr;
        return scheduleCard((*m_schedules)[passing[index]]);
    });
    // The empty note also shows when a filter matches nothing, not only when the list is empty.
    if (shown == 0) {
        auto* empty = textLabel(QStringLiteral("No scheduled SMS yet."), pxFont(13), colors::grey,
                                {.name = "scheduleEmpty", .align = Qt::AlignCenter, .kind = LabelKind::fixed});
        m_listLayout->addWidget(empty);
    }
    // The trailing stretch keeps the banner, chips and cards packed at the top when they are
    // shorter than the view.
    m_listLayout->addStretch(1);
}

}
