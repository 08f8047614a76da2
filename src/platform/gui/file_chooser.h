#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class QWidget;

namespace vornix::platform {

// A chosen file that could not be used: the dialog did not open, the file could not be opened
// or read (also: not a regular file), or a photo could not be decoded or encoded.
class FileChooserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ChosenFile {
    QString name;      // file name with its extension, no folder
    QByteArray bytes;  // the whole content; empty when the file was refused for its size
    qint64 size = 0;   // bytes of the file (of the encoded picture for a photo)
    bool tooLarge = false;  // over the caller's limit: left unread
};

// The largest side of a chosen photo, and its JPEG quality.
inline constexpr int kPhotoMaxSide = 2200;
inline constexpr int kPhotoQuality = 85;

// What a chosen path gives, shared by the dialog and the scripted chooser. Both look at the
// file before reading it: only a regular file is opened, and one over `maxBytes` is refused
// with its name and size, unread. Throws FileChooserError.
ChosenFile readChosenFile(const QString& path, qint64 maxBytes);
// A photo: decoded by its content with its orientation applied, fitted into
// kPhotoMaxSide × kPhotoMaxSide (never enlarged), transparency laid on white, and encoded as
// JPEG at kPhotoQuality. The name stays the file's own. Throws FileChooserError, also for a
// file that is no picture.
ChosenFile readPhoto(const QString& path, qint64 maxBytes);

// One file, filtered by extensions (lower case, no dot), or one photo from the pictures folder.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Nothing when the user cancelled; throws FileChooserError when the choice can't be used.
    virtual QCoro::Task<std::optional<ChosenFile>> chooseFile(QWidget* parent, QStringList extensions,
                                                              qint64 maxBytes) = 0;
    virtual QCoro::Task<std::optional<ChosenFile>> chooseImage(QWidget* parent, qint64 maxBytes) = 0;
};

// The desktop's file-open dialog, opened and awaited (never a nested event loop).
class DialogFileChooser final : public FileChooser {
public:
    QCoro::Task<std::optional<ChosenFile>> chooseFile(QWidget* parent, QStringList extensions,
                                                      qint64 maxBytes) override;
    QCoro::Task<std::optional<ChosenFile>> chooseImage(QWidget* parent, qint64 maxBytes) override;
};

// For tests: answers each call with the next scripted path, read as the dialog reads it; an
// empty entry (or none left) is a cancel.
class ScriptedFileChooser final : public FileChooser {
public:
    QCoro::Task<std::optional<ChosenFile>> chooseFile(QWidget* parent, QStringList extensions,
                                                      qint64 maxBytes) override;
    QCoro::Task<std::optional<ChosenFile>> chooseImage(QWidget* parent, qint64 maxBytes) override;

    struct Call {
        bool image = false;
        QStringList extensions;
        qint64 maxBytes = 0;
    };
    QList<std::optional<QString>> paths;
    QList<Call> calls;
};

}
