/*
 * Keeps a stack of pages as children of one widget, each entry pairing a page with the Completion
 * its opener awaits. Every stack change goes through addOnTop or removeAt, which first end any
 * running transition, then set visibility, the mounted and covered flags and focus, and resolve
 * the affected completion. Leaving pages stop taking clicks and are deleted later, after the
 * outgoing animation when there is one. Back keys reach maybePop from keyPressEvent or from a
 * filter on the enclosing window.
 */
#include "toolkit/navigator.h"

#include "toolkit/motion.h"
#include "toolkit/overlay_host.h"
#include "toolkit/page.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace vornix::toolkit {
namespace {

// Strips any namespace prefix from the meta class name: for a class name such as a::b::Cart the
// last '::' sits before Cart, so mid(colons + 2) gives Cart; a name without '::' is returned
// whole.
QString unqualifiedClassName(const QObject* o)
{
    QString name = QString::fromLatin1(o->metaObject()->className());
    const int colons = name.lastIndexOf(QLatin1String("::"));
    return colons >= 0 ? name.mid(colons + 2) : name;
}
}

Navigator::Navigator(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
    setFocusPolicy(Qt::ClickFocus);
    m_overlays = new OverlayHost(this);
}

Navigator::~Navigator()
{
    finishTransition();
    for (Entry& e : m_entries) {
        // Disconnecting first keeps pageDestroyed from editing the list while it is walked; every
        // opener still waiting gets std::nullopt.
        if (e.page)
            disconnect(e.page, nullptr, this, nullptr);
        e.completion->resolve(std::nullopt);
    }
    m_entries.clear();
    // Pages still going are deleted with the children, once this is only a QWidget: their
    // deletion must not be announced from it any more.
    for (QObject* child : children())
        disconnect(child, &QObject::destroyed, this, nullptr);
}

Navigator* Navigator::of(const QObject* inside)
{
    for (const QObject* o = inside; o; o = o->parent()) {
        if (auto* nav = qobject_cast<Navigator*>(const_cast<QObject*>(o)))
            return nav;
    }
    return nullptr;
}

QCoro::Task<Outcome> Navigator::push(Page* page, Transition transition)
{
    // Runs eagerly up to the co_await: the page is on the stack when push() returns.
    std::shared_ptr<Completion> done = addOnTop(page, false, std::nullopt, transition);
    co_return co_await *done;
}

QCoro::Task<Outcome> Navigator::replace(Page* page, QVariant result)
{
    // An invalid QVariant becomes an empty Outcome, so the replaced page's opener sees
    // std::nullopt rather than an empty value.
    Outcome replaced = result.isValid() ? Outcome(std::move(result)) : Outcome();
    std::shared_ptr<Completion> done = addOnTop(page, true, std::move(replaced));
    co_return co_await *done;
}

void Navigator::resetTo(Page* page, Transition transition)
{
    if (!page || contains(page)) {
        qWarning("Navigator::resetTo: refused a null page or one already on the stack");
        return;
    }
    m_overlays->closeAll();
    finishTransition();
    // Everything but the top goes at once; the top is replaced so the new page can cover it.
    while (m_entries.size() > 1)
        removeAt(0, std::nullopt);
    // The remaining page's opener gets std::nullopt; on an empty stack the page is simply added.
    addOnTop(page, true, std::nullopt, transition);
}

bool Navigator::pop(QVariant value)
{
    if (m_overlays->hasModal())
        return m_overlays->closeTop(std::move(value));
    if (m_entries.size() <= 1)
        return false;
    removeAt(int(m_entries.size()) - 1, Outcome(std::move(value)));
    return true;
}

bool Navigator::maybePop()
{
    // Only a dismissible overlay closes on the back action; a non-dismissible one makes this
    // return false, and the page stays too.
    if (m_overlays->hasModal())
        return m_overlays->dismissTop();
    if (m_entries.size() <= 1)
        return false;
    Page* page = top();
    if (page && !page->canPop())
        return false;
    return pop();
}

bool Navigator::closePage(Page* page, QVariant value)
{
    // Checked before the search, so with a single page even that page is not removed; a page not
    // on the stack also gives false.
    if (m_entries.size() <= 1)
        return false;
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].page == page) {
            removeAt(i, Outcome(std::move(value)));
            return true;
        }
    }
    return false;
}

Page* Navigator::top() const
{
    return m_entries.isEmpty() ? nullptr : m_entries.last().page.data();
}

bool Navigator::contains(const Page* page) const
{
    if (!page)
        return false;
    for (const Entry& e : m_entries) {
        if (e.page == page)
            return true;
    }
    return false;
}

QList<Page*> Navigator::pages() const
{
    QList<Page*> out;
    for (const Entry& e : m_entries)
        out.append(e.page.data());
    return out;
}

