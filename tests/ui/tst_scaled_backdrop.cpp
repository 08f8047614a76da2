// The pages at a fractional pixel ratio (125, 150 and 175 %) while the backdrop animates: what
// the frames leave on the screen is what a full repaint of the window draws. A frame that wrote
// a pixel its front was not drawn on showed the backdrop alone there: light seams across the
// dark drawer, broken field borders, steps in the cards' bars.
#include "support/page_fixture.h"
#include "screens/send_sms_page.h"
#include "widgets/app_drawer.h"
#include "widgets/comm_network.h"
#include "widgets/sms_widgets.h"
#include "widgets/dashboard/common.h"
#include "widgets/paint_cache.h"
#include "widgets/theme.h"

#include <QBackingStore>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QProcess>
#include <QtTest>

#include <cmath>

using namespace vornix;
using namespace page_test;

namespace {

// Menu tree for the fake GET /menus: three sections, Dashboard, SMS and Contacts, with five items
// between them. Every item gets id 1, and only its name and path differ. It gives the drawer
// opened later its section rows to draw.
Json menus()
{
    auto item = [](const char* name, const char* path) { return Json{{"id", 1}, {"name", name}, {"path", path}}; };
    Json out = Json::array();
    out.push_back(Json{{"id", 1}, {"name", "Dashboard"}, {"menus", Json::array({item("Overview", "/dashboard")})}});
    out.push_back(Json{{"id", 2},
                       {"name", "SMS"},
                       {"menus", Json::array({item("Send SMS", "/sms/send"), item("Schedule SMS", "/sms/schedule"),
                                              item("Message History", "/sms/history")})}});
    out.push_back(Json{{"id", 3}, {"name", "Contacts"}, {"menus", Json::array({item("Contacts", "/contacts")})}});
    return out;
}

// The window's pixels as the frames left them.
QImage screenOf(QWidget* window)
{
    // Reads the backing store's own image instead of grabbing, because a grab repaints and would
    // hide what the frames wrote. The static_cast takes the paint device to be a QImage, as it is
    // for a raster backing store. copy() is a deep copy, so later frames cannot change the result.
    return static_cast<QImage*>(window->backingStore()->paintDevice())->copy().convertToFormat(QImage::Format_RGB32);
}

// Largest single-channel distance, with alpha ignored: (10, 200, 30) against (14, 190, 30) gives
// max(4, 10, 0) = 10.
int difference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Device pixels of `area` (window coordinates) where the screen differs from a fresh full
// repaint by more than `tolerance`.
int strayPixels(const QImage& screen, const QImage& fresh, const QRect& area, qreal dpr, int tolerance,
                QPoint* first = nullptr)
{
    // Only device pixels lying wholly inside the logical area are checked. Left and top round up;
    // the edge just past right and bottom rounds down and steps back one. At dpr 1.5, an area from
    // x 1 to 480 gives ceil(1.5) = 2 to floor(481 × 1.5) − 1 = 720, so the half-covered pixel 1 is
    // left out.
    const QRect box = QRect(QPoint(int(std::ceil(area.left() * dpr)), int(std::ceil(area.top() * dpr))),
                            QPoint(int(std::floor((area.right() + 1) * dpr)) - 1, int(std::floor((area.bottom() + 1) * dpr)) - 1))
        & screen.rect();
    int stray = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (difference(screen.pixel(x, y), fresh.pixel(x, y)) > tolerance) {
                if (!stray && first)
                    *first = QPoint(x, y);
                ++stray;
            }
    return stray;
}

}

// A data row whose scale differs from this process's is handed to a child started with that scale,
// where the same check finds a match and runs the row itself. So the parent, at the default 1.5,
// runs only the 1.5 rows directly.
class TestScaledBackdrop : public QObject {
    Q_OBJECT

    // Runs `function` again in a process of its own at `scale` (a scale is fixed per process).
    static bool runAt(const QString& scale, const char* function)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VORNIX_TEST_SCALE"), scale);
        child.setProcessEnvironment(env);
        // The child's output goes straight to this process's output, so its failure messages show
        // in the parent's log.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // QTest reads "function:tag" as one data row, so the child runs just the row tagged with
        // this scale; that is why every row tag is the scale string itself.
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(function) + u':' + scale});
        // A timeout after four minutes, a crash or a non-zero exit all count as failure.
        return child.waitForFinished(240000) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    }
    static QString scaleHere() { return QString::fromLatin1(qgetenv("VORNIX_TEST_SCALE")); }

