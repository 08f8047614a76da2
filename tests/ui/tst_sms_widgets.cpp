/*
 * Tests the shared SMS widgets one at a time: the screen frame with its title bar, back, menu and
 * refresh controls, the pickers and their search sheet, the message field and its counter, count
 * chips, upload boxes, load states, result messages and the send confirmation sheet. Most tests
 * put one widget into a Kit, a window with its own navigator and root page. They then drive it
 * with mouse and key events and check accessible roles, names, sizes and colours. The PNG helpers
 * build image bytes for the thumbnail cases, including a file whose header declares a very large
 * size.
 */
#include "support/page_fixture.h"
#include "toolkit/accessibility.h"
#include "toolkit/overlay_host.h"
#include "widgets/comm_network.h"
#include "widgets/sms_widgets.h"

#include <QAccessible>
#include <QCoroTimer>
#include <QBuffer>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace vornix;
using namespace page_test;
using ui::UploadBox;

namespace {

// A page holding one frame or component, on a navigator of its own.
struct Kit {
    QWidget window;
    // The window owns the navigator through its parent; the page has no parent until resetTo hands
    // it to the navigator.
    toolkit::Navigator* nav = new toolkit::Navigator(&window);
    toolkit::Page* page = new toolkit::Page;

    Kit()
    {
        // The navigator is a child of a window without a layout, so it is sized by hand to match.
        window.resize(480, 860);
        nav->resize(480, 860);
        // add() appends to this vertical layout; its 16 px margins keep widgets off the page's
        // edges.
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(16, 16, 16, 16);
        nav->resetTo(page);
        window.show();
        // Processes the show so the window is laid out before a test adds widgets.
        QApplication::processEvents();
    }
    template <typename W>
    W* add(W* w)
    {
        // Each widget goes below those added before it; processing events lets it lay out and show
        // before the caller looks at it.
        page->layout()->addWidget(w);
        QApplication::processEvents();
        return w;
    }
    toolkit::OverlayHost* overlays() const { return nav->overlays(); }
    // Looks anywhere under the navigator by object name, which is where the tests find the sheets
    // that overlays open.
    QWidget* sheet(const char* name) const { return nav->findChild<QWidget*>(QString::fromLatin1(name)); }
};

void clickOn(QWidget* w)
{
    // QVERIFY returns from this helper only: a missing widget fails the test, but the caller
    // carries on.
    QVERIFY(w);
    QApplication::processEvents();
    // Clicks the centre of the widget's own rectangle.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

QList<QAbstractButton*> visibleRows(const QWidget* sheet)
{
    QList<QAbstractButton*> out;
    // Rows hidden by the search are left out, so the count is what the user sees.
    for (auto* b : sheet->findChildren<QAbstractButton*>(u"pickerRow"_qs))
        if (b->isVisibleTo(sheet))
            out << b;
    return out;
}

quint32 crc32Of(const QByteArray& data)
{
    // Bitwise CRC-32 as PNG chunks carry it: start from all ones, fold in each byte lowest bit
    // first, and invert at the end.
    quint32 crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray out;
    // The length is written big-endian and counts only the data; the CRC covers the type and the
    // data but not the length.
    const quint32 n = quint32(data.size());
    out.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    QByteArray body = QByteArray(type, 4) + data;
    out += body;
    const quint32 crc = crc32Of(body);
    out.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    return out;
}

// A PNG that declares width × height pixels, padded with junk image data to about `bytes`.
QByteArray declaredPng(quint32 width, quint32 height, int bytes)
{
    QByteArray ihdr;
    // Width and height are the header's first two big-endian fields; the five single bytes after
    // them complete the header.
    for (quint32 v : {width, height})
        ihdr.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    // Every PNG starts with the same eight-byte signature.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += pngChunk("IHDR", ihdr);
    // The IDAT data is filler rather than compressed pixels, so nothing can be decoded from it and
    // only the declared size matters.
    png += pngChunk("IDAT", QByteArray(bytes, '\x7f'));
    png += pngChunk("IEND", {});
    return png;
}

QByteArray realPng()
{
    // A real 120×80 image, encoded as PNG through a QBuffer into the returned array.
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(0x1A, 0x56, 0xDB));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Items that can share a name yet differ by id, to check the picker tells them apart by the whole
// item; the defaulted == compares both id and name.
struct Named {
    qint64 id;
    QString name;
    bool operator==(const Named&) const = default;
};

}

class TestSmsWidgets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        initTestEnvironment();
        toolkit::Accessibility::install();
    }

    // Every icon-only control of the frame and the kit is named for readers by its tooltip.
    void iconButtonsAreNamed_data()
    {
        // session decides whether the frame shows the menu button (signed in) or the back button;
        // the refresh, clear and remove buttons only appear once an action or value is set below.
        QTest::addColumn<bool>("session");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::newRow("menu") << true << "menuButton" << "Menu";
        QTest::newRow("back") << false << "backButton" << "Back";
        QTest::newRow("refresh") << false << "refreshButton" << "Refresh (F5)";
        QTest::newRow("picker clear") << false << "pickerClear" << "Clear";
        QTest::newRow("upload remove") << false << "uploadRemove" << "Remove";
    }
    void iconButtonsAreNamed()
    {
        QFETCH(bool, session);
        QFETCH(QString, button);
        QFETCH(QString, name);
        Fixture f;
        Kit k;
        auto* frame = k.add(new ui::SmsScaffold(session ? f.session.get() : nullptr, ui::DrawerPlace::other,
                                                std::nullopt, u"Send SMS"_qs));
        // Setting a refresh action is what makes the refresh button visible.
        frame->setRefreshAction([]() -> QCoro::Task<void> { co_return; });
        auto* picker = k.add(new ui::SenderPicker);
        picker->setItems({data::Sender{5, u"VORNIX"_qs}});
        picker->setValue(data::Sender{5, u"VORNIX"_qs});
        auto* upload = k.add(new UploadBox(u"Attach"_qs, u"PDF"_qs));
        upload->setPicked(data::PickedUpload{u"slip.pdf"_qs, QByteArray("%PDF-1.4")});
        // An onRemove handler makes the remove button visible.
        upload->setOnRemove([] {});
        // All these widgets share one page, so a single lookup by object name finds whichever
        // button the data row names.
        auto* w = k.page->findChild<QAbstractButton*>(button);
        QVERIFY(w);
        QVERIFY(w->isVisibleTo(k.page));
        QCOMPARE(w->toolTip(), name);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), name);
    }

    // The picker's clear button is no Tab stop between two fields (a stray Space there cleared
    // the choice unseen); Delete or Backspace on the field clears it, and readers hear so.
    void pickerClearsFromTheKeyboardOnly_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("delete") << int(Qt::Key_Delete);
        QTest::newRow("backspace") << int(Qt::Key_Backspace);
    }
    void pickerClearsFromTheKeyboardOnly()
    {
        QFETCH(int, key);
        Kit k;
        auto* before = k.add(new QLineEdit);
        before->setObjectName(u"before"_qs);
        auto* field = k.add(new ui::SenderPicker);
        auto* after = k.add(new QLineEdit);
        after->setObjectName(u"after"_qs);
        field->setItems({data::Sender{5, u"VORNIX"_qs}});
        field->setValue(data::Sender{5, u"VORNIX"_qs});
        int calls = 0;
        // A set value adds 100 and a clear adds 1, so one total tells both how many changes came
        // and of which kind.
        field->setOnChanged([&](std::optional<data::Sender> s) { calls += s ? 100 : 1; });
        k.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&k.window));
        before->setFocus();
        // Tab from the field before lands on the picker's box, and the next Tab goes straight on
        // to the field after, past the clear button; calls staying 0 shows no key changed the
        // value.
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), field->box());
        QTest::keyClick(field->box(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QCOMPARE(calls, 0);
        QTest::keyClick(after, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), field->box());
        // The chosen key clears the value once and leaves focus on the box.
        QTest::keyClick(field->box(), Qt::Key(key));
        QCOMPARE(calls, 1);
        QVERIFY(!field->hasValue());
        QCOMPARE(QApplication::focusWidget(), field->box());
        // The clearing is spoken through an announcer child that has the alert role.
        auto* announcer = field->findChild<QWidget*>(u"pickerAnnouncer"_qs);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(announcer);
        QCOMPARE(iface->role(), QAccessible::AlertMessage);
        QCOMPARE(iface->text(QAccessible::Name), u"Sender ID cleared"_qs);
        // A second press finds nothing chosen and calls no handler.
        QTest::keyClick(field->box(), Qt::Key(key));
        QCOMPARE(calls, 1);  // nothing left to clear
    }

    // A chip is a toggle for readers, named by its text; Space and Enter tap it, and the page,
    // not the tap, decides whether it is chosen.
    void countChipFromTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter);
    }
    void countChipFromTheKeyboard()
    {
        QFETCH(int, key);
        Kit k;
        // Label Failed, count 1200, not selected.
        auto* chip = k.add(new ui::CountChip(u"Failed"_qs, 1200, false, QColor(0xDC, 0x26, 0x26)));
        int taps = 0;
        QObject::connect(chip, &QAbstractButton::clicked, chip, [&] { ++taps; });
        k.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&k.window));
        chip->setFocus(Qt::TabFocusReason);
        QVERIFY(chip->hasFocus());
        // The key emits clicked once, but the chip stays unchecked; only setSelected checks it.
        QTest::keyClick(chip, Qt::Key(key));
        QCOMPARE(taps, 1);
        QVERIFY(!chip->isChecked());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(chip);
        QCOMPARE(iface->text(QAccessible::Name), chip->shownText());
        // shownText joins the label and the count with two spaces.
        QVERIFY(chip->shownText().startsWith(u"Failed  "_qs));
        QVERIFY(iface->state().checkable);
        QVERIFY(!iface->state().checked);
        chip->setSelected(true);
        QVERIFY(iface->state().checked);
    }

    // The message box is five lines high while short and grows with its text to nine lines,
    // then scrolls inside.
    void messageFieldGrowsToNineLines_data()
    {
        QTest::addColumn<int>("chars");
        QTest::addColumn<double>("lines");
        QTest::newRow("empty") << 0 << 5.0;
        QTest::newRow("800 characters") << 800 << 9.0;
    }
    void messageFieldGrowsToNineLines()
    {
        QFETCH(int, chars);
        QFETCH(double, lines);
        Kit k;
        auto* field = k.add(new ui::MessageField);
        QString text;
        // The phrase is repeated past the target length and then cut to exactly chars characters.
        while (text.size() < chars)
            text += u"Offer ends soon "_qs;
        field->editor()->setPlainText(text.left(chars));
        QPlainTextEdit* editor = field->editor();
        // Lines visible in the editor: the viewport's height less the document margin at top and
        // bottom, divided by the line spacing.
        const auto shownLines = [&] {
            const double margin = editor->document()->documentMargin() * 2;
            return (editor->viewport()->height() - margin) / editor->fontMetrics().lineSpacing();
        };
        // Polled for up to 2 s because the height follows the text after a delay; within half a
        // line counts as a match, and a failure shows the measured value.
        QVERIFY2(test::waitUntil([&] { return std::abs(shownLines() - lines) < 0.5; }, 2000),
                 qPrintable(QString::number(shownLines())));
        if (chars > 0)
            QVERIFY(editor->verticalScrollBar()->maximum() > 0);  // the rest scrolls inside
    }

    // Results and load errors are alerts that screen readers speak with their text.
    void alertsReachReaders()
    {
        Kit k;
        // showResult puts its text into the overlay host's message, read here through its
        // messageText label.
        ui::showResult(k.page, u"Message sent successfully."_qs);
        QVERIFY(test::waitUntil([&] { return k.overlays()->message() != nullptr; }));
        auto* text = k.overlays()->message()->findChild<QLabel*>(u"messageText"_qs);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(text);
        QCOMPARE(iface->role(), QAccessible::AlertMessage);
        QCOMPARE(iface->text(QAccessible::Name), u"Message sent successfully."_qs);

        // A LoadState in its error state exposes loadErrorText as an alert as well.
        auto* state = k.add(new ui::LoadState);
        state->setError(u"Failed to load sender IDs."_qs);
        auto* error = state->findChild<QLabel*>(u"loadErrorText"_qs);
        iface = QAccessible::queryAccessibleInterface(error);
        QCOMPARE(iface->role(), QAccessible::AlertMessage);
        QCOMPARE(iface->text(QAccessible::Name), u"Failed to load sender IDs."_qs);
    }
    // The openers of pages that went with a test's window continue from the event loop; without
    // a turn of it the last test's coroutines are never freed.
    void cleanup() { test::spin(10); }

    void showResultShowsOnlyTheLatest()
    {
        Kit k;
        // Each showResult replaces the message on show; the first overlay is then deleted or
        // hidden.
        ui::showResult(k.page, u"Saved"_qs);
        QApplication::processEvents();
        auto* first = k.overlays()->message();
        QVERIFY(first);
        QPointer<toolkit::Overlay> firstGuard(first);
        ui::showResult(k.page, u"Sending failed"_qs, true);
        QApplication::processEvents();
        auto* second = k.overlays()->message();
        QVERIFY(second && second != first);
        // Deleted or hidden both pass; the QPointer keeps the check from reading a freed overlay.
        QVERIFY(!firstGuard || !firstGuard->isVisible());
        QCOMPARE(second->findChild<QLabel*>(u"messageText"_qs)->text(), u"Sending failed"_qs);
        // Error results stay 5000 ms and others 4000 ms, read from the message's timer; the pixel
        // six in from the left edge, halfway down, differs between the two kinds.
        QCOMPARE(second->findChild<QTimer*>()->interval(), 5000);
        const QImage shot = second->grab().toImage();
        QCOMPARE(shot.pixelColor(6, shot.height() / 2).name(), u"#dc2626"_qs);

        ui::showResult(k.page, u"Sent"_qs);
        QApplication::processEvents();
        auto* green = k.overlays()->message();
        QCOMPARE(green->findChild<QTimer*>()->interval(), 4000);
        const QImage greenShot = green->grab().toImage();
        QCOMPARE(greenShot.pixelColor(6, greenShot.height() / 2).name(), u"#16a34a"_qs);
    }

    void confirmSend_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("result");
        QTest::newRow("confirm") << "confirm" << true;
        QTest::newRow("cancel") << "cancel" << false;
        QTest::newRow("tap outside") << "scrim" << false;
        QTest::newRow("back key") << "escape" << false;
    }
    void confirmSend()
    {
        QFETCH(QString, action);
        QFETCH(bool, result);
        Kit k;
        // The task opens the sheet and ends with true only when the user confirms; every way of
        // dismissing it gives false.
        auto task = ui::confirmSend(k.page, u"Send Now"_qs, u"Hello there"_qs,
                                    {{u"To"_qs, u"0771234567"_qs}, {u"Sender"_qs, u"VORNIX"_qs}}, u"Confirm send"_qs);
        QApplication::processEvents();
        QWidget* sheet = k.sheet("confirmSheet");
        QVERIFY(sheet);
        const auto values = sheet->findChildren<QLabel*>(u"confirmRowValue"_qs);
        // One value label per row, in the order the rows were given.
        QCOMPARE(values.size(), 2);
        QCOMPARE(values[0]->text(), u"0771234567"_qs);
        QCOMPARE(sheet->findChild<QLabel*>(u"confirmMessage"_qs)->text(), u"Hello there"_qs);
        // Lets the sheet settle for 300 ms so the click or key reaches it in its final place.
        test::spin(300);
        if (action == u"confirm")
            clickOn(sheet->findChild<QWidget*>(u"confirmButton"_qs));
        else if (action == u"cancel")
            clickOn(sheet->findChild<QWidget*>(u"cancelButton"_qs));
        else if (action == u"scrim")
            QTest::mouseClick(k.overlays()->topModal(), Qt::LeftButton, {}, QPoint(10, 10));
        else
            QTest::keyClick(k.overlays()->topModal(), Qt::Key_Escape);
        // The task is awaited only after the action; moving it hands it over to the await.
        QCOMPARE(test::await(std::move(task)), result);
    }

    // A long link or name wraps inside the message box and beside its row label: nothing runs
    // past the sheet's edge.
    void confirmSendWrapsLongWords()
    {
        Kit k;
        // A 141-character link and a 70-character name, neither with a space to break at.
        const QString link = u"https://example.test/"_qs + QString(120, u'a');
        auto task = ui::confirmSend(k.page, u"Schedule"_qs, link, {{u"Group"_qs, QString(70, u'G')}}, u"Schedule this SMS?"_qs);
        QApplication::processEvents();
        QWidget* sheet = k.sheet("confirmSheet");
        QVERIFY(sheet);
        test::spin(300);
        auto* box = sheet->findChild<QScrollArea*>(u"confirmMessageBox"_qs);
        auto* message = sheet->findChild<QLabel*>(u"confirmMessage"_qs);
        // The label fits the viewport's width and takes more than two lines, so it wrapped instead
        // of running wide.
        QVERIFY(message->width() <= box->viewport()->width());
        QVERIFY(message->height() > 2 * message->fontMetrics().lineSpacing());
        auto* value = sheet->findChild<QLabel*>(u"confirmRowValue"_qs);
        // The value's right edge, mapped into sheet coordinates, stays inside the sheet, and the
        // value spans more than one line.
        QVERIFY(value->mapTo(sheet, QPoint(value->width(), 0)).x() <= sheet->width());
        QVERIFY(value->height() > value->fontMetrics().lineSpacing());
        QTest::keyClick(k.overlays()->topModal(), Qt::Key_Escape);
        QCOMPARE(test::await(std::move(task)), false);
    }

    void loadStateRetries()
    {
        Kit k;
        int retries = 0;
        // Built with no error, so it starts on the spinner; the lambda counts retries.
        auto* state = k.add(new ui::LoadState(std::nullopt, [&] { ++retries; }));
        QVERIFY(state->findChild<QWidget*>(u"loadSpinner"_qs)->isVisible());
        QVERIFY(!state->findChild<QWidget*>(u"loadError"_qs)->isVisible());
        state->setError(u"Couldn't reach VORNIX. Check your connection."_qs);
        QApplication::processEvents();
        QVERIFY(!state->findChild<QWidget*>(u"loadSpinner"_qs)->isVisible());
        QCOMPARE(state->findChild<QLabel*>(u"loadErrorText"_qs)->text(), u"Couldn't reach VORNIX. Check your connection."_qs);
        auto* retry = state->findChild<QToolButton*>(u"retryButton"_qs);
        QCOMPARE(retry->text(), u"Try again"_qs);
        // Try again calls the retry callback once, within the click.
        clickOn(retry);
        QCOMPARE(retries, 1);
    }

    void pickerSearch_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("shown");
        // The search box appears only above six items: six gives none, seven gives one. The filter
        // ignores case: ITEM 1 matches only Item 1 among Item 1 to Item 7.
        QTest::newRow("six: no search") << 6 << "" << 6;
        QTest::newRow("seven: search box") << 7 << "" << 7;
        QTest::newRow("filter ignores case") << 7 << "ITEM 1" << 1;
        QTest::newRow("no matches") << 7 << "zzz" << 0;
    }
    void pickerSearch()
    {
        QFETCH(int, count);
        QFETCH(QString, query);
        QFETCH(int, shown);
        Kit k;
        auto* field = k.add(new ui::PickerField<QString>(u"Group"_qs, [](const QString& s) { return s; }));
        QStringList items;
        for (int i = 1; i <= count; ++i)
            items << QStringLiteral("Item %1").arg(i);
        field->setItems(items);
        field->setHint(u"Select group"_qs);
        QCOMPARE(field->shownText(), u"Select group"_qs);
        clickOn(field->findChild<QWidget*>(u"pickerBox"_qs));
        QWidget* sheet = k.sheet("pickerSheet");
        QVERIFY(sheet);
        auto* search = sheet->findChild<QLineEdit*>(u"pickerSearch"_qs);
        // Present exactly when there are more than six items.
        QCOMPARE(search != nullptr, count > 6);
        if (search) {
            QCOMPARE(search->placeholderText(), u"Search…"_qs);
            // The sheet focuses the search box, so typed keys go straight into it.
            QVERIFY(test::waitUntil([&] { return search->hasFocus(); }, 1000));
            QTest::keyClicks(search, query);
        }
        QCOMPARE(visibleRows(sheet).size(), shown);
        // The no-matches label shows only when the filter hides every row.
        QCOMPARE(sheet->findChild<QLabel*>(u"pickerNoMatches"_qs)->isVisibleTo(sheet), shown == 0);
        k.overlays()->closeAll();
    }

    void pickerChoosesFromItsCopy()
    {
        Kit k;
        auto* field = k.add(new ui::PickerField<Named>(u"Sender"_qs, [](const Named& n) { return n.name; }));
        // Two items share the label VORNIX and differ only by id.
        field->setItems({{1, u"VORNIX"_qs}, {2, u"VORNIX"_qs}, {3, u"SHOP"_qs}});
        std::optional<Named> chosen;
        int calls = 0;
        field->setOnChanged([&](std::optional<Named> n) {
            chosen = n;
            ++calls;
        });
        clickOn(field->findChild<QWidget*>(u"pickerBox"_qs));
        QWidget* sheet = k.sheet("pickerSheet");
        auto rows = visibleRows(sheet);
        QCOMPARE(rows.size(), 3);
        // The list reloads while the sheet is open; the tap still gives the item shown.
        field->setItems({{9, u"OTHER"_qs}});
        test::spin(300);
        // rows were read before the reload; tapping the second gives id 2, the item that row
        // showed, and nothing from the new list.
        clickOn(rows[1]);
        QVERIFY(test::waitUntil([&] { return calls == 1; }));
        QCOMPARE(chosen->id, 2);
        QCOMPARE(field->shownText(), u"VORNIX"_qs);

        // Of two equal labels only the chosen one carries the tick.
        field->setItems({{1, u"VORNIX"_qs}, {2, u"VORNIX"_qs}, {3, u"SHOP"_qs}});
        test::spin(300);
        clickOn(field->findChild<QWidget*>(u"pickerBox"_qs));
        QVERIFY(test::waitUntil([&] { return k.sheet("pickerSheet") != nullptr; }));
        rows = visibleRows(k.sheet("pickerSheet"));
        QList<bool> ticks;
        for (auto* r : rows)
            ticks << r->property("current").toBool();
        // Only the item with id 2 is current, though its label matches the first row's.
        QCOMPARE(ticks, (QList<bool>{false, true, false}));
        k.overlays()->closeAll();
        test::spin(50);
        QCOMPARE(calls, 1);  // dismissed: nothing changes

        // The clear button reports one more change, this time with no value.
        clickOn(field->findChild<QWidget*>(u"pickerClear"_qs));
        QCOMPARE(calls, 2);
        QVERIFY(!chosen);
        QVERIFY(!field->hasValue());
    }

    void emptyPickerShowsItsNote()
    {
        Kit k;
        auto* field = k.add(new ui::SenderPicker);
        // Set while there are no items, so the note shows and the box keeps its hint text.
        field->setEmptyNote(u"No approved sender IDs yet."_qs);
        QApplication::processEvents();
        auto* note = field->findChild<QLabel*>(u"pickerEmptyNote"_qs);
        QVERIFY(note->isVisible());
        QCOMPARE(note->palette().color(QPalette::WindowText).name(), u"#d97706"_qs);
        QCOMPARE(field->shownText(), u"Select sender ID"_qs);
        // A tap on an empty picker opens no sheet.
        clickOn(field->findChild<QWidget*>(u"pickerBox"_qs));
        test::spin(50);
        QVERIFY(!k.overlays()->hasModal());
        field->setItems({data::Sender{5, u"VORNIX"_qs}});
        QApplication::processEvents();
        QVERIFY(!note->isVisible());
    }

    void messageCounter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ownError");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("red");
        // The counter reads characters/limit · pages. Up to 160 plain characters fit one page;
        // past that each page holds 153, so 161 makes 2, 765 is exactly 5 and 766 makes 6, over
        // the five-page maximum. The Sinhala text is counted against 70 and tagged Unicode.
        QTest::newRow("empty") << "" << "" << "0/160 · 1 page" << "" << false;
        QTest::newRow("two pages") << QString(161, u'a') << "" << "161/153 · 2 pages" << "" << false;
        QTest::newRow("unicode") << u"ආයුබෝවන්"_qs << "" << "8/70 · 1 page (Unicode)" << "" << false;
        QTest::newRow("five pages") << QString(765, u'a') << "" << "765/153 · 5 pages" << "" << false;
        QTest::newRow("six pages") << QString(766, u'a') << "" << "766/153 · 6 pages" << "Too long — maximum 5 pages." << true;
        // An error the page sets itself replaces the too-long message, while the counter still
        // turns red and bold.
        QTest::newRow("own error wins") << QString(766, u'a') << "Enter a message" << "766/153 · 6 pages"
                                        << "Enter a message" << true;
    }
    void messageCounter()
    {
        QFETCH(QString, text);
        QFETCH(QString, ownError);
        QFETCH(QString, counter);
        QFETCH(QString, error);
        QFETCH(bool, red);
        Kit k;
        auto* field = k.add(new ui::MessageField(u"Type your message"_qs));
        // The field does not count by itself here; the test recomputes the SmsCount on every text
        // change and hands it over.
        QObject::connect(field->editor(), &QPlainTextEdit::textChanged, field,
                         [field] { field->setCount(data::SmsCount::of(field->text())); });
        field->editor()->setPlainText(text);
        if (!ownError.isEmpty())
            field->setErrorText(ownError);
        QApplication::processEvents();
        QCOMPARE(field->counterLabel()->text(), counter);
        // A hidden error label compares as empty.
        QCOMPARE(field->errorLabel()->isVisibleTo(field) ? field->errorLabel()->text() : QString(), error);
        QCOMPARE(field->counterLabel()->palette().color(QPalette::WindowText).name(),
                 red ? u"#b91c1c"_qs : u"#64748b"_qs);
        QCOMPARE(field->counterLabel()->font().bold(), red);
    }

    void uploadThumbnail_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("thumb");
        // PDF is chosen by extension whatever its case; a .png name with bytes that are no image
        // falls back to the icon, as does a PNG declaring 30000×30000 pixels over about 5 MB of
        // filler.
        QTest::newRow("pdf") << "slip.PDF" << QByteArray("%PDF-1.4 ...") << int(UploadBox::Thumb::pdf);
        QTest::newRow("image") << "slip.png" << realPng() << int(UploadBox::Thumb::image);
        QTest::newRow("not an image") << "notes.png" << QByteArray("hello") << int(UploadBox::Thumb::imageIcon);
        QTest::newRow("huge declared size") << "bomb.png" << declaredPng(30000, 30000, 5'000'000)
                                            << int(UploadBox::Thumb::imageIcon);
    }
    void uploadThumbnail()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, thumb);
        Kit k;
        auto* box = k.add(new UploadBox(u"Upload bank slip"_qs, u"JPG, PNG or PDF, up to 5 MB"_qs));
        // The box's colour changes from its empty colour to its picked colour once a file is set.
        QCOMPARE(box->colour().name(), u"#1a56db"_qs);
        box->setPicked(data::PickedUpload{name, bytes});
        QApplication::processEvents();
        QCOMPARE(int(box->thumb()), thumb);
        QCOMPARE(box->colour().name(), u"#16a34a"_qs);
        QCOMPARE(box->findChild<QLabel*>(u"uploadName"_qs)->text(), name);
        // The size label ends with the hint that a tap picks another file.
        QVERIFY(box->findChild<QLabel*>(u"uploadSize"_qs)->text().endsWith(u" · tap to change"));
        // Every thumb kind, the icon included, sets a pixmap.
        QVERIFY(!box->findChild<QLabel*>(u"uploadThumb"_qs)->pixmap().isNull());
    }

    void uploadBoxActions()
    {
        Kit k;
        auto* box = k.add(new UploadBox(u"Upload document"_qs, u"PDF, PNG or JPG"_qs));
        int picks = 0;
        int removals = 0;
        box->setOnPick([&] { ++picks; });
        // The remove button stays hidden while no onRemove handler is set, even with a file
        // picked.
        auto* remove = box->findChild<QToolButton*>(u"uploadRemove"_qs);
        box->setPicked(data::PickedUpload{u"letter.pdf"_qs, QByteArray(2048, 'x')});
        QApplication::processEvents();
        QVERIFY(!remove->isVisible());
        box->setOnRemove([&] { ++removals; });
        QApplication::processEvents();
        QVERIFY(remove->isVisible());
        QCOMPARE(remove->toolTip(), u"Remove"_qs);
        // Remove runs only its own handler; picks stays 0.
        clickOn(remove);
        QCOMPARE(removals, 1);
        QCOMPARE(picks, 0);
        // A click on the name label asks for a new file.
        clickOn(box->findChild<QLabel*>(u"uploadName"_qs));
        QCOMPARE(picks, 1);
        // An error text turns the box to its error colour.
        box->setErrorText(u"The file is too large."_qs);
        QCOMPARE(box->colour().name(), u"#b91c1c"_qs);
    }

    void barHeight_data()
    {
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("height");
        // The title bar is 56 px with a title alone and 62 px with a subtitle line.
        QTest::newRow("title only") << "" << 56;
        QTest::newRow("with subtitle") << "Promotional and transactional" << 62;
    }
    void barHeight()
    {
        QFETCH(QString, subtitle);
        QFETCH(int, height);
        Kit k;
        auto* frame = k.add(new ui::SmsScaffold(nullptr, ui::DrawerPlace::other, std::nullopt, u"Send SMS"_qs, subtitle));
        QApplication::processEvents();
        QCOMPARE(frame->titleBar()->height(), height);
        // With no session the frame shows back rather than menu.
        QVERIFY(frame->findChild<QWidget*>(u"backButton"_qs));
        QVERIFY(!frame->findChild<QWidget*>(u"menuButton"_qs));
    }

    void backHonoursCanPop_data()
    {
        QTest::addColumn<bool>("allow");
        QTest::addColumn<int>("depth");
        QTest::newRow("allowed") << true << 1;
        QTest::newRow("refused") << false << 2;
    }
    void backHonoursCanPop()
    {
        QFETCH(bool, allow);
        QFETCH(int, depth);
        // A page that answers canPop from a flag, so back can be refused.
        struct Guarded : toolkit::Page {
            bool allow = true;
            bool canPop() override { return allow; }
        };
        Kit k;
        auto* pushed = new Guarded;
        pushed->allow = allow;
        auto* frame = new ui::SmsScaffold(nullptr, ui::DrawerPlace::other, std::nullopt, u"Recharge"_qs);
        (new QVBoxLayout(pushed))->addWidget(frame);
        // The frame sits on a second page pushed above the Kit's page; the push's task is kept for
        // the rest of the test.
        [[maybe_unused]] auto task = k.nav->push(pushed);
        QApplication::processEvents();
        clickOn(frame->findChild<QWidget*>(u"backButton"_qs));
        // Allowed, back pops to depth 1; refused, the pushed page stays at depth 2.
        QCOMPARE(k.nav->depth(), depth);
    }

    void refreshRunsOnceAtATime()
    {
        Kit k;
        auto* frame = k.add(new ui::SmsScaffold(nullptr, ui::DrawerPlace::other, std::nullopt, u"History"_qs));
        auto* button = frame->findChild<QToolButton*>(u"refreshButton"_qs);
        // No refresh action yet, so no refresh button.
        QVERIFY(!button->isVisible());
        // Statics, so the coroutine lambda needs no captures; captures would live in the lambda
        // object rather than in the coroutine frame. Both are reset at the start of each run.
        static int runs = 0;
        static QTimer* gate = nullptr;
        runs = 0;
        QTimer timer;
        timer.setSingleShot(true);
        gate = &timer;
        frame->setRefreshAction([]() -> QCoro::Task<void> {
            ++runs;
            // Each run holds for 200 ms, long enough for the F5 below to arrive while it is still
            // running.
            gate->start(200);
            // Awaited as a timer: awaiting its private-signal timeout hands QCoro a null reference.
            co_await gate;
        });
        QApplication::processEvents();
        QVERIFY(button->isVisible());
        clickOn(button);
        // The click starts the action at once; the button gives way to the spinner until the
        // action finishes.
        QCOMPARE(runs, 1);
        QVERIFY(frame->refreshing());
        QVERIFY(!button->isVisible());
        QVERIFY(frame->findChild<QWidget*>(u"refreshSpinner"_qs)->isVisible());
        // F5 during a run starts nothing.
        QTest::keyClick(&k.window, Qt::Key_F5);
        QCOMPARE(runs, 1);
        QVERIFY(test::waitUntil([&] { return !frame->refreshing(); }));
        QVERIFY(button->isVisible());
        // Once the run has finished, F5 starts a second one.
        QTest::keyClick(&k.window, Qt::Key_F5);
        QCOMPARE(runs, 2);
        QVERIFY(test::waitUntil([&] { return !frame->refreshing(); }));
    }
};

QTEST_MAIN(TestSmsWidgets)
#include "tst_sms_widgets.moc"
