/*
 * Shows one fee invoice, either the account's setup fee or a sender-ID registration invoice picked
 * by id, and lets the user upload a payment slip for it. load() fetches the invoice through
 * invoiceOf and keeps it in m_invoice. render() switches between the load state and the content;
 * when an invoice is held, renderBody() empties and refills the top column with an optional
 * request notice, the invoice card and a state card chosen by status and slip. The upload panel is
 * built once in build() and is shown only while payment is still open. upload() sends the slip
 * through uploadOf and then reloads with the invoice path marked for revalidation.
 */
#include "screens/sender_id_payment_page.h"

#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/shared/nav.h"
#include "screens/shared/slip_upload.h"
#include "screens/shared/sms_form.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "widgets/app_drawer.h"
#include "widgets/auth_card.h"
#include "widgets/dashboard/common.h"
#include "widgets/formats.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/live_data.h"
#include "widgets/round_box.h"
#include "widgets/payment_cards.h"
#include "widgets/slip_upload_panel.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"
#include "widgets/upload_picker.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vornix::ui {
namespace {

// The invoice on the blue gradient, its state in a white pill.
class InvoiceCard : public QWidget {
public:
    // The labels are built once from the invoice; a changed invoice gets a new card, because
    // renderBody deletes and recreates the whole top column.
    InvoiceCard(const data::FeeInvoice& invoice)
    {
        setObjectName(QStringLiteral("invoiceCard"));
        auto* v = layoutOn<QVBoxLayout>(this, {20, 18, 20, 18}, 6);
        auto* top = new QHBoxLayout;
        top->addWidget(textLabel(invoice.packageLabel ? QStringLiteral("Package setup fee · one-time")
                                 : QStringLiteral("Sender ID registration fee"), pxFont(13, QFont::DemiBold),
                                 withAlpha(colors::onDark, 220),
                                 {.name = "invoiceHeading", .wrap = true, .kind = LabelKind::fixed}),
                       1);
        // The pill checks in the same order as renderBody (paid, then cancelled, then a pending
        // slip, else unpaid), so the pill and the state card below it agree.
        QString pill;
        QColor colour;
        if (invoice.invoice.status == u"paid") {
            pill = QStringLiteral("Paid");
            colour = colors::success;
        } else if (invoice.invoice.status == u"cancelled") {
            pill = QStringLiteral("Cancelled");
            colour = colors::grey;
        } else if (invoice.slip && invoice.slip->pending()) {
            pill = QStringLiteral("Under review");
            colour = colors::warning;
        } else {
            pill = QStringLiteral("Unpaid");
            colour = colors::attention;
        }
        auto* pillLabel = textLabel(pill, pxFont(12, QFont::Bold), colour,
                                    {.name = "invoicePill", .wrap = true, .kind = LabelKind::fixed});
        // Word wrap is turned back off so the short status stays on one line inside its pill.
        pillLabel->setWordWrap(false);
        pillLabel->setAlignment(Qt::AlignCenter);  // the label may be wider than its text
        pillLabel->setStyleSheet(
            StyleSheet(u"QLabel").background(colors::surface).radius(10).add(u"padding: 3px 10px").color(colour));
        top->addWidget(pillLabel, 0, Qt::AlignTop);
        v->addLayout(top);
        v->addWidget(textLabel(fmtLkr(invoice.invoice.amount), pxFont(28, QFont::Bold), colors::onDark,
                               {.name = "invoiceAmount", .wrap = true, .kind = LabelKind::fixed}));
        v->addWidget(textLabel(QStringLiteral("Invoice ") + invoice.invoice.invoiceNumber, pxFont(13),
                               withAlpha(colors::onDark, 220),
                               {.name = "invoiceNumber", .wrap = true, .kind = LabelKind::fixed}));
        // The heading above and this line both key on packageLabel being present; the sender-ID
        // line shows only when the text is non-empty.
        if (invoice.packageLabel)
            v->addWidget(textLabel(*invoice.packageLabel + QStringLiteral(" package"), pxFont(13),
                                   withAlpha(colors::onDark, 220),
                                   {.name = "invoicePackage", .wrap = true, .kind = LabelKind::fixed}));
        if (!invoice.senderIds.isEmpty())
            v->addWidget(textLabel(QStringLiteral("For ") + invoice.senderIds, pxFont(13),
                                   withAlpha(colors::onDark, 220),
                                   {.name = "invoiceFor", .wrap = true, .kind = LabelKind::fixed}));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The navy-to-primary fill sits under the whole card, and the labels use onDark colours to
        // read on it.
        fillDiagonal(p, rect(), 18, colors::navy, colors::primary);
    }
};

// Two statements, not a conditional around co_await (the g++ 12 note in platform/async.h).
QCoro::Task<std::optional<data::FeeInvoice>> invoiceOf(data::ApiClient* api, bool setupFee, qint64 id)
{
    // setupFee picks the account-level call and ignores id; otherwise id names the sender-ID
    // invoice.
    if (setupFee)
        co_return co_await api->setupFee();
    co_return co_await api->senderIdInvoice(id);
}

// Same split as invoiceOf for the upload; slip and note are taken by value so they live through
// the await.
QCoro::Task<QString> uploadOf(data::ApiClient* api, bool setupFee, qint64 id, data::PickedUpload slip, QString note)
{
    if (setupFee)
        co_return co_await api->uploadSetupFeeSlip(slip, note);
    co_return co_await api->uploadSenderIdSlip(id, slip, note);
}

// Example: id 42 gives "/sender-id-fees/invoices/42"; a setup fee gives "/setup-fee" whatever the
// id.
QString invoicePath(bool setupFee, qint64 id)
{
    return setupFee ? QStringLiteral("/setup-fee") : QStringLiteral("/sender-id-fees/invoices/") + QString::number(id);
}

}

