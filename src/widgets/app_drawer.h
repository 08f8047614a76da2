#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace vornix::data {
class Session;
struct MenuItem;
}
namespace vornix::toolkit {
class Navigator;
class Page;
}

namespace vornix::ui {

// The fixed places the drawer knows; only compared for equality.
enum class DrawerPlace { dashboard, profile, settings, notifications, other };

// Where the drawer's entries lead. The page layer fills these in (the drawer knows no pages);
// an entry left empty does nothing.
struct DrawerRoutes {
    std::function<toolkit::Page*(data::Session*)> notifications;
    std::function<toolkit::Page*(data::Session*)> profile;
    std::function<toolkit::Page*(data::Session*)> settings;
    std::function<toolkit::Page*(data::Session*, const data::MenuItem&)> menuItem;
    std::function<void(const QWidget* context, data::Session*)> home;
    std::function<void(const QWidget* context, data::Session*)> signIn;
};
DrawerRoutes& drawerRoutes();

// The Material icon name of a menu section, by its name in any case ("apartment_outlined" for
// an unknown one).
QString sectionIcon(const QString& name);

// The side menu of every signed-in page: the service's menu sections, the fixed entries
// (notifications, profile, settings) and "Sign out". Its state lives as long as one opening;
// entries navigate at most once per opening.
class AppDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;

    // `currentPath`: the menu path of the page showing the drawer, whose sections open at first.
    AppDrawer(data::Session* session, DrawerPlace place, std::optional<QString> currentPath = std::nullopt,
              QWidget* parent = nullptr);

    // Opens a new drawer on the overlay host of the navigator enclosing `context` and waits until
    // it closes. Does nothing without a navigator.
    static QCoro::Task<void> open(const QWidget* context, data::Session* session, DrawerPlace place,
                                  std::optional<QString> currentPath = std::nullopt);

    DrawerPlace place() const { return m_place; }
    const std::optional<QString>& currentPath() const { return m_currentPath; }
    // Ids of the expanded sections.
    const QSet<qint64>& expanded() const { return m_expanded; }
    // The last menu load failed while the session held no menus.
    bool failed() const { return m_failed; }
    // A menu entry has been acted on: later taps of this opening do nothing.
    bool navigated() const { return m_navigated; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRebuild();
    void sessionChanged();
    // What the entries show of the session: the menus and the account.
    QString shownState() const;
    void rebuild();
    void openCurrentSection();
    void toggle(qint64 sectionId);
    void load();
    static QCoro::Task<void> runLoad(QPointer<AppDrawer> self);
    // Entry actions; each first checks and sets the navigated flag.
    void go(const std::function<toolkit::Page*()>& build);
    void goDashboard();
    void openItem(const data::MenuItem& item);
    void closeOnly();
    void signOut();
    static QCoro::Task<void> runSignOut(QPointer<toolkit::Navigator> nav, data::Session* session);
    bool claim();

    data::Session* m_session;
    DrawerPlace m_place;
    std::optional<QString> m_currentPath;

    QSet<qint64> m_expanded;
    QSet<qint64> m_shownOpen;  // sections whose items the last build showed
    QSet<QString> m_appeared;  // top-level entries that have made their entrance
    bool m_failed = false;
    bool m_currentOpened = false;
    bool m_navigated = false;
    bool m_rebuildQueued = false;
    QString m_shownState;  // shownState() at the last build

    QWidget* m_network = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_content;  // rebuilt; the old one is deleted later, never under a click
    QPointer<QScrollArea> m_scroll;
};

}
