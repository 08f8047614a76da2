/*
 * Drives IntegrationsPage against a fake REST service through the Shown fixture. Shown signs in,
 * routes GET /integration, puts recording clipboard and URL launcher objects and a portal URL into
 * ui::services(), opens the page and waits for its credentials. Tests then act on named child
 * widgets and check the page's state, what was copied or launched, the message overlay and how
 * often each route was called. The PHP samples are compared with local copies of the expected
 * templates, into which each value is put already quoted and escaped. Shown's destructor puts the
 * saved services back.
 */
#include "screens/integrations_page.h"

#include "support/page_fixture.h"
#include "platform/gui/url_launcher.h"
#include "recording_clipboard.h"
#include "screens/login_page.h"
#include "toolkit/overlay_host.h"
#include "widgets/dashboard/common.h"
#include "widgets/sms_widgets.h"
#include "widgets/ui_services.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QScrollArea>
#include <QtTest>

using namespace page_test;
using namespace vornix;
using ui::IntegrationsPage;

namespace {

// This is the key the default answer in Shown gives, which later tests expect to survive a failed
// regeneration.
const QString kOldKey = QStringLiteral("lsk_old0123456789abcdef");
// Twenty-four U+2022 bullets stand for a hidden key of any length, as keyMaskAndCopies checks for
// empty, short and 64-character keys.
const QString kBullets = QString(24, QChar(0x2022));

QString messageText(const Fixture& f)
{
    // Gives an empty string when no message overlay or label exists, so tests can wait for the
    // text to turn non-empty.
    auto* m = f.nav->overlays()->message();
    auto* label = m ? m->findChild<QLabel*>(u"messageText"_qs) : nullptr;
    return label ? label->text() : QString();
}

// The send sample as it must read, around the four literals as they must stand.
QString sendSample(const QString& url, const QString& key, const QString& userId, const QString& message)
{
    // The placeholders take literals that are already quoted. QString::arg with several strings
    // replaces them all in one pass, so a "%" inside a value is never read as another placeholder.
    return QStringLiteral(R"($url = %1;

$api_key   = %2;
$user_id   = %3;
$sender_id = "YOUR_SENDER_ID";
$to        = "0771234567";
$message   = %4;

$data = [
    'api_key'   => $api_key,
    'user_id'   => $user_id,
    'sender_id' => $sender_id,
    'to'        => $to,
    'message'   => $message
];

$ch = curl_init($url);

curl_setopt($ch, CURLOPT_RETURNTRANSFER, true);
curl_setopt($ch, CURLOPT_POST, true);
curl_setopt($ch, CURLOPT_POSTFIELDS, http_build_query($data));

$response = curl_exec($ch);

if ($response === false) {
    // Better practice is to log the error instead of echoing it
    echo 'Curl error: ' . curl_error($ch);
} else {
    $result = json_decode($response, true);
    // Process $result here, e.g. check $result['status']
}

curl_close($ch);)")
        .arg(url, key, userId, message);
}

// Same as sendSample for the balance request, which has three placeholders and no message.
QString balanceSample(const QString& url, const QString& key, const QString& userId)
{
    return QStringLiteral(R"($url = %1;

$data = [
    'api_key' => %2, // Replace with your actual key variable
    'user_id' => %3 // Replace with your actual user variable
];
$ch = curl_init($url);
curl_setopt($ch, CURLOPT_RETURNTRANSFER, true);
curl_setopt($ch, CURLOPT_POST, true);
curl_setopt($ch, CURLOPT_POSTFIELDS, http_build_query($data));
$response = curl_exec($ch);
if ($response === false) {
    // Handle cURL error
    curl_close($ch);
    return false;
}
curl_close($ch);
$result = json_decode($response, true);
return $result;)")
        .arg(url, key, userId);
}

// Members are built in declaration order, so saved copies ui::services() before the constructor
// body swaps in board and launcher. The destructor body then restores it while those two members
// still exist.
struct Shown {
    Fixture f;
    test::RecordingClipboard board;
    platform::RecordingUrlLauncher launcher;
    ui::UiServices saved = ui::services();
    IntegrationsPage* page = nullptr;

