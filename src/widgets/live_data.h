#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace vornix::data {
class ApiClient;
}
namespace vornix::toolkit {
class Page;
}

namespace vornix::ui {

// Reloads a page once per burst of data-version rises of the client, while the page is on the
// navigator's stack (also when covered). Owned by the page: it stops listening when the page
// goes away.
class LiveData : public QObject {
    Q_OBJECT
public:
    LiveData(toolkit::Page* page, data::ApiClient* api, std::function<void()> onDataChanged);
    // Owned by `owner` (a sheet over `page`, say): it stops listening when either goes away, and
    // reloads only while `page` is on the stack.
    LiveData(QObject* owner, toolkit::Page* page, data::ApiClient* api, std::function<void()> onDataChanged);

    // The usual page set-up: `load` runs when the page first joins the stack, and again after
    // every burst of data changes while it is there.
    static LiveData* whileMounted(toolkit::Page* page, data::ApiClient* api, std::function<void()> load);

    bool pending() const { return m_pending; }

    // True while a page's reload for a data change is being started: a load begun then asks
    // again for what its page already shows.
    static bool reloading();
    // Runs `start`, which starts loads and gives their task, as part of a reload for a data change
    // when `reload` holds: for a reload that starts them only after awaiting something else.
    template <typename F>
    static auto asReload(bool reload, F start)
    {
        const Reloading scope(reload);
        return start();
    }

private:
    class Reloading {
    public:
        explicit Reloading(bool on);
        ~Reloading();
        Reloading(const Reloading&) = delete;
        Reloading& operator=(const Reloading&) = delete;

    private:
        bool m_on;
    };

    void changed();
    void run();

    QPointer<toolkit::Page> m_page;
    std::function<void()> m_onDataChanged;
    bool m_pending = false;
};

}
