#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace vornix::platform {

struct ChosenFile {
    QString name;      // file name with its extension, no folder
    QByteArray bytes;  // read whole
};

// One file, filtered by extensions (lower case, no dot), or one image from the pictures folder.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Nothing when the user cancelled or the file could not be read.
    virtual QCoro::Task<std::optional<ChosenFile>> chooseFile(QWidget* parent, QStringList extensions) = 0;
    virtual QCoro::Task<std::optional<ChosenFile>> chooseImage(QWidget* parent) = 0;
};

// The desktop's file-open dialog, opened and awaited (never a nested event loop).
class DialogFileChooser final : public FileChooser {
public:
    QCoro::Task<std::optional<ChosenFile>> chooseFile(QWidget* parent, QStringList extensions) override;
    QCoro::Task<std::optional<ChosenFile>> chooseImage(QWidget* parent) override;
};

// For tests: hands out what it was given.
class ScriptedFileChooser final : public FileChooser {
public:
    QCoro::Task<std::optional<ChosenFile>> chooseFile(QWidget* parent, QStringList extensions) override;
    QCoro::Task<std::optional<ChosenFile>> chooseImage(QWidget* parent) override;
    QList<std::optional<ChosenFile>> answers;
    QList<QStringList> askedExtensions;
};

}
