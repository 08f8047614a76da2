/*
 * Tests the upload picker. chooseUpload opens a source sheet on a page, and a scripted file
 * chooser answers with a queued path. The picker then checks the type and size, turns photos into
 * JPEG, or shows a message. choose() drives one whole pick: it queues the answer, starts the pick
 * through fireAndForget with drive() saving the result into a shared Run, taps a sheet entry or
 * dismisses the sheet, and waits for the end. Sparse files test the size limits without writing
 * the bytes, and the last tests call readChosenFile and the QFileDialog-based chooser directly.
 */
#include "widgets/upload_picker.h"

#include "platform/async.h"
#include "platform/gui/file_chooser.h"
#include "support/wait.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "toolkit/page.h"
#include "widgets/ui_services.h"

#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace vornix;
using data::PickedUpload;

namespace {

// kSlip lists what the messages show as the defaults, in their order; kNoc's order appears as
// "PDF, PNG, JPG, JPEG".
const QStringList kSlip{u"jpg"_qs, u"jpeg"_qs, u"png"_qs, u"webp"_qs, u"pdf"_qs};
const QStringList kNoc{u"pdf"_qs, u"png"_qs, u"jpg"_qs, u"jpeg"_qs};

// Held by shared_ptr, so it outlives choose() if the pick is still running when the wait gives up.
struct Run {
    bool done = false;
    std::optional<PickedUpload> value;
};

QCoro::Task<void> drive(QCoro::Task<std::optional<PickedUpload>> task, std::shared_ptr<Run> run)
{
    run->value = co_await std::move(task);
    run->done = true;
}

// Encodes a solid ARGB image as PNG in memory; the fill may be transparent.
QByteArray png(int w, int h, const QColor& fill)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(fill);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// A JPEG of w × h with an EXIF orientation tag: 6 means "turn 90° clockwise to show".
QByteArray jpegWithOrientation(int w, int h, quint16 orientation)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    // Little-endian TIFF with one IFD entry: tag 0x0112, type SHORT, count 1.
    QByteArray tiff = QByteArray::fromHex("49492a0008000000" "0100" "120103000100000000000000" "00000000");
    // Writes the low byte, then the high byte, as the little-endian header requires; orientation 6
    // writes 0x06 then 0x00.
    tiff[8 + 2 + 8] = char(orientation & 0xff);
    tiff[8 + 2 + 9] = char(orientation >> 8);
    // The length is given explicitly because the header holds zero bytes, where a C string would
    // stop.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // A JPEG segment length counts its own two length bytes but not the marker.
    const int len = int(payload.size()) + 2;
    QByteArray app1 = QByteArray::fromHex("ffe1");
    app1.append(char(len >> 8)).append(char(len & 0xff)).append(payload);
    // APP1 goes right after the 2-byte start-of-image marker.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

}

class TestUploadPicker : public QObject {
    Q_OBJECT
    platform::ScriptedFileChooser chooser;
    QTemporaryDir dir;
    std::unique_ptr<toolkit::Navigator> nav;
    // QPointer because the navigator owns the page and destroys it in cleanup.
    QPointer<toolkit::Page> page;

    QString file(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return f.fileName();
    }
    // A sparse file: its size is on disk, its bytes are not.
    QString sized(const QString& name, qint64 size)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // resize extends the file without writing its bytes.
        f.resize(size);
        return f.fileName();
    }

    QString messageText() const
    {
        // Text of the message the picker shows when it refuses; empty when none is shown.
        auto* m = nav->overlays()->message();
        auto* label = m ? m->findChild<QLabel*>(u"messageText"_qs) : nullptr;
        return label ? label->text() : QString();
    }

    // Opens the source sheet, taps `entry` (none: dismisses the sheet) and gives what came back.
    std::optional<PickedUpload> choose(QStringList extensions, std::optional<QString> path,
                                       const char* entry = "sourceFiles")
    {
        chooser.paths = {path};
        auto run = std::make_shared<Run>();
        // The slot cannot co_await, so the pick runs detached and drive() stores its result in
        // run.
        platform::fireAndForget(drive(ui::chooseUpload(page, extensions, u"Bank slip"_qs), run), "test pick");
        auto* sheet = nav->overlays()->topModal();
        // Without a sheet the pick cannot go on.
        if (!sheet)
            return std::nullopt;
        // Lets the sheet finish showing before it is clicked.
        QApplication::processEvents();
        if (entry)
            QTest::mouseClick(sheet->findChild<QPushButton*>(QString::fromLatin1(entry)), Qt::LeftButton);
        else
            nav->overlays()->dismissTop();
        // A pick still running after 8 s counts as no result.
        test::waitUntil([&] { return run->done; }, 8000);
        return run->done ? run->value : std::nullopt;
    }

