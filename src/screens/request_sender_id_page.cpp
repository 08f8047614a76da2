/*
 * Lets a signed-in customer request several sender IDs in one go, each with a type and an optional
 * description, covered by one uploaded NOC file and a fee taken from the service's terms. Each row
 * is a heap-allocated Row whose widgets live in a card, kept in order in m_rows. Every change to
 * the page's state (rows, local and service errors, alert message, busy flag, fee terms, picked
 * file) ends in render(), which redraws every widget from those fields. Errors are stored by form
 * key, such as "sender_ids.<i>.sender_id", so removing a row re-keys them. submit() starts
 * runSubmit, which checks the rows locally and then sends them through act(); on success it either
 * closes the page with a message or replaces it with the payment page.
 */
#include "screens/request_sender_id_page.h"

#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "platform/gui/url_launcher.h"
#include "screens/shared/nav.h"
#include "screens/shared/page_work.h"
#include "screens/sender_id_payment_page.h"
#include "screens/shared/sms_form.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "widgets/app_drawer.h"
#include "widgets/auth_card.h"
#include "widgets/dashboard/common.h"
#include "widgets/formats.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"
#include "widgets/ui_services.h"
#include "widgets/upload_picker.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornix::ui {
namespace {

// File endings handed to the chooser in pickNoc.
const QStringList kNocExtensions{QStringLiteral("pdf"), QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")};
// The single-ID error key; rowError and rekey tie it to the first row.
const QString kSenderIdKey = QStringLiteral("sender_id");
// Errors under this key show on the upload box rather than in the alert.
const QString kNocKey = QStringLiteral("noc_file");

// Builds the key that local checks, rowError and otherErrors all match exactly; for example, row 2
// gives "sender_ids.2.sender_id".
QString rowKey(int row)
{
    return QStringLiteral("sender_ids.") + QString::number(row) + QStringLiteral(".sender_id");
}

// The numbered step heading: a navy disc with the number, the title and a one-line subtitle.
class StepHeading : public QWidget {
public:
    // titleOut receives the title label so the caller can fill or change its text; step 1's title
    // is retitled by render as rows come and go.
    StepHeading(int number, const QString& subtitle, QLabel** titleOut)
    {
        auto* h = layoutOn<QHBoxLayout>(this, {}, 10);
        auto* disc = new QLabel(QString::number(number));
        disc->setFixedSize(24, 24);
        disc->setAlignment(Qt::AlignCenter);
        disc->setFont(pxFont(12, QFont::Bold));
        disc->setStyleSheet(StyleSheet(u"QLabel").background(colors::navy).color(colors::onDark).radius(12));
        h->addWidget(disc);
        *titleOut = textLabel(QString(), pxFont(15, QFont::Bold), colors::nearBlack, {.name = "stepTitle"});
        h->addWidget(*titleOut);
        auto* sub = textLabel(subtitle, pxFont(12), colors::grey, {.name = "stepSubtitle"});
        // A minimum width of 1 lets the subtitle give way in a narrow row instead of widening the
        // heading.
        sub->setMinimumWidth(1);
        h->addWidget(sub, 1);
    }
};

// Re-keys "sender_ids.<i>.…" after row `removed` went: its own go, later ones move up one;
// "sender_id" belongs to the first row.
std::optional<QString> rekey(const QString& key, int removed)
{
    // Static, so the pattern is built once; anchored, so only a whole key matches. With row 1
    // removed, "sender_ids.1.sender_id" is dropped, "sender_ids.3.sender_id" becomes
    // "sender_ids.2.sender_id", "sender_ids.0.sender_id" stays, and "noc_file" passes through
    // unchanged.
    static const QRegularExpression rowKeyPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("sender_ids\\.([0-9]+)\\.(.*)")));
    // The bare key follows the first row: it goes only when row 0 itself is removed.
    if (key == kSenderIdKey)
        return removed == 0 ? std::nullopt : std::optional<QString>(key);
    const QRegularExpressionMatch m = rowKeyPattern.match(key);
    if (!m.hasMatch())
        return key;
    const int i = m.captured(1).toInt();
    if (i == removed)
        return std::nullopt;
    if (i < removed)
        return key;
    return QStringLiteral("sender_ids.") + QString::number(i - 1) + u'.' + m.captured(2);
}

}

