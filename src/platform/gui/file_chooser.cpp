#include "platform/gui/file_chooser.h"

#include <QCoroSignal>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace vornix::platform {
namespace {

QCoro::Task<std::optional<ChosenFile>> runDialog(QWidget* parent, QString filter, QString folder)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent, QString(), folder, filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const auto result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    const QString path = dialog->selectedFiles().constFirst();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    co_return ChosenFile{QFileInfo(path).fileName(), file.readAll()};
}

}

QCoro::Task<std::optional<ChosenFile>> DialogFileChooser::chooseFile(QWidget* parent, QStringList extensions)
{
    QStringList patterns;
    for (const QString& e : extensions)
        patterns << u"*."_qs + e << u"*."_qs + e.toUpper();
    const QString filter = patterns.isEmpty() ? QString() : u"Files ("_qs + patterns.join(u' ') + u")"_qs;
    return runDialog(parent, filter, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QCoro::Task<std::optional<ChosenFile>> DialogFileChooser::chooseImage(QWidget* parent)
{
    return runDialog(parent, u"Images (*.jpg *.jpeg *.png *.webp *.JPG *.JPEG *.PNG *.WEBP)"_qs,
                     QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}

QCoro::Task<std::optional<ChosenFile>> ScriptedFileChooser::chooseFile(QWidget*, QStringList extensions)
{
    askedExtensions << extensions;
    co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
}

QCoro::Task<std::optional<ChosenFile>> ScriptedFileChooser::chooseImage(QWidget*)
{
    askedExtensions << QStringList{};
    co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
}

}
