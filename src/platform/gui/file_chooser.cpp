#include "platform/gui/file_chooser.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>

namespace vornix::platform {
namespace {

// Qt's default; a picture that would need more is refused rather than decoded.
constexpr int kDecodeLimitMb = 256;

// Only a regular file is ever opened: opening a FIFO or a device would block or never end.
QFileInfo regularFile(const QString& path)
{
    QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        throw FileChooserError("not a regular file");
    return info;
}

// Qt's own dialog opens at its default size, wider than a narrow program window: it gets at most
// the window's size and stands over its middle.
void fitInside(QFileDialog* dialog, QWidget* parent)
{
    const QWidget* window = parent ? parent->window() : nullptr;
    if (!window || !window->isVisible())
        return;
    const QSize size = dialog->sizeHint().expandedTo(QSize(640, 480)).boundedTo(window->size());
    dialog->resize(size);
    const QRect frame = window->geometry();
    dialog->move(frame.center() - QPoint(size.width() / 2, size.height() / 2));
}

QCoro::Task<std::optional<QString>> runDialog(QWidget* parent, QString filter, QString folder)
{
    // Not deleted on close: QCoro resumes the wait through a call queued to the dialog itself,
    // which a dialog that deleted itself on closing never gets (the pick would never end).
    QPointer<QFileDialog> dialog = new QFileDialog(parent, QString(), QString(), filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(Qt::WindowModal);
    // A folder given to the constructor that does not exist lands in the file-name field as a
    // name to pick; the folder is set on its own, and only when it is there.
    dialog->setDirectory(QFileInfo(folder).isDir() ? folder : QDir::homePath());
    fitInside(dialog, parent);
    dialog->open();
    const auto result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    std::optional<QString> path;
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        path = dialog->selectedFiles().constFirst();
    dialog->deleteLater();
    co_return path;
}

}

ChosenFile readChosenFile(const QString& path, qint64 maxBytes)
{
    const QFileInfo info = regularFile(path);
    ChosenFile out{info.fileName(), {}, info.size(), false};
    if (info.size() > maxBytes) {
        out.tooLarge = true;
        return out;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.isSequential())
        throw FileChooserError("cannot open the file");
    // The file may have grown since it was looked at: one byte over the limit is enough to know.
    constexpr qint64 kChunk = 64 * 1024;
    const qint64 cap = maxBytes + 1;
    out.bytes.reserve(qsizetype(std::min(cap, info.size() + 1)));
    while (out.bytes.size() < cap) {
        const QByteArray chunk = file.read(std::min(kChunk, cap - out.bytes.size()));
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                throw FileChooserError("cannot read the file");
            break;
        }
        out.bytes += chunk;
    }
    out.size = out.bytes.size();
    if (out.size > maxBytes) {
        out.size = std::max(out.size, file.size());
        out.bytes = QByteArray();
        out.tooLarge = true;
    }
    return out;
}

ChosenFile readPhoto(const QString& path, qint64 maxBytes)
{
    const QFileInfo info = regularFile(path);
    if (QImageReader::allocationLimit() <= 0)
        QImageReader::setAllocationLimit(kDecodeLimitMb);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw FileChooserError("not a picture");
    if (image.width() > kPhotoMaxSide || image.height() > kPhotoMaxSide)
        image = image.scaled(kPhotoMaxSide, kPhotoMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency: what was see-through shows as white, not black.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kPhotoQuality);
    if (!writer.write(flat))
        throw FileChooserError("cannot encode the picture");
    ChosenFile out{info.fileName(), {}, encoded.size(), false};
    if (out.size > maxBytes)
        out.tooLarge = true;
    else
        out.bytes = std::move(encoded);
    return out;
}

QCoro::Task<std::optional<ChosenFile>> DialogFileChooser::chooseFile(QWidget* parent, QStringList extensions,
                                                                     qint64 maxBytes)
{
    QStringList patterns;
    for (const QString& e : extensions)
        patterns << u"*."_qs + e << u"*."_qs + e.toUpper();
    const QString filter = patterns.isEmpty() ? QString() : u"Files ("_qs + patterns.join(u' ') + u")"_qs;
    const auto path = co_await runDialog(parent, filter,
                                         QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (!path)
        co_return std::nullopt;
    co_return readChosenFile(*path, maxBytes);
}

QCoro::Task<std::optional<ChosenFile>> DialogFileChooser::chooseImage(QWidget* parent, qint64 maxBytes)
{
    const auto path = co_await runDialog(parent, u"Images (*.jpg *.jpeg *.png *.webp *.JPG *.JPEG *.PNG *.WEBP)"_qs,
                                         QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    if (!path)
        co_return std::nullopt;
    co_return readPhoto(*path, maxBytes);
}

QCoro::Task<std::optional<ChosenFile>> ScriptedFileChooser::chooseFile(QWidget*, QStringList extensions,
                                                                       qint64 maxBytes)
{
    calls << Call{false, extensions, maxBytes};
    const std::optional<QString> path = paths.isEmpty() ? std::nullopt : paths.takeFirst();
    if (!path)
        co_return std::nullopt;
    co_return readChosenFile(*path, maxBytes);
}

QCoro::Task<std::optional<ChosenFile>> ScriptedFileChooser::chooseImage(QWidget*, qint64 maxBytes)
{
    calls << Call{true, {}, maxBytes};
    const std::optional<QString> path = paths.isEmpty() ? std::nullopt : paths.takeFirst();
    if (!path)
        co_return std::nullopt;
    co_return readPhoto(*path, maxBytes);
}

}