// ---------------------------------------------------------------------------- validator

QValidator::State SenderIdValidator::validate(QString& input, int& pos) const
{
    // Never rejects a key press: it rewrites the text instead, dropping all whitespace and cutting
    // it to kMax. The cursor moves back once for each space removed before it; for example, "AB
    // CD" with pos 5 becomes "ABCD" with pos 4.
    QString kept;
    int cursor = pos;
    for (int i = 0; i < input.size(); ++i) {
        if (input[i].isSpace()) {
            if (i < pos)
                --cursor;
            continue;
        }
        kept += input[i];
    }
    if (kept.size() > kMax)
        kept.truncate(kMax);
    input = kept;
    // The clamp keeps the cursor inside the text after truncation, for example after a long paste.
    pos = std::clamp(cursor, 0, int(input.size()));
    return Acceptable;
}

void SenderIdValidator::fixup(QString& input) const
{
    // Runs the same rewrite with the cursor at the end; the resulting position is discarded.
    int pos = int(input.size());
    validate(input, pos);
}

// ---------------------------------------------------------------------------- rows

struct RequestSenderIdPage::Row {
    QWidget* card = nullptr;
    QLabel* heading = nullptr;
    QToolButton* remove = nullptr;
    QWidget* removeSpace = nullptr;
    QLineEdit* sender = nullptr;
    QLabel* counter = nullptr;
    QLabel* error = nullptr;
    Segmented* type = nullptr;
    QLineEdit* description = nullptr;
    QString typeValue = QStringLiteral("Transactional");
};

RequestSenderIdPage::RequestSenderIdPage(data::Session* session, QWidget* parent)
    : toolkit::Page(parent), m_session(session)
{
    setObjectName(QStringLiteral("RequestSenderIdPage"));
    // build has to run first: addRow adds to m_rowList and render writes to the labels that build
    // creates.
    build();
    // The page starts with one row, and removeRow never goes below one.
    addRow();
    // Asked once the page is on the stack: a stored answer comes back at once, and one reaching
    // a page not yet shown would be dropped.
    whenFirstMounted([this] { platform::fireAndForget(runFee(QPointer<RequestSenderIdPage>(this)), "sender id fee terms"); });
}

RequestSenderIdPage::~RequestSenderIdPage()
{
    // Only the Row structs are freed here; the cards are widgets inside the page and go with it.
    qDeleteAll(m_rows);
}

