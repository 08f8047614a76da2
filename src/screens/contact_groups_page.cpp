/*
 * Holds two pages for contact groups and the models, delegates and sheets they use.
 * ContactGroupsPage loads the group list and draws each row with a size badge and view and delete
 * buttons through GroupRowDelegate. From there it opens a GroupMembersSheet with a group's
 * numbers, deletes a group after a confirmation, and starts a new group either by pushing
 * CreateGroupPage or by showing BulkGroupForm in a sheet, then reloading. CreateGroupPage loads
 * all contacts into a searchable checklist, keeps the ticked contact ids in m_selection, and posts
 * the name with those ids. Each screen keeps its data in optional members and calls render() after
 * every change.
 */
#include "screens/contact_groups_page.h"

#include "screens/shared/page_work.h"

#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/shared/contact_form.h"
#include "screens/shared/nav.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "widgets/app_drawer.h"
#include "widgets/auth_card.h"
#include "widgets/dashboard/common.h"
#include "widgets/formats.h"
#include "widgets/layouts.h"
#include "widgets/list_panel.h"
#include "widgets/live_data.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace vornix::ui {
namespace {

const QString kPath = QStringLiteral("/contacts/groups");
// Path named as stale on a load that follows a write; see load().
const QString kGroupsPath = QStringLiteral("/contact-groups");
const QString kContactsPath = QStringLiteral("/contacts");
// Pixel sizes of the group row, its icon tile and its round buttons; paint and hit-testing both
// use them through groupButtonRect.
constexpr int kGroupRowHeight = 66;
constexpr int kTile = 42;
constexpr int kButton = 38;
// Longest group name the inputs accept, in characters.
constexpr int kNameMax = 50;

// Exactly 1 takes the singular; 0 and every other count take the plural, so 0 contacts, 1 contact,
// 2 contacts.
QString plural(qint64 n, const QString& one, const QString& many) { return n == 1 ? one : many; }

// Used for both the painted badge and the accessible text, so what is read matches what is shown.
QString badgeText(qint64 count) { return fmtCount(count) + plural(count, u" contact"_qs, u" contacts"_qs); }

// "Group Name": the input ("groupName") over its error line ("groupNameError").
QWidget* groupNameField(QLineEdit*& input, QLabel*& error)
{
    input = new QLineEdit;
    input->setObjectName(QStringLiteral("groupName"));
    input->setPlaceholderText(QStringLiteral("Enter group name"));
    input->setMaxLength(kNameMax);
    // Capitalised words are a keyboard hint only; the name goes as typed.
    input->setInputMethodHints(Qt::ImhNoPredictiveText);
    // The input and error label go back to the caller through the reference parameters, and its
    // render() then shows or hides name errors on them.
    return fieldWithError(QStringLiteral("Group Name"), input, "groupNameError", error);
}

// ---------------------------------------------------------------- group list

class GroupListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // A full model reset rather than row inserts, since render() hands in the whole list every
    // time.
    void setGroups(const QList<data::ContactGroupRow>& groups)
    {
        beginResetModel();
        m_groups = groups;
        endResetModel();
    }
    // No range check: the page's action handler checks row against rowCount() before calling it.
    const data::ContactGroupRow& at(int row) const { return m_groups[row]; }
    // A flat list: a valid parent has no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_groups.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Rows past the end give an empty QVariant instead of reading out of range.
        if (!index.isValid() || index.row() >= m_groups.size())
            return {};
        if (role == Qt::DisplayRole)
            return m_groups[index.row()].name;
        // Readers hear the row as it shows: the name over its size.
        if (role == Qt::AccessibleTextRole)
            return m_groups[index.row()].name + u", "_qs + badgeText(m_groups[index.row()].count);
        if (role == ContactGroupsPage::kBadgeRole)
            return badgeText(m_groups[index.row()].count);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Rows are never selectable, so a tap leaves no highlight; taps are handled through the
        // delegate's buttons.
        return QAbstractListModel::flags(index) & ~Qt::ItemIsSelectable;
    }

private:
    QList<data::ContactGroupRow> m_groups;
};

// Buttons of a group row: view (0), then delete (1) at the end.
QRect groupButtonRect(const QRect& row, int which)
{
    // Delete sits flush with the row's right edge and view one button plus an 8 px gap to its
    // left. For example, a row whose right() is 399 puts delete at x 362..399 and view at
    // 316..353. Both are 38 px and sit (66 − 38) / 2 = 14 px below the row top.
    const int right = row.right() + 1 - (which == 0 ? kButton + 8 : 0);
    return QRect(right - kButton, row.top() + (row.height() - kButton) / 2, kButton, kButton);
}

