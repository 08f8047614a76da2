#pragma once

#include "toolkit/completion.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>

class QParallelAnimationGroup;

namespace vornix::toolkit {

class OverlayHost;
class Page;

inline constexpr int kStandardTransitionMs = 220;

// How a page comes in: by default a short fade with a slide from the right.
struct Transition {
    int durationMs = kStandardTransitionMs;
    bool slide = true;
    // A plain ease-out fade of `ms`, as the splash hands over.
    static Transition fade(int ms = kStandardTransitionMs) { return Transition{ms, false}; }
};

// A stack of pages on one host widget, with the overlay host drawn over it.
//
// Every page given to the navigator becomes its child; a page that leaves the stack is
// unmounted, its opener's task resolves, and the page is deleted later (deleteLater).
// Openers resume from the event loop, never inside the navigator's own call.
//
// The back action (Esc, or the Back key) first goes to the topmost drawer, sheet or dialog;
// otherwise it pops the top page when the stack holds more than one page and the page's
// `canPop()` agrees.
class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The navigator that encloses `inside` (a page, a widget on a page, or overlay content).
    static Navigator* of(const QObject* inside);

    OverlayHost* overlays() const { return m_overlays; }

    // Puts `page` on top. The task gives the value the page is popped with, or std::nullopt
    // when it is popped without one, replaced, reset away or deleted. A null page, or a page
    // already on the stack, is refused with std::nullopt. The page comes in by `transition`.
    QCoro::Task<Outcome> push(Page* page, Transition transition = {});
    // Puts `page` in place of the top page; the replaced page's opener gets `result` (std::nullopt
    // when it is invalid), as if the page had been popped with it.
    QCoro::Task<Outcome> replace(Page* page, QVariant result = {});
    // Makes `page` the only page: closes every drawer, sheet and dialog, removes every other
    // page (their openers get std::nullopt). The floating message stays.
    void resetTo(Page* page, Transition transition = {});

    // Closes the topmost drawer, sheet or dialog with `value` when one is open; otherwise pops
    // the top page with `value`. The last page is never popped. Returns whether anything closed.
    bool pop(QVariant value = {});
    // The back action: like pop() without a value, but a drawer, sheet or dialog that is not
    // dismissible stays, and the top page may refuse through `canPop()`.
    bool maybePop();
    // Removes `page` wherever it is on the stack, resolving its opener with `value`. The last
    // page is never removed.
    bool closePage(Page* page, QVariant value = {});

    Page* top() const;
    int depth() const { return int(m_entries.size()); }
    bool contains(const Page* page) const;
    QList<Page*> pages() const;  // bottom first

Q_SIGNALS:
    // The stack changed (push, pop, replace, reset, removal).
    void stackChanged();
    // A page was deleted, after it left the stack (or with it): what it held is freed now.
    void pageDeleted();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Entry {
        QPointer<Page> page;
        std::shared_ptr<Completion> completion;
        QPointer<QWidget> focus;  // what had the focus when the page was covered
        // The same page, for matching in pageDestroyed: by then the object is no longer a Page,
        // and reading `page` would cast it to one.
        const QObject* object = nullptr;
    };

    std::shared_ptr<Completion> addOnTop(Page* page, bool replaceTop, Outcome replacedResult = std::nullopt,
                                         Transition transition = {});
    void removeAt(int index, Outcome value);
    void focusTop();
    void finishTransition();
    void animateIn(Page* page, Page* below, Transition how);
    void discard(Page* page, bool deferred);
    void pageDestroyed(QObject* page);
    void deleteLeaving(Page* page);
    bool isBackKey(const QKeyEvent* event) const;
    void watchWindow();

    QList<Entry> m_entries;
    OverlayHost* m_overlays = nullptr;
    QPointer<QParallelAnimationGroup> m_transition;
    QPointer<Page> m_transitionPage;   // coming in
    QPointer<Page> m_transitionBelow;  // hidden once the new page is in
    QList<QPointer<Page>> m_pendingDiscard;  // removed, deleted when the transition ends
    QPointer<QWidget> m_watchedWindow;
};

}
