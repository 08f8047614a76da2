/*
 * Shows the bank account to pay into, takes the transferred amount and a slip file, and sends both
 * for staff review, with the latest slips and their review state below. The constructor builds the
 * widgets once, and render() then refreshes them from m_info, m_loadError and the error fields.
 * renderInfo() rebuilds the top and recent sections only when a key made from their contents
 * changes, so repeated renders keep the same widgets. load() fetches the bank info on first mount,
 * on refresh or retry, and again after a successful upload. upload() checks the amount and slip
 * locally before handing the call to sendSlip, whose callbacks toggle the busy state, clear the
 * form, reload and place server errors.
 */
#include "screens/bank_recharge_page.h"

#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/shared/nav.h"
#include "screens/shared/slip_upload.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "widgets/app_drawer.h"
#include "widgets/auth_card.h"
#include "widgets/dashboard/common.h"
#include "widgets/form_page.h"
#include "widgets/focus_keep.h"
#include "widgets/formats.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/payment_cards.h"
#include "widgets/slip_upload_panel.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"
#include "widgets/upload_picker.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace vornix::ui {
namespace {

// Named as the path to revalidate only when load(true) follows an upload; every other load passes
// an empty list.
const QString kInfoPath = QStringLiteral("/billing/recharge/bank");

// The three numbered steps.
QWidget* steps()
{
    auto* panel = new DashPanel(16);
    panel->setObjectName(QStringLiteral("steps"));
    auto* v = panel->contentLayout();
    v->setSpacing(10);
    const char* texts[] = {"Transfer or deposit the amount to the account below.",
                           "Upload the slip with the amount you paid.",
                           "We confirm it and add the amount to your SMS balance."};
    // One row per text; the circle shows i + 1, so the steps read 1, 2, 3.
    for (int i = 0; i < 3; ++i) {
        auto* h = nestedLayout<QHBoxLayout>(12);
        auto* number = new QLabel(QString::number(i + 1));
        number->setFixedSize(24, 24);
        number->setAlignment(Qt::AlignCenter);
        number->setFont(pxFont(12, QFont::Bold));
        // A 24 by 24 label with radius 12, half its side, draws as a circle behind the digit.
        number->setStyleSheet(StyleSheet(u"QLabel").background(colors::primary).color(colors::onDark).radius(12));
        h->addWidget(number, 0, Qt::AlignTop);
        // Stretch 1 gives the text all width left after the number, where it wraps.
        h->addWidget(textLabel(QString::fromLatin1(texts[i]), pxFont(13.5), colors::nearBlack, {.wrap = true}), 1);
        v->addLayout(h);
    }
    return panel;
}

// One earlier slip: amount, invoice and time, the review note of a refused one, the state pill.
QWidget* recentRow(const data::RechargeSlip& slip)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("recentRow"));
    auto* h = layoutOn<QHBoxLayout>(row, {0, 8, 0, 8}, 10);
    auto* v = nestedLayout<QVBoxLayout>(2);
    v->addWidget(textLabel(fmtLkr(slip.amount), pxFont(14.5, QFont::Bold), colors::nearBlack,
                           {.name = "recentAmount", .wrap = true}));
    // Invoice and upload time are each added only when present and non-empty or valid; with
    // neither, no second line is added at all.
    QStringList parts;
    if (slip.invoiceNumber && !slip.invoiceNumber->isEmpty())
        parts << *slip.invoiceNumber;
    // A fixed US English locale keeps month names and AM/PM the same whatever the system locale
    // is: day, short month, year, then 12-hour time.
    if (slip.uploadedAt && slip.uploadedAt->isValid())
        parts << QLocale(QLocale::English, QLocale::UnitedStates)
                     .toString(slip.uploadedAt->toLocalTime(), QStringLiteral("d MMM yyyy, h:mm AP"));
    if (!parts.isEmpty())
        v->addWidget(textLabel(parts.join(QStringLiteral(" · ")), pxFont(12), colors::grey,
                               {.name = "recentLine", .wrap = true}));
    // The review note shows only for a refused slip that carries one.
    if (slip.status == u"rejected" && slip.reviewNote)
        v->addWidget(textLabel(*slip.reviewNote, pxFont(12), colors::danger, {.name = "recentNote", .wrap = true}));
    h->addLayout(v, 1);
    // Defaults to "Under review", so any status other than "approved" or "rejected" shows this
    // pill.
    QString label = QStringLiteral("Under review");
    QColor colour = colors::warning;
    QString icon = QStringLiteral("hourglass_top");
    if (slip.status == u"approved") {
        label = QStringLiteral("Added");
        colour = colors::success;
        icon = QStringLiteral("check_circle");
    } else if (slip.status == u"rejected") {
        label = QStringLiteral("Rejected");
        colour = colors::danger;
        icon = QStringLiteral("cancel");
    }
    auto* pill = new StatusPill(label, colour, icon);
    pill->setObjectName(QStringLiteral("recentPill"));
    h->addWidget(pill, 0, Qt::AlignTop);
    return row;
}

}