void RequestSenderIdPage::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new SmsScaffold(nullptr, DrawerPlace::other, std::nullopt, QStringLiteral("Request Sender ID"),
                                 QStringLiteral("Up to 10 at once, one NOC letter"));
    layout->addWidget(m_scaffold);

    QScrollArea* scroll = clearScroll();
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("requestContent"));
    auto* column = layoutOn<QVBoxLayout>(inner, {16, 16, 16, 24}, 0);

    // An info icon and the note, indigo on pale indigo. The box holds the fill: a style sheet
    // on the label itself replaced the one that gives it its colour.
    m_feeNoteBox = new QWidget;
    m_feeNoteBox->setObjectName(QStringLiteral("feeNoteBox"));
    m_feeNoteBox->setAttribute(Qt::WA_StyledBackground);
    m_feeNoteBox->setStyleSheet(StyleSheet(u"QWidget#feeNoteBox").background(colors::accentFill).radius(12)
                                    .add(u"border: 1px solid #C7D2FE"));
    auto* noteRow = layoutOn<QHBoxLayout>(m_feeNoteBox, {12, 10, 12, 10}, 10);
    auto* infoIcon = new QLabel(m_feeNoteBox);
    infoIcon->setObjectName(QStringLiteral("feeNoteIcon"));
    toolkit::Accessibility::hide(infoIcon);
    toolkit::Icons::apply(infoIcon, u"info_outline", 18, colors::accentText);
    noteRow->addWidget(infoIcon, 0, Qt::AlignTop);
    m_feeNote = textLabel(QString(), pxFont(13), colors::accentText, {.name = "feeNote", .wrap = true});
    noteRow->addWidget(m_feeNote, 1);
    column->addWidget(m_feeNoteBox);
    // Hidden until m_error is set (see render).
    m_alert = new AlertBox(false, QString());
    m_alert->setObjectName(QStringLiteral("requestError"));
    column->addSpacing(12);
    column->addWidget(m_alert);
    column->addSpacing(12);
    // The title starts empty; render sets it according to the row count.
    column->addWidget(new StepHeading(1, QStringLiteral("Max 11 characters each"), &m_stepTitle));
    column->addSpacing(10);
    m_rowList = new QVBoxLayout;
    m_rowList->setSpacing(10);
    column->addLayout(m_rowList);
    column->addSpacing(10);
    auto* add = new QPushButton(toolkit::Icons::icon(u"add", colors::navy), QStringLiteral("Add another Sender ID"));
    add->setObjectName(QStringLiteral("addRow"));
    add->setFixedHeight(44);
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(StyleSheet(u"QPushButton").border(colors::navy).radius(12).color(colors::navy)
                           .add(u"background: transparent; font-weight: 600"));
    // addRow itself refuses while busy or once kMaxRows rows exist; render also hides this button
    // at the limit.
    connect(add, &QPushButton::clicked, this, [this] { addRow(); });
    m_addButton = add;
    column->addWidget(add);
    column->addSpacing(22);
    QLabel* step2 = nullptr;
    column->addWidget(new StepHeading(2, QStringLiteral("One signed letter covers all of them"), &step2));
    // Step 2's title never changes, so it is set here once.
    step2->setText(QStringLiteral("NOC document"));
    column->addSpacing(10);
    m_nocBox = new UploadBox(QStringLiteral("Upload signed NOC"), QStringLiteral("PDF, PNG or JPG · up to 5 MB"));
    m_nocBox->setObjectName(QStringLiteral("nocBox"));
    m_nocBox->setOnPick([this] { pickNoc(); });
    column->addWidget(m_nocBox);
    column->addSpacing(8);
    auto* sample = new QToolButton;
    sample->setObjectName(QStringLiteral("sampleNoc"));
    sample->setText(QStringLiteral("Get the sample NOC letter (web portal)"));
    sample->setIcon(toolkit::Icons::icon(u"download", colors::primary));
    sample->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sample->setAutoRaise(true);
    sample->setCursor(Qt::PointingHandCursor);
    setTextColor(sample, colors::primary);
    // When portalUrl gives no URL, the click does nothing. The URL is passed by value into the
    // coroutine, so it outlives this handler.
    connect(sample, &QToolButton::clicked, this, [] {
        if (const std::optional<QUrl> url = portalUrl(QStringLiteral("/sender-ids")))
            platform::fireAndForget([](QUrl u) -> QCoro::Task<void> { co_await urlLauncher().open(u); }(*url),
                                    "open sample NOC");
    });
    column->addWidget(sample, 0, Qt::AlignLeft);
    column->addSpacing(18);
    // Hidden, like the note box, until fee terms arrive.
    m_feeRow = new QWidget;
    auto* feeRow = new QHBoxLayout(m_feeRow);
    feeRow->setContentsMargins(0, 0, 0, 12);
    feeRow->addWidget(textLabel(QStringLiteral("Registration fee"), pxFont(14), colors::grey));
    feeRow->addStretch(1);
    m_feeValue = textLabel(QString(), pxFont(16, QFont::Bold), colors::nearBlack, {.name = "feeValue"});
    feeRow->addWidget(m_feeValue);
    column->addWidget(m_feeRow);
    m_submit = new PrimaryButton(QStringLiteral("Submit request"), QStringLiteral("Submitting..."));
    m_submit->setObjectName(QStringLiteral("submitRequest"));
    m_submit->setOnPressed([this] { submit(); });
    column->addWidget(m_submit);
    column->addStretch(1);
    scroll->setWidget(inner);
    // setWidget turns the content's fill on, which hid the page's backdrop.
    inner->setAutoFillBackground(false);
    m_scaffold->setBody(scroll);
}

