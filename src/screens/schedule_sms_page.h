#pragma once

#include "data/sms.h"
#include "screens/shared/page_forward.h"
#include "toolkit/load_sequence.h"
#include "toolkit/page.h"

#include <QColor>
#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QPushButton;
class QTabBar;

namespace vornix::ui {

class MessageField;
template <typename T>
class PickerField;
class SenderPicker;
class PrimaryButton;

// The slots "HH:mm" offered on `date` in the window from `start` to `end` (both inclusive,
// 30 minutes apart, keeping the start's own minute); on the day of `now` only those after
// its minute. An unreadable bound counts as 08:00 / 19:30.
QStringList timeSlots(const QDate& date, const QString& start, const QString& end, const QDateTime& now);
// "9:30 AM".
QString slotLabel(const QString& slot);

struct ScheduleStyle {
    QColor colour;
    QString icon;
};
// The look of a scheduled SMS status, compared exactly; grey with a question mark otherwise.
ScheduleStyle scheduleStyle(const QString& status);

// Schedules one promotional SMS to a contact group in a free half-hour slot and lists the
// scheduled SMS of the account.
class ScheduleSmsPage : public toolkit::Page {
    Q_OBJECT
public:
    explicit ScheduleSmsPage(data::Session* session, QWidget* parent = nullptr);

    SmsScaffold* scaffold() const { return m_scaffold; }
    const std::optional<data::ScheduleMeta>& meta() const { return m_meta; }
    const std::optional<QList<data::ScheduledSms>>& schedules() const { return m_schedules; }
    QDate date() const { return m_date; }
    const std::optional<QString>& slot() const { return m_slot; }
    const std::optional<data::ContactGroup>& group() const { return m_group; }
    const std::optional<data::Sender>& sender() const { return m_sender; }
    const std::optional<QString>& statusFilter() const { return m_statusFilter; }
    bool submitting() const { return m_submitting; }
    int currentTab() const;

    void loadMeta();
    void loadHistory(bool afterWrite = false);
    void submit();
    void setDate(const QDate& date);
    void setSlot(std::optional<QString> slot);
    void setGroup(std::optional<data::ContactGroup> group);
    void setSender(std::optional<data::Sender> sender);
    void setStatusFilter(std::optional<QString> status);
    // Opens the calendar on the chosen day, from today to a year ahead; a picked day becomes
    // the date, a cancelled calendar changes nothing.
    void pickDate();

private:
    QCoro::Task<bool> runSubmit();
    static QCoro::Task<void> runPickDate(QPointer<ScheduleSmsPage> page);
    QStringList slotsNow() const;
    void pastDateToToday();
    void render();
    void renderList();

    data::Session* m_session;
    std::optional<data::ScheduleMeta> m_meta;
    std::optional<QString> m_metaError;
    std::optional<QList<data::ScheduledSms>> m_schedules;
    std::optional<QString> m_listError;
    std::optional<QString> m_statusFilter;
    std::optional<data::ContactGroup> m_group;
    std::optional<data::Sender> m_sender;
    QDate m_date;
    std::optional<QString> m_slot;
    bool m_attempted = false;
    bool m_submitting = false;
    bool m_busy = false;
    bool m_picking = false;
    toolkit::LoadSequence m_metaLoads;
    toolkit::LoadSequence m_listLoads;

    SmsScaffold* m_scaffold;
    LiveData* m_live;
    QTabBar* m_tabs;
    QStackedWidget* m_pages;
    QStackedWidget* m_formStack;
    LoadState* m_metaState;
    PickerField<data::ContactGroup>* m_groupPicker;
    SenderPicker* m_senderPicker;
    QPushButton* m_dateField;
    PickerField<QString>* m_slotPicker;
    QLabel* m_windowNote;
    MessageField* m_message;
    PrimaryButton* m_submit;
    QStackedWidget* m_listStack;
    LoadState* m_listState;
    QWidget* m_listContent;
    QVBoxLayout* m_listLayout;
    QScrollArea* m_listScroll = nullptr;
};

}