// Commas are removed and the rest trimmed, the text must be digits with at most one dot, and it is
// parsed in the C locale and rounded to cents. For example, "5,000.456" becomes "5000.456", then
// 500045.6 cents rounds to 500046, which gives 5000.46.
std::optional<double> BankRechargePage::parseAmount(const QString& text)
{
    const QString t = QString(text).remove(u',').trimmed();
    // Anchored, so the whole string must match; the pattern also accepts "" and ".", which the
    // next line rejects by hand.
    static const QRegularExpression number(QRegularExpression::anchoredPattern(u"[0-9]*\\.?[0-9]*"_qs));
    if (t.isEmpty() || !number.match(t).hasMatch() || t == u".")
        return std::nullopt;
    bool ok = false;
    // The C locale reads the dot as the decimal point whatever the user's locale is.
    const double value = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // What is checked is what is sent: the amount in cents.
    return std::round(value * 100.0) / 100.0;
}

// build() must come first, because the prefill writes into m_amount and render() reads widgets
// that build() creates.
BankRechargePage::BankRechargePage(data::Session* session, std::optional<qint64> amount, QWidget* parent)
    : toolkit::Page(parent), m_session(session)
{
    setObjectName(QStringLiteral("BankRechargePage"));
    build();
    if (amount)
        m_amount->setText(QString::number(*amount));
    render();
    // The first fetch waits until the page is first mounted and runs without being awaited.
    whenFirstMounted([this] { platform::fireAndForget(load(), "bank info load"); });
}

// These three forward to the upload panel, which build() creates, so they are valid once the
// constructor returns.
const std::optional<data::PickedUpload>& BankRechargePage::slip() const { return m_upload->slip(); }
const std::optional<QString>& BankRechargePage::slipError() const { return m_upload->slipError(); }
bool BankRechargePage::busy() const { return m_upload->busy(); }

void BankRechargePage::build()
{
    m_frame.scaffold = new SmsScaffold(nullptr, DrawerPlace::other, std::nullopt, QStringLiteral("Bank transfer"),
                                 QStringLiteral("Recharge by bank deposit or transfer"));
    // The scaffold's refresh and the loading body's retry both run the same load().
    m_frame.scaffold->setRefreshAction([this] { return load(); });

    const LoadingBody body = loadingBody(this, m_frame.scaffold, m_frame.loadState, [this] { return load(); },
                                         "bank info retry");

    const SlipColumn slips = slipColumn(QStringLiteral("bankContent"));
    QWidget* inner = slips.content;
    QVBoxLayout* column = slips.column;
    m_top = slips.top;

    // The panel is kept for the page's lifetime; the form error box is its first field, above the
    // amount.
    m_upload = new SlipUploadPanel(QStringLiteral("The amount you transferred and a photo or PDF of the slip"));
    m_formBox = new AlertBox(false, QString());
    m_formBox->setObjectName(QStringLiteral("formError"));
    m_upload->addField(m_formBox);

    auto* amountColumn = new QWidget;
    auto* ac = layoutOn<QVBoxLayout>(amountColumn, {}, 4);
    m_amount = formInput(QStringLiteral("amountField"));
    m_amount->setPlaceholderText(QStringLiteral("e.g. 5000"));
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Filtered rather than validated: a pasted "LKR 5,000" keeps its "5000".
    connect(m_amount, &QLineEdit::textEdited, this, [this](const QString& t) { amountEdited(t); });
    ac->addWidget(m_amount);
    m_amountLine = textLabel(QString(), pxFont(12), colors::grey, {.name = "amountLine", .wrap = true});
    ac->addWidget(m_amountLine);
    m_upload->addField(new LabeledField(QStringLiteral("Amount transferred (LKR)"), amountColumn));
    // The panel's upload button calls upload(), which validates before anything is sent.
    m_upload->setOnUpload([this] { upload(); });
    column->addWidget(m_upload);

    // Left empty here; renderInfo() fills it when the info has recent slips.
    m_recent = new QVBoxLayout;
    m_recent->setSpacing(10);
    column->addLayout(m_recent);
    column->addStretch(1);

    m_frame.content = glassScroll(inner);
    body.layout->addWidget(m_frame.content, 1);
    m_frame.scaffold->setBody(body.widget);
}