class GroupRowDelegate : public ButtonRowDelegate {
public:
    GroupRowDelegate(const GroupListModel* model, std::function<void(int, int)> onAction, QObject* parent)
        : ButtonRowDelegate(kGroupRowHeight, {QStringLiteral("View group"), QStringLiteral("Delete group")}, parent)
        , m_model(model)
        , m_onAction(std::move(onAction))
    {
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const data::ContactGroupRow& g = m_model->at(index.row());
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // A 1 px rule above every row except the first separates the rows.
        if (index.row() > 0)
            p->fillRect(QRect(r.left(), r.top(), r.width(), 1), colors::listRule);
        // The tile is centred vertically: (66 − 42) / 2 = 12 px below the row top.
        GradientTile::paint(*p, QRectF(r.left(), r.top() + (r.height() - kTile) / 2.0, kTile, kTile),
                            u"folder_open"_qs, contactColors::indigoBlue);
        const QRect viewButton = groupButtonRect(r, 0);
        const int textLeft = r.left() + kTile + 14;
        // The text runs from 14 px right of the tile to 10 px before the view button; it is
        // clamped at 0 so a very narrow row gets no negative width.
        const int textWidth = std::max(0, viewButton.left() - 10 - textLeft);
        p->setFont(pxFont(15, QFont::DemiBold));
        p->setPen(colors::nearBlack);
        const QRect nameRect(textLeft, r.top() + 10, textWidth, 22);
        p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(g.name, Qt::ElideRight, nameRect.width()));
        // The size badge.
        const QFont badgeFont = pxFont(11.5, QFont::Bold);
        const QFontMetrics bm(badgeFont);
        const QString badge = badgeText(g.count);
        // The badge is the text's width plus 16 px, but never wider than the text column; its text
        // is elided to 8 px less than the pill.
        const QRectF pill(textLeft, r.top() + 36, std::min<double>(bm.horizontalAdvance(badge) + 16, textWidth), 20);
        QPainterPath path;
        path.addRoundedRect(pill, 10, 10);
        p->fillPath(path, colors::accentTint);
        p->setFont(badgeFont);
        p->setPen(colors::accentText);
        p->drawText(pill, Qt::AlignCenter, bm.elidedText(badge, Qt::ElideRight, int(pill.width()) - 8));
        // Each button is drawn hovered only while the pointer is inside its own rectangle.
        DangerIconButton::paint(*p, viewButton, u"visibility"_qs, contactColors::view, hovered(option, viewButton));
        const QRect del = groupButtonRect(r, 1);
        DangerIconButton::paint(*p, del, u"delete"_qs, contactColors::danger, hovered(option, del));
        p->restore();
    }

protected:
    // Hit-testing uses the same rectangles as paint, so a change to groupButtonRect moves both
    // together.
    QRect buttonRect(const QRect& row, int which) const override { return groupButtonRect(row, which); }
    // A tap anywhere but on the delete button views the group.
    bool clicked(int row, int which) override
    {
        // Every value of which other than 1 is passed on as 0, so the page's handler only ever
        // sees 0 or 1.
        m_onAction(row, which == 1 ? 1 : 0);
        return true;
    }

private:
    const GroupListModel* m_model;
    std::function<void(int, int)> m_onAction;
};

// ---------------------------------------------------------------- members sheet

class MembersModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // Reset whole, as render() hands in the full list each time.
    void setMembers(const QStringList& members)
    {
        beginResetModel();
        m_members = members;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_members.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Display and accessible text are both the member string itself.
        if (index.isValid() && index.row() < m_members.size() && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
            return m_members[index.row()];
        return {};
    }

private:
    QStringList m_members;
};

class MemberDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kRow = 44;
    static constexpr int kGap = 8;
    // Each row is 44 px plus an 8 px gap that paint leaves empty, so n rows take n × 52 px.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, kRow + kGap}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect.adjusted(0, 0, 0, -kGap);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(r), 10, 10);
        p->fillPath(path, colors::subtleFill);
        // The 18 px icon sits 12 px in and is centred vertically; the text starts 40 px in, clear
        // of the icon.
        p->drawPixmap(r.left() + 12, r.top() + (r.height() - 18) / 2,
                      toolkit::Icons::pixmap(u"person", 18, colors::grey, p->device()->devicePixelRatioF()));
        p->setFont(pxFont(14, QFont::Medium));
        p->setPen(colors::nearBlack);
        const QRect text = r.adjusted(40, 0, -12, 0);
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    p->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        p->restore();
    }
};

