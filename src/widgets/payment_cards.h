#pragma once

// The two display parts of the pages where a customer pays by bank transfer: where to send the
// money (with copy buttons for the figures typed into the bank's form), and the state of a
// payment in one coloured box. Both hold nothing but what they are given.

#include "data/sender_ids.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;

namespace vornix::ui {

// "Transfer to this account": account name, bank, branch and account number, then the amount
// (as 1,500.00) and the reference when given. Account number, amount and reference have copy
// buttons; a copy puts the value as shown on the clipboard and says "<label> copied".
class BankDetailsCard : public QWidget {
    Q_OBJECT
public:
    BankDetailsCard(data::BankAccount account, std::optional<double> amount = std::nullopt,
                    std::optional<QString> reference = std::nullopt, QWidget* parent = nullptr);

    struct Row {
        QString label;
        QString value;
        bool copy = false;
    };
    // The rows shown, in order.
    static QList<Row> rows(const data::BankAccount& account, std::optional<double> amount,
                           const std::optional<QString>& reference);
};

// A box in `colour` at 7 % with a 35 % border: the icon, the bold title in the colour and the
// message in dark grey under it.
class PaymentStateCard : public QWidget {
    Q_OBJECT
public:
    PaymentStateCard(const QString& icon, const QColor& colour, const QString& title, const QString& message,
                     QWidget* parent = nullptr);

    QString title() const;
    QString message() const;
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
    QLabel* m_title;
    QLabel* m_message;
};

// The optional note of a slip upload under "Note (optional)": two to four lines, at most 500
// code points (a paste is cut there), a counter, and an error line under it.
class SlipNoteField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMax = 500;

    explicit SlipNoteField(QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }
    QString text() const;
    void clear();
    void setReadOnly(bool readOnly);
    void setErrorText(const std::optional<QString>& error);

private:
    void edited();

    QPlainTextEdit* m_editor;
    QLabel* m_counter;
    QLabel* m_error;
};

// The slip rule under an upload box: "<EXT, EXT> · up to <n> MB", the limit in KB over 1,024
// rounded half away from zero; below 1 MB it says "up to <n> KB", and with no limit (0 or less)
// it gives the picker's own 5 MB.
QString slipRuleHint(const QStringList& extensions, qint64 maxKb);

}