// Keeps only digits and dots, and moves the cursor back by one for each character removed before
// it. For example, "LKR 5,000" with the cursor at 9 drops L, K, R, the space and the comma (five
// characters), so it becomes "5000" with the cursor at 4.
void BankRechargePage::amountEdited(const QString& text)
{
    QString kept;
    int cursor = m_amount->cursorPosition();
    const int typedCursor = cursor;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if ((c >= u'0' && c <= u'9') || c == u'.')
            kept += c;
        else if (i < typedCursor)
            --cursor;
    }
    // setText only runs when something was dropped; it does not emit textEdited, so this does not
    // recurse.
    if (kept != text) {
        m_amount->setText(kept);
        m_amount->setCursorPosition(std::max(0, cursor));
    }
    // Any edit clears a shown amount error at once and redraws; with no error, nothing is redrawn.
    if (m_amountError) {
        m_amountError.reset();
        render();
    }
}

void BankRechargePage::render()
{
    const bool held = m_info.has_value();
    // Everything below reads *m_info, so it runs only when showContent lets the content show.
    if (!m_frame.showContent(held, m_loadError))
        return;
    renderInfo();
    m_formBox->setVisible(m_formError.has_value());
    m_formBox->setMessage(m_formError.value_or(QString()));
    // Shows the amount error when there is one, otherwise the minimum as a grey hint.
    m_amountLine->setText(m_amountError.value_or(QStringLiteral("Minimum ") + fmtLkr(m_info->minAmount)));
    setTextColor(m_amountLine, m_amountError ? colors::danger : colors::grey);
    toolkit::Accessibility::describeError(m_amount, m_amountError.value_or(QString()));
    // The amount cannot change while a slip is being sent.
    m_amount->setReadOnly(m_upload->busy());
}

