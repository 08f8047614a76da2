#pragma once

#include "data/sender_ids.h"
#include "screens/shared/page_forward.h"
#include "toolkit/load_sequence.h"
#include "toolkit/page.h"
#include "widgets/page_frame.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

namespace vornix::ui {

class CardList;
class CountChip;
class LazyColumn;

struct SenderStatusStyle {
    QString label;
    QColor colour;
    QString icon;
};
// The label, colour and icon of a sender-ID status; an unknown status shows as itself in slate.
SenderStatusStyle senderStatusStyle(const QString& status);

// The account's sender IDs: fees due, counts per status, filters, one card per ID, and the way
// to request more.
class SenderIdsPage : public toolkit::Page {
    Q_OBJECT
public:
    explicit SenderIdsPage(data::Session* session, QWidget* parent = nullptr);

    const std::optional<QList<data::SenderIdItem>>& items() const { return m_items; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& statusFilter() const { return m_statusFilter; }
    const std::optional<QString>& typeFilter() const { return m_typeFilter; }
    SmsScaffold* scaffold() const { return m_frame.scaffold; }

    QCoro::Task<void> load();

private:
    void build();
    void render();
    void setStatusFilter(std::optional<QString> status);
    void request();
    void pay(data::FeeInvoiceRef invoice);
    void openNoc(const QString& link);
    QWidget* senderCard(const data::SenderIdItem& item);
    QWidget* feeBanner(const data::FeeInvoiceRef& invoice, const QString& names);
    static QCoro::Task<void> runRequest(QPointer<SenderIdsPage> page);
    static QCoro::Task<void> runPay(QPointer<SenderIdsPage> page, qint64 invoiceId);

    data::Session* m_session;
    std::optional<QList<data::SenderIdItem>> m_items;
    std::optional<QString> m_error;
    std::optional<QString> m_statusFilter;
    std::optional<QString> m_typeFilter;
    // What the banners, counts and cards were last built from: a reload that brings the same
    // list (every data change elsewhere brings one) rebuilds nothing.
    struct Built {
        QList<data::SenderIdItem> items;
        std::optional<QString> statusFilter;
        std::optional<QString> typeFilter;
        bool operator==(const Built&) const = default;
    };
    std::optional<Built> m_built;
    toolkit::LoadSequence m_loads;
    bool m_opening = false;  // a pushed page is under way

    PageFrame m_frame;
    QWidget* m_fab = nullptr;
    QVBoxLayout* m_banners = nullptr;
    QList<QLabel*> m_tileCounts;
    CountChip* m_allChip = nullptr;
    QList<CountChip*> m_statusChips;
    Segmented* m_typeControl = nullptr;
    CardList* m_cards = nullptr;
    LazyColumn* m_lazyBanners = nullptr;
};

// Whether a NOC link from the service may be shown and opened: https with a host and no user
// info; plain http only when it and the service are both on loopback.
bool nocLinkAllowed(const QString& link, const QString& serviceBase);

}