private Q_SLOTS:
    void initTestCase()
    {
        initTestEnvironment();
        // What the program sets up: the look of the inputs and the kept label pictures.
        ui::applyTheme(*qApp);
        ui::installLabelPictures(qApp);
    }
    // Every test function ends with the Motion override back at true; framesLeaveWhatARepaintDraws
    // sets it to false so the backdrop runs.
    void cleanup() { toolkit::Motion::setOverride(true); }

    void framesLeaveWhatARepaintDraws_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::newRow("1") << "1";
        QTest::newRow("1.25") << "1.25";
        QTest::newRow("1.5") << "1.5";
        QTest::newRow("1.75") << "1.75";
    }
    void framesLeaveWhatARepaintDraws()
    {
        QFETCH(QString, scale);
        if (scale != scaleHere()) {
            QVERIFY2(runAt(scale, "framesLeaveWhatARepaintDraws"), qPrintable(scale));
            return;
        }
        const qreal dpr = scale.toDouble();
        // Stops the row if QT_SCALE_FACTOR did not take, before any pixel maths uses the row's
        // scale.
        QCOMPARE(qApp->devicePixelRatio(), dpr);
        Fixture f;
        f.window->resize(481, 861);  // odd: edges on half device pixels too
        f.nav->resize(f.window->size());
        f.service.route("GET", at("/menus"), FakeResponse::json(menus()));
        // One transactional sender, so page->senders() gets a value and the wait below can end.
        f.service.route("GET", at("/sms/senders"),
                        FakeResponse::json(Json{{"transactional", Json::array({{{"id", 7}, {"sender_id", "LankaSpice"}}})},
                                                {"promotional", Json::array()}}));
        f.signIn();
        auto* page = new ui::SendSmsPage(f.session.get());
        f.nav->resetTo(page);
        QVERIFY(test::waitUntil([&] { return page->senders().has_value(); }));
        auto* scaffold = page->findChild<ui::SmsScaffold*>();
        QVERIFY(scaffold);
        toolkit::Motion::setOverride(false);
        // Lets the backdrop move past time 0.3 before the first round, so frames have already been
        // painted.
        QVERIFY(test::waitUntil([&] { return scaffold->background()->network()->time() > 0.3; }));
        const QString out = qEnvironmentVariable("VORNIX_TEST_PNG_DIR");
        // A few frames, then the last one stays: the screen as they left it against the window
        // drawn whole.
        auto check = [&](const char* what, int rounds) {
            for (int i = 0; i < rounds; ++i) {
                // Animation is on only while the round waits for frames, and off before the
                // capture, so no frame lands between reading the backing store and the grab. A
                // fresh spy per round waits for 2 + i changes: two frames in round 0, five in
                // round 3.
                const auto networks = f.window->findChildren<ui::CommNetwork*>();
                for (ui::CommNetwork* n : networks)
                    n->setAnimate(true);
                QSignalSpy frames(scaffold->background()->network(), &ui::CommNetwork::timeChanged);
                QVERIFY(test::waitUntil([&] { return frames.count() >= 2 + i; }));
                for (ui::CommNetwork* n : networks)
                    n->setAnimate(false);
                // Pending events and update requests are flushed so every repaint the frames
                // queued has reached the backing store before it is read.
                QApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
                const QImage screen = screenOf(f.window.get());
                const QImage fresh = f.window->grab().toImage().convertToFormat(QImage::Format_RGB32);
                QPoint at;
                // Up to 24 per channel is allowed, over the whole window, before a pixel counts as
                // stray.
                const int stray = strayPixels(screen, fresh, QRect(QPoint(), f.window->size()), dpr, 24, &at);
                // With VORNIX_TEST_PNG_DIR set, each round writes the screen, the fresh repaint
                // and a diff with stray pixels in magenta, named like dir/1.5-page-0.
                if (!out.isEmpty()) {
                    const QString name = QStringLiteral("%1/%2-%3-%4").arg(out, scale, QString::fromLatin1(what)).arg(i);
                    screen.save(name + QStringLiteral("-screen.png"));
                    fresh.save(name + QStringLiteral("-fresh.png"));
                    QImage diff = screen;
                    for (int y = 0; y < diff.height(); ++y)
                        for (int x = 0; x < diff.width(); ++x)
                            if (difference(screen.pixel(x, y), fresh.pixel(x, y)) > 24)
                                diff.setPixel(x, y, qRgb(255, 0, 255));
                    diff.save(name + QStringLiteral("-diff.png"));
                }
                QVERIFY2(stray == 0, qPrintable(QStringLiteral("%1, round %2: %3 pixels differ, first at %4,%5")
                                                    .arg(QString::fromLatin1(what)).arg(i).arg(stray).arg(at.x()).arg(at.y())));
            }
        };
        check("page", 4);
        // A failed page stage ends the test so the drawer stage adds no failures on top.
        if (QTest::currentTestFailed())
            return;
        scaffold->openDrawer();
        ui::AppDrawer* drawer = nullptr;
        // The drawer counts as ready once it exists and holds a sectionRow. The next wait then
        // holds off until no drawerEnter child still has its animating property set.
        QVERIFY(test::waitUntil([&] { return (drawer = f.nav->findChild<ui::AppDrawer*>()) && drawer->findChild<QWidget*>(u"sectionRow"_qs); }));
        QVERIFY(test::waitUntil([&] {
            const auto enters = drawer->findChildren<QWidget*>(u"drawerEnter"_qs);
            return std::none_of(enters.begin(), enters.end(), [](QWidget* e) { return e->property("animating").toBool(); });
        }));
        check("drawer", 6);
    }

    // The message field on a card whose edges fall on whole and on half device pixels: its
    // border runs unbroken along its bottom and its counter sits on the card's own colour.
    void fieldOnCard_data()
    {
        QTest::addColumn<QString>("scale");
        for (const char* scale : {"1", "1.25", "1.5", "1.75"})
            QTest::newRow(scale) << QString::fromLatin1(scale);
    }
    void fieldOnCard()
    {
        QFETCH(QString, scale);
        if (scale != scaleHere()) {
            QVERIFY2(runAt(scale, "fieldOnCard"), qPrintable(scale));
            return;
        }
        const qreal dpr = scale.toDouble();
        // Moving the card down one logical pixel per pass puts its edges on whole and half device
        // pixels in turn at fractional scales. The DashPanel argument follows top's parity: 18 for
        // 132 and 134, 19 for 133 and 135.
        for (int top = 132; top < 136; ++top) {
            QWidget window;
            window.setAutoFillBackground(true);
            QPalette palette = window.palette();
            palette.setColor(QPalette::Window, ui::colors::page);
            window.setPalette(palette);
            window.resize(481, 700);
            auto* column = new QVBoxLayout(&window);
            column->setContentsMargins(16, top, 16, 0);
            auto* card = new ui::DashPanel(18 + top % 2);
            auto* field = new ui::MessageField(QStringLiteral("Type your message here..."));
            card->contentLayout()->addWidget(field);
            column->addWidget(card);
            column->addStretch(1);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            field->editor()->clearFocus();
            // The field fits its height in a queued call; the card then lays it out again.
            QVERIFY(test::waitUntil([&] {
                const QWidget* e = field->editor();
                // The wait ends once the editor's bottom, in field coordinates, sits at or above
                // the counter label's top.
                return e->mapTo(field, QPoint(0, e->height())).y() <= field->counterLabel()->y();
            }));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QString out = qEnvironmentVariable("VORNIX_TEST_PNG_DIR");
            if (!out.isEmpty())
                shot.save(QStringLiteral("%1/field-%2-%3.png").arg(out, scale).arg(top));
            const QString where = QStringLiteral("card at %1").arg(top);
            // Both the fresh grab and the backing store must pass the same two checks.
            for (const QImage& image : {shot, screenOf(&window)}) {
                // The last two device rows inside the editor: a 1 px border covers one of them whole.
                QPlainTextEdit* editor = field->editor();
                const QRectF box(QPointF(editor->mapTo(&window, QPoint())) * dpr, QSizeF(editor->size()) * dpr);
                // Picks the last device row whose centre lies inside the editor. With its bottom
                // at 450 device pixels, ceil(449.5) − 1 = 449. At 450.75, ceil(450.25) − 1 = 450,
                // whose centre 450.5 is still inside.
                const int last = int(std::ceil(box.bottom() - 0.5)) - 1;
                int broken = 0, firstBroken = -1;
                // 12 logical pixels are skipped at each end, and a column passes if either of the
                // last two rows is within 12 per channel of inputBorder.
                for (int x = int(box.left() + 12 * dpr); x < int(box.right() - 12 * dpr); ++x) {
                    const bool line = difference(image.pixel(x, last), ui::colors::inputBorder.rgb()) <= 12
                        || difference(image.pixel(x, last - 1), ui::colors::inputBorder.rgb()) <= 12;
                    if (!line && !broken++)
                        firstBroken = x;
                }
                QVERIFY2(broken == 0, qPrintable(QStringLiteral("%1: border broken in %2 columns from x %3, row %4")
                                                     .arg(where).arg(broken).arg(firstBroken).arg(last)));
                // No pixel of the counter is lighter than the card just left of it.
                QLabel* counter = field->counterLabel();
                const QRectF c(QPointF(counter->mapTo(&window, QPoint())) * dpr, QSizeF(counter->size()) * dpr);
                // The card's colour is sampled six device pixels left of the counter, at its
                // vertical centre.
                const QRgb cardColour = image.pixel(int(c.left()) - 6, int(c.center().y()));
                int lighter = 0;
                // Only device pixels wholly inside the counter are tested; a grey level more than
                // 2 above the card's counts as lighter.
                for (int y = int(std::ceil(c.top())); y < int(c.bottom()); ++y)
                    for (int x = int(std::ceil(c.left())); x < int(c.right()); ++x)
                        if (qGray(image.pixel(x, y)) > qGray(cardColour) + 2)
                            ++lighter;
                QVERIFY2(lighter == 0, qPrintable(QStringLiteral("%1: %2 counter pixels lighter than the card")
                                                      .arg(where).arg(lighter)));
            }
        }
    }
};


int main(int argc, char** argv)
{
    // A run with no scale set gets 1.5; children started by runAt arrive with theirs set and keep
    // it.
    if (qEnvironmentVariableIsEmpty("VORNIX_TEST_SCALE"))
        qputenv("VORNIX_TEST_SCALE", "1.5");
    // QT_SCALE_FACTOR has to be in the environment before QApplication is built, so it is copied
    // here rather than in initTestCase.
    qputenv("QT_SCALE_FACTOR", qgetenv("VORNIX_TEST_SCALE"));
    QApplication app(argc, argv);
    TestScaledBackdrop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scaled_backdrop.moc"