void BankRechargePage::renderInfo()
{
    const data::RechargeBankInfo& info = *m_info;
    m_upload->setRules(info.mimes, info.maxKb);

    // The information parts, rebuilt only when what they show changed.
    QStringList key{info.bankAccount.accountName, info.bankAccount.bankName, info.bankAccount.branch,
                    info.bankAccount.accountNumber, QString::number(info.hasPending())};
    for (const data::RechargeSlip& s : info.recent)
        key << QString::number(s.amount, 'f', 2) << s.status << s.invoiceNumber.value_or(QString())
            << (s.uploadedAt ? s.uploadedAt->toString(Qt::ISODate) : QString()) << s.reviewNote.value_or(QString());
    // 0x1F, a control character, separates the fields, so "ab" + "c" and "a" + "bc" give different
    // keys.
    const QString joined = key.join(QChar(0x1F));
    if (joined == m_shownKey)
        return;
    m_shownKey = joined;
    // Both sections are emptied and their widgets deleted before being filled again from the new
    // info.
    for (QVBoxLayout* l : {m_top, m_recent})
        while (QLayoutItem* item = l->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    if (info.hasPending())
        m_top->addWidget(new PaymentStateCard(QStringLiteral("hourglass_top"), colors::warning,
                                              QStringLiteral("Bank slip under review"),
                                              QStringLiteral("Our team is confirming your transfer. Your balance is added as "
                                                             "soon as it's confirmed — you'll get an SMS.")));
    m_top->addWidget(steps());
    m_top->addWidget(new BankDetailsCard(info.bankAccount));
    // Without recent slips, neither the title nor the panel is added.
    if (info.recent.isEmpty())
        return;
    m_recent->addWidget(new GroupTitle(QStringLiteral("Recent bank transfers")));
    auto* panel = new DashPanel(14);
    panel->setObjectName(QStringLiteral("recentPanel"));
    auto* v = panel->contentLayout();
    v->setSpacing(0);
    // A 1-pixel rule goes between rows, not before the first, so n slips get n − 1 rules.
    for (int i = 0; i < info.recent.size(); ++i) {
        if (i > 0) {
            auto* line = new QWidget;
            line->setFixedHeight(1);
            line->setStyleSheet(StyleSheet().background(colors::listRule));
            v->addWidget(line);
        }
        v->addWidget(recentRow(info.recent[i]));
    }
    m_recent->addWidget(panel);
}

QCoro::Task<void> BankRechargePage::load(bool afterWrite)
{
    data::ApiClient* api = &m_session->api();
    // Binds the result, the error and the redraw to this page's fields; m_loads is passed with
    // every call.
    return ui::load<data::RechargeBankInfo>(
        m_loads, this, m_session,
        {.call = [api] { return api->rechargeBankInfo(); },
         .revalidate = afterWrite ? QStringList{kInfoPath} : QStringList{},
         .failure = QStringLiteral("Failed to load the bank details.")},
        {.value = m_info, .error = m_loadError, .render = [this] { render(); }});
}

void BankRechargePage::upload()
{
    // A second press while sending, or before the info has loaded, does nothing.
    if (m_upload->busy() || !m_info)
        return;
    keepFocusOn(m_upload->uploadButton(), this);
    const data::RechargeBankInfo& info = *m_info;
    const std::optional<double> amount = parseAmount(m_amount->text());
    // Checked in order: missing or not positive, below the minimum, then above the maximum. With a
    // minimum of 1000 and a maximum of 0, 250000 passes, since 0 means no cap.
    if (!amount || *amount <= 0)
        m_amountError = QStringLiteral("Enter the amount you transferred.");
    else if (*amount < info.minAmount)
        m_amountError = QStringLiteral("The minimum is ") + fmtLkr(info.minAmount) + QStringLiteral(".");
    // No maximum when the service sends none.
    else if (info.maxAmount > 0 && *amount > info.maxAmount)
        m_amountError = QStringLiteral("For more than ") + fmtLkr(info.maxAmount) + QStringLiteral(", please contact VORNIX.");
    else
        m_amountError.reset();
    // Re-evaluated on every attempt, so attaching a slip clears the earlier error.
    m_upload->setSlipError(m_upload->slip() ? std::nullopt : std::optional(QStringLiteral("Please attach your bank slip.")));
    // Server errors from the last attempt are cleared before the new one.
    m_formError.reset();
    m_upload->setNoteError(std::nullopt);
    // Amount and slip errors are shown together, and nothing is sent.
    if (m_amountError || !m_upload->slip()) {
        render();
        return;
    }
    data::ApiClient* api = &m_session->api();
    // Amount, slip and note are copied now, so the call does not read widgets that may change
    // later.
    const data::PickedUpload slip = *m_upload->slip();
    const QString note = m_upload->note();
    const double sum = *amount;
    platform::fireAndForget(sendSlip(this, m_session, {
        .call = [api, slip, note, sum] { return api->uploadRechargeSlip(slip, note, sum); },
        .busy = [this](bool on) {
            m_upload->setBusy(on);
            render();
        },
        .sent = [this] {
            m_upload->clearSent();
            m_amount->clear();
        },
        .reload = [this] { return load(true); },
        .failed = [this](const data::ApiException* e) {
            // Without an exception object, only the generic form message is shown.
            if (!e) {
                m_formError = QStringLiteral("Upload failed. Please try again.");
                render();
                return;
            }
            // Fills placed for the "amount" and "slip" fields and is given m_formError for the
            // message; each placed entry is then shown under its own field.
            QMap<QString, QString> placed;
            spreadFieldErrors(e->fieldErrors, e->message, {QStringLiteral("amount"), QStringLiteral("slip")}, placed,
                              m_formError);
            if (placed.contains(u"amount"_qs))
                m_amountError = placed.value(u"amount"_qs);
            if (placed.contains(u"slip"_qs))
                m_upload->setSlipError(placed.value(u"slip"_qs));
            render();
        },
    }), "upload recharge slip");
}

}