// The numbers of one group. Shows its own load failures, a 401 too: the session is not ended
// from here.
class GroupMembersSheet : public QWidget {
public:
    GroupMembersSheet(data::Session* session, toolkit::Page* page, data::ContactGroupRow group)
        : m_session(session), m_page(page), m_group(std::move(group))
    {
        setObjectName(QStringLiteral("groupMembersSheet"));
        auto* layout = layoutOn<QVBoxLayout>(this, {20, 18, 20, 20}, 12);
        auto* header = new QHBoxLayout;
        auto* titles = nestedLayout<QVBoxLayout>(2);
        auto* title = new QLabel;
        title->setObjectName(QStringLiteral("membersTitle"));
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        title->setText(QStringLiteral("Group: ") + m_group.name);
        title->setFont(pxFont(19, QFont::Bold));
        setTextColor(title, colors::nearBlack);
        m_count = new QLabel;
        m_count->setObjectName(QStringLiteral("membersCount"));
        m_count->setTextFormat(Qt::PlainText);
        m_count->setFont(pxFont(13));
        setTextColor(m_count, colors::grey);
        titles->addWidget(title);
        titles->addWidget(m_count);
        auto* close = new QToolButton;
        close->setObjectName(QStringLiteral("membersClose"));
        close->setAutoRaise(true);
        close->setCursor(Qt::PointingHandCursor);
        close->setToolTip(QStringLiteral("Close"));
        close->setIcon(toolkit::Icons::icon(u"close", colors::grey));
        close->setIconSize(QSize(22, 22));
        // Close dismisses the overlay that holds this sheet.
        connect(close, &QToolButton::clicked, this, [this] { toolkit::closeOverlay(this); });
        header->addLayout(titles, 1);
        header->addWidget(close, 0, Qt::AlignTop);
        layout->addLayout(header);

        // Starts with no error; its retry callback calls reload().
        m_loadState = new LoadState(std::nullopt, [this] { reload(); });
        m_loadState->setObjectName(QStringLiteral("membersLoadState"));
        m_loadState->setContentsMargins(0, 32, 0, 32);
        layout->addWidget(m_loadState);
        m_model = new MembersModel(this);
        m_list = rowList("membersList");
        m_list->setModel(m_model);
        m_list->setItemDelegate(new MemberDelegate(m_list));
        m_list->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(m_list);
        m_empty = new EmptyNote(u"people"_qs, QStringLiteral("No contacts in this group."));
        layout->addWidget(m_empty);
        // Owned by the sheet, reloading only while the groups page is on the stack.
        new LiveData(this, page, &m_session->api(), [this] { reload(); });
        // render() first shows the load state, since m_members is still empty, and reload() then
        // starts the first load.
        render();
        reload();
    }

    void reload()
    {
        // A reload for a data change while the sheet's first load or an earlier such reload is
        // still out joins it, as the pages' loads do (LoadSequence::join): its answer or failure
        // is the reload's. Asking again would start the wait over, and on a service slower than
        // the data changes come nothing would ever be drawn while stalled requests piled up.
        const bool reloading = LiveData::reloading();
        if (reloading && m_loads.join())
            return;
        // "Try again" shows the spinner while it asks; a reload for a data change leaves a
        // failure shown until its own answer or failure.
        if (!reloading) {
            m_error.reset();
            render();
        }
        // next() issues the ticket that ask()'s handlers check before they touch the sheet.
        platform::fireAndForget(run(QPointer<GroupMembersSheet>(this), m_loads.next(m_page, reloading)),
                                "group members");
    }

    QSize sizeHint() const override
    {
        QSize s = QWidget::sizeHint();
        return s;
    }

private:
    void render()
    {
        // Three states: not loaded shows the load state (spinner or error), loaded with members
        // shows the list, and loaded but empty shows the empty note.
        const bool loaded = m_members.has_value();
        m_count->setVisible(loaded);
        m_loadState->setVisible(!loaded);
        m_loadState->setError(m_error);
        const bool any = loaded && !m_members->isEmpty();
        m_list->setVisible(any);
        m_empty->setVisible(loaded && !any);
        if (!loaded)
            return;
        const qint64 n = m_members->size();
        // For example, 1 gives "1 number" and 3 gives "3 numbers".
        m_count->setText(fmtCount(n) + plural(n, u" number"_qs, u" numbers"_qs));
        m_model->setMembers(*m_members);
        // The list takes the room its rows need; the sheet caps the whole at 75 % of the window.
        m_list->setFixedHeight(int(std::min<qint64>(n, 2000)) * (MemberDelegate::kRow + MemberDelegate::kGap));
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setMaximumHeight(n > 2000 ? 2000 * (MemberDelegate::kRow + MemberDelegate::kGap) : QWIDGETSIZE_MAX);
    }

    // One load of the members, to its end however it ends: what a reload joining it learns.
    static QCoro::Task<void> run(QPointer<GroupMembersSheet> sheet, toolkit::LoadTicket ticket)
    {
        // Held for the whole coroutine, so its destructor runs when the load ends, whether by
        // return or by exception.
        const work::LoadEndGuard ended(sheet->m_loads);
        // Named before the co_await (the g++ 12 note in platform/async.h).
        QCoro::Task<bool> loaded = sheet->ask(std::move(ticket));
        co_await std::move(loaded);
    }