QLineEdit* RequestSenderIdPage::senderInput(int row) const
{
    // Returns null for a row index out of range; the next two accessors return null or an empty
    // string the same way.
    return row >= 0 && row < m_rows.size() ? m_rows[row]->sender : nullptr;
}

QLineEdit* RequestSenderIdPage::descriptionInput(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row]->description : nullptr;
}

QString RequestSenderIdPage::rowType(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row]->typeValue : QString();
}

void RequestSenderIdPage::setRowType(int row, const QString& type)
{
    // Ignores an unknown row; otherwise it stores the type and render pushes it into that row's
    // Segmented.
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row]->typeValue = type;
    render();
}

void RequestSenderIdPage::addRow()
{
    // Refused at the row limit or while a request is in flight.
    if (m_rows.size() >= kMaxRows || m_busy)
        return;
    auto* row = new Row;
    auto* card = new DashPanel(14);
    card->setObjectName(QStringLiteral("rowCard"));
    row->card = card;
    auto* c = card->contentLayout();
    c->setSpacing(0);
    auto* head = new QHBoxLayout;
    row->heading = textLabel(QString(), pxFont(13, QFont::DemiBold), colors::nearBlack, {.name = "rowHeading"});
    head->addWidget(row->heading, 1);
    row->remove = new QToolButton;
    row->remove->setObjectName(QStringLiteral("removeRow"));
    toolkit::Accessibility::nameIcon(row->remove, QStringLiteral("Remove"));
    row->remove->setIcon(toolkit::Icons::icon(u"delete", colors::danger));
    row->remove->setAutoRaise(true);
    row->remove->setFixedSize(40, 40);
    head->addWidget(row->remove);
    row->removeSpace = new QWidget;
    row->removeSpace->setFixedSize(40, 40);
    head->addWidget(row->removeSpace);
    c->addLayout(head);
    row->sender = new QLineEdit;
    row->sender->setObjectName(QStringLiteral("senderInput"));
    row->sender->setPlaceholderText(QStringLiteral("e.g. ZUDIRORIZEZ"));
    // The validator is parented to the input, so it is freed with it.
    row->sender->setValidator(new SenderIdValidator(row->sender));
    row->sender->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    row->sender->addAction(toolkit::Icons::icon(u"badge", colors::grey), QLineEdit::LeadingPosition);
    c->addWidget(row->sender);
    auto* under = new QHBoxLayout;
    row->error = textLabel(QString(), pxFont(12), colors::danger, {.name = "rowError", .wrap = true});
    under->addWidget(row->error, 1);
    row->counter = textLabel(QStringLiteral("0/11"), pxFont(11), colors::grey, {.name = "rowCounter"});
    under->addWidget(row->counter, 0, Qt::AlignTop | Qt::AlignRight);
    c->addLayout(under);
    c->addSpacing(6);
    row->type = new Segmented({{QStringLiteral("Transactional"), QStringLiteral("Transactional")},
                               {QStringLiteral("Promotional"), QStringLiteral("Promotional")}},
                              row->typeValue, true);
    row->type->setObjectName(QStringLiteral("rowType"));
    c->addWidget(row->type);
    c->addSpacing(10);
    row->description = new QLineEdit;
    row->description->setObjectName(QStringLiteral("descriptionInput"));
    row->description->setPlaceholderText(QStringLiteral("What it's used for (optional)"));
    row->description->setMaxLength(255);
    c->addWidget(row->description);

    // These connections use the card as context, so deleting the card in removeRow disconnects
    // them before the captured Row is freed.
    connect(row->sender, &QLineEdit::textChanged, card, [row](const QString& t) {
        row->counter->setText(QString::number(t.size()) + QStringLiteral("/11"));
    });
    connect(row->type, &Segmented::changed, card, [this, row](const QVariant& v) {
        row->typeValue = v.toString();
        render();
    });
    // The position is looked up at click time because earlier removals shift it.
    connect(row->remove, &QToolButton::clicked, card, [this, row] { removeRow(int(m_rows.indexOf(row))); });
    // Pressing Enter in either field submits the whole form.
    for (QLineEdit* e : {row->sender, row->description})
        connect(e, &QLineEdit::returnPressed, this, [this] { submit(); });
    m_rows.append(row);
    m_rowList->addWidget(card);
    // The new row gets its heading number, and once there are two rows every card shows its remove
    // button.
    render();
}