// Returns the completion at once, already resolved with std::nullopt for a refused page; otherwise
// it resolves when the page later leaves the stack. The old top is replaced and the covered page's
// focus saved before the new page is parented and shown, and the flags are set only after the
// animation or hide has been decided.
std::shared_ptr<Completion> Navigator::addOnTop(Page* page, bool replaceTop, Outcome replacedResult,
                                                Transition transition)
{
    auto done = Completion::create();
    if (!page || contains(page)) {
        qWarning("Navigator: refused a null page or one already on the stack");
        done->resolve(std::nullopt);
        return done;
    }
    // A transition still running is ended first, so its covered page and pending discards settle
    // against the old stack.
    finishTransition();

    Page* below = top();
    const bool animate = isVisible() && !Motion::reduced();
    if (replaceTop && !m_entries.isEmpty()) {
        Entry removed = m_entries.takeLast();
        // Disconnected before discard, so the later destroyed signal reaches only pageDeleted,
        // never pageDestroyed.
        disconnect(removed.page, nullptr, this, nullptr);
        if (removed.page)
            removed.page->setMounted(this, false);
        removed.completion->resolve(std::move(replacedResult));
        // The replaced page stays under the new one until it has come in.
        discard(removed.page, animate);
        // The page under the replaced one is what the new page covers; when the only page was
        // replaced, below is null.
        below = top();
    }

    if (below) {
        Entry& belowEntry = m_entries.last();
        QWidget* focus = QApplication::focusWidget();
        // Remembers the focused widget only when it lies inside the covered page, so focusTop can
        // give it back when that page is on top again.
        belowEntry.focus = (focus && below->isAncestorOf(focus)) ? focus : nullptr;
    }

    if (page->objectName().isEmpty())
        page->setObjectName(unqualifiedClassName(page));
    page->setParent(this);
    page->setGeometry(rect());
    connect(page, &QObject::destroyed, this, &Navigator::pageDestroyed);
    m_entries.append(Entry{page, done, nullptr, page});

    page->show();
    page->raise();
    // Raising the page puts it above the overlay layers, so they are raised back over it.
    m_overlays->raiseLayers();
    if (animate)
        animateIn(page, below, transition);
    else if (below)
        below->hide();

    if (below)
        below->setCovered(true);
    page->setMounted(this, true);
    page->setCovered(page != top());
    focusTop();
    Q_EMIT stackChanged();
    return done;
}

// Only removing the top touches visibility, animation and focus; removing a lower entry just
// discards it at once and resolves its opener.
void Navigator::removeAt(int index, Outcome value)
{
    finishTransition();
    const bool wasTop = index == m_entries.size() - 1;
    Entry removed = m_entries.takeAt(index);
    disconnect(removed.page, nullptr, this, nullptr);

    Page* newTop = top();
    // Animates only when the removed page was on top and still exists; the page under it is shown
    // first so the slide-out reveals it.
    const bool animate = wasTop && isVisible() && !Motion::reduced() && removed.page;
    if (wasTop && newTop) {
        newTop->show();
        if (!animate)
            newTop->raise();
        m_overlays->raiseLayers();
    }
    if (animate && removed.page) {
        // The popped page slides out over the uncovered one.
        Page* leaving = removed.page;
        leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* effect = new QGraphicsOpacityEffect(leaving);
        leaving->setGraphicsEffect(effect);
        auto* group = new QParallelAnimationGroup(this);
        auto* fade = new QPropertyAnimation(effect, "opacity", group);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setDuration(kStandardTransitionMs);
        auto* slide = new QPropertyAnimation(leaving, "pos", group);
        slide->setStartValue(QPoint(0, 0));
        // Example: on a 480-pixel-wide navigator the page slides 60 pixels right while fading out
        // over 220 ms.
        slide->setEndValue(QPoint(width() / 8, 0));
        slide->setDuration(kStandardTransitionMs);
        slide->setEasingCurve(Motion::easeOut());
        // The leaving page is tracked only through m_pendingDiscard; another stack change during
        // the slide ends it early through finishTransition.
        m_transition = group;
        QPointer<Page> guard(leaving);
        connect(group, &QAbstractAnimation::finished, this, &Navigator::finishTransition);
        m_pendingDiscard.append(guard);
        group->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        discard(removed.page, false);
    }

    if (removed.page)
        removed.page->setMounted(this, false);
    removed.completion->resolve(std::move(value));
    if (wasTop && newTop) {
        newTop->setCovered(false);
        focusTop();
    }
    Q_EMIT stackChanged();
}

// Leaving pages stop taking clicks at once; deferred ones stay visible in m_pendingDiscard until
// finishTransition hides and deletes them.
void Navigator::discard(Page* page, bool deferred)
{
    if (!page)
        return;
    page->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (deferred) {
        m_pendingDiscard.append(QPointer<Page>(page));
        return;
    }
    page->hide();
    deleteLeaving(page);
}

void Navigator::deleteLeaving(Page* page)
{
    // pageDeleted is a signal, so the deletion is announced only once deleteLater has actually
    // run.
    connect(page, &QObject::destroyed, this, &Navigator::pageDeleted);
    page->deleteLater();
}