    // Only the newest load's answer or failure is drawn; a 401 is shown like any failure. The
    // handlers run only while the sheet lives.
    QCoro::Task<bool> ask(toolkit::LoadTicket ticket)
    {
        data::ApiClient* api = &m_session->api();
        const qint64 id = m_group.id;
        return act<data::ContactGroupDetail>(work::Site(this, m_page), m_session, {
            .call = [api, id] { return api->contactGroup(id); },
            .done = [this, ticket](data::ContactGroupDetail group) {
                if (!ticket.applies())
                    return;
                // Clearing m_error here lets a successful reload hide a failure that an earlier
                // data-change reload left on show.
                m_members = std::move(group.members);
                m_error.reset();
                render();
            },
            .failed = [this, ticket](std::exception_ptr failure) {
                if (!ticket.applies())
                    return;
                // A failure leaves members already loaded in place; render() shows the error view
                // only while m_members is empty.
                m_error = work::message(failure, QStringLiteral("Failed to load group members."));
                render();
            },
            .endsSession = false,
        });
    }

    data::Session* m_session;
    QPointer<toolkit::Page> m_page;
    data::ContactGroupRow m_group;
    std::optional<QStringList> m_members;
    std::optional<QString> m_error;
    toolkit::LoadSequence m_loads;
    QLabel* m_count;
    LoadState* m_loadState;
    QListView* m_list;
    MembersModel* m_model;
    EmptyNote* m_empty;
};

// ---------------------------------------------------------------- file form

class BulkGroupForm : public ContactSheetForm {
public:
    BulkGroupForm(data::Session* session, toolkit::Page* page)
        : ContactSheetForm(session, page, "bulkGroupForm", "bulkGroupErrors")
    {
        QVBoxLayout* layout = m_layout;
        layout->addWidget(groupNameField(m_name, m_nameError));
        layout->addSpacing(16);
        // render() reads m_picked, the file chosen here, to decide whether saving is allowed.
        addFilePick(QStringLiteral("One column with numbers"), "groupFileBox", "pick group file");
        layout->addSpacing(20);
        m_save = new GradientButton(QStringLiteral("Save Group"), u"check"_qs, contactColors::pinkRose);
        m_save->setObjectName(QStringLiteral("saveGroupFile"));
        layout->addWidget(m_save);
        setFocusProxy(m_name);
        connect(m_name, &QLineEdit::textChanged, this, [this] { render(); });
        // Return saves only while the button is active, so it keeps the same gate as a click.
        connect(m_name, &QLineEdit::returnPressed, this, [this] {
            if (m_save->isActive())
                save();
        });
        render();
    }

private:
    void save() { runSave(); }

    void render() override
    {
        renderShared();
        m_nameError->setVisible(m_nameErrorText.has_value());
        m_nameError->setText(m_nameErrorText.value_or(QString()));
        toolkit::Accessibility::describeError(m_name, m_nameErrorText.value_or(QString()));
        m_name->setEnabled(!m_busy);
        m_save->setBusy(m_busy);
        m_save->setLabel(m_busy ? QStringLiteral("Uploading...") : QStringLiteral("Save Group"));
        // Saving needs a name that is not blank after trimming and a picked file; otherwise the
        // button gets an empty handler.
        if (!m_name->text().trimmed().isEmpty() && m_picked)
            m_save->setOnPressed([this] { save(); });
        else
            m_save->setOnPressed({});
    }

    void runSave()
    {
        const QString name = m_name->text().trimmed();
        // The same checks are repeated here, so a blank name, no file or a save already running
        // does nothing.
        if (m_busy || name.isEmpty() || !m_picked)
            return;
        // Focus is taken off any input inside the form before sending.
        if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
            focus->clearFocus();
        data::ApiClient* api = &m_session->api();
        // The picked upload is copied into the call lambda, so later changes to m_picked don't
        // touch the request.
        const data::PickedUpload file = *m_picked;
        platform::fireAndForget(act<QString>(work::Site(this, m_page), m_session, {
            .call = [api, name, file] { return api->createGroupFromFile(name, file); },
            .busy = saving([this] { m_nameErrorText.reset(); }),
            .done = [this](QString message) { toolkit::closeOverlay(this, messageOr(message, QStringLiteral("Group created."))); },
            .failed = [this](std::exception_ptr failure) {
                // Only the "name" key goes under the input; every other message goes into m_errors
                // for the shared error list.
                const FormErrors errors = formErrors(failure, QStringList(QStringLiteral("name")), QString(),
                                                     QStringLiteral("Failed to create group."));
                if (errors.byKey.contains(u"name"_qs))
                    m_nameErrorText = errors.byKey.value(u"name"_qs);
                m_errors = errors.others;
                render();
            },
        }), "group from file");
    }

    std::optional<QString> m_nameErrorText;
    QLineEdit* m_name;
    QLabel* m_nameError;
    GradientButton* m_save;
};

// ---------------------------------------------------------------- check rows

class CheckRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int kRow = 44;
    CheckRowDelegate(std::function<void(int)> onToggle, QObject* parent)
        : QStyledItemDelegate(parent), m_onToggle(std::move(onToggle))
    {
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, kRow}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        // The tick comes from the model's CheckStateRole; the delegate keeps no selection of its
        // own.
        const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // An 18 px box 4 px in from the left, centred vertically: (44 − 18) / 2 = 13 px down.
        const QRectF box(r.left() + 4, r.top() + (r.height() - 18) / 2.0, 18, 18);
        if (ticked) {
            p->setPen(Qt::NoPen);
            p->setBrush(colors::accent);
            p->drawRoundedRect(box, 4, 4);
            QPen tick(colors::onDark, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p->setPen(tick);
            p->setBrush(Qt::NoBrush);
            QPolygonF mark;
            // The check mark is a three-point polyline drawn inside the box.
            mark << QPointF(box.left() + 4, box.center().y()) << QPointF(box.left() + 7.5, box.bottom() - 4.5)
                 << QPointF(box.right() - 3.5, box.top() + 5);
            p->drawPolyline(mark);
        } else {
            p->setPen(QPen(colors::faint, 1.6));
            p->setBrush(colors::surface);
            // The unticked outline is inset by 0.8 px, half of the 1.6 px pen, so the stroke stays
            // inside the box.
            p->drawRoundedRect(box.adjusted(0.8, 0.8, -0.8, -0.8), 4, 4);
        }
        p->setFont(pxFont(14.5, QFont::Medium));
        p->setPen(colors::nearBlack);
        const QRect text = r.adjusted(36, 0, -4, 0);
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    p->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        p->restore();
    }
    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex& index) override
    {
        // A left-button release, Space or Select toggles the row through the callback and consumes
        // the event; everything else goes on to the view.
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_onToggle(index.row());
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Select) {
                m_onToggle(index.row());
                return true;
            }
        }
        return false;
    }

private:
    std::function<void(int)> m_onToggle;
};

}

// ================================================================ ContactGroupsPage

ContactGroupsPage::ContactGroupsPage(data::Session* session, QWidget* parent)
    : toolkit::Page(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("ContactGroupsPage"));
    build();
    // With m_groups still empty, this first render shows the load state.
    render();
    LiveData::whileMounted(this, &m_session->api(), [this] { platform::fireAndForget(load(), "groups load"); });
}

void ContactGroupsPage::build()
{
    m_frame.scaffold = new SmsScaffold(m_session, DrawerPlace::other, kPath, QStringLiteral("Contacts Groups"),
                                 QStringLiteral("Organize contacts for Schedule SMS"));
    // Refresh and the load state's retry both run load() and get its task back.
    m_frame.scaffold->setRefreshAction([this] { return load(); });

    const LoadingBody body = loadingBody(this, m_frame.scaffold, m_frame.loadState, [this] { return load(); },
                                         "groups retry");

    auto* manual = new GradientButton(QStringLiteral("Add Group (Manual)"), u"create_new_folder"_qs,
                                      contactColors::indigoBlue);
    manual->setObjectName(QStringLiteral("addGroupManual"));
    manual->setOnPressed([this] { platform::fireAndForget(runManual(QPointer<ContactGroupsPage>(this)),
                                                          "new group"); });
    auto* bulk = new GradientButton(QStringLiteral("Add Group (Bulk)"), u"cloud_upload"_qs, contactColors::pinkRose);
    bulk->setObjectName(QStringLiteral("addGroupBulk"));
    bulk->setOnPressed([this] { platform::fireAndForget(runBulk(QPointer<ContactGroupsPage>(this)),
                                                        "group from file"); });

    m_panel = new ListPanel({.name = "groupsPanel",
                             .icon = u"folder_open"_qs,
                             .heading = "groupsHeading",
                             .list = "groupList",
                             .emptyIcon = u"folder_off"_qs,
                             .emptyText = QStringLiteral("No groups yet — create one to use with Schedule SMS.")});
    auto* model = new GroupListModel(this);
    m_model = model;
    m_list = m_panel->list();
    m_list->setModel(model);
    auto* rows = new GroupRowDelegate(
        model,
        [this, model](int row, int which) {
            // The row is checked against the current model before at() is called, since the model
            // can be reset between paint and tap.
            if (row < 0 || row >= model->rowCount())
                return;
            if (which == 1)
                remove(model->at(row));
            else
                view(model->at(row));
        },
        m_list);
    m_list->setItemDelegate(rows);
    rows->attach(m_list, 1, true);
    m_frame.content = listContent("groupsContent", manual, bulk, m_panel);
    body.layout->addWidget(m_frame.content, 1);
    m_frame.scaffold->setBody(body.widget);
}

QRect ContactGroupsPage::rowButtonRect(int row, int which) const
{
    // Button geometry for a shown row, from the same groupButtonRect the delegate paints and
    // hit-tests with.
    return groupButtonRect(m_list->visualRect(m_model->index(row, 0)), which);
}