void RequestSenderIdPage::removeRow(int position)
{
    // Never removes the last remaining row, and nothing is removed while busy.
    if (position < 0 || position >= m_rows.size() || m_rows.size() < 2 || m_busy)
        return;
    Row* row = m_rows.takeAt(position);
    // The card goes first, taking its widgets and their connections with it, then the Row.
    delete row->card;
    delete row;
    // Errors sit by position: keep them under the rows they were about.
    QHash<QString, QString> errors;
    for (auto it = m_fieldErrors.cbegin(); it != m_fieldErrors.cend(); ++it)
        if (const auto key = rekey(it.key(), position))
            errors.insert(*key, it.value());
    m_fieldErrors = std::move(errors);
    // Service errors are re-keyed the same way so that otherErrors still matches them to the right
    // rows.
    QList<QPair<QString, QString>> service;
    for (const auto& [key, text] : m_serviceErrors)
        if (const auto k = rekey(key, position))
            service.append({*k, text});
    m_serviceErrors = std::move(service);
    render();
}

double RequestSenderIdPage::fee() const
{
    // Stays 0 until the fee terms have loaded.
    return m_fee ? m_fee->feeFor(m_rows.size()) : 0.0;
}

std::optional<QString> RequestSenderIdPage::rowError(int row) const
{
    // The row's own key comes first; row 0 also picks up an error filed under the bare single-ID
    // key.
    if (const auto it = m_fieldErrors.constFind(rowKey(row)); it != m_fieldErrors.cend())
        return it.value();
    if (row == 0)
        if (const auto it = m_fieldErrors.constFind(kSenderIdKey); it != m_fieldErrors.cend())
            return it.value();
    return std::nullopt;
}

QStringList RequestSenderIdPage::otherErrors() const
{
    // Gathers service errors that neither a row nor the upload box shows, such as
    // "sender_ids.5.sender_id" when only two rows exist, dropping repeated texts, so the alert can
    // list them.
    QStringList out;
    for (const auto& [key, text] : m_serviceErrors) {
        bool shown = key == kNocKey || key == kSenderIdKey;
        for (int i = 0; i < m_rows.size() && !shown; ++i)
            shown = key == rowKey(i);
        if (!shown && !out.contains(text))
            out << text;
    }
    return out;
}

void RequestSenderIdPage::setNoc(std::optional<data::PickedUpload> noc)
{
    // Any new pick, or clearing the file, removes the old NOC error.
    m_noc = std::move(noc);
    m_fieldErrors.remove(kNocKey);
    render();
}

