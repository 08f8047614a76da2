#pragma once

#include "data/sender_ids.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vornix::ui {

// Where a file comes from. chooseUpload offers photos and files only.
enum class UploadSource { camera, photos, files };

// The size limit of every upload form, whatever the service states for slips.
inline constexpr qint64 kUploadMaxBytes = 5 * 1024 * 1024;

// What the picker hands back. A file over the limit is named and sized but left unread.
struct PickedFile {
    data::PickedUpload file;  // bytes empty while tooLarge
    qint64 size = 0;
    bool tooLarge = false;
};

// Trimmed, lower case, without leading dots; entries that are not plain letters and digits are
// dropped, and so are repeats. Nothing left gives the slip defaults.
QStringList uploadExtensions(const QStringList& extensions);
// A photo's name as handed over: kept when it ends in ".jpg" or ".jpeg" (any case), else the
// part before the first "." followed by ".jpg".
QString photoName(const QString& name);

// Picks one file through ui::fileChooser(). Holds no state.
class UploadPicker {
public:
    static UploadPicker& instance();

    // None when the user cancelled. Throws platform::FileChooserError when the chooser failed or
    // the file could not be read; the camera, which this desktop has none of, always fails.
    QCoro::Task<std::optional<PickedFile>> pick(QWidget* parent, UploadSource source, QStringList extensions,
                                                qint64 maxBytes = kUploadMaxBytes);

private:
    UploadPicker() = default;
};

// Asks in a bottom sheet headed by `title` whether the file comes from the photos or the files,
// picks it and checks its type (by name, first) and its size. Refusals and failures show a red
// message while `context` is still shown; the caller gets none for them, for a cancel, and when
// `context` went away meanwhile.
QCoro::Task<std::optional<data::PickedUpload>> chooseUpload(QWidget* context, QStringList extensions, QString title);

// The file chooser of one upload field: one sheet at a time, and the file reaches `picked` only
// while `context` is still shown.
class UploadChooser {
public:
    // Does nothing while a sheet of this chooser is open.
    void open(QWidget* context, QStringList extensions, QString title,
              std::function<void(data::PickedUpload)> picked, const char* what);
    bool isOpen() const { return *m_open; }

private:
    // Shared with the running sheet, which may outlive the page holding the chooser.
    std::shared_ptr<bool> m_open = std::make_shared<bool>(false);
};

// True while `w` exists and the page holding it (if any) is still on its navigator's stack.
bool stillShown(const QWidget* w);

}