void ContactGroupsPage::render()
{
    // showContent picks the load or error view until m_groups is set; the model is filled only
    // once groups are there.
    if (!m_frame.showContent(m_groups.has_value(), m_error))
        return;
    const qint64 n = m_groups->size();
    static_cast<GroupListModel*>(m_model)->setGroups(*m_groups);
    // For example, 1 gives "1 Group" and 5 gives "5 Groups".
    m_panel->show(QString::number(n) + plural(n, u" Group"_qs, u" Groups"_qs), n, n);
}

QCoro::Task<void> ContactGroupsPage::load(bool afterWrite)
{
    data::ApiClient* api = &m_session->api();
    // std::exchange reads and clears m_wrote in one step, so the first load after a delete names
    // the groups path as stale. When afterWrite is true, || skips the exchange and m_wrote stays
    // as it was.
    const QStringList stale = afterWrite || std::exchange(m_wrote, false) ? QStringList{kGroupsPath} : QStringList{};
    return ui::load<QList<data::ContactGroupRow>>(m_loads, this, m_session,
                                                  {.call = [api] { return api->contactGroups(); },
                                                   .revalidate = stale,
                                                   .failure = QStringLiteral("Failed to load contact groups.")},
                                                  {.value = m_groups, .error = m_error, .render = [this] { render(); }});
}

QCoro::Task<void> ContactGroupsPage::runManual(QPointer<ContactGroupsPage> page)
{
    toolkit::Navigator* nav = page->navigator();
    if (!nav)
        co_return;
    // Waits until the pushed page closes; its outcome goes to reloadAfter.
    const toolkit::Outcome outcome = co_await nav->push(new CreateGroupPage(page->m_session));
    co_await reloadAfter(page, outcome);
}

QCoro::Task<void> ContactGroupsPage::runBulk(QPointer<ContactGroupsPage> page)
{
    // The bulk form opens in a sheet over this page, and its outcome goes to reloadAfter as on the
    // manual path.
    const toolkit::Outcome outcome = co_await showFormSheet(page, new BulkGroupForm(page->m_session, page),
                                                            QStringLiteral("Create Group (Bulk Upload)"));
    co_await reloadAfter(page, outcome);
}

void ContactGroupsPage::view(data::ContactGroupRow group)
{
    platform::fireAndForget(runView(QPointer<ContactGroupsPage>(this), std::move(group)), "group members");
}

QCoro::Task<void> ContactGroupsPage::runView(QPointer<ContactGroupsPage> page, data::ContactGroupRow group)
{
    auto* host = page->overlays();
    if (!host)
        co_return;
    toolkit::SheetOptions options;
    // The sheet may take at most 0.75 of the height given by the host.
    options.maxHeightFactor = 0.75;
    co_await host->showSheet(new GroupMembersSheet(page->m_session, page, std::move(group)), options);
}

void ContactGroupsPage::remove(data::ContactGroupRow group)
{
    // Further taps on a group whose delete is already running are ignored; m_removing holds the
    // ids in flight.
    if (m_removing.contains(group.id))
        return;
    // For example, a group "Team" of 3 gives: "Team" and its 3 number(s) will be deleted. This
    // can't be undone.
    const QString message = u"\""_qs + group.name + u"\" and its "_qs + fmtCount(group.count)
        + u" number(s) will be deleted. This can't be undone."_qs;
    data::ApiClient* api = &m_session->api();
    const qint64 id = group.id;
    platform::fireAndForget(act<void>(this, m_session, {
        .confirm = [this, message] { return confirmDelete(this, message, QStringLiteral("Delete group?")); },
        .call = [api, id] { return api->deleteContactGroup(id); },
        .busy = [this, id](bool on) { on ? void(m_removing.insert(id)) : void(m_removing.remove(id)); },
        .success = QStringLiteral("Group deleted."),
        .failure = QStringLiteral("Failed to delete group."),
        .done = [this, id] {
            // m_wrote makes the next load name the groups path as stale.
            m_wrote = true;
            // The row is removed locally at once, without waiting for a reload.
            if (m_groups)
                m_groups->removeIf([&](const data::ContactGroupRow& g) { return g.id == id; });
            render();
        },
    }), "delete group");
}

// ================================================================ CreateGroupPage

CreateGroupPage::CreateGroupPage(data::Session* session, QWidget* parent)
    : toolkit::Page(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("CreateGroupPage"));
    build();
    render();
    // Contacts load through LiveData the same way the groups list does.
    LiveData::whileMounted(this, &m_session->api(), [this] { platform::fireAndForget(load(), "new group load"); });
}

