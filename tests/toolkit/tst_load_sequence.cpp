/*
 * Checks when a LoadTicket from LoadSequence::next still applies. It does only for the newest load
 * of its own sequence, while its page is alive and mounted on a navigator. Each row names one
 * event played after the ticket is taken, and the test then compares applies() with the expected
 * flag. Separate sequences don't void each other's tickets, and drop() voids earlier tickets but
 * not later ones.
 */
#include "toolkit/load_sequence.h"
#include "toolkit/navigator.h"
#include "toolkit/page.h"

#include <QPointer>
#include <QStandardPaths>
#include <QTest>

using namespace vornix::toolkit;

class LoadSequenceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void cleanup()
    {
        // Pages removed go later, and the navigator's openers resume from the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    void ticketApplies_data()
    {
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("applies");

        QTest::newRow("newest load of a mounted page") << "nothing" << true;
        QTest::newRow("a later load started") << "next" << false;
        QTest::newRow("loads dropped") << "drop" << false;
        QTest::newRow("a load of another sequence started") << "other" << true;
        QTest::newRow("page left the stack") << "unmount" << false;
        QTest::newRow("page destroyed") << "destroy" << false;
        QTest::newRow("page never mounted") << "unmounted" << false;
        QTest::newRow("no load at all") << "default" << false;
    }

    void ticketApplies()
    {
        QFETCH(QString, after);
        QFETCH(bool, applies);

        Navigator nav;
        auto* home = new Page;
        nav.resetTo(home);
        // A QPointer so the "destroy" row and the final cleanup can tell whether the page still
        // exists.
        QPointer<Page> page = new Page;
        // The "unmounted" row never puts the page on a stack, so it stays unmounted and
        // parentless.
        if (after != u"unmounted")
            nav.resetTo(page);
        QVERIFY(page->mounted() == (after != u"unmounted"));
        LoadSequence seq;
        LoadSequence other;
        // The "default" row uses a default-constructed ticket, which must never apply.
        const LoadTicket ticket = after == u"default" ? LoadTicket() : seq.next(page);

        if (after == u"next")
            seq.next(page);
        else if (after == u"drop")
            seq.drop();
        else if (after == u"other")
            other.next(page);
        else if (after == u"unmount")
            nav.resetTo(new Page);
        else if (after == u"destroy")
            delete page.data();
        QCOMPARE(ticket.applies(), applies);
        // A parentless page is freed here; one that still has a parent is left for that parent to
        // delete.
        if (page && !page->parent())
            delete page.data();
    }

    // drop() voids the first ticket, but a load started after the drop gets a ticket that applies
    // again.
    void aLaterLoadApplies()
    {
        Navigator nav;
        auto* page = new Page;
        nav.resetTo(page);
        LoadSequence seq;
        const LoadTicket first = seq.next(page);
        seq.drop();
        const LoadTicket second = seq.next(page);
        QVERIFY(!first.applies());
        QVERIFY(second.applies());
    }
};

QTEST_MAIN(LoadSequenceTest)
#include "tst_load_sequence.moc"
