#pragma once

#include "data/sms.h"
#include "screens/shared/page_forward.h"
#include "toolkit/load_sequence.h"
#include "screens/shared/account_form.h"
#include "toolkit/page.h"
#include "widgets/page_frame.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QPushButton;

namespace vornix::ui {

class CardList;
class EmptyNote;
class PrimaryButton;

// A seat is free when the maximum is below 1 (no limit) or fewer users than that exist.
bool seatFree(qint64 users, qint64 max);

// The users of the list whose name, username, email, phone or status holds `search` (trimmed,
// any case); all of them, in the service's order, for an empty search.
QList<data::SystemUser> filterUsers(const QList<data::SystemUser>& users, const QString& search);

// Password strength: one point each for 6+ characters, 10+ characters, a digit, upper and
// lower case letters together, and a character that is no ASCII letter or digit; at most 4.
int passwordScore(const QString& password);
// "Weak" (0, 1), "Fair", "Good", "Strong".
QString strengthLabel(int score);
QColor strengthColour(int score);

// The seat ring of the users page: used of maximum, filled to their share.
class SeatsRing : public QWidget {
    Q_OBJECT
public:
    explicit SeatsRing(QWidget* parent = nullptr);
    void set(qint64 used, qint64 max);
    double fraction() const { return m_fraction; }
    double shownFraction() const { return m_shown; }
    QString centreText() const;
    QSize sizeHint() const override { return {84, 84}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_used = 0;
    qint64 m_max = 0;
    double m_fraction = 0;
    double m_shown = 0;
    QVariantAnimation* m_anim;
};

// The form's four bars and label; it only informs.
class PasswordStrength : public QWidget {
    Q_OBJECT
public:
    explicit PasswordStrength(QWidget* parent = nullptr);
    void setPassword(const QString& password);
    int score() const { return m_score; }
    QString label() const;

private:
    int m_score = -1;
    QList<QWidget*> m_bars;
    QLabel* m_label;
};

// The account's system users with their seat usage; opens the form to add or edit one.
class SystemUsersPage : public toolkit::Page {
    Q_OBJECT
public:
    explicit SystemUsersPage(data::Session* session, QWidget* parent = nullptr);

    const std::optional<data::SystemUserList>& list() const { return m_list; }
    const std::optional<QString>& error() const { return m_error; }
    const QString& search() const { return m_search; }
    bool opening() const { return m_opening; }
    SmsScaffold* scaffold() const { return m_frame.scaffold; }

    // `afterWrite`: first fetches the list again, so the answer holds the write.
    QCoro::Task<void> load(bool afterWrite = false);
    // Opens the form for a new user when a seat is free; else says the limit.
    void add();
    // Opens the form for `user`, or for a new user when none.
    void open(std::optional<data::SystemUser> user);

private:
    void build();
    void render();
    QWidget* userCard(const data::SystemUser& user);
    static QCoro::Task<void> runOpen(QPointer<SystemUsersPage> page, std::optional<data::SystemUser> user);

    data::Session* m_session;
    std::optional<data::SystemUserList> m_list;
    std::optional<QString> m_error;
    QString m_search;
    toolkit::LoadSequence m_loads;
    bool m_opening = false;  // a form is open or opening

    PageFrame m_frame;
    QPushButton* m_fab = nullptr;
    SeatsRing* m_ring = nullptr;
    QLabel* m_free = nullptr;
    QLabel* m_upTo = nullptr;
    QWidget* m_hero = nullptr;
    QList<QLabel*> m_tileCounts;
    QLabel* m_userCount = nullptr;
    QLineEdit* m_searchField = nullptr;
    CardList* m_cards = nullptr;
    EmptyNote* m_empty = nullptr;
};

// Adds a system user or edits one. Closes with the success text as result (a QString), or
// with none when the user goes back.
class SystemUserForm : public AccountForm {
    Q_OBJECT
public:
    SystemUserForm(data::Session* session, std::optional<data::SystemUser> user, bool ownAccount,
                   QWidget* parent = nullptr);

    bool editing() const { return m_user.has_value(); }
    const QString& status() const { return m_status; }
    bool canPop() override { return !m_busy; }

    void chooseStatus(const QString& status);
    void save();

    // Every input problem by request key, in the order the form shows them; empty when none.
    static QList<QPair<QString, QString>> check(bool editing, const QString& name, const QString& email,
                                                const QString& username, const QString& phone,
                                                const QString& password, const QString& confirmation);

private:
    void render();

    std::optional<data::SystemUser> m_user;
    bool m_own;
    QString m_status;

    QMap<QString, QLineEdit*> m_fields;
    Segmented* m_statusControl = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirm = nullptr;
    PasswordStrength* m_strength = nullptr;
    QCheckBox* m_show = nullptr;
    QCheckBox* m_reset = nullptr;
    QWidget* m_signOutNote = nullptr;
};

}
