/*
 * Builds the widgets of a bank-transfer payment. BankDetailsCard lays out one line for each row
 * that the static rows() returns, adding a copy button where a row asks for one. PaymentStateCard
 * paints a tinted rounded box behind an icon, a title and a message. SlipNoteField wraps a
 * plain-text editor with a code-point counter, a hidden error label and a cut at kMax.
 * slipRuleHint formats the accepted extensions and the size limit. None of them keeps any state
 * beyond the labels and the editor it builds.
 */
#include "widgets/payment_cards.h"

#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "widgets/auth_card.h"
#include "widgets/dashboard/common.h"
#include "widgets/formats.h"
#include "widgets/layouts.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"
#include "widgets/ui_services.h"
#include "widgets/upload_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vornix::ui {
namespace {

// Fixed width of the label column, so the values of all rows start at the same x.
constexpr int kLabelColumn = 100;
// Side of the copy button; rows without one add the same spacing, so their values line up with the
// others.
constexpr int kCopySize = 30;
const QColor kDarkGrey{0x37, 0x41, 0x51};

// Keeps only letters and digits for use in object names: "Account no." becomes "Accountno".
QString rowName(const QString& label)
{
    QString out;
    for (const QChar c : label)
        if (c.isLetterOrNumber())
            out += c;
    return out;
}

}

QList<BankDetailsCard::Row> BankDetailsCard::rows(const data::BankAccount& account, std::optional<double> amount,
                                                  const std::optional<QString>& reference)
{
    // Fixed order; among these first four rows only the account number can be copied.
    QList<Row> out{
        {QStringLiteral("Account name"), account.accountName, false},
        {QStringLiteral("Bank"), account.bankName, false},
        {QStringLiteral("Branch"), account.branch, false},
        {QStringLiteral("Account no."), account.accountNumber, true},
    };
    // The amount and reference rows appear only when given; an empty reference string still yields
    // a row, since only whether the optional holds a value is checked.
    if (amount)
        out.append({QStringLiteral("Amount"), fmtMoney(*amount), true});
    if (reference)
        out.append({QStringLiteral("Reference"), *reference, true});
    return out;
}