// Starts the new page fully transparent and, when sliding, one twelfth of the width to the right:
// 480 pixels wide gives a start at x 40. Without a slide the fade carries the ease-out curve
// itself.
void Navigator::animateIn(Page* page, Page* below, Transition how)
{
    auto* effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(0.0);
    page->setGraphicsEffect(effect);
    auto* group = new QParallelAnimationGroup(this);
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(how.durationMs);
    if (how.slide) {
        auto* slide = new QPropertyAnimation(page, "pos", group);
        slide->setStartValue(QPoint(width() / 12, 0));
        slide->setEndValue(QPoint(0, 0));
        slide->setDuration(how.durationMs);
        slide->setEasingCurve(Motion::easeOut());
    } else {
        fade->setEasingCurve(Motion::easeOut());
    }
    m_transition = group;
    m_transitionPage = page;
    m_transitionBelow = below;
    connect(group, &QAbstractAnimation::finished, this, &Navigator::finishTransition);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Safe to call repeatedly: it runs both when a group finishes and before every stack change, so an
// interrupted animation still leaves the page at 0,0 without an effect and the covered page
// hidden.
void Navigator::finishTransition()
{
    if (m_transition) {
        QPointer<QParallelAnimationGroup> t = m_transition;
        m_transition = nullptr;
        disconnect(t, nullptr, this, nullptr);
        t->stop();
        delete t.data();
    }
    if (m_transitionPage) {
        m_transitionPage->setGraphicsEffect(nullptr);
        m_transitionPage->move(0, 0);
    }
    // A page that was covered while the new one came in is hidden now, if it is still covered.
    if (m_transitionBelow && m_transitionBelow != top())
        m_transitionBelow->hide();
    m_transitionPage = nullptr;
    m_transitionBelow = nullptr;
    const auto pending = std::exchange(m_pendingDiscard, {});
    for (const QPointer<Page>& p : pending) {
        if (p) {
            p->hide();
            deleteLeaving(p);
        }
    }
}

void Navigator::focusTop()
{
    if (m_overlays->hasModal())
        return;
    Page* page = top();
    if (!page)
        return;
    for (Entry& e : m_entries) {
        // The saved focus is used once and cleared, and only while it still lies inside the page.
        if (e.page == page && e.focus && page->isAncestorOf(e.focus)) {
            e.focus->setFocus(Qt::OtherFocusReason);
            e.focus = nullptr;
            return;
        }
    }
    // Its first control, never the page's own unnamed surface; a page that has none yet (still
    // loading) takes the focus itself, so the back key reaches it.
    const QList<QWidget*> controls = tabChain(page);
    if (!controls.isEmpty())
        controls.first()->setFocus(Qt::OtherFocusReason);
    else
        page->setFocus(Qt::OtherFocusReason);
}

// Handles a page deleted while still listed, outside removeAt: no animation or discard; its opener
// gets std::nullopt, and if it was on top the page below is shown, uncovered and focused. Pages
// that left the stack are disconnected first and never arrive here.
void Navigator::pageDestroyed(QObject* object)
{
    // A widget announces its destruction before its guards are cleared, so match either way.
    for (int i = 0; i < m_entries.size(); ++i) {
        // Also matches any entry whose guard is already null; the loop returns after the first
        // match, one entry per call.
        if (m_entries[i].page.isNull() || m_entries[i].object == object) {
            const bool wasTop = i == m_entries.size() - 1;
            Entry removed = m_entries.takeAt(i);
            removed.completion->resolve(std::nullopt);
            if (wasTop && top()) {
                top()->show();
                top()->setCovered(false);
                focusTop();
            }
            Q_EMIT stackChanged();
            Q_EMIT pageDeleted();
            return;
        }
    }
}

void Navigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (const Entry& e : m_entries) {
        if (e.page)
            e.page->setGeometry(rect());
    }
    for (const QPointer<Page>& p : m_pendingDiscard) {
        if (p)
            p->resize(size());
    }
}

bool Navigator::isBackKey(const QKeyEvent* event) const
{
    return (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        || event->key() == Qt::Key_Back;
}

void Navigator::keyPressEvent(QKeyEvent* event)
{
    if (isBackKey(event)) {
        maybePop();
        // Accepted even when nothing pops, so the key never reaches the parent.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Navigator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The enclosing window is only settled once shown, so the filter is installed here.
    watchWindow();
}

void Navigator::watchWindow()
{
    QWidget* win = window();
    if (win == this || win == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = win;
    win->installEventFilter(this);
}

bool Navigator::eventFilter(QObject* watched, QEvent* event)
{
    // A back key that reached the window without passing through the navigator (no focus
    // widget, or the focus outside the navigator).
    if (watched == m_watchedWindow && event->type() == QEvent::KeyPress
        && isBackKey(static_cast<QKeyEvent*>(event))) {
        maybePop();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}
