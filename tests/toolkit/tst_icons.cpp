/*
 * Tests Icons. glyph must map a name to its codepoint, giving 0 for unknown, empty or partial
 * names. Styled suffixes fall back to a plain name unless an exact entry exists. Every icon name
 * the pages use must map to a nonzero codepoint that the icon font actually contains. pixmap must
 * be 24 device-independent pixels at the given pixel ratio, drawn opaquely in only the requested
 * colour, with a transparent corner. apply must set a label's text, font family and pixel size.
 */
#include "toolkit/icons.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QStandardPaths>
#include <QTest>

using vornix::toolkit::Icons;

class IconsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Test mode keeps QStandardPaths away from the user's real locations.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void glyphByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("codepoint");

        QTest::newRow("plain") << "visibility_off" << 0xe8f5u;
        // Names with an _outlined or _rounded suffix that have no entry of their own must resolve
        // through a fallback rather than give 0.
        QTest::newRow("styled name falls back") << "dashboard_outlined" << 0xe871u;
        QTest::newRow("rounded falls back") << "bar_chart_rounded" << 0xe26bu;
        // An exact entry takes precedence over stripping the suffix.
        QTest::newRow("an exact outline icon wins") << "people_outline" << 0xe7fcu;
        QTest::newRow("unknown") << "no_such_icon" << 0u;
        QTest::newRow("empty") << "" << 0u;
        // A prefix must not match, which shows the lookup is by whole name.
        QTest::newRow("prefix of a name") << "visib" << 0u;
    }

    void glyphByName()
    {
        QFETCH(QString, name);
        QFETCH(uint, codepoint);
        // glyph returns char32_t, so it is cast to uint to compare with the column type.
        QCOMPARE(uint(Icons::glyph(name)), codepoint);
    }

    void iconsThePagesUseAreInTheFont_data()
    {
        QTest::addColumn<QString>("name");
        // This list must stay in step with the icon names the pages pass; a page that starts using
        // a new icon needs its name added here to be checked.
        const char* names[] = {
            "lock", "lock_outline", "dashboard", "sms", "history", "contacts", "badge", "payments",
            "notifications", "person", "settings", "tune", "logout", "fingerprint", "face", "backspace",
            "visibility", "visibility_off", "error_outline", "check_circle", "refresh", "wifi_off",
            "cloud_off", "admin_panel_settings", "people", "bar_chart", "credit_card", "apartment",
            "campaign", "receipt", "receipt_long", "search", "search_off", "close", "chevron_right",
            "upload_file", "cloud_upload", "picture_as_pdf", "image", "send", "schedule_send",
            "person_add", "person_off", "create_new_folder", "folder_open", "folder_off",
            "content_copy", "open_in_new", "account_balance", "account_balance_wallet", "savings",
            "trending_up", "insights", "info_outline", "download", "delete_outline", "edit", "add",
            "add_circle_outline", "calendar_today", "schedule", "cell_tower", "chat_bubble", "mail",
            "chat", "layers", "shopping_cart", "local_shipping", "verified_user", "gpp_maybe", "key",
            "toll", "code", "groups", "block", "sms_failed", "photo_library", "arrow_back",
        };
        for (const char* n : names)
            QTest::newRow(n) << QString::fromLatin1(n);
    }

    void iconsThePagesUseAreInTheFont()
    {
        QFETCH(QString, name);
        const char32_t cp = Icons::glyph(name);
        // The nonzero check comes first, so an unknown name fails here rather than in the font
        // check.
        QVERIFY(cp != 0);
        // This asserts that the font itself has a glyph for the codepoint, not just that the table
        // lists it.
        QVERIFY(QFontMetrics(Icons::font(24)).inFontUcs4(uint(cp)));
    }

    void pixmapIsDrawnInTheColour_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<bool>("painted");

        QTest::newRow("1x") << "check_circle" << 1.0 << true;
        QTest::newRow("2x") << "lock" << 2.0 << true;
        QTest::newRow("unknown name stays empty") << "no_such_icon" << 1.0 << false;
    }

    void pixmapIsDrawnInTheColour()
    {
        QFETCH(QString, name);
        QFETCH(qreal, dpr);
        QFETCH(bool, painted);

        const QColor colour(0x16, 0xA3, 0x4A);
        const QPixmap pm = Icons::pixmap(name, 24, colour, dpr);
        QCOMPARE(pm.deviceIndependentSize().toSize(), QSize(24, 24));
        // For example, a ratio of 2 gives 48×48 physical pixels for the same 24×24 logical size.
        QCOMPARE(pm.size(), QSize(24, 24) * dpr);
        // Converting to one fixed format makes every pixel read the same way, whatever format the
        // pixmap has natively.
        const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
        int solid = 0;
        int other = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // Only fully opaque pixels are counted. Antialiased edge pixels with partial alpha
                // are ignored, so other counts only opaque pixels of a wrong colour.
                if (c.alpha() == 255 && c.rgb() == colour.rgb())
                    ++solid;
                else if (c.alpha() == 255)
                    ++other;
            }
        }
        // An unknown name must leave the pixmap with no pixel in the colour, and a known one must
        // paint at least one.
        QCOMPARE(solid > 0, painted);
        QCOMPARE(other, 0);
        // A transparent top-left corner shows the background was left unfilled.
        QCOMPARE(img.pixelColor(0, 0).alpha(), 0);
    }

    void labelShowsGlyph()
    {
        QLabel label;
        Icons::apply(&label, u"sms", 18, Qt::red);
        // apply must put the single glyph character in the label's text.
        QCOMPARE(label.text(), QString(QChar(0xe625)));
        QCOMPARE(label.font().family(), Icons::family());
        QCOMPARE(label.font().pixelSize(), 18);
    }
};

QTEST_MAIN(IconsTest)
#include "tst_icons.moc"