BankDetailsCard::BankDetailsCard(data::BankAccount account, std::optional<double> amount,
                                 std::optional<QString> reference, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("bankDetailsCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new DashPanel(18);
    outer->addWidget(panel);
    auto* layout = panel->contentLayout();
    layout->setSpacing(10);
    auto* header = new PanelHeader(QStringLiteral("Transfer to this account"), QStringLiteral("Then upload the slip below"));
    header->setIcon(toolkit::Icons::icon(u"account_balance", colors::primary));
    layout->addWidget(header);
    for (const Row& row : rows(account, amount, reference)) {
        auto* line = new QWidget;
        // Each line gets a distinct object name built from its label, e.g. "bankRowAccountno".
        line->setObjectName(QStringLiteral("bankRow") + rowName(row.label));
        auto* h = layoutOn<QHBoxLayout>(line, {}, 8);
        auto* label = new QLabel(row.label);
        label->setObjectName(QStringLiteral("rowLabel"));
        // Plain text, so values from the account are never read as rich-text markup.
        label->setTextFormat(Qt::PlainText);
        label->setFixedWidth(kLabelColumn);
        label->setFont(pxFont(13));
        setTextColor(label, colors::grey);
        auto* value = new QLabel(row.value);
        value->setObjectName(QStringLiteral("rowValue"));
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        // The value can also be selected with the mouse, besides being copied with the button.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setFont(pxFont(14, QFont::Bold));
        setTextColor(value, colors::nearBlack);
        // The value is centred in the copy button's height only on rows that have the button.
        if (row.copy) {
            // As tall as the copy button and centred in it, so label, value and button share a line.
            for (QLabel* l : {label, value}) {
                l->setMinimumHeight(kCopySize);
                l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            }
        }
        // Top alignment keeps the label and the button on the first line when a long value wraps.
        h->addWidget(label, 0, Qt::AlignTop);
        h->addWidget(value, 1, Qt::AlignTop);
        if (row.copy) {
            auto* copy = new QToolButton;
            copy->setObjectName(QStringLiteral("copy") + rowName(row.label));
            toolkit::Accessibility::nameIcon(copy, QStringLiteral("Copy"));
            copy->setAccessibleDescription(row.label);  // which of the lines it copies
            copy->setAutoRaise(true);
            copy->setCursor(Qt::PointingHandCursor);
            copy->setIcon(toolkit::Icons::icon(u"content_copy", colors::primary));
            copy->setIconSize(QSize(16, 16));
            copy->setFixedSize(kCopySize, kCopySize);
            // The texts are captured by value, so the button keeps working after the loop's Row is
            // gone.
            const QString labelText = row.label;
            const QString valueText = row.value;
            connect(copy, &QToolButton::clicked, this, [this, labelText, valueText] { copyToClipboard(this, valueText, labelText, 1500); });
            h->addWidget(copy, 0, Qt::AlignTop);
        } else {
            // Keeps the value column the same width on rows that have no copy button.
            h->addSpacing(kCopySize);
        }
        layout->addWidget(line);
    }
}

PaymentStateCard::PaymentStateCard(const QString& icon, const QColor& colour, const QString& title,
                                   const QString& message, QWidget* parent)
    : QWidget(parent), m_colour(colour)
{
    setObjectName(QStringLiteral("paymentStateCard"));
    // 14 px margins all round and 12 px between the icon and the text column.
    auto* row = layoutOn<QHBoxLayout>(this, {14, 14, 14, 14}, 12);
    auto* iconLabel = new QLabel;
    iconLabel->setObjectName(QStringLiteral("stateIcon"));
    toolkit::Icons::apply(iconLabel, icon, 26, colour);
    row->addWidget(iconLabel, 0, Qt::AlignTop);
    auto* column = nestedLayout<QVBoxLayout>(4);
    m_title = new QLabel(title);
    m_title->setObjectName(QStringLiteral("stateTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(pxFont(15, QFont::Bold));
    setTextColor(m_title, colour);
    m_message = new QLabel(message);
    m_message->setObjectName(QStringLiteral("stateMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(pxFont(13));
    // The message is in dark grey; only the title takes the state's colour.
    setTextColor(m_message, kDarkGrey);
    column->addWidget(m_title);
    column->addWidget(m_message);
    row->addLayout(column, 1);
}

QString PaymentStateCard::title() const { return m_title->text(); }
QString PaymentStateCard::message() const { return m_message->text(); }

// The box is painted here rather than styled: a fill at 7 % of the colour with a 1 px border at 35
// %.
void PaymentStateCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half a pixel so the 1 px border lands on whole pixels and isn't cut at the widget's
    // edge; the corner radius is 14.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(path, withOpacity(m_colour, 0.07));
    p.setPen(QPen(withOpacity(m_colour, 0.35), 1));
    p.drawPath(path);
}

SlipNoteField::SlipNoteField(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QWidget;
    auto* v = layoutOn<QVBoxLayout>(column, {}, 4);
    m_editor = new QPlainTextEdit;
    m_editor->setObjectName(QStringLiteral("slipNote"));
    m_editor->setPlaceholderText(QStringLiteral("e.g. paid from Sampath Bank, ref 12345"));
    // Tab moves on to the next widget instead of inserting a tab character.
    m_editor->setTabChangesFocus(true);
    // The height spans two to four text lines plus 18 px; with 16 px line spacing that is 50 to 82
    // px.
    const int line = m_editor->fontMetrics().lineSpacing();
    m_editor->setMinimumHeight(line * 2 + 18);
    m_editor->setMaximumHeight(line * 4 + 18);
    // Every change runs edited, which enforces the limit and updates the counter.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { edited(); });
    v->addWidget(m_editor);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("noteError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(pxFont(12));
    setTextColor(m_error, QColor(0xDC, 0x26, 0x26));
    // Hidden until setErrorText gives an error.
    m_error->hide();
    v->addWidget(m_error);
    // Starts at zero; edited rewrites the counter on every change.
    m_counter = new QLabel(QStringLiteral("0/500"));
    m_counter->setObjectName(QStringLiteral("noteCounter"));
    m_counter->setFont(pxFont(11));
    setTextColor(m_counter, colors::grey);
    m_counter->setAlignment(Qt::AlignRight);
    v->addWidget(m_counter);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new LabeledField(QStringLiteral("Note (optional)"), column));
}

QString SlipNoteField::text() const { return m_editor->toPlainText(); }
void SlipNoteField::clear() { m_editor->clear(); }
void SlipNoteField::setReadOnly(bool readOnly) { m_editor->setReadOnly(readOnly); }

void SlipNoteField::setErrorText(const std::optional<QString>& error)
{
    // Only nullopt hides the line; an empty string leaves it visible with no text.
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
}

void SlipNoteField::edited()
{
    // The editor has no limit of its own: what a paste brought past 500 code points is cut,
    // never a surrogate pair in half.
    const QString text = m_editor->toPlainText();
    // Counts code points: a low surrogate right after a high one is the second half of one
    // character and isn't counted again.
    qsizetype points = 0;
    qsizetype cut = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate())
            continue;
        // cut is the index of the first UTF-16 unit of code point 501, so left(cut) keeps exactly
        // 500 whole code points. With 499 letters, then an emoji at indices 499–500 (point 500),
        // then a letter at index 501, the letter becomes point 501 and cut = 501.
        if (++points > kMax) {
            cut = i;
            break;
        }
    }
    if (cut >= 0) {
        // Blocking signals keeps setPlainText from running edited again.
        const QSignalBlocker block(m_editor);
        m_editor->setPlainText(text.left(cut));
        // Puts the caret after the kept text, so typing continues at the end.
        m_editor->moveCursor(QTextCursor::End);
        // After a cut the count is exactly kMax.
        points = kMax;
    }
    m_counter->setText(QString::number(points) + QStringLiteral("/") + QString::number(kMax));
}

QString slipRuleHint(const QStringList& extensions, qint64 maxKb)
{
    QStringList upper;
    // Extensions are shown in upper case: "jpg" becomes "JPG".
    for (const QString& e : extensions)
        upper << e.toUpper();
    QString limit;
    // With no limit, kUploadMaxBytes is shown in whole MB, using integer division.
    if (maxKb <= 0)
        limit = QString::number(kUploadMaxBytes / (1024 * 1024)) + QStringLiteral(" MB");
    else if (maxKb < 1024)
        limit = QString::number(maxKb) + QStringLiteral(" KB");
    else
        limit = QString::number(std::llround(double(maxKb) / 1024.0)) + QStringLiteral(" MB");
    // {"png", "pdf"} with 500 gives "PNG, PDF · up to 500 KB".
    return upper.join(QStringLiteral(", ")) + QStringLiteral(" · up to ") + limit;
}

}
