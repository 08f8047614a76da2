/*
 * Builds the send-SMS form inside the SMS scaffold and keeps its state in a few fields: the loaded
 * sender options, the chosen kind and sender, whether a send was attempted, and the busy and
 * sending flags. Input handlers and async outcomes write that state and then call render(), which
 * sets every input's errors, hints, labels and enabled state from it. load() fetches the sender
 * IDs when LiveData asks. send() checks the fields locally and hands over to runSend(), which
 * confirms in a sheet, calls the API and clears the form on success.
 */
#include "screens/send_sms_page.h"

#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/shared/nav.h"
#include "screens/shared/page_work.h"
#include "screens/shared/sms_form.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "widgets/auth_card.h"
#include "widgets/dashboard/common.h"
#include "widgets/form_page.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/live_data.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vornix::ui {
namespace {

// Only ASCII digits and '+' survive filterNumber; spaces, dashes and letters are dropped as they
// are typed or pasted.
bool allowedInNumber(QChar c) { return (c >= u'0' && c <= u'9') || c == u'+'; }

// The kind as a lower-case word, used in the picker's empty-list note in render().
QString kindWord(bool promotional) { return promotional ? QStringLiteral("promotional") : QStringLiteral("transactional"); }

}

SendSmsPage::SendSmsPage(data::Session* session, QWidget* parent)
    : toolkit::Page(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("SendSmsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new SmsScaffold(session, DrawerPlace::other, QStringLiteral("/sms/send"), QStringLiteral("Send SMS"),
                                 QStringLiteral("Send a one-off transactional or promotional message"), this);
    layout->addWidget(m_scaffold);

    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("sendStack"));
    // Index 0 of the stack is the loading or error state, and its retry runs load(); render()
    // keeps this page up until sender options are held.
    m_loadState = new LoadState(std::nullopt, [this] { load(); });
    m_stack->addWidget(m_loadState);

    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = formScroll(m_stack, &column);
    scroll->setObjectName(QStringLiteral("sendForm"));
    // Two options keyed by the promotional flag, starting on transactional (false); a change goes
    // through setPromotional, which ignores it while busy.
    m_kind = new Segmented({{false, QStringLiteral("Transactional")}, {true, QStringLiteral("Promotional")}}, false, true);
    m_kind->setObjectName(QStringLiteral("kindSelector"));
    connect(m_kind, &Segmented::changed, this, [this](const QVariant& v) { setPromotional(v.toBool()); });
    column->addWidget(m_kind);

    auto* panel = new DashPanel(18);
    panel->setObjectName(QStringLiteral("sendPanel"));
    QVBoxLayout* form = panel->contentLayout();
    form->setSpacing(14);
    m_header = new KindHeader(false);
    form->addWidget(m_header);

    m_number = new QLineEdit;
    m_number->setObjectName(QStringLiteral("numberInput"));
    m_number->setPlaceholderText(QStringLiteral("07XXXXXXXX or +947XXXXXXXX"));
    m_number->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_number->addAction(toolkit::Icons::icon(u"phone_android", colors::grey), QLineEdit::LeadingPosition);
    m_number->setMinimumHeight(44);
    // filterNumber runs first so render() validates the cleaned text; its own setText is
    // signal-blocked, so this handler is not re-entered.
    connect(m_number, &QLineEdit::textChanged, this, [this] {
        filterNumber();
        render();
    });
    auto* numberBox = new QWidget;
    auto* numberColumn = layoutOn<QVBoxLayout>(numberBox, {}, 4);
    numberColumn->addWidget(new LabeledField(QStringLiteral("Recipient number"), m_number));
    m_numberError = textLabel({}, pxFont(12), colors::dangerText,
                              {.name = "numberError", .wrap = true, .parent = numberBox, .kind = LabelKind::fixed});
    // Starts hidden; render() decides its text on each pass.
    m_numberError->hide();
    numberColumn->addWidget(m_numberError);
    form->addWidget(numberBox);

    m_picker = new SenderPicker;
    m_picker->setOnChanged([this](std::optional<data::Sender> s) {
        m_sender = std::move(s);
        render();
    });
    form->addWidget(m_picker);

    m_message = new MessageField;
    connect(m_message->editor(), &QPlainTextEdit::textChanged, this, [this] { render(); });
    form->addWidget(m_message);

    m_sendButton = submitButton(QStringLiteral("send"), QStringLiteral("Sending..."), colors::navy, [this] { send(); });
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    form->addWidget(m_sendButton);
    column->addWidget(panel);
    column->addStretch(1);
    m_stack->addWidget(scroll);
    m_scaffold->setBody(m_stack);

    // LiveData calls load() while the page is mounted; the render() below shows the load state at
    // once because no senders are held yet.
    m_live = LiveData::whileMounted(this, &session->api(), [this] { load(); });
    render();
}