void RequestSenderIdPage::render()
{
    if (m_fee) {
        QString text = fmtLkr(m_fee->feePerSenderId) + QStringLiteral(" registration fee per Sender ID");
        // The free part is added only when at least one free ID remains; the package name falls
        // back to the word "package".
        if (m_fee->freeRemaining >= 1)
            text += QStringLiteral(" · ") + QString::number(m_fee->freeRemaining) + QStringLiteral(" free with your ")
                    + m_fee->package.value_or(QStringLiteral("package"));
        text += QStringLiteral(". Pay by bank transfer and upload the slip.");
        m_feeNote->setText(text);
    }
    m_feeNoteBox->setVisible(m_fee.has_value());

    // The alert lists the main message first, then any unplaced service errors not already listed.
    // It is visible only when m_error is set.
    QStringList lines;
    if (m_error)
        lines << *m_error;
    for (const QString& other : otherErrors())
        if (!lines.contains(other))
            lines << other;
    m_alert->setVisible(m_error.has_value());
    const QString alert = lines.join(u'\n');
    // The alert is announced only when its text changes, so later re-renders do not repeat it to
    // screen readers.
    const bool fresh = m_error && alert != m_alert->messageLabel()->text();
    m_alert->setMessage(alert);
    if (fresh)
        toolkit::Accessibility::announce(m_alert->messageLabel(), alert);

    const int n = int(m_rows.size());
    // One row gives "Sender ID"; three rows give "Sender IDs (3)".
    m_stepTitle->setText(n >= 2 ? QStringLiteral("Sender IDs (") + QString::number(n) + u')' : QStringLiteral("Sender ID"));
    for (int i = 0; i < n; ++i) {
        Row* row = m_rows[i];
        row->heading->setText(QStringLiteral("Sender ID ") + QString::number(i + 1));
        // The inputs have no caption of their own: readers name them after their card.
        row->sender->setAccessibleName(row->heading->text());
        row->description->setAccessibleName(QStringLiteral("Description, ") + row->heading->text());
        row->remove->setVisible(n >= 2);
        // With a single row, the spacer takes the hidden remove button's 40×40 slot so the header
        // keeps its size.
        row->removeSpace->setVisible(n < 2);
        row->remove->setEnabled(!m_busy);
        const std::optional<QString> error = rowError(i);
        row->error->setVisible(error.has_value());
        row->error->setText(error.value_or(QString()));
        toolkit::Accessibility::describeError(row->sender, error.value_or(QString()));
        row->type->setCurrent(row->typeValue);
        row->sender->setReadOnly(m_busy);
        row->description->setReadOnly(m_busy);
        row->type->setEnabled(!m_busy);
    }
    m_addButton->setVisible(n < kMaxRows);
    m_addButton->setEnabled(!m_busy);

    // The clear callback drops the picked file and redraws.
    m_nocBox->showFile(m_noc, !m_busy, [this] {
        m_noc.reset();
        render();
    });
    const auto noc = m_fieldErrors.constFind(kNocKey);
    m_nocBox->setErrorText(noc != m_fieldErrors.cend() ? std::optional<QString>(noc.value()) : std::nullopt);

    const double due = fee();
    m_feeRow->setVisible(m_fee.has_value());
    // A fee of 0 reads "Free with your package" and the button says "Submit request"; any positive
    // fee switches it to "Submit & pay fee".
    m_feeValue->setText(due == 0 ? QStringLiteral("Free with your package") : fmtLkr(due));
    m_submit->setLabel(due > 0 ? QStringLiteral("Submit & pay fee") : QStringLiteral("Submit request"));
    m_submit->setBusy(m_busy);
}

// Runs once, on first mount. work::orNone turns a failed call into no value, and then the note and
// fee row stay hidden. The QPointer is checked after the await because the page may have been
// closed in the meantime.
QCoro::Task<void> RequestSenderIdPage::runFee(QPointer<RequestSenderIdPage> page)
{
    // The page works without the terms.
    auto asking = work::orNone(page->m_session->api().senderIdFeeInfo());
    const std::optional<data::FeeInfo> info = co_await std::move(asking);
    if (!info || !page || !stillShown(page))
        co_return;
    page->m_fee = info;
    page->render();
}

// Ignored while busy; the chosen file reaches setNoc, which also clears its error.
void RequestSenderIdPage::pickNoc()
{
    if (m_busy)
        return;
    m_nocChooser.open(
        this, kNocExtensions, QStringLiteral("Signed NOC document"),
        [this](data::PickedUpload file) { setNoc(std::move(file)); }, "pick NOC");
}

// Refused while a request runs; the coroutine holds the page through a QPointer.
void RequestSenderIdPage::submit()
{
    if (m_busy)
        return;
    platform::fireAndForget(runSubmit(QPointer<RequestSenderIdPage>(this)), "request sender ids");
}