// build() has to run before render(), which uses the widgets it creates; LiveData then triggers
// loads while the page is mounted.
SenderIdPaymentPage::SenderIdPaymentPage(bool setupFee, data::Session* session, qint64 invoiceId, bool fromRequest,
                                         QWidget* parent)
    : toolkit::Page(parent), m_setupFee(setupFee), m_session(session), m_invoiceId(invoiceId), m_fromRequest(fromRequest)
{
    setObjectName(QStringLiteral("SenderIdPaymentPage"));
    build();
    render();
    LiveData::whileMounted(this, &m_session->api(), [this] { platform::fireAndForget(load(), "invoice load"); });
}

SenderIdPaymentPage* SenderIdPaymentPage::forSetupFee(data::Session* session)
{
    // A setup fee has no invoice id (0) and is not opened from a request, so no request notice
    // appears.
    return new SenderIdPaymentPage(true, session, 0, false);
}

QCoro::Task<void> SenderIdPaymentPage::openSetupFee(const QWidget* context, data::Session* session)
{
    auto* nav = toolkit::Navigator::of(context);
    // With no navigator above the context widget there is nowhere to push, so nothing opens.
    if (!nav)
        co_return;
    co_await nav->push(forSetupFee(session));
}

void SenderIdPaymentPage::build()
{
    m_frame.scaffold = new SmsScaffold(nullptr, DrawerPlace::other, std::nullopt,
                                 m_setupFee ? QStringLiteral("Pay setup fee") : QStringLiteral("Pay registration fee"));
    // The refresh action runs the same load() that LiveData and the retry button use.
    m_frame.scaffold->setRefreshAction([this] { return load(); });

    // loadingBody also wires the load state's retry to load().
    const LoadingBody body = loadingBody(this, m_frame.scaffold, m_frame.loadState, [this] { return load(); },
                                         "invoice retry");

    QScrollArea* scroll = clearScroll();
    m_frame.content = scroll;
    // m_top is the part renderBody empties and refills; the upload panel below it is built once
    // and kept, so a slip the user picked survives re-renders.
    const SlipColumn slips = slipColumn(QStringLiteral("paymentContent"));
    QWidget* inner = slips.content;
    QVBoxLayout* column = slips.column;
    m_top = slips.top;

    m_upload = new SlipUploadPanel(QStringLiteral("A photo or PDF of your deposit slip or transfer receipt"));
    m_upload->setOnUpload([this] { upload(); });
    column->addWidget(m_upload);
    column->addStretch(1);
    scroll->setWidget(inner);
    // setWidget turns the content's fill on, which hid the page's backdrop.
    inner->setAutoFillBackground(false);
    body.layout->addWidget(scroll, 1);
    m_frame.scaffold->setBody(body.widget);
}

