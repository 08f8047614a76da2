#pragma once

#include "data/sms.h"
#include "screens/shared/page_forward.h"
#include "toolkit/load_sequence.h"
#include "toolkit/page.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class QTimer;
class QAction;

namespace vornix::ui {

class CountChip;
class HistoryListModel;
class SummaryTile;

// The label a delivery status reads under: "Sent (awaiting)" for "Sent", any other text as is.
QString statusLabel(const QString& status);

// What one row of the list shows: the number; sender ID, " · " and the local creation time; the
// status label in its colour; cost plus levy.
struct HistoryRowText {
    QString number;
    QString line;
    QString status;
    QColor colour;
    QColor tint;
    QString icon;
    QString cost;
};
HistoryRowText historyRowText(const data::SmsLog& log);

// Every message sent from the account: summary tiles for a time range, search, status chips and
// a list that fetches the next page as its end comes near, with a detail sheet per message. The
// service filters, counts and pages; the page asks, appends pages in order and applies only the
// latest request's outcome.
class MessageHistoryPage : public toolkit::Page {
    Q_OBJECT
public:
    // Within this distance of the viewport's bottom, the list's end asks for the next page.
    static constexpr int kMoreDistance = 600;
    static constexpr int kSearchDelayMs = 400;

    explicit MessageHistoryPage(data::Session* session, QWidget* parent = nullptr);

    const QString& range() const { return m_range; }
    const std::optional<QString>& statusFilter() const { return m_statusFilter; }
    const QList<data::SmsLog>& rows() const;
    const std::optional<data::HistorySummary>& summary() const { return m_summary; }
    qint64 loadedPage() const { return m_page; }
    qint64 lastPage() const { return m_lastPage; }
    qint64 total() const { return m_total; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }

    SmsScaffold* scaffold() const { return m_scaffold; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QListView* listView() const { return m_list; }
    QLineEdit* searchBox() const { return m_search; }

    // Empties the list and asks for page 1 with the range, search and status shown now.
    void reload();
    // The next page, with what the rows were loaded with; nothing while a load runs, after the
    // last page or while an error shows.
    void more();
    void setRange(const QString& range);
    // A status chip: filters by it, or clears the filter when it is the one set. None ("All")
    // clears it and reloads in any case.
    void tapStatus(const std::optional<QString>& status);
    // Opens the detail sheet of loaded row `row`.
    void openDetails(int row);

private:
    void build();
    void render();
    void renderChips();
    void searchEdited();
    void clearSearch();
    // Runs more() when the list's end is within kMoreDistance of the viewport's bottom.
    void checkEnd();
    void fetch();
    // The reload and the fetch as tasks that end with their request's outcome (the refresh
    // action waits for it).
    QCoro::Task<void> startReload();
    QCoro::Task<void> startFetch();
    static QCoro::Task<void> runDetails(QPointer<MessageHistoryPage> page, data::SmsLog log);

    data::Session* m_session;
    QString m_range = QStringLiteral("all");
    std::optional<QString> m_statusFilter;
    std::optional<data::HistorySummary> m_summary;
    qint64 m_page = 0;
    qint64 m_lastPage = 1;
    qint64 m_total = 0;
    bool m_loading = false;
    std::optional<QString> m_error;
    toolkit::LoadSequence m_fetches;
    // What the loaded rows were asked with: a next page asks the same, not what was typed since.
    QString m_loadedRange = QStringLiteral("all");
    QString m_loadedSearch;
    std::optional<QString> m_loadedStatus;

    SmsScaffold* m_scaffold = nullptr;
    QScrollArea* m_scroll = nullptr;
    Segmented* m_ranges = nullptr;
    QList<SummaryTile*> m_tiles;
    QLineEdit* m_search = nullptr;
    QAction* m_clear = nullptr;
    QTimer* m_searchTimer = nullptr;
    QList<CountChip*> m_chips;  // "All", then the six statuses
    QLabel* m_countLine = nullptr;
    QListView* m_list = nullptr;
    HistoryListModel* m_model = nullptr;
    LoadState* m_footer = nullptr;
    QLabel* m_empty = nullptr;
};

}