void CreateGroupPage::build()
{
    m_frame.scaffold = new SmsScaffold(nullptr, DrawerPlace::other, std::nullopt, QStringLiteral("Create New Group"),
                                 QStringLiteral("Choose numbers from your contacts"));

    const LoadingBody body = loadingBody(this, m_frame.scaffold, m_frame.loadState, [this] { return load(); },
                                         "new group retry");
    body.layout->setSpacing(0);

    m_frame.content = new QWidget;
    m_frame.content->setObjectName(QStringLiteral("createGroupContent"));
    auto* content = layoutOn<QVBoxLayout>(m_frame.content, {16, 16, 16, 0}, 0);
    auto* panel = new DashPanel(16);
    panel->setObjectName(QStringLiteral("createGroupPanel"));
    auto* pl = panel->contentLayout();
    pl->setSpacing(0);
    m_errorBox = new AlertBox(false, QString());
    m_errorBox->setObjectName(QStringLiteral("saveErrors"));
    pl->addWidget(m_errorBox);
    pl->addWidget(groupNameField(m_name, m_nameErrorLabel));
    pl->addSpacing(18);

    auto* selectRow = new QHBoxLayout;
    m_counter = new QLabel;
    m_counter->setObjectName(QStringLiteral("selectionCounter"));
    m_counter->setTextFormat(Qt::PlainText);
    m_counter->setFont(pxFont(11, QFont::DemiBold, 1.2));
    setTextColor(m_counter, colors::grey);
    m_selectAll = new QPushButton(QStringLiteral("Select All"));
    m_selectAll->setObjectName(QStringLiteral("selectAll"));
    setRole(m_selectAll, "text");
    m_selectAll->setCursor(Qt::PointingHandCursor);
    m_clear = new QPushButton(QStringLiteral("Clear"));
    m_clear->setObjectName(QStringLiteral("clearSelection"));
    setRole(m_clear, "text");
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setStyleSheet(StyleSheet(u"QPushButton").color(colors::grey));
    selectRow->addWidget(m_counter, 1);
    selectRow->addWidget(m_selectAll);
    selectRow->addWidget(m_clear);
    pl->addLayout(selectRow);
    pl->addSpacing(6);

    m_search = numberSearch();
    pl->addWidget(m_search);
    pl->addSpacing(8);
    m_empty = new EmptyNote(u"contacts"_qs, QString());
    pl->addWidget(m_empty);

    m_model = new ContactListModel(this);
    // The model reads m_selection through this pointer; after any change to the selection,
    // selectionChanged() must be called so the ticks redraw.
    m_model->setSelection(&m_selection);
    m_list = rowList("contactChecklist");
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CheckRowDelegate([this](int row) { toggleRow(row); }, m_list));
    // Enter or Space ticks the current row, as a click does.
    m_list->setOpenable(true);
    // A press ends in toggleRow, just as the delegate's editorEvent does.
    m_list->setPress([this](int row, int) {
        toggleRow(row);
        return true;
    });
    pl->addWidget(m_list, 1);
    content->addWidget(panel, 1);

    // The fixed bottom bar.
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("saveBar"));
    auto* barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(0, 12, 0, 16);
    m_saveButton = new GradientButton(QStringLiteral("Save Group"), u"check"_qs, contactColors::indigoBlue);
    m_saveButton->setObjectName(QStringLiteral("saveGroup"));
    barLayout->addWidget(m_saveButton);
    content->addWidget(bar);
    body.layout->addWidget(m_frame.content, 1);
    m_frame.scaffold->setBody(body.widget);

    connect(m_name, &QLineEdit::textChanged, this, [this] { render(); });
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        if (m_saveButton->isActive())
            save();
    });
    connect(m_search, &QLineEdit::textChanged, this, [this] { render(); });
    connect(m_selectAll, &QPushButton::clicked, this, [this] { selectAll(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { clearSelection(); });
}

QStringList CreateGroupPage::shownNumbers() const
{
    QStringList out;
    // Phone numbers of the model's rows, in its row order.
    for (int i = 0; i < m_model->rowCount(); ++i)
        out << m_model->contactAt(i).phoneNumber;
    return out;
}

void CreateGroupPage::toggleRow(int row)
{
    // Ignored while saving, and for a row outside the model.
    if (m_busy || row < 0 || row >= m_model->rowCount())
        return;
    // The selection holds contact ids, not rows, so ticks survive search changes and reloads.
    const qint64 id = m_model->contactAt(row).id;
    if (m_selection.contains(id))
        m_selection.remove(id);
    else
        m_selection.add(id);
    // A toggle clears the "select at least one" save error.
    m_saveError.reset();
    m_model->selectionChanged();
    render();
}

void CreateGroupPage::selectAll()
{
    if (m_busy)
        return;
    m_selection.reserve(m_selection.size() + m_model->shownRows().size());
    // Only rows the model shows are added, and shownRows() gives indexes into m_contacts; ticks
    // already set stay ticked.
    for (const int row : m_model->shownRows())
        m_selection.add((*m_contacts)[row].id);
    m_saveError.reset();
    m_model->selectionChanged();
    render();
}

void CreateGroupPage::clearSelection()
{
    if (m_busy)
        return;
    m_selection.clear();
    m_model->selectionChanged();
    render();
}

void CreateGroupPage::render()
{
    if (!m_frame.showContent(m_contacts.has_value(), m_loadError))
        return;
    const qint64 n = m_contacts->size();
    QStringList errors;
    if (m_saveError)
        errors << *m_saveError;
    m_errorBox->setVisible(!errors.isEmpty());
    m_errorBox->setMessage(errors.join(u'\n'));
    m_nameErrorLabel->setVisible(m_nameError.has_value());
    m_nameErrorLabel->setText(m_nameError.value_or(QString()));
    toolkit::Accessibility::describeError(m_name, m_nameError.value_or(QString()));

    // For example, 2 ticked of 10 loaded gives "SELECT CONTACTS · 2 of 10"; n counts every loaded
    // contact, not only those that match the search.
    m_counter->setText(u"SELECT CONTACTS · "_qs + QString::number(m_selection.size()) + u" of "_qs + QString::number(n));
    m_selectAll->setEnabled(n > 0 && !m_busy);
    m_clear->setEnabled(!m_selection.isEmpty() && !m_busy);

    limitSearch(m_search, n);
    // On every render the model is rebuilt from all contacts and the search text.
    m_model->set(*m_contacts, m_search->text());
    showRowsOrNote(m_empty, m_list, n, m_model->rowCount(), u"contacts"_qs,
                   QStringLiteral("No contacts found. Add contacts first."));

    m_name->setEnabled(!m_busy);
    m_search->setEnabled(!m_busy);
    m_list->setEnabled(!m_busy);
    m_saveButton->setBusy(m_busy);
    // Shows "Saving..." while busy, "Save Group" with nothing ticked, and otherwise the count, for
    // example "Save Group (3)".
    m_saveButton->setLabel(m_busy ? QStringLiteral("Saving...")
                                  : m_selection.isEmpty()
                                  ? QStringLiteral("Save Group")
                                  : u"Save Group ("_qs + QString::number(m_selection.size()) + u")"_qs);
    // Any name that is not blank makes the button pressable, even with nothing ticked, so save()
    // can show the selection error.
    if (!m_name->text().trimmed().isEmpty())
        m_saveButton->setOnPressed([this] { save(); });
    else
        m_saveButton->setOnPressed({});
}

QCoro::Task<void> CreateGroupPage::load()
{
    data::ApiClient* api = &m_session->api();
    return ui::load<QList<data::Contact>>(m_loads, this, m_session, {
        .call = [api] { return api->contacts(); },
        .apply = [this](QList<data::Contact> contacts) {
            // The selection names only contacts that are still there.
            m_selection.keepOnly(contacts);
            m_contacts = std::move(contacts);
            m_loadError.reset();
            render();
        },
        .failed = [this](QString error) {
            m_loadError = std::move(error);
            render();
        },
        .failure = QStringLiteral("Failed to load contacts."),
    });
}

void CreateGroupPage::save()
{
    // Nothing can be saved until the contacts have loaded.
    if (m_busy || !m_contacts)
        return;
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    const QString name = m_name->text().trimmed();
    if (name.isEmpty())
        return;
    if (m_selection.isEmpty()) {
        m_saveError = QStringLiteral("Please select at least one contact.");
        render();
        return;
    }
    data::ApiClient* api = &m_session->api();
    // The ids are taken from the selection at the press; toggles are refused while m_busy is set.
    const QList<qint64> ids = m_selection.ids();
    platform::fireAndForget(act<QString>(this, m_session, {
        .call = [api, name, ids] { return api->createGroup(name, ids); },
        .busy = [this](bool on) {
            // Errors are cleared and the page redrawn only when busy starts; on the way out, done
            // or failed does the drawing.
            m_busy = on;
            if (!on)
                return;
            m_saveError.reset();
            m_nameError.reset();
            render();
        },
        .done = [this](QString message) {
            // Closes with the service's message, or with "Group created." when messageOr finds
            // none.
            if (auto* nav = navigator())
                nav->closePage(this, messageOr(message, QStringLiteral("Group created.")));
        },
        .failed = [this](std::exception_ptr failure) {
            const FormErrors errors = formErrors(failure, QStringList(QStringLiteral("name")), QString(),
                                                 QStringLiteral("Failed to create group."));
            // Each failed save replaces both errors: a name message goes under the input, and all
            // others are joined by newlines into the box.
            m_nameError = errors.byKey.contains(u"name"_qs) ? std::optional(errors.byKey.value(u"name"_qs)) : std::nullopt;
            m_saveError = errors.others.isEmpty() ? std::nullopt : std::optional(errors.others.join(u'\n'));
            render();
        },
    }), "create group");
}

}