void SendSmsPage::load()
{
    // The old error is cleared first, so render() no longer shows the previous failure while the
    // new request runs.
    m_loadError.reset();
    render();
    data::ApiClient* api = &m_session->api();
    platform::fireAndForget(ui::load<data::SenderOptions>(m_loads, this, m_session, {
        .call = [api] { return api->senders(); },
        .apply = [this](data::SenderOptions answer) {
            m_senders = std::move(answer);
            // The held choice is passed through rebound together with the fresh list for the
            // current kind, so the choice follows the new data.
            m_sender = rebound(m_sender, kindSenders());
            render();
        },
        .failed = failedInto(m_loadError, [this] { render(); }),
        .failure = QStringLiteral("Failed to load sender IDs."),
    }), "send page load");
}

void SendSmsPage::setPromotional(bool promotional)
{
    // While a send or its confirmation sheet is under way the kind stays fixed, so the sender and
    // button in flight keep matching it.
    if (m_busy)
        return;
    if (promotional != m_promotional)
        m_promotional = promotional;
    // Even when the same sender ID stands in both lists, a kind switch asks for a new choice.
    m_sender.reset();
    render();
}

QList<data::Sender> SendSmsPage::kindSenders() const
{
    // Before the first load there are no options, so the picker gets an empty list.
    if (!m_senders)
        return {};
    return m_promotional ? m_senders->promotional : m_senders->transactional;
}

void SendSmsPage::filterNumber()
{
    const QString text = m_number->text();
    QString kept;
    kept.reserve(text.size());
    // The cursor is mapped to the count of kept characters before it. Example: text "07 12-3" with
    // the cursor at 3 keeps "07123" and puts the cursor at 2.
    int cursor = m_number->cursorPosition();
    int keptBeforeCursor = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (allowedInNumber(text[i])) {
            kept.append(text[i]);
            if (i < cursor)
                ++keptBeforeCursor;
        }
    }
    // Nothing was dropped, so text and cursor are left alone and ordinary typing keeps its cursor.
    if (kept == text)
        return;
    // Blocked so that setText does not emit textChanged and run the filter and render a second
    // time.
    const QSignalBlocker block(m_number);
    m_number->setText(kept);
    m_number->setCursorPosition(keptBeforeCursor);
}

