/*
 * Tests OverlayHost's drawers, sheets, dialogs and messages over a Navigator, where each show call
 * returns a task resolved with an Outcome when its layer closes. Each test runs on an 800x600
 * navigator with two PlainPages stacked, and the top page's full-size button catches any click
 * that leaks through a layer. Overlay content closes itself through closeOverlay with a preset
 * value. The tests check Escape and scrim dismissal, Tab confinement, sheet height caps, and one
 * message at a time. They also check where a message sits and what it covers relative to open
 * modal layers.
 */
#include "toolkit/motion.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "toolkit/page.h"
#include "wait.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

using namespace vornix::toolkit;
using vornix::test::await;
using vornix::test::waitUntil;

namespace {

// Overlay content with a line edit (to hold the focus) and a button that closes the overlay.
class Content : public QWidget {
public:
    // A positive height fixes the content's height; the sheet tests use this for tall or short
    // content.
    explicit Content(QVariant value, int height = 0)
    {
        setObjectName(QStringLiteral("content"));
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("contentEdit"));
        layout->addWidget(edit);
        button = new QPushButton(QStringLiteral("OK"), this);
        button->setObjectName(QStringLiteral("contentButton"));
        layout->addWidget(button);
        // The button is passed to closeOverlay with a copy of value, so a click closes the
        // enclosing layer with that value.
        QObject::connect(button, &QPushButton::clicked, button, [b = button, value] { closeOverlay(b, value); });
        if (height > 0)
            setFixedHeight(height);
    }
    QLineEdit* edit;
    QPushButton* button;
};

// Maps a row's kind name to a host call, and any kind other than "drawer" or "sheet" opens a
// dialog. dismissible sets a sheet's dismissible flag, or both a dialog's scrim and Escape flags;
// drawers don't take it.
QCoro::Task<Outcome> open(OverlayHost* host, const QString& kind, QWidget* content, bool dismissible)
{
    if (kind == QLatin1String("drawer"))
        return host->openDrawer(content);
    if (kind == QLatin1String("sheet"))
        return host->showSheet(content, SheetOptions{.dismissible = dismissible});
    return host->showDialog(content, DialogOptions{.scrimDismisses = dismissible, .escapeDismisses = dismissible});
}

class PlainPage : public Page {
public:
    // The button covers the whole 800x600 page, so any click passing through a layer would
    // register on it.
    PlainPage()
    {
        button = new QPushButton(QStringLiteral("Under"), this);
        button->setObjectName(QStringLiteral("pageButton"));
        button->setGeometry(0, 0, 800, 600);
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("pageEdit"));
        edit->setGeometry(10, 10, 100, 24);
    }
    QPushButton* button;
    QLineEdit* edit;
};

}

class OverlayHostTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Reduced motion for the whole run, so layers open and close without animation.
        Motion::setOverride(true);
    }

    void init()
    {
        m_nav = new Navigator;
        m_nav->resize(800, 600);
        m_nav->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_nav));
        m_nav->resetTo(new PlainPage);
        m_second = new PlainPage;
        // The push task is kept in an optional so cleanup can destroy it before the navigator.
        m_secondTask.emplace(m_nav->push(m_second));
    }

    void cleanup()
    {
        m_secondTask.reset();
        delete m_nav;
        m_nav = nullptr;
        // The openers' resumptions are queued, and closed layers go later: both end here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    void closesWithContentsValue_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("expectValue");

        QTest::newRow("drawer") << "drawer" << QVariant(true) << true;
        QTest::newRow("sheet") << "sheet" << QVariant(QStringLiteral("HELLO")) << true;
        QTest::newRow("dialog") << "dialog" << QVariant(false) << true;
        QTest::newRow("dialog, no value") << "dialog" << QVariant() << false;
    }

    void closesWithContentsValue()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, value);
        QFETCH(bool, expectValue);

        QPointer<Content> content = new Content(value);
        auto task = open(m_nav->overlays(), kind, content, true);
        QVERIFY(content->isVisible());
        QCOMPARE(m_nav->overlays()->topModal()->content(), content.data());
        // Clicking the content's button closes the layer with the row's value.
        QTest::mouseClick(content->button, Qt::LeftButton);

        const Outcome result = await(std::move(task), 3000);
        QCOMPARE(result.has_value(), expectValue);
        if (expectValue)
            QCOMPARE(*result, value);
        QVERIFY(!m_nav->overlays()->hasModal());
        // The closed layer deletes its content later, not at once.
        QVERIFY(waitUntil([&] { return content.isNull(); }));
        // Closing a layer never touches the page stack, which still holds both pages.
        QCOMPARE(m_nav->depth(), 2);
    }

    void escapeClosesWhereAllowed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<bool>("standalone");

        QTest::newRow("drawer") << "drawer" << true << false;
        QTest::newRow("sheet") << "sheet" << true << false;
        QTest::newRow("sheet, not dismissible") << "sheet" << false << false;
        QTest::newRow("dialog") << "dialog" << true << false;
        QTest::newRow("dialog, Esc refused") << "dialog" << false << false;
        QTest::newRow("sheet on a plain host") << "sheet" << true << true;
        QTest::newRow("dialog on a plain host, Esc refused") << "dialog" << false << true;
    }

    void escapeClosesWhereAllowed()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dismissible);
        QFETCH(bool, standalone);

        // Declared first so that in standalone rows the host parented to it is destroyed with it
        // at the end of the test.
        QWidget plain;
        OverlayHost* host = m_nav->overlays();
        if (standalone) {
            plain.resize(640, 480);
            plain.show();
            QVERIFY(QTest::qWaitForWindowExposed(&plain));
            host = new OverlayHost(&plain);
        }
        auto* content = new Content(QVariant(true));
        auto task = open(host, kind, content, dismissible);
        content->edit->setFocus();
        QTest::keyClick(content->edit, Qt::Key_Escape);

        // A layer that refuses Escape stays open, and one that allows it closes.
        QCOMPARE(host->hasModal(), !dismissible);
        // Esc meant for the overlay never pops the page underneath.
        QCOMPARE(m_nav->depth(), 2);
        if (!dismissible)
            host->closeTop();
        QCOMPARE(await(std::move(task), 3000), Outcome());
    }

    void scrimClickDismissesWhereAllowed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<QPoint>("click");
        QTest::addColumn<bool>("expectClosed");

        // Click points are in navigator coordinates of the 800x600 window. A drawer sits at the
        // left, so (100, 300) lands on it, and a sheet sits at the foot, so (400, 20) lies above
        // it.
        QTest::newRow("drawer, right of it") << "drawer" << true << QPoint(780, 300) << true;
        QTest::newRow("drawer, on it") << "drawer" << true << QPoint(100, 300) << false;
        QTest::newRow("sheet, above it") << "sheet" << true << QPoint(400, 20) << true;
        QTest::newRow("sheet, not dismissible") << "sheet" << false << QPoint(400, 20) << false;
        QTest::newRow("dialog") << "dialog" << true << QPoint(20, 20) << true;
        QTest::newRow("dialog, scrim refused") << "dialog" << false << QPoint(20, 20) << false;
    }

    void scrimClickDismissesWhereAllowed()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dismissible);
        QFETCH(QPoint, click);
        QFETCH(bool, expectClosed);

        QSignalSpy underneath(m_second->button, &QPushButton::clicked);
        auto task = open(m_nav->overlays(), kind, new Content(QVariant(true)), dismissible);
        Overlay* layer = m_nav->overlays()->topModal();
        // childAt gives the deepest widget at the point, or null over bare layer. The click goes
        // to that widget, in its own coordinates, so the layer sees the click as a user's would.
        QWidget* target = layer->childAt(click) ? layer->childAt(click) : static_cast<QWidget*>(layer);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(layer, click));
        QCOMPARE(!m_nav->overlays()->hasModal(), expectClosed);
        // In every row the click stays in the layer and never reaches the page's button
        // underneath.
        QCOMPARE(underneath.count(), 0);
        m_nav->overlays()->closeAll();
        QCOMPARE(await(std::move(task), 3000), Outcome());
    }

    void tabStaysInsideModal()
    {
        auto* content = new Content(QVariant(true));
        auto task = m_nav->overlays()->showDialog(content);
        // Activating the window gives real keyboard focus, which Tab handling needs.
        m_nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_nav));
        content->edit->setFocus();
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Five Tabs go round the content's edit and button only, never to the page's widgets
            // behind the dialog.
            QVERIFY(QApplication::focusWidget() == content->edit || QApplication::focusWidget() == content->button);
        }
        m_nav->overlays()->closeAll();
        QCOMPARE(await(std::move(task), 3000), Outcome());
    }

    void sheetHeightIsCapped_data()
    {
        QTest::addColumn<int>("contentHeight");
        QTest::addColumn<double>("factor");
        QTest::addColumn<int>("expectedHeight");
        QTest::addColumn<bool>("scrolls");

        // The cap is factor times the navigator's 600 px height: 0.7 gives 420, 9/16 gives 337.5,
        // which becomes 337, and 1.0 gives 600. Content shorter than the cap, such as 120, keeps
        // its own height and doesn't scroll.
        QTest::newRow("tall content, 70 %") << 2000 << 0.7 << 420 << true;
        QTest::newRow("short content, 70 %") << 120 << 0.7 << 120 << false;
        QTest::newRow("tall content, default share") << 2000 << 9.0 / 16.0 << 337 << true;
        QTest::newRow("tall content, full height") << 2000 << 1.0 << 600 << true;
    }

    void sheetHeightIsCapped()
    {
        QFETCH(int, contentHeight);
        QFETCH(double, factor);
        QFETCH(int, expectedHeight);
        QFETCH(bool, scrolls);

        auto* content = new Content(QVariant(true), contentHeight);
        auto task = m_nav->overlays()->showSheet(content, SheetOptions{.maxHeightFactor = factor});
        QWidget* panel = m_nav->overlays()->topModal()->panel();
        QCOMPARE(panel->height(), expectedHeight);
        // A bottom of 599 means the panel sits flush with the window's lower edge.
        QCOMPARE(panel->geometry().bottom(), m_nav->height() - 1);
        auto* scroll = panel->findChild<QScrollArea*>();
        QVERIFY(scroll);
        // The scroll bar has a range only when the content is taller than the panel.
        QCOMPARE(scroll->verticalScrollBar()->maximum() > 0, scrolls);
        m_nav->overlays()->closeAll();
        QCOMPARE(await(std::move(task), 3000), Outcome());
    }

    void oneMessageAtATimeThroughNavigation()
    {
        OverlayHost* host = m_nav->overlays();
        QPointer<QLabel> first = new QLabel(QStringLiteral("first"));
        auto firstTask = host->showMessage(first, MessageOptions{.durationMs = 60000});
        auto secondTask = host->showMessage(QStringLiteral("Saved"), MessageOptions{.background = QColor(0x16A34A), .durationMs = 60000});

        // The second message replaces the first: the first task resolves empty, its label is
        // deleted, and only one Overlay child remains.
        QCOMPARE(await(std::move(firstTask), 3000), Outcome());
        QVERIFY(waitUntil([&] { return first.isNull(); }));
        QCOMPARE(m_nav->findChildren<Overlay*>().size(), 1);
        QPointer<Overlay> message = host->message();
        QVERIFY(message);

        [[maybe_unused]] auto pushed = m_nav->push(new PlainPage);
        m_nav->pop();
        m_nav->resetTo(new PlainPage);
        // Waits until the push, pop and reset have settled, leaving one page and the pages removed
        // along the way deleted.
        QVERIFY(waitUntil([&] { return m_nav->depth() == 1 && m_nav->findChildren<PlainPage*>().size() == 1; }));
        QVERIFY(message);
        QCOMPARE(host->message(), message.data());
        QVERIFY(message->isVisible());
        // Above the pages, at the foot of the window.
        QCOMPARE(message->geometry().bottom(), m_nav->height() - 1 - 10);
        QCOMPARE(m_nav->childAt(message->geometry().center()) != nullptr
                     && message->isAncestorOf(m_nav->childAt(message->geometry().center())),
                 true);

        host->hideMessage();
        QCOMPARE(await(std::move(secondTask), 3000), Outcome());
    }

    // A message shown while a drawer, sheet or dialog is open lies above it, seen and hit (over
    // a sheet, just above the sheet's panel when it fits there); a layer opened after the
    // message covers it, so the message never hides that layer's controls.
    void messageStacksByOpening_data()
    {
        QTest::addColumn<QString>("kind");
        // Unused for drawers and dialogs, which pass 0.
        QTest::addColumn<double>("sheetShare");  // the sheet's height cap
        QTest::addColumn<bool>("messageFirst");
        QTest::addColumn<QString>("place");  // "foot" or "above panel"
        QTest::newRow("drawer, then message") << "drawer" << 0.0 << false << "foot";
        QTest::newRow("dialog, then message") << "dialog" << 0.0 << false << "foot";
        QTest::newRow("sheet, then message") << "sheet" << 9.0 / 16.0 << false << "above panel";
        QTest::newRow("full sheet, then message") << "sheet" << 1.0 << false << "foot";
        QTest::newRow("message, then drawer") << "drawer" << 0.0 << true << "foot";
        // When the message comes first, the later layer covers it, so it stays at the foot even
        // over a sheet.
        QTest::newRow("message, then sheet") << "sheet" << 9.0 / 16.0 << true << "foot";
        QTest::newRow("message, then dialog") << "dialog" << 0.0 << true << "foot";
    }
    void messageStacksByOpening()
    {
        QFETCH(QString, kind);
        QFETCH(double, sheetShare);
        QFETCH(bool, messageFirst);
        QFETCH(QString, place);
        OverlayHost* host = m_nav->overlays();
        std::optional<QCoro::Task<Outcome>> message;
        auto showMessage = [&] {
            message.emplace(host->showMessage(QStringLiteral("That file is over 2 MB."),
                                              MessageOptions{.background = QColor(0xDC2626), .durationMs = 60000}));
        };
        if (messageFirst)
            showMessage();
        std::optional<QCoro::Task<Outcome>> modal;
        if (kind == u"sheet")
            modal.emplace(host->showSheet(new Content(QVariant(), 2000), SheetOptions{.maxHeightFactor = sheetShare}));
        else
            modal.emplace(open(host, kind, new Content(QVariant(), 300), true));
        if (!messageFirst)
            showMessage();
        QApplication::processEvents();

        Overlay* shown = host->message();
        Overlay* layer = host->topModal();
        QVERIFY(shown && layer);
        const QRect at = shown->geometry();
        // With the 600 px navigator, foot is 590, so a message at the foot ends 10 px above the
        // window's lower edge.
        const int foot = m_nav->height() - 10;
        if (place == u"foot") {
            QCOMPARE(at.bottom() + 1, foot);
        } else {
            // Above a sheet, the message ends 10 px above the panel's top. For a 9/16 cap the
            // panel starts at 263, so the message ends at 253.
            QCOMPARE(at.bottom() + 1, layer->panel()->geometry().top() - 10);
            QVERIFY(at.top() >= 10);
        }
        QWidget* hit = m_nav->childAt(at.center());
        QVERIFY(hit);
        // Hit-testing the message's centre shows which one is on top: the message when it came
        // last, the layer when it came first.
        QCOMPARE(hit == shown || shown->isAncestorOf(hit), !messageFirst);
        QCOMPARE(hit == layer || layer->isAncestorOf(hit), messageFirst);
        if (!messageFirst) {
            // Drawn there too: the message's red, not the layer's panel or scrim.
            const QImage frame = m_nav->grab().toImage();
            QCOMPARE(frame.pixelColor(at.left() + 2, at.center().y()), QColor(0xDC2626));
        }

        // With the layer gone, the message is back at the foot.
        host->closeAll();
        QCOMPARE(await(std::move(*modal), 3000), Outcome());
        QVERIFY(host->message());
        // With the layer closed, the message moves back to the foot.
        QCOMPARE(host->message()->geometry().bottom() + 1, foot);
        host->hideMessage();
        QCOMPARE(await(std::move(*message), 3000), Outcome());
    }

    void messageEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expectValue");

        QTest::newRow("times out") << "timeout" << false;
        QTest::newRow("action") << "action" << true;
        QTest::newRow("persisting, closed") << "close" << false;
    }

    // Ends a message by its 80 ms timeout, by its action button, or by the close button of a
    // persisting one. Only the action gives the task a value.
    void messageEnds()
    {
        QFETCH(QString, how);
        QFETCH(bool, expectValue);

        MessageOptions options;
        options.durationMs = 80;
        options.persist = how == QLatin1String("close");
        if (how == QLatin1String("action"))
            options.actionText = QStringLiteral("View");
        auto task = m_nav->overlays()->showMessage(QStringLiteral("New notice"), options);
        Overlay* message = m_nav->overlays()->message();
        QVERIFY(message);

        if (how == QLatin1String("action")) {
            QTest::mouseClick(message->findChild<QWidget*>(QStringLiteral("messageAction")), Qt::LeftButton);
        } else if (how == QLatin1String("close")) {
            // 250 ms is well past the 80 ms duration, showing that a persisting message ignores
            // the timeout.
            QTest::qWait(250);
            QVERIFY(m_nav->overlays()->message());  // outlasts its duration
            QTest::mouseClick(message->findChild<QWidget*>(QStringLiteral("messageClose")), Qt::LeftButton);
        }
        const Outcome result = await(std::move(task), 3000);
        QCOMPARE(result.has_value(), expectValue);
        // The message is gone in every row.
        QVERIFY(!m_nav->overlays()->message());
    }

private:
    // Owned by the test and deleted in cleanup; m_second is owned by the navigator's stack.
    Navigator* m_nav = nullptr;
    PlainPage* m_second = nullptr;
    // The task for pushing m_second, kept alive for the whole test.
    std::optional<QCoro::Task<Outcome>> m_secondTask;
};

QTEST_MAIN(OverlayHostTest)
#include "tst_overlay_host.moc"