private Q_SLOTS:
    void initTestCase()
    {
        toolkit::Motion::setOverride(true);
        ui::services().fileChooser = &chooser;
        QVERIFY(dir.isValid());
    }

    void init()
    {
        nav = std::make_unique<toolkit::Navigator>();
        nav->resize(480, 800);
        nav->show();
        page = new toolkit::Page;
        nav->resetTo(page);
        chooser.calls.clear();
    }

    void cleanup()
    {
        nav->overlays()->hideMessage();
        nav.reset();
        // Lets pending events, such as deferred deletes, run before the next test.
        test::spin(5);
    }

    void typeAndSize_data()
    {
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("message");  // empty: handed over

        // 5242880 is 5 × 1024 × 1024, and the limit includes it; one byte more is refused yet
        // still shown as 5.00 MB. Type is checked before size, so setup.exe at 6 MB gets the type
        // message.
        QTest::newRow("exactly 5 MB passes") << kSlip << u"slip.pdf"_qs << qint64(5242880) << QString();
        QTest::newRow("one byte over") << kSlip << u"slip.pdf"_qs << qint64(5242881)
                                       << u"The file must be 5 MB or smaller (this one is 5.00 MB)."_qs;
        QTest::newRow("type is compared in lower case") << kNoc << u"Report.Final.PDF"_qs << qint64(10) << QString();
        QTest::newRow("wrong type and too large: the type text") << kNoc << u"setup.exe"_qs << qint64(6 << 20)
                                                                 << u"Upload a PDF, PNG, JPG, JPEG file."_qs;
        QTest::newRow("pdf only") << QStringList{u"pdf"_qs} << u"scan.png"_qs << qint64(10) << u"Upload a PDF file."_qs;
        QTest::newRow("no extension") << QStringList{u"pdf"_qs} << u"README"_qs << qint64(10) << u"Upload a PDF file."_qs;
        QTest::newRow("empty list means the slip defaults") << QStringList{} << u"slip.webp"_qs << qint64(10) << QString();
        QTest::newRow("only unusable entries means the defaults")
            << QStringList{u"*"_qs, u" "_qs} << u"slip.exe"_qs << qint64(10) << u"Upload a JPG, JPEG, PNG, WEBP, PDF file."_qs;
        QTest::newRow("entries are trimmed, lower-cased, dot-less")
            << QStringList{u" .PDF"_qs} << u"a.png"_qs << qint64(10) << u"Upload a PDF file."_qs;
    }

    void typeAndSize()
    {
        QFETCH(QStringList, extensions);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, message);

        const auto picked = choose(extensions, sized(name, size));
        QCOMPARE(messageText(), message);
        // Handed over exactly when no message appears, with as many bytes as the sparse file's
        // size.
        QCOMPARE(picked.has_value(), message.isEmpty());
        if (picked) {
            QCOMPARE(picked->name, name);
            QCOMPARE(picked->bytes.size(), size);
        }
    }

    // What reaches the chooser's filter and the sheet's line under "Choose a file".
    void extensionsReachTheChooserNormalised()
    {
        // A null entry dismisses the sheet, so the chooser is never asked.
        choose({u" .PDF"_qs, u"Png"_qs, u"p-f"_qs, u"pdf"_qs}, std::nullopt, nullptr);
        QCOMPARE(chooser.calls.size(), 0);  // the sheet was dismissed: no chooser
        QVERIFY(messageText().isEmpty());

        chooser.paths = {std::nullopt};
        auto run = std::make_shared<Run>();
        platform::fireAndForget(drive(ui::chooseUpload(page, {u" .PDF"_qs, u"Png"_qs, u"p-f"_qs, u"pdf"_qs},
                                                       u"Signed NOC document"_qs),
                                      run),
                                "test pick");
        auto* sheet = nav->overlays()->topModal();
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<QLabel*>(u"uploadSourceTitle"_qs)->text(), u"Signed NOC document"_qs);
        // " .PDF" becomes pdf and "Png" becomes png, "p-f" is dropped and the second pdf is
        // merged, then they are shown in upper case.
        QCOMPARE(sheet->findChild<QLabel*>(u"sourceExtensions"_qs)->text(), u"PDF, PNG"_qs);
        QTest::mouseClick(sheet->findChild<QPushButton*>(u"sourceFiles"_qs), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return run->done; }));
        QVERIFY(!run->value);  // the chooser was cancelled
        QVERIFY(messageText().isEmpty());
        QCOMPARE(chooser.calls.size(), 1);
        QCOMPARE(chooser.calls[0].extensions, (QStringList{u"pdf"_qs, u"png"_qs}));
        // The chooser is also given the upload limit.
        QCOMPARE(chooser.calls[0].maxBytes, ui::kUploadMaxBytes);
    }

    void photos_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QString>("handedName");  // empty: refused
        QTest::addColumn<QString>("message");

        // Photos come back as JPEG named by the part before the first dot plus ".jpg"; a .JPEG
        // name is kept as is.
        QTest::newRow(".PNG becomes .jpg") << u"beach.PNG"_qs << kSlip << u"beach.jpg"_qs << QString();
        QTest::newRow(".JPEG keeps its name") << u"IMG_01.JPEG"_qs << kSlip << u"IMG_01.JPEG"_qs << QString();
        QTest::newRow("cut at the first dot") << u"holiday.beach.heic"_qs << kSlip << u"holiday.jpg"_qs << QString();
        QTest::newRow("no dot") << u"snapshot"_qs << kSlip << u"snapshot.jpg"_qs << QString();
        // scan.png becomes scan.jpg, which fails a PDF-only list.
        QTest::newRow("renamed photos meet the type test too") << u"scan.png"_qs << QStringList{u"pdf"_qs} << QString()
                                                               << u"Upload a PDF file."_qs;
    }

    void photos()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, extensions);
        QFETCH(QString, handedName);
        QFETCH(QString, message);

        const auto picked = choose(extensions, file(name, png(40, 30, Qt::blue)), "sourcePhotos");
        QCOMPARE(messageText(), message);
        QCOMPARE(picked.has_value(), !handedName.isEmpty());
        if (picked) {
            QCOMPARE(picked->name, handedName);
            QVERIFY(picked->bytes.startsWith("\xff\xd8"));  // JPEG, whatever the file was
        }
        // The photo entry asks the chooser for an image.
        QVERIFY(chooser.calls.value(0).image);
    }

    void photoIsFittedFlattenedAndTurned()
    {
        // 4000 × 3000 with a transparent left half.
        QImage big(4000, 3000, QImage::Format_ARGB32);
        big.fill(Qt::transparent);
        {
            QPainter p(&big);
            p.fillRect(2000, 0, 2000, 3000, Qt::black);
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        big.save(&buffer, "PNG");
        auto picked = choose(kSlip, file(u"big.png"_qs, bytes), "sourcePhotos");
        QVERIFY(picked);
        QImage out = QImage::fromData(picked->bytes, "JPEG");
        // 4000 × 3000 is scaled down to 2200 × 1650, keeping 4:3.
        QCOMPARE(out.size(), QSize(2200, 1650));
        // The transparent half is flattened onto white.
        QVERIFY(qGray(out.pixel(100, 100)) > 245);  // was see-through: white
        QVERIFY(qGray(out.pixel(2100, 100)) < 10);

        picked = choose(kSlip, file(u"turned.jpg"_qs, jpegWithOrientation(300, 200, 6)), "sourcePhotos");
        QVERIFY(picked);
        // Orientation 6 turns the 300 × 200 picture into 200 × 300.
        QCOMPARE(QImage::fromData(picked->bytes, "JPEG").size(), QSize(200, 300));

        picked = choose(kSlip, file(u"small.png"_qs, png(120, 80, Qt::green)), "sourcePhotos");
        QVERIFY(picked);
        QCOMPARE(QImage::fromData(picked->bytes, "JPEG").size(), QSize(120, 80));  // never enlarged
    }

    void failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("entry");
        QTest::newRow("photo that is no picture") << u"garbage"_qs << u"sourcePhotos"_qs;
        QTest::newRow("missing file") << u"missing"_qs << u"sourceFiles"_qs;
        QTest::newRow("a folder") << u"folder"_qs << u"sourceFiles"_qs;
        QTest::newRow("a FIFO is never opened") << u"fifo"_qs << u"sourceFiles"_qs;
        QTest::newRow("a FIFO photo") << u"fifo"_qs << u"sourcePhotos"_qs;
    }

    void failures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, entry);
        QString path;
        if (kind == u"garbage")
            path = file(u"photo.png"_qs, "not a picture at all");
        else if (kind == u"missing")
            path = dir.filePath(u"nowhere.pdf"_qs);
        else if (kind == u"folder")
            path = dir.path();
        else {
            path = dir.filePath(u"pipe.pdf"_qs);
            QFile::remove(path);
            // mkfifo makes a named pipe; opening it for reading waits for a writer, which would
            // hang the pick.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        const auto picked = choose(kSlip, path, entry.toLatin1().constData());
        QVERIFY(!picked);
        // Every kind of failure gives the same message and no result.
        QCOMPARE(messageText(), u"Couldn't open that file. Please try another."_qs);
    }

    void cancelGivesNothing()
    {
        // Dismissing, cancelling the file chooser and cancelling the photo chooser all give
        // nothing and no message.
        QVERIFY(!choose(kSlip, std::nullopt, nullptr));
        QVERIFY(!choose(kSlip, std::nullopt, "sourceFiles"));
        QVERIFY(!choose(kSlip, std::nullopt, "sourcePhotos"));
        QVERIFY(messageText().isEmpty());
    }

    // A 2 GiB file is refused by its size, unread.
    void hugeFileIsNotRead()
    {
        // 2 << 30 is 2 GiB, sparse; 2147483648 / 1048576 gives 2048.00 MB.
        const QString path = sized(u"huge.pdf"_qs, qint64(2) << 30);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const auto picked = choose(kSlip, path);
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        QVERIFY(!picked);
        QCOMPARE(messageText(), u"The file must be 5 MB or smaller (this one is 2048.00 MB)."_qs);
        // ru_maxrss is in kilobytes here, as the failure text says; under 64 MiB of growth shows
        // the file was not loaded.
        QVERIFY2(after.ru_maxrss - before.ru_maxrss < 64 * 1024,
                 qPrintable(QString::number(after.ru_maxrss - before.ru_maxrss) + u" KB more at peak"_qs));
        QFile::remove(path);
    }

    // The shared reading rule below the dialog: the limit is inclusive, and a refused file keeps
    // its name and size but no bytes.
    void readChosenFileLimit()
    {
        const QString path = sized(u"grow.csv"_qs, 100);
        // A limit equal to the size still reads the whole file.
        const platform::ChosenFile ok = platform::readChosenFile(path, 100);
        QCOMPARE(ok.bytes.size(), 100);
        QVERIFY(!ok.tooLarge);
        // One byte under the size marks the file too large, with no bytes but its name and size
        // kept.
        const platform::ChosenFile over = platform::readChosenFile(path, 99);
        QVERIFY(over.tooLarge);
        QVERIFY(over.bytes.isEmpty());
        QCOMPARE(over.size, 100);
        QCOMPARE(over.name, u"grow.csv"_qs);
    }

    // The desktop's own dialog, answered as a user answers it: the pick ends with the file or,
    // for a cancel, with nothing, and the dialog goes away.
    void dialogChooserAnswers_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("file chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void dialogChooserAnswers()
    {
        QFETCH(bool, accept);
        const QString path = file(u"numbers.csv"_qs, "0771234567\n");
        // The desktop chooser, asked for csv files of at most 1024 bytes.
        platform::DialogFileChooser dialogChooser;
        struct Chosen {
            bool done = false;
            std::optional<platform::ChosenFile> value;
        };
        auto chosen = std::make_shared<Chosen>();
        // An immediately called coroutine lambda takes the task and the result holder as
        // parameters, so both live in the coroutine frame instead of being captured by reference.
        platform::fireAndForget(
            [](QCoro::Task<std::optional<platform::ChosenFile>> task, std::shared_ptr<Chosen> out) -> QCoro::Task<void> {
                out->value = co_await std::move(task);
                out->done = true;
            }(dialogChooser.chooseFile(page, {u"csv"_qs}, 1024), chosen),
            "test dialog");
        // QPointer clears when the dialog is deleted, which the last wait relies on.
        QPointer<QFileDialog> dialog;
        QVERIFY(test::waitUntil([&] {
            dialog = page->findChild<QFileDialog*>();
            return dialog && dialog->isVisible();
        }));
        if (accept) {
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        } else {
            dialog->reject();
        }
        QVERIFY2(test::waitUntil([&] { return chosen->done; }, 3000), "the pick never ended");
        QCOMPARE(chosen->value.has_value(), accept);
        if (accept) {
            QCOMPARE(chosen->value->name, u"numbers.csv"_qs);
            QCOMPARE(chosen->value->bytes, QByteArray("0771234567\n"));
        }
        // The dialog is deleted once it has been answered.
        QVERIFY(test::waitUntil([&] { return !dialog; }));
    }
};

QTEST_MAIN(TestUploadPicker)
#include "tst_upload_picker.moc"