void SendSmsPage::send()
{
    if (m_busy)
        return;
    // From here render() also shows the empty-field errors, not only the invalid-number error that
    // typed text earns.
    m_attempted = true;
    render();
    const QString number = m_number->text().trimmed();
    const QString message = m_message->editor()->toPlainText();
    const data::SmsCount count = data::SmsCount::of(message);
    // The focus leaves the inputs (the on-screen keyboard goes away) for a control, never for
    // nothing: a refused send goes to the first field that tells why.
    QWidget* wrong = !data::isSlPhone(number) ? static_cast<QWidget*>(m_number)
                     : !m_sender              ? m_picker->box()
                     : message.trimmed().isEmpty() || count.parts > MessageField::kMaxParts ? m_message->editor()
                                                                                              : nullptr;
    if (wrong) {
        wrong->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_sendButton->setFocus(Qt::OtherFocusReason);
    platform::fireAndForget(runSend(), "send sms");
}

QCoro::Task<bool> SendSmsPage::runSend()
{
    // Everything is copied into locals and lambda captures now, so what the sheet shows and what
    // is sent are one snapshot.
    const QString number = m_number->text().trimmed();
    const QString message = m_message->editor()->toPlainText();
    const data::SmsCount count = data::SmsCount::of(message);
    // send() has already refused a missing sender before this is reached, so m_sender holds a
    // value here.
    const data::Sender sender = *m_sender;
    const bool promotional = m_promotional;
    data::ApiClient* api = &m_session->api();
    // Example: a two-part Unicode message shows "2 (Unicode)"; a one-part plain message shows "1".
    const QString pages = QString::number(count.parts) + (count.unicode ? QStringLiteral(" (Unicode)") : QString());
    QList<QPair<QString, QString>> rows;
    rows.append({QStringLiteral("To"), number});
    rows.append({QStringLiteral("Sender ID"), sender.senderId});
    rows.append({QStringLiteral("Pages"), pages});
    const QString title = promotional ? QStringLiteral("Send promotional SMS?") : QStringLiteral("Send transactional SMS?");
    // asking only sets m_busy, which blocks send() and kind switches while the sheet is open; busy
    // also sets m_sending, which render() turns into the spinner and read-only inputs.
    return act<data::SendResult>(this, m_session, {
        .confirm = [this, message, rows, title] { return confirmSend(this, QStringLiteral("Send now"), message, rows, title); },
        .asking = [this](bool on) { m_busy = on; },
        .call = [api, message, number, promotional, id = sender.id] { return api->sendSms(message, number, promotional, id); },
        .busy = [this](bool on) {
            m_sending = on;
            m_busy = on;
            render();
            // The disabled button gave its focus away; it takes it back once it acts again.
            if (!on && isVisible())
                m_sendButton->setFocus(Qt::OtherFocusReason);
        },
        .failure = QStringLiteral("Failed to send SMS. Please try again."),
        .done = [this](data::SendResult result) {
            // An empty server message falls back to a fixed success text.
            showResult(this, result.message.isEmpty() ? QStringLiteral("Message sent successfully.") : result.message);
            // Clearing the fields fires their change handlers, which render again; m_attempted is
            // reset before the final render(), so the cleared form ends without empty-field
            // errors.
            m_number->clear();
            m_message->editor()->clear();
            m_sender.reset();
            m_attempted = false;
            render();
        },
    });
}

void SendSmsPage::render()
{
    m_loadState->setError(m_loadError);
    // Index 1 is the form, shown as soon as sender options are held; a later load error leaves the
    // form up.
    m_stack->setCurrentIndex(m_senders ? 1 : 0);
    m_kind->setCurrent(m_promotional);
    m_header->setPromotional(m_promotional);

    const QString number = m_number->text().trimmed();
    std::optional<QString> numberError;
    // A number error appears only after a send attempt or once 10 characters are typed. Example:
    // "0712" shows nothing, while a 10-character number that isSlPhone refuses shows the
    // invalid-number text.
    if (!number.isEmpty() && !data::isSlPhone(number) && (m_attempted || number.size() >= 10))
        numberError = QStringLiteral("Invalid Sri Lankan mobile number.");
    else if (m_attempted && number.isEmpty())
        numberError = QStringLiteral("Enter the recipient number.");
    setFieldError(m_numberError, numberError.value_or(QString()));
    toolkit::Accessibility::describeError(m_number, numberError.value_or(QString()));
    // A red border marks the field while any number error stands and is dropped otherwise.
    m_number->setStyleSheet(numberError ? StyleSheet(u"QLineEdit").border(colors::danger).toString() : QString());

    // The list follows the kind on each render, so a kind switch swaps the choices offered.
    m_picker->setItems(kindSenders());
    m_picker->setValue(m_sender);
    m_picker->setErrorText(m_attempted && !m_sender ? std::optional<QString>(QStringLiteral("Select a sender ID."))
                                                    : std::nullopt);
    m_picker->setEmptyNote(u"No active "_qs + kindWord(m_promotional) + u" sender ID on this account yet."_qs);

    const QString message = m_message->editor()->toPlainText();
    m_message->setCount(data::SmsCount::of(message));
    const QString hint = m_promotional ? QStringLiteral("Type your promotional message...")
                                       : QStringLiteral("Type your message here...");
    // Comparing first keeps the hint change and repaint out of the per-keystroke renders.
    if (m_message->editor()->placeholderText() != hint) {
        m_message->setHint(hint);
        // The editor does not redraw a changed hint by itself, only at its next repaint.
        m_message->editor()->viewport()->update();
    }
    m_message->setErrorText(m_attempted && message.trimmed().isEmpty()
                                ? std::optional<QString>(QStringLiteral("Type a message."))
                                : std::nullopt);

    m_sendButton->setLabel(m_promotional ? QStringLiteral("Send Promotional SMS") : QStringLiteral("Send Transactional SMS"));
    m_sendButton->setColour(m_promotional ? colors::promotional : colors::navy);
    // m_sending, not m_busy, locks the inputs, so they stay editable while only the confirmation
    // sheet is open.
    m_sendButton->setBusy(m_sending);
    m_kind->setEnabled(!m_sending);
    m_number->setReadOnly(m_sending);
    m_message->editor()->setReadOnly(m_sending);
    m_picker->setEnabled(!m_sending);
}

}
