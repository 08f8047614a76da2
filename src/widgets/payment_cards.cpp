#include "widgets/payment_cards.h"

#include "toolkit/icons.h"
#include "widgets/dashboard/common.h"
#include "widgets/formats.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornix::ui {
namespace {

constexpr int kLabelColumn = 110;
const QColor kDarkGrey{0x37, 0x41, 0x51};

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
    QList<Row> out{
        {QStringLiteral("Account name"), account.accountName, false},
        {QStringLiteral("Bank"), account.bankName, false},
        {QStringLiteral("Branch"), account.branch, false},
        {QStringLiteral("Account no."), account.accountNumber, true},
    };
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
        line->setObjectName(QStringLiteral("bankRow") + rowName(row.label));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto* label = new QLabel(row.label);
        label->setObjectName(QStringLiteral("rowLabel"));
        label->setTextFormat(Qt::PlainText);
        label->setFixedWidth(kLabelColumn);
        label->setFont(pxFont(13));
        setTextColor(label, colors::grey);
        auto* value = new QLabel(row.value);
        value->setObjectName(QStringLiteral("rowValue"));
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setFont(pxFont(14, QFont::Bold));
        setTextColor(value, colors::nearBlack);
        h->addWidget(label, 0, Qt::AlignTop);
        h->addWidget(value, 1);
        if (row.copy) {
            auto* copy = new QToolButton;
            copy->setObjectName(QStringLiteral("copy") + rowName(row.label));
            copy->setToolTip(QStringLiteral("Copy"));
            copy->setAutoRaise(true);
            copy->setCursor(Qt::PointingHandCursor);
            copy->setIcon(toolkit::Icons::icon(u"content_copy", colors::primary));
            copy->setIconSize(QSize(16, 16));
            copy->setFixedSize(30, 30);
            const QString labelText = row.label;
            const QString valueText = row.value;
            connect(copy, &QToolButton::clicked, this, [this, labelText, valueText] { copyToClipboard(this, valueText, labelText, 1500); });
            h->addWidget(copy);
        } else {
            h->addSpacing(30);
        }
        layout->addWidget(line);
    }
}

PaymentStateCard::PaymentStateCard(const QString& icon, const QColor& colour, const QString& title,
                                   const QString& message, QWidget* parent)
    : QWidget(parent), m_colour(colour)
{
    setObjectName(QStringLiteral("paymentStateCard"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    auto* iconLabel = new QLabel;
    iconLabel->setObjectName(QStringLiteral("stateIcon"));
    toolkit::Icons::apply(iconLabel, icon, 26, colour);
    row->addWidget(iconLabel, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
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
    setTextColor(m_message, kDarkGrey);
    column->addWidget(m_title);
    column->addWidget(m_message);
    row->addLayout(column, 1);
}

QString PaymentStateCard::title() const { return m_title->text(); }
QString PaymentStateCard::message() const { return m_message->text(); }

void PaymentStateCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(path, withOpacity(m_colour, 0.07));
    p.setPen(QPen(withOpacity(m_colour, 0.35), 1));
    p.drawPath(path);
}

}