QCoro::Task<void> RequestSenderIdPage::runSubmit(QPointer<RequestSenderIdPage> page)
{
    if (QWidget* focused = QApplication::focusWidget(); focused && page->isAncestorOf(focused))
        focused->clearFocus();
    QHash<QString, QString> errors;
    QSet<QString> seen;
    // A row that is empty after trimming, or longer than kMax, fails. IDs are compared ignoring
    // case, and only the later copy is marked; with rows "Abc" and "ABC", row 1 gets "Listed
    // twice."
    for (int i = 0; i < page->m_rows.size(); ++i) {
        const QString id = page->m_rows[i]->sender->text().trimmed();
        if (id.isEmpty() || id.size() > SenderIdValidator::kMax) {
            errors.insert(rowKey(i), QStringLiteral("Required, max 11 characters."));
        } else if (seen.contains(id.toLower())) {
            errors.insert(rowKey(i), QStringLiteral("Listed twice."));
        } else {
            seen.insert(id.toLower());
        }
    }
    // The picker has checked the file's type by its name and its size; its content is the
    // service's to judge.
    if (!page->m_noc)
        errors.insert(kNocKey, QStringLiteral("NOC document is required."));
    // Local errors replace all earlier ones, and the old service errors and message are cleared.
    // If any local error exists, the page redraws and the service is not called.
    page->m_fieldErrors = errors;
    page->m_serviceErrors.clear();
    page->m_error.reset();
    if (!errors.isEmpty()) {
        page->render();
        co_return;
    }
    QList<data::SenderIdRequest> requests;
    for (Row* row : std::as_const(page->m_rows))
        requests.append({row->sender->text().trimmed(), row->typeValue, row->description->text().trimmed()});
    // The session, API client, file and page pointer are copied out here, so the callbacks below
    // use these copies.
    data::Session* session = page->m_session;
    data::ApiClient* api = &session->api();
    const data::PickedUpload noc = *page->m_noc;
    RequestSenderIdPage* p = page;
    // Named before the co_await (the g++ 12 note in platform/async.h).
    Action<data::SenderIdRequestResult> action{
        .call = [api, requests, noc] { return api->requestSenderIds(requests, noc); },
        // Off without a redraw: on success the page goes.
        .busy = [p](bool on) {
            // Turning busy on redraws to lock the inputs. Turning it off does not redraw: success
            // leaves the page and failed() redraws itself.
            p->m_busy = on;
            if (on)
                p->render();
        },
        .done = [p, session](data::SenderIdRequestResult result) {
            // Kept busy so that nothing can be edited or resubmitted while the navigation runs.
            p->m_busy = true;  // while the page goes
            toolkit::Navigator* nav = p->navigator();
            // With no invoice, the service's message is shown (or a default when it is blank) and
            // the page closes. With an invoice, the payment page for that invoice id replaces this
            // one, and the navigator is held by QPointer so the replace is skipped if it is gone.
            if (!result.invoice) {
                showResult(p, result.message.trimmed().isEmpty()
                                  ? QStringLiteral("Your request is processing. We will notify you upon approval.")
                                  : result.message);
                nav->closePage(p, true);
            } else {
                platform::fireAndForget(
                    [](QPointer<toolkit::Navigator> n, toolkit::Page* next) -> QCoro::Task<void> {
                        if (n)
                            co_await n->replace(next, true);
                    }(nav, new SenderIdPaymentPage(false, session, result.invoice->id, true)),
                    "sender id payment");
            }
        },
        .failed = [p](std::exception_ptr failure) {
            // For a service error, its field errors replace the local ones, keeping the first text
            // for each key. The full list also goes into m_serviceErrors so that errors with no
            // place of their own reach the alert. Any other failure gets a generic message.
            if (const std::optional<data::ApiException> e = work::serviceError(failure)) {
                p->m_fieldErrors.clear();
                for (const auto& [key, text] : e->fieldErrors)
                    if (!p->m_fieldErrors.contains(key))
                        p->m_fieldErrors.insert(key, text);
                p->m_serviceErrors = e->fieldErrors;
                p->m_error = e->message;
            } else {
                p->m_error = QStringLiteral("Failed to submit the Sender ID request.");
            }
            p->render();
        },
    };
    co_await act<data::SenderIdRequestResult>(p, session, std::move(action));
}

}