    // nullopt leaves /integration unrouted, and wait false returns without waiting for
    // credentials, so firstLoad can watch error and login paths.
    explicit Shown(std::optional<FakeResponse> answer = FakeResponse::json(
                       Json{{"user_id", 1017}, {"api_key", kOldKey.toStdString()}}),
                   bool wait = true)
    {
        ui::services().clipboard = &board;
        ui::services().urlLauncher = &launcher;
        ui::services().portalBaseUrl = u"https://portal.example.lk"_qs;
        f.signIn();
        if (answer)
            f.service.route("GET", at("/integration"), *answer);
        page = new IntegrationsPage(f.session.get(), u"/settings/sms-integrations"_qs);
        f.nav->resetTo(page);
        if (wait)
            QVERIFY(test::waitUntil([this] { return page->credentials().has_value(); }));
        test::spin(20);
    }
    ~Shown() { ui::services() = saved; }

    QString shown(const char* name) const { return child<ui::ElidedText>(page, name)->text(); }
    QString code() const { return child<QLabel>(page, "codeText")->text(); }
    QString server() const { return f.service.baseUrl(); }

    template <typename T = QWidget>
    T* inDialog(const char* name) const
    {
        auto* top = f.nav->overlays()->topModal();
        // Looks only inside the top modal overlay, so it gives null whenever no dialog is open.
        return top ? top->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }

    // Presses "Generate New Key" and answers the dialog: "cancel", "scrim", "escape" or "yes".
    void regenerate(const QString& answer)
    {
        click(page, "regenerateKey");
        QVERIFY(test::waitUntil([&] { return inDialog<QPushButton>("confirmAction") != nullptr; }));
        test::spin(250);
        if (answer == u"cancel")
            QTest::mouseClick(inDialog<QPushButton>("confirmCancel"), Qt::LeftButton);
        else if (answer == u"scrim")
            QTest::mouseClick(f.nav->overlays()->topModal(), Qt::LeftButton, {}, QPoint(5, 5));
        else if (answer == u"escape")
            QTest::keyClick(f.nav->overlays()->topModal(), Qt::Key_Escape);
        else
            QTest::mouseClick(inDialog<QPushButton>("confirmAction"), Qt::LeftButton);
    }
};

}

class TestIntegrationsPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initTestEnvironment(); }

    void firstLoad_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");  // empty: loaded
        QTest::newRow("loaded") << 200 << "";
        QTest::newRow("server error: the client's text, Try again")
            << 500 << "VORNIX is having a problem right now. Please try again shortly.";
        QTest::newRow("session ended") << 401 << "";
    }
    void firstLoad()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        // The 500 answer carries "Boom.", but the page must show the client's own text instead. A
        // 401 ends the session.
        const FakeResponse answer = status == 200
                                        ? FakeResponse::json(Json{{"user_id", 1017}, {"api_key", "k"}})
                                        : errorAnswer(status, nullptr, status == 401 ? "Unauthenticated." : "Boom.");
        Shown s(answer, false);
        if (status == 401) {
            // On 401 the app returns to the login page and the session info is cleared; the
            // integrations page is not checked further.
            QVERIFY(s.f.waitFor<ui::LoginPage>());
            QVERIFY(!s.f.session->info());
            return;
        }
        QVERIFY(test::waitUntil([&] { return s.page->credentials() || s.page->error(); }));
        test::spin(20);
        auto* state = child<ui::LoadState>(s.page, "loadState");
        // The load state shows exactly when there is an error, and the scroll area exactly when
        // there is not.
        QCOMPARE(state->isVisible(), !error.isEmpty());
        QCOMPARE(child<QWidget>(s.page, "integrationsScroll")->isVisible(), error.isEmpty());
        if (error.isEmpty()) {
            QCOMPARE(s.shown("userIdValue"), u"1017"_qs);
            return;
        }
        QCOMPARE(state->error(), std::optional<QString>(error));
        // "Try again" loads again and shows the page.
        s.f.service.route("GET", at("/integration"), FakeResponse::json(Json{{"user_id", "77"}, {"api_key", "k"}}));
        click(state, "retryButton");
        QVERIFY(test::waitUntil([&] { return s.page->credentials().has_value(); }));
        QCOMPARE(s.shown("userIdValue"), u"77"_qs);
        QVERIFY(!s.page->error());
    }

    void keyMaskAndCopies_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << "";
        QTest::newRow("short") << "abc";
        QTest::newRow("long") << QString(64, u'f');
    }
    void keyMaskAndCopies()
    {
        QFETCH(QString, key);
        // An empty user_id and a possibly empty key drive the placeholders and the copy checks
        // below.
        Shown s(FakeResponse::json(Json{{"user_id", ""}, {"api_key", key.toStdString()}}));
        QCOMPARE(s.shown("apiKeyValue"), kBullets);
        QCOMPARE(child<QToolButton>(s.page, "toggleKey")->toolTip(), u"Show key"_qs);
        // The copy of a hidden key is the real key; an empty one copies nothing and says nothing.
        click(s.page, "copyApiKey");
        click(s.page, "stepCopyUserId");
        test::spin(30);
        // With an empty user ID the step chip copies nothing, so the board holds at most the key.
        QCOMPARE(s.board.copied, key.isEmpty() ? QStringList() : QStringList{key});
        QCOMPARE(messageText(s.f), key.isEmpty() ? QString() : u"API Key copied"_qs);
        // Empty values are written as placeholders in the sample.
        QVERIFY(s.code().contains(u"$api_key   = \""_qs + (key.isEmpty() ? u"YOUR_API_KEY"_qs : key) + u"\";"_qs));
        QVERIFY(s.code().contains(u"$user_id   = YOUR_USER_ID;"_qs));
        click(s.page, "toggleKey");
        QCOMPARE(s.shown("apiKeyValue"), key);
        QCOMPARE(child<QToolButton>(s.page, "toggleKey")->toolTip(), u"Hide key"_qs);
    }

    // The eye keeps its white icon on the dark card when the pointer is over it: the button's
    // ground stays dark around the icon.
    void eyeStaysVisibleUnderThePointer_data()
    {
        QTest::addColumn<bool>("hovered");
        QTest::newRow("at rest") << false;
        QTest::newRow("hovered") << true;
    }
    void eyeStaysVisibleUnderThePointer()
    {
        QFETCH(bool, hovered);
        Shown s;
        auto* eye = child<QToolButton>(s.page, "toggleKey");
        auto* card = child<QWidget>(s.page, "credentialsCard");
        // The hover attribute is set directly instead of moving a real pointer.
        eye->setAttribute(Qt::WA_UnderMouse, hovered);
        QApplication::processEvents();
        // The grab covers the button's rectangle on the card, so it includes whatever the card
        // paints behind the button.
        const QRect area(eye->mapTo(card, QPoint(0, 0)), eye->size());
        const QImage image = card->grab(area).toImage();
        int light = 0;
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                (image.pixelColor(x, y).lightness() > 200 ? light : dark)++;
        // The icon's strokes are light; most of the square around them is not.
        QVERIFY2(light > 10, qPrintable(QString::number(light)));
        QVERIFY2(dark > 2 * light, qPrintable(QStringLiteral("%1 light, %2 dark").arg(light).arg(dark)));
    }

    void regeneration_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("outcome");  // "none" (nothing sent), "ok", or the red message
        QTest::newRow("cancel") << "cancel" << "none";
        QTest::newRow("tap outside") << "scrim" << "none";
        QTest::newRow("escape") << "escape" << "none";
        QTest::newRow("new key") << "yes" << "ok";
        QTest::newRow("server error") << "yes" << "VORNIX is having a problem right now. Please try again shortly.";
    }
    void regeneration()
    {
        QFETCH(QString, answer);
        QFETCH(QString, outcome);
        Shown s;
        // The new key holds a quote and a dollar sign to check that the sample escapes both.
        const QString fresh = u"lsk_new\"$x"_qs;
        // The cancel-style rows get the 500 route too, but must never send the POST.
        if (outcome == u"ok")
            s.f.service.route("POST", at("/integration/regenerate-key"),
                              FakeResponse::json(Json{{"message", "Done."}, {"api_key", fresh.toStdString()}}));
        else
            s.f.service.route("POST", at("/integration/regenerate-key"),
                              errorAnswer(500, nullptr, "Server Error"));
        s.regenerate(answer);
        // Backing out leaves no modal and sends no request, and the key stays hidden.
        if (outcome == u"none") {
            test::spin(300);
            QVERIFY(!s.f.nav->overlays()->hasModal());
            QCOMPARE(s.f.service.count("POST", at("/integration/regenerate-key")), 0);
            QVERIFY(!s.page->busy());
            QCOMPARE(s.shown("apiKeyValue"), kBullets);
            return;
        }
        QVERIFY(test::waitUntil([&] { return s.f.service.count("POST", at("/integration/regenerate-key")) == 1; }));
        // Both conditions are awaited, since the message and the end of busy may not arrive
        // together.
        QVERIFY(test::waitUntil([&] { return !s.page->busy() && !messageText(s.f).isEmpty(); }));
        if (outcome == u"ok") {
            QCOMPARE(s.page->credentials()->apiKey, fresh);
            QVERIFY(s.page->revealed());
            QCOMPARE(s.shown("apiKeyValue"), fresh);
            // In the sample the quote and dollar of the new key appear escaped as \" and \$.
            QVERIFY(s.code().contains(u"$api_key   = \"lsk_new\\\"\\$x\";"_qs));
            QCOMPARE(messageText(s.f), u"API key regenerated successfully."_qs);
        } else {
            // A failed regeneration keeps the old key, keeps it hidden and shows the red message.
            QCOMPARE(s.page->credentials()->apiKey, kOldKey);
            QVERIFY(!s.page->revealed());
            QCOMPARE(s.shown("apiKeyValue"), kBullets);
            QVERIFY(s.code().contains(kOldKey));
            QCOMPARE(messageText(s.f), outcome);
        }
        // Whatever the outcome of a sent request, the button returns to its idle label and is
        // enabled again.
        QCOMPARE(child<QPushButton>(s.page, "regenerateKey")->text(), u"Generate New Key"_qs);
        QVERIFY(child<QPushButton>(s.page, "regenerateKey")->isEnabled());
    }

    // An answer without the key may come after the service replaced it: the page shows the key
    // the service holds then, never the one it held before without asking.
    void answerWithoutKeyReloads_data()
    {
        QTest::addColumn<QString>("held");     // the key the service holds after it; empty: the reload fails
        QTest::addColumn<QString>("message");
        QTest::newRow("key replaced") << "lsk_replaced" << "API key regenerated successfully.";
        // If the reloaded key equals the old one, the regeneration is reported as failed.
        QTest::newRow("key kept") << kOldKey << "Failed to regenerate API key.";
        QTest::newRow("reload fails") << ""
                                      << "VORNIX is having a problem right now. Please try again shortly.";
    }
    void answerWithoutKeyReloads()
    {
        QFETCH(QString, held);
        QFETCH(QString, message);
        Shown s;
        // This POST answer has no api_key, so the page must load GET /integration again to learn
        // the key.
        s.f.service.route("POST", at("/integration/regenerate-key"), FakeResponse::json(Json{{"message", "Done."}}));
        s.f.service.route("GET", at("/integration"),
                          held.isEmpty() ? errorAnswer(500, nullptr, "Server Error")
                                         : FakeResponse::json(Json{{"user_id", 1017}, {"api_key", held.toStdString()}}));
        // Taking the count before regenerating makes the reload show up as exactly one more GET.
        const int loads = s.f.service.count("GET", at("/integration"));
        s.regenerate(u"yes"_qs);
        QVERIFY(test::waitUntil([&] { return !s.page->busy() && !messageText(s.f).isEmpty(); }));
        QCOMPARE(messageText(s.f), message);
        QCOMPARE(s.f.service.count("GET", at("/integration")), loads + 1);
        test::spin(20);
        // When the reload fails, the credentials are dropped and the load state shows the error
        // instead of the old key.
        if (held.isEmpty()) {
            QVERIFY(!s.page->credentials());
            auto* state = child<ui::LoadState>(s.page, "loadState");
            QVERIFY(state->isVisible());
            QVERIFY(!child<QWidget>(s.page, "integrationsScroll")->isVisible());
            QCOMPARE(state->error(), std::optional<QString>(message));
            return;
        }
        // The key is revealed only when it actually changed.
        const bool replaced = held != kOldKey;
        QCOMPARE(s.page->credentials()->apiKey, held);
        QCOMPARE(s.page->revealed(), replaced);
        QCOMPARE(s.shown("apiKeyValue"), replaced ? held : kBullets);
        QVERIFY(s.code().contains(held));
        QVERIFY(child<QPushButton>(s.page, "regenerateKey")->isEnabled());
    }

    void busyRegenerationOpensNoSecondDialog()
    {
        Shown s;
        // held() keeps the answer back until releaseAll, so the POST stays in flight.
        s.f.service.route("POST", at("/integration/regenerate-key"),
                          held(FakeResponse::json(Json{{"api_key", "lsk_fresh"}})));
        s.regenerate(u"yes"_qs);
        // A held count of 1 means the POST has reached the service.
        QVERIFY(test::waitUntil([&] { return s.f.service.heldCount() == 1; }));
        auto* button = child<QPushButton>(s.page, "regenerateKey");
        QCOMPARE(button->text(), u"Working..."_qs);
        QVERIFY(!button->isEnabled());
        // Calling regenerate() while busy must not open a second confirmation.
        s.page->regenerate();
        test::spin(100);
        QVERIFY(!s.f.nav->overlays()->hasModal());
        s.f.service.releaseAll();
        QVERIFY(test::waitUntil([&] { return !s.page->busy(); }));
        QCOMPARE(s.f.service.count("POST", at("/integration/regenerate-key")), 1);
    }

    void loadAnsweredAfterRegenerationIsDropped()
    {
        Shown s;
        // The refresh's GET is held with the old key while the regeneration completes. Once
        // released, that stale answer must not overwrite the fresh key.
        s.f.service.route("GET", at("/integration"),
                          held(FakeResponse::json(Json{{"user_id", 1017}, {"api_key", kOldKey.toStdString()}})));
        s.f.service.route("POST", at("/integration/regenerate-key"), FakeResponse::json(Json{{"api_key", "lsk_fresh"}}));
        s.page->scaffold()->refresh();
        QVERIFY(test::waitUntil([&] { return s.f.service.heldCount() == 1; }));
        s.regenerate(u"yes"_qs);
        // The fresh key must be in place before the old load is released.
        QVERIFY(test::waitUntil([&] { return s.page->credentials()->apiKey == u"lsk_fresh"; }));
        s.f.service.releaseAll();
        QVERIFY(test::waitUntil([&] { return !s.page->scaffold()->refreshing(); }));
        test::spin(50);
        QCOMPARE(s.page->credentials()->apiKey, u"lsk_fresh"_qs);
        QCOMPARE(s.shown("apiKeyValue"), u"lsk_fresh"_qs);
    }

    void samples_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("keyLiteral");
        QTest::addColumn<QString>("userLiteral");
        QTest::addColumn<QString>("messageLiteral");
        // A user ID stays bare when it is a plain decimal integer within PHP's range or the
        // placeholder; the key and message are always quoted.
        QTest::newRow("plain") << "lsk_7f3a" << "1017" << "Hi there" << "\"lsk_7f3a\"" << "1017" << "\"Hi there\"";
        // The user ID stands bare, the placeholder too.
        QTest::newRow("placeholders") << "YOUR_API_KEY" << "YOUR_USER_ID" << "" << "\"YOUR_API_KEY\""
                                      << "YOUR_USER_ID" << "\"\"";
        QTest::newRow("letters and digits") << "k" << "acme_01" << "m" << "\"k\"" << "acme_01" << "\"m\"";
        QTest::newRow("largest PHP integer") << "k" << "9223372036854775807" << "m" << "\"k\""
                                             << "9223372036854775807" << "\"m\"";
        // Quotes, backslashes and dollar signs are escaped with a backslash, and CR and LF become
        // \x0D and \x0A, so each value stays one string literal.
        QTest::newRow("breakout and interpolation") << "\"; $x" << "1\"; system('id'); //" << "a\\b {$y}\r\nz"
                                                    << "\"\\\"; \\$x\"" << "\"1\\\"; system('id'); //\""
                                                    << "\"a\\\\b {\\$y}\\x0D\\x0Az\"";
        // As a bare PHP token, 0042 would be octal 34. DEL and tab become \x7F and \x09.
        QTest::newRow("not a plain number") << "k" << "0042" << "\x7f\t" << "\"k\"" << "\"0042\"" << "\"\\x7F\\x09\"";
        // Quoted only where a bare token would run as code or read as another value.
        QTest::newRow("digits beyond PHP's integers") << "k" << "9223372036854775808" << "m" << "\"k\""
                                                      << "\"9223372036854775808\"" << "\"m\"";
        QTest::newRow("blank inside") << "k" << "12 34" << "m" << "\"k\"" << "\"12 34\"" << "\"m\"";
        QTest::newRow("zero") << "k" << "0" << "m" << "\"k\"" << "0" << "\"m\"";
    }
    void samples()
    {
        QFETCH(QString, key);
        QFETCH(QString, userId);
        QFETCH(QString, message);
        QFETCH(QString, keyLiteral);
        QFETCH(QString, userLiteral);
        QFETCH(QString, messageLiteral);
        // The URL also holds a quote and a dollar sign, so its escaping is checked in both
        // samples.
        const QString url = u"https://api.example.lk/api/sms/send?a=\"$b"_qs;
        const QString urlLiteral = u"\"https://api.example.lk/api/sms/send?a=\\\"\\$b\""_qs;
        QCOMPARE(ui::phpSendSample(url, key, userId, message), sendSample(urlLiteral, keyLiteral, userLiteral, messageLiteral));
        QCOMPARE(ui::phpBalanceSample(url, key, userId), balanceSample(urlLiteral, keyLiteral, userLiteral));
    }

    void tabs_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<QString>("sampleMessage");  // empty: the balance sample
        const QStringList send{"api_key", "user_id", "sender_id", "to", "message"};
        QTest::newRow("transactional") << "transactional" << "Send Transactional SMS" << "/api/sms/send" << send
                                       << "Your Order #123 has been shipped!";
        QTest::newRow("promotional") << "promotional" << "Send Promotional SMS" << "/api/sms/sendpromo" << send
                                     << "Get 20% off this weekend only!";
        QTest::newRow("balance") << "balance" << "Check Account Balance" << "/api/sms/balance"
                                 << QStringList{"api_key", "user_id"} << "";
    }
    void tabs()
    {
        QFETCH(QString, tab);
        QFETCH(QString, title);
        QFETCH(QString, path);
        QFETCH(QStringList, parameters);
        QFETCH(QString, sampleMessage);
        Shown s;
        // The key is revealed first to check that switching tabs leaves it revealed.
        click(s.page, "toggleKey");
        QWidget* credentials = child<QWidget>(s.page, "credentialsCard");
        QWidget* plugin = child<QWidget>(s.page, "pluginCard");
        auto* tabs = child<ui::Segmented>(s.page, "endpointTabs");
        // Tab names map to segment indices 0, 1 and 2.
        const int index = tab == u"transactional" ? 0 : tab == u"promotional" ? 1 : 2;
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->segmentRect(index).center().toPoint());
        test::spin(30);
        QCOMPARE(s.page->tab(), tab);
        QCOMPARE(tabs->current().toString(), tab);
        auto* card = child<QWidget>(s.page, "endpointCard");
        QCOMPARE(card->property("tab").toString(), tab);
        QCOMPARE(child<QLabel>(card, "endpointTitle")->text(), title);
        // The public API lives on the REST API's server, outside its base path.
        const QString url = s.server() + path;
        QCOMPARE(child<ui::ElidedText>(card, "endpointUrl")->text(), url);
        QStringList names;
        for (auto* l : card->findChildren<QLabel*>(u"parameterName"_qs))
            names << l->text();
        QCOMPARE(names, parameters);
        const QString expected = sampleMessage.isEmpty()
                                     ? ui::phpBalanceSample(url, kOldKey, u"1017"_qs)
                                     : ui::phpSendSample(url, kOldKey, u"1017"_qs, sampleMessage);
        QCOMPARE(s.code(), expected);
        // Only the endpoint card changed.
        QCOMPARE(child<QWidget>(s.page, "credentialsCard"), credentials);
        QCOMPARE(child<QWidget>(s.page, "pluginCard"), plugin);
        QVERIFY(s.page->revealed());
        QCOMPARE(s.shown("apiKeyValue"), kOldKey);
        // The URL row copies the URL, the code block the whole sample.
        QTest::mouseClick(child<QWidget>(card, "endpointUrlRow"), Qt::LeftButton);
        click(card, "copyCode");
        // The board records both copies in order: the URL first, then the sample.
        QCOMPARE(s.board.copied, (QStringList{url, expected}));
        QCOMPARE(messageText(s.f), u"Code copied"_qs);
    }

    void downloadOpensThePortalsPluginPage()
    {
        Shown s;
        click(s.page, "downloadPlugin");
        QVERIFY(test::waitUntil([&] { return !s.launcher.opened.isEmpty(); }));
        // The opened address is the portal base URL from services followed by the path given to
        // the page's constructor.
        QCOMPARE(s.launcher.opened, QList<QUrl>{QUrl(u"https://portal.example.lk/settings/sms-integrations"_qs)});
        QCOMPARE(s.launcher.modes.value(0), platform::UrlLauncher::Mode::ExternalBrowser);
    }
    // At every width and on every tab, the example answer shows whole (it scrolls sideways when
    // wider than the card), and nothing of the credentials card, the steps or the copy chips
    // lies past the page's right edge.
    void fitsAtEveryWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("tab");
        // Every width is paired with every tab, fifteen rows in all.
        for (int width : {320, 360, 379, 480, 800})
            for (int tab : {0, 1, 2})
                QTest::addRow("%d px, tab %d", width, tab) << width << tab;
    }
    void fitsAtEveryWidth()
    {
        QFETCH(int, width);
        QFETCH(int, tab);
        Shown s;
        // Both the window and the navigator are resized so the page lays out at the given width.
        s.f.window->resize(width, 860);
        s.f.nav->resize(width, 860);
        auto* tabs = child<ui::Segmented>(s.page, "endpointTabs");
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->segmentRect(tab).center().toPoint());
        test::spin(40);
        auto* example = child<QLabel>(s.page, "exampleResponse");
        auto* area = child<QScrollArea>(s.page, "exampleScroll");
        QVERIFY(example && area);
        // The viewport must be at least as tall as the example's size hint, so no line of the
        // answer is cut off vertically.
        QVERIFY2(area->viewport()->height() >= example->sizeHint().height(),
                 qPrintable(u"%1 of %2 px"_qs.arg(area->viewport()->height()).arg(example->sizeHint().height())));
        QCOMPARE(example->text().count(u'\n') + 1, example->text().split(u'\n').size());
        // The example is never narrower than its hint; extra width scrolls sideways instead of
        // wrapping.
        QVERIFY(example->width() >= example->sizeHint().width());
        const int right = s.page->width();
        QStringList past;
        for (const char* name : {"credentialsCard", "pluginCard", "stepText", "copyUserId", "copyApiKey",
                                 "stepCopyUserId", "stepCopyApiKey", "regenerateButton", "toggleKey"}) {
            for (QWidget* w : s.page->findChildren<QWidget*>(QString::fromLatin1(name))) {
                if (!w->isVisibleTo(s.page))
                    continue;
                // The widget's right edge is mapped into page coordinates and compared with the
                // page width.
                const int edge = w->mapTo(s.page, QPoint(w->width(), 0)).x();
                if (edge > right)
                    past << u"%1 ends at %2"_qs.arg(QString::fromLatin1(name)).arg(edge);
            }
        }
        QVERIFY2(past.isEmpty(), qPrintable(past.join(u"; ")));
        // Setting VORNIX_GRAB saves a screenshot of the 360 px transactional layout to that path.
        if (width == 360 && tab == 0 && !qEnvironmentVariableIsEmpty("VORNIX_GRAB"))
            s.f.window->grab().save(qEnvironmentVariable("VORNIX_GRAB"));
    }
};

QTEST_MAIN(TestIntegrationsPage)
#include "tst_integrations_page.moc"
