/*
 * Tests the contact widgets one at a time, each on a fresh navigator and page, with file picks
 * answered by a scripted chooser instead of a real dialog. The widget calls under test are
 * coroutine tasks. The helpers in the anonymous namespace start each task in the background and
 * let the test poll until it finishes, then read its result. While a task runs, the test drives
 * the overlays it opens with real mouse clicks and key presses. Results are checked through the
 * widgets' object names, texts, sizes and sampled pixel colours.
 */
#include "widgets/contact_widgets.h"

#include "platform/async.h"
#include "platform/gui/file_chooser.h"
#include "support/wait.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "toolkit/page.h"
#include "widgets/theme.h"
#include "widgets/ui_services.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace vornix;
using data::PickedUpload;

namespace {

// Shared result slot for one background task: done turns true only after value has been written,
// so a test that polls done can then read value. Until then value holds T's default.
template <typename T>
struct Run {
    bool done = false;
    T value{};
};

// Awaits the task, stores its result, then marks the run done, in that order, so done never shows
// true before the value is in place.
template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<Run<T>> run)
{
    run->value = co_await std::move(task);
    run->done = true;
}

// Starts a task without blocking the test and returns the slot it fills. Both the coroutine and
// the caller hold the shared_ptr, so the slot stays alive however long the task takes.
template <typename T>
std::shared_ptr<Run<T>> start(QCoro::Task<T> task)
{
    auto run = std::make_shared<Run<T>>();
    platform::fireAndForget(drive<T>(std::move(task), run), "test task");
    return run;
}

}

class TestContactWidgets : public QObject {
    Q_OBJECT
    platform::ScriptedFileChooser chooser;
    // Holds the files that sized() makes. Each test writes its own names into it, and Truncate
    // makes a reused name start over.
    QTemporaryDir dir;
    std::unique_ptr<toolkit::Navigator> nav;
    QPointer<toolkit::Page> page;

    // Makes a file of exactly size bytes by resizing it rather than writing data, and returns its
    // full path for the chooser to hand back.
    QString sized(const QString& name, qint64 size)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.resize(size);
        return f.fileName();
    }

    // Text of the message overlay's label, or an empty string when no message or label exists. A
    // test comparing against QString() therefore checks that no message was shown.
    QString messageText() const
    {
        auto* m = nav->overlays()->message();
        auto* label = m ? m->findChild<QLabel*>(u"messageText"_qs) : nullptr;
        return label ? label->text() : QString();
    }

    // Clicks near the top-left corner of the top modal layer, on the scrim rather than the
    // dialog's content. The click then runs at once so the overlay can react before the next
    // check.
    void clickScrim()
    {
        auto* layer = nav->overlays()->topModal();
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
        QApplication::processEvents();
    }