void SenderIdPaymentPage::render()
{
    // Without an invoice only the load state and an empty subtitle show; renderBody is skipped
    // because it reads *m_invoice.
    const bool held = m_invoice.has_value();
    m_frame.showContent(held, m_loadError);
    m_frame.scaffold->setSubtitle(held ? QStringLiteral("Invoice ") + m_invoice->invoice.invoiceNumber : QString());
    if (!held)
        return;
    renderBody();
}

void SenderIdPaymentPage::renderBody()
{
    const data::FeeInvoice& inv = *m_invoice;
    // The upload rules come from the invoice, so a reload can change the accepted file types and
    // size.
    m_upload->setRules(inv.mimes, inv.maxKb);

    // Items are taken from the front until none remain; both the widget and its layout item are
    // deleted, so repeated renders do not pile up cards.
    while (QLayoutItem* item = m_top->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The request notice shows only when the page was opened from a new request and the invoice is
    // unpaid with no slip uploaded yet.
    if (m_fromRequest && inv.invoice.unpaid() && !inv.slip) {
        auto* box = new AlertBox(true,
                                 QStringLiteral("Your Sender ID request was submitted. Pay the registration fee to get it "
                                                "reviewed."),
                                 QStringLiteral("Request received"));
        box->setObjectName(QStringLiteral("requestReceived"));
        m_top->addWidget(box);
    }
    m_top->addWidget(new InvoiceCard(inv));
    // Only the open case, meaning unpaid with no pending slip, leaves the upload form visible.
    bool form = false;
    if (inv.invoice.status == u"paid") {
        m_top->addWidget(new PaymentStateCard(
            QStringLiteral("verified"), colors::success, QStringLiteral("Paid"),
            m_setupFee ? QStringLiteral("Setup fee received — thank you. Our team will activate your account shortly.")
                       : QStringLiteral("This fee is paid. Your Sender ID will be reviewed and activated by our team.")));
    } else if (inv.invoice.status == u"cancelled") {
        m_top->addWidget(new PaymentStateCard(QStringLiteral("cancel"), colors::grey, QStringLiteral("Cancelled"),
                                              QStringLiteral("This invoice was cancelled. Nothing to pay.")));
    } else if (inv.slip && inv.slip->pending()) {
        QString text = QStringLiteral("We received your slip");
        // The upload time is shown in local time with English month names and a 12-hour AM/PM
        // clock, whatever the system locale.
        if (inv.slip->uploadedAt)
            text += QStringLiteral(" on ")
                    + QLocale(QLocale::English, QLocale::UnitedStates)
                          .toString(inv.slip->uploadedAt->toLocalTime(), QStringLiteral("d MMM yyyy, h:mm AP"));
        text += QStringLiteral(". Our team will confirm your payment shortly.");
        m_top->addWidget(new PaymentStateCard(QStringLiteral("hourglass_top"), colors::warning,
                                              QStringLiteral("Bank slip under review"), text));
    } else {
        // A rejected slip shows its review note, or a fixed prompt when no note came, above the
        // bank details so the user can pay again.
        if (inv.slip && inv.slip->rejected())
            m_top->addWidget(new PaymentStateCard(
                QStringLiteral("error"), colors::dangerText, QStringLiteral("Your last slip was not accepted"),
                inv.slip->reviewNote.value_or(QStringLiteral("Please check the transfer and upload the slip again."))));
        m_top->addWidget(new BankDetailsCard(inv.bankAccount, inv.invoice.amount, inv.invoice.invoiceNumber));
        form = true;
    }
    m_upload->setVisible(form);
}

// The slip, its error and the busy flag live in the upload panel; these accessors only forward to
// it.
const std::optional<data::PickedUpload>& SenderIdPaymentPage::slip() const { return m_upload->slip(); }
const std::optional<QString>& SenderIdPaymentPage::slipError() const { return m_upload->slipError(); }
bool SenderIdPaymentPage::busy() const { return m_upload->busy(); }

// afterWrite adds the invoice path to the revalidate list; upload() reloads with true.
QCoro::Task<void> SenderIdPaymentPage::load(bool afterWrite)
{
    data::ApiClient* api = &m_session->api();
    const bool setupFee = m_setupFee;
    const qint64 id = m_invoiceId;
    return ui::load<std::optional<data::FeeInvoice>>(m_loads, this, m_session, {
        .call = [api, setupFee, id] { return invoiceOf(api, setupFee, id); },
        .revalidate = afterWrite ? QStringList{invoicePath(setupFee, id)} : QStringList{},
        .apply = [this](std::optional<data::FeeInvoice> invoice) {
            if (!invoice) {
                // A held invoice stays: this says something only at the first load.
                if (!m_invoice)
                    m_loadError = QStringLiteral("No setup fee is due for this account.");
            } else if (m_invoice == invoice && !m_loadError) {
                // Unchanged: rebuilding would only flicker, and drop what the user is doing.
                return;
            } else {
                // A changed invoice, or the same invoice after an error, replaces the held one and
                // clears the error.
                m_invoice = std::move(invoice);
                m_loadError.reset();
            }
            render();
        },
        .failed = failedInto(m_loadError, [this] { render(); }),
        .failure = QStringLiteral("Failed to load the invoice."),
    });
}

void SenderIdPaymentPage::upload()
{
    // While an upload is running, a second press does nothing.
    if (m_upload->busy())
        return;
    // Focus is cleared only when it sits inside this page, before the checks run; focus elsewhere
    // is left alone.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    if (!m_upload->slip()) {
        m_upload->setSlipError(QStringLiteral("Please attach your bank slip."));
        return;
    }
    // An earlier note error is cleared before the new attempt.
    m_upload->setNoteError(std::nullopt);
    data::ApiClient* api = &m_session->api();
    // The slip, note and id are copied into the call, so later changes in the panel do not alter
    // what is uploaded.
    const data::PickedUpload slip = *m_upload->slip();
    const QString note = m_upload->note();
    const bool setupFee = m_setupFee;
    const qint64 id = m_invoiceId;
    platform::fireAndForget(sendSlip(this, m_session, {
        .call = [api, setupFee, id, slip, note] { return uploadOf(api, setupFee, id, slip, note); },
        .busy = [this](bool on) { m_upload->setBusy(on); },
        .sent = [this] { m_upload->clearSent(); },
        .reload = [this] { return load(true); },
        .failed = [this](const data::ApiException* e) {
            // Without an ApiException a generic failure text goes on the slip line.
            if (!e) {
                m_upload->setSlipError(QStringLiteral("Upload failed. Please try again."));
                return;
            }
            std::optional<QString> noteError;
            QStringList others;
            // Example: errors {note: "Too long", amount: "Bad", ref: "Bad"} give the note error
            // "Too long" and one slip-line "Bad", because duplicate texts in others are skipped.
            for (const auto& [key, text] : e->fieldErrors) {
                if (key == u"note")
                    noteError = text;
                else if (key != u"slip" && !others.contains(text))
                    others << text;
            }
            m_upload->setNoteError(noteError);
            // The slip's own error wins; otherwise errors for other fields go on the slip line,
            // and the general message is used only when no field error came at all. A note-only
            // error leaves the slip line empty.
            const QString slipText = e->fieldError(QStringLiteral("slip"));
            if (!slipText.isEmpty())
                m_upload->setSlipError(slipText);
            else if (!others.isEmpty())
                m_upload->setSlipError(others.join(u'\n'));
            else if (!noteError)
                m_upload->setSlipError(e->message);
            else
                m_upload->setSlipError(std::nullopt);
        },
    }), "upload slip");
}

}
