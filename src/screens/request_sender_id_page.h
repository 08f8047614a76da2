#pragma once

#include "data/sender_ids.h"
#include "screens/shared/page_forward.h"
#include "toolkit/page.h"
#include "widgets/upload_picker.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QValidator>

#include <optional>

namespace vornix::ui {

class PrimaryButton;
class UploadBox;

// Sender-ID input: whitespace goes wherever it was typed or pasted, then the text is cut to 11.
class SenderIdValidator : public QValidator {
public:
    static constexpr int kMax = 11;
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

// Up to ten sender IDs at once with one signed NOC letter; gives true to its opener when a
// request was sent (also when it hands over to the payment page of the raised invoice).
class RequestSenderIdPage : public toolkit::Page {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 10;

    explicit RequestSenderIdPage(data::Session* session, QWidget* parent = nullptr);
    ~RequestSenderIdPage() override;

    int rowCount() const { return int(m_rows.size()); }
    QLineEdit* senderInput(int row) const;
    QLineEdit* descriptionInput(int row) const;
    QString rowType(int row) const;
    void setRowType(int row, const QString& type);
    void addRow();
    void removeRow(int row);
    const QHash<QString, QString>& fieldErrors() const { return m_fieldErrors; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<data::FeeInfo>& feeInfo() const { return m_fee; }
    const std::optional<data::PickedUpload>& noc() const { return m_noc; }
    void setNoc(std::optional<data::PickedUpload> noc);
    bool busy() const { return m_busy; }
    // The fee the rows cost; 0 while the terms are missing.
    double fee() const;
    // The error a row shows under its input.
    std::optional<QString> rowError(int row) const;
    // The messages of keys no widget shows, each once, in the answer's order.
    QStringList otherErrors() const;

    void submit();

private:
    struct Row;
    void build();
    void render();
    void pickNoc();
    static QCoro::Task<void> runFee(QPointer<RequestSenderIdPage> page);
    static QCoro::Task<void> runSubmit(QPointer<RequestSenderIdPage> page);

    data::Session* m_session;
    QList<Row*> m_rows;
    std::optional<data::PickedUpload> m_noc;
    std::optional<data::FeeInfo> m_fee;
    QHash<QString, QString> m_fieldErrors;
    QList<QPair<QString, QString>> m_serviceErrors;  // the last answer's, in order
    std::optional<QString> m_error;
    bool m_busy = false;
    UploadChooser m_nocChooser;

    SmsScaffold* m_scaffold = nullptr;
    QWidget* m_feeNoteBox;
    QLabel* m_feeNote = nullptr;
    AlertBox* m_alert = nullptr;
    QLabel* m_stepTitle = nullptr;
    QVBoxLayout* m_rowList = nullptr;
    QWidget* m_addButton = nullptr;
    UploadBox* m_nocBox = nullptr;
    QWidget* m_feeRow = nullptr;
    QLabel* m_feeValue = nullptr;
    PrimaryButton* m_submit = nullptr;
};

}