private Q_SLOTS:
    // The chooser is registered once for all tests. Each test scripts its answers in chooser.paths
    // and reads what the code asked for in chooser.calls.
    void initTestCase()
    {
        ui::applyTheme(*qApp);
        toolkit::Motion::setOverride(true);
        ui::services().fileChooser = &chooser;
        QVERIFY(dir.isValid());
    }

    // Every test gets a new navigator with a single page. The chooser's call log is emptied so a
    // count such as "one call" covers only the current test.
    void init()
    {
        nav = std::make_unique<toolkit::Navigator>();
        nav->resize(480, 800);
        nav->show();
        page = new toolkit::Page;
        nav->resetTo(page);
        chooser.calls.clear();
    }

    // Any message overlay is hidden while its navigator still exists. The navigator is then
    // destroyed and the loop spun briefly so work queued by the old widgets runs before the next
    // test builds new ones.
    void cleanup()
    {
        nav->overlays()->hideMessage();
        nav.reset();
        test::spin(5);
    }

    // The size rows sit at the limit: 2097152 is 2 × 1024 × 1024 and is accepted, one byte more is
    // refused. "contacts.CSV" shows that upper-case extensions pass. The xlsx row is both wrong
    // type and too large, and the type text is shown.
    void contactFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");  // -1: no such file
        QTest::addColumn<QString>("message");  // empty: handed over

        QTest::newRow("2 MB exactly") << u"contacts.CSV"_qs << qint64(2097152) << QString();
        QTest::newRow("one byte over") << u"contacts.csv"_qs << qint64(2097153) << u"That file is over 2 MB."_qs;
        QTest::newRow("3 MB, left unread") << u"big.txt"_qs << qint64(3 << 20) << u"That file is over 2 MB."_qs;
        QTest::newRow("txt") << u"numbers.txt"_qs << qint64(40) << QString();
        QTest::newRow("no extension") << u"numbers"_qs << qint64(40) << u"Choose a .CSV or .TXT file."_qs;
        QTest::newRow("wrong type and too large: the type text")
            << u"sheet.xlsx"_qs << qint64(3 << 20) << u"Choose a .CSV or .TXT file."_qs;
        QTest::newRow("unreadable") << u"gone.csv"_qs << qint64(-1) << u"Couldn't open that file."_qs;
    }

    // A negative size skips file creation, so the chooser returns a path that does not exist. A
    // result is present exactly when no message was shown, and its bytes match the file size. One
    // chooser call is made, limited to csv and txt and to the shared byte limit.
    void contactFile()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, message);
        chooser.paths = {size < 0 ? dir.filePath(name) : sized(name, size)};
        auto run = start(ui::pickContactFile(page));
        QVERIFY(test::waitUntil([&] { return run->done; }));
        QCOMPARE(messageText(), message);
        QCOMPARE(run->value.has_value(), message.isEmpty());
        if (run->value)
            QCOMPARE(run->value->bytes.size(), size);
        QCOMPARE(chooser.calls.size(), 1);
        QCOMPARE(chooser.calls[0].extensions, (QStringList{u"csv"_qs, u"txt"_qs}));
        QCOMPARE(chooser.calls[0].maxBytes, ui::kContactFileMaxBytes);
    }

    // A nullopt path scripts a cancelled pick: no result and no message.
    void contactFileCancelled()
    {
        chooser.paths = {std::nullopt};
        auto run = start(ui::pickContactFile(page));
        QVERIFY(test::waitUntil([&] { return run->done; }));
        QVERIFY(!run->value);
        QVERIFY(messageText().isEmpty());
    }

    void confirmDelete_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("result");
        QTest::newRow("action") << u"action"_qs << true;
        QTest::newRow("cancel") << u"cancel"_qs << false;
        QTest::newRow("click outside") << u"scrim"_qs << false;
        QTest::newRow("escape") << u"escape"_qs << false;
    }

    // The dialog is looked up right after start() because it opens before the task's first
    // suspension. The events are processed before its labels are read. Of the four ways out, only
    // the action button yields true.
    void confirmDelete()
    {
        QFETCH(QString, how);
        QFETCH(bool, result);
        auto run = start(ui::confirmDelete(page, u"0771234567 will be removed."_qs, u"Remove contact?"_qs, u"Remove"_qs));
        auto* dialog = nav->overlays()->topModal();
        QVERIFY(dialog);
        QApplication::processEvents();
        QCOMPARE(dialog->findChild<QLabel*>(u"confirmTitle"_qs)->text(), u"Remove contact?"_qs);
        QCOMPARE(dialog->findChild<QPushButton*>(u"confirmAction"_qs)->text(), u"Remove"_qs);
        if (how == u"action")
            QTest::mouseClick(dialog->findChild<QPushButton*>(u"confirmAction"_qs), Qt::LeftButton);
        else if (how == u"cancel")
            QTest::mouseClick(dialog->findChild<QPushButton*>(u"confirmCancel"_qs), Qt::LeftButton);
        else if (how == u"scrim")
            clickScrim();
        else
            QTest::keyClick(dialog->findChild<QPushButton*>(u"confirmCancel"_qs), Qt::Key_Escape);
        QVERIFY(test::waitUntil([&] { return run->done; }));
        QCOMPARE(run->value, result);
    }

    // The dialog is as tall as its content: no scroll bar at the texts the pages ask with.
    void confirmDeleteFitsItsText_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<int>("width");  // of the window
        QTest::newRow("group") << u"Delete group?"_qs
                               << u"\"Friends & Family\" and its 1,500 number(s) will be deleted. This can't be undone."_qs
                               << u"Delete"_qs << QString() << 480;
        QTest::newRow("short group, narrow window")
            << u"Delete group?"_qs << u"\"Team\" and its 0 number(s) will be deleted. This can't be undone."_qs
            << u"Delete"_qs << QString() << 360;
        QTest::newRow("contact") << u"Remove contact?"_qs
                                 << u"0771234567 will be removed from your contacts. Groups that already include it keep "
                                    "their copy."_qs
                                 << u"Remove"_qs << QString() << 480;
        QTest::newRow("with icon") << u"Generate a new API key?"_qs
                                   << u"This immediately invalidates your current key. Any integration still using it "
                                      "will stop working until you update it with the new key."_qs
                                   << u"Yes, Regenerate"_qs << u"gpp_maybe"_qs << 480;
        // A name without blanks wraps inside itself instead of running past the dialog's edge.
        QTest::newRow("long word") << u"Delete group?"_qs
                                   << u"\""_qs + QString(90, u'W') + u"\" and its 3 number(s) will be deleted."_qs
                                   << u"Delete"_qs << QString() << 480;
    }
    // The window is resized first so the dialog lays out at that width, and the loop is spun so
    // its layout settles before measuring. The label's height must equal heightForWidth at its
    // width, or the wrapped text would be clipped. Cancel ends the task so it does not outlive the
    // test.
    void confirmDeleteFitsItsText()
    {
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, action);
        QFETCH(QString, icon);
        QFETCH(int, width);
        nav->resize(width, 800);
        auto run = start(ui::confirmDelete(page, message, title, action, icon));
        auto* dialog = nav->overlays()->topModal();
        QVERIFY(dialog);
        test::spin(30);
        auto* scroll = dialog->findChild<QScrollArea*>(u"overlayScroll"_qs);
        QVERIFY(scroll);
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        QVERIFY(scroll->widget()->height() <= scroll->viewport()->height());
        // Nothing is cut at the side: the content and its text stay within the dialog.
        QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
        auto* text = dialog->findChild<QLabel*>(u"confirmMessage"_qs);
        QVERIFY(text->mapTo(scroll->viewport(), QPoint(text->width(), 0)).x() <= scroll->viewport()->width());
        QCOMPARE(text->height(), text->heightForWidth(text->width()));
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"confirmCancel"_qs), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return run->done; }));
    }

    // closeOverlay from inside the form ends the sheet with the given value, which the task
    // returns as a QVariant. Closing by the sheet's cross returns no value.
    void formSheetGivesWhatTheFormCloses()
    {
        auto* form = new QPushButton(u"Save"_qs);
        connect(form, &QPushButton::clicked, form, [form] { toolkit::closeOverlay(form, u"Contact added."_qs); });
        auto run = start(ui::showFormSheet(page, form, u"Add New Contact"_qs));
        QApplication::processEvents();
        QTest::mouseClick(form, Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return run->done; }));
        QCOMPARE(run->value.value_or(QVariant()).toString(), u"Contact added."_qs);

        auto* other = new QWidget;
        run = start(ui::showFormSheet(page, other, u"Add New Contact"_qs));
        QApplication::processEvents();
        QTest::mouseClick(ui::FormSheet::of(other)->closeButton(), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return run->done; }));
        QVERIFY(!run->value);
    }

    // A busy form keeps its sheet: the cross, the scrim and Esc do nothing until it is idle.
    void busyFormSheetStaysOpen()
    {
        auto* form = new QWidget;
        auto run = start(ui::showFormSheet(page, form, u"Bulk Upload Contacts"_qs));
        QApplication::processEvents();
        auto* sheet = ui::FormSheet::of(form);
        QVERIFY(sheet);
        sheet->setBusy(true);
        QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        clickScrim();
        QVERIFY(!nav->overlays()->dismissTop());
        QTest::keyClick(nav->overlays()->topModal(), Qt::Key_Escape);
        test::spin(20);
        QVERIFY(!run->done);
        sheet->setBusy(false);
        QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return run->done; }));
        QVERIFY(!run->value);
    }

    void gradientButton_data()
    {
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("runs");
        QTest::newRow("action") << true << false << true;
        QTest::newRow("action but busy") << true << true << false;
        QTest::newRow("no action") << false << false << false;
    }

    // The button runs its handler only when one is set and it is not busy. The pixel a few rows
    // down at the centre is the fixed grey exactly in the cases where the click did nothing, so
    // the inactive look and the ignored click go together.
    void gradientButton()
    {
        QFETCH(bool, withAction);
        QFETCH(bool, busy);
        QFETCH(bool, runs);
        QWidget holder;
        auto* button = new ui::GradientButton(u"Save Contact"_qs, u"check"_qs, ui::contactColors::indigoBlue, &holder);
        int ran = 0;
        if (withAction)
            button->setOnPressed([&] { ++ran; });
        button->setBusy(busy);
        holder.resize(320, 80);
        button->setGeometry(10, 10, 300, 50);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(ran, runs ? 1 : 0);
        const QImage shot = button->grab().toImage();
        const QColor top = shot.pixelColor(shot.width() / 2, 3);
        const bool grey = top == QColor(0xD1, 0xD5, 0xDB);
        QCOMPARE(grey, !runs);
    }

    // The looks of an empty note: which parts it has, whether it stands on a white panel, and
    // where a page's own part (a button) goes.
    void emptyNoteLooks_data()
    {
        QTest::addColumn<QString>("look");
        QTest::addColumn<bool>("hasIcon");
        QTest::addColumn<bool>("hasTitle");
        QTest::addColumn<bool>("onPanel");
        QTest::newRow("list") << u"list"_qs << true << false << false;
        QTest::newRow("line") << u"line"_qs << false << false << false;
        QTest::newRow("panel") << u"panel"_qs << true << true << true;
    }
    // The default Look is the "list" look: icon and text, no title, no panel. The label count is
    // the text plus one each for icon and title. Plain-text format makes markup such as "<b>" show
    // literally. The sample row is scaled by the device pixel ratio so it hits the same spot on
    // high-density screens.
    void emptyNoteLooks()
    {
        QFETCH(QString, look);
        QFETCH(bool, hasIcon);
        QFETCH(bool, hasTitle);
        QFETCH(bool, onPanel);
        const ui::EmptyNote::Look chosen = look == u"line"_qs    ? ui::EmptyNote::line()
                                           : look == u"panel"_qs ? ui::EmptyNote::panel(ui::colors::primary, 17, 10)
                                                                 : ui::EmptyNote::Look{};
        QWidget holder;
        auto* column = new QVBoxLayout(&holder);
        auto* note = new ui::EmptyNote(u"badge"_qs, u"<b>None</b> yet"_qs, u"Add one & see"_qs, chosen);
        column->addWidget(note);
        auto* extra = new QPushButton(u"Request"_qs);
        note->column()->addWidget(extra);
        holder.resize(360, 320);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        QCOMPARE(note->title(), hasTitle ? u"<b>None</b> yet"_qs : QString());
        QCOMPARE(note->titleLine() != nullptr, hasTitle);
        QCOMPARE(note->findChildren<QLabel*>().size(), 1 + int(hasIcon) + int(hasTitle));
        QCOMPARE(note->textLine()->textFormat(), Qt::PlainText);
        if (hasTitle)
            QCOMPARE(note->titleLine()->textFormat(), Qt::PlainText);
        // The page's part stands under the text, on the panel when there is one.
        QVERIFY(extra->mapTo(note, QPoint()).y() > note->textLine()->mapTo(note, QPoint()).y());
        const QImage shot = note->grab().toImage();
        const bool white = shot.pixelColor(shot.width() / 2, 8 * shot.devicePixelRatio()) == QColor(Qt::white);
        QCOMPARE(white, onPanel);
    }

    // With no file the box shows a prompt and the caller's hint. With a file it shows the name and
    // size: 1536 bytes, or 1.5 KB, shows as "2 KB". A click calls the pick handler even while a
    // file is shown, and setPicked(nullopt) brings the prompt back.
    void filePickBoxLines()
    {
        ui::FilePickBox box(u"One phone number per line, max 2MB"_qs);
        QCOMPARE(box.firstLine(), u"Tap to choose a .CSV file"_qs);
        QCOMPARE(box.secondLine(), u"One phone number per line, max 2MB"_qs);
        box.setPicked(PickedUpload{u"list & more.csv"_qs, QByteArray(1536, 'x')});
        QCOMPARE(box.firstLine(), u"list & more.csv"_qs);
        QCOMPARE(box.secondLine(), u"2 KB · tap to change"_qs);
        int picks = 0;
        box.setOnPick([&picks] { ++picks; });
        box.resize(300, 116);
        box.show();
        // A shown file does not stop a new pick.
        QTest::mouseClick(&box, Qt::LeftButton);
        QCOMPARE(picks, 1);
        box.setPicked(std::nullopt);
        QCOMPARE(box.firstLine(), u"Tap to choose a .CSV file"_qs);
    }
};

QTEST_MAIN(TestContactWidgets)
#include "tst_contact_widgets.moc"
