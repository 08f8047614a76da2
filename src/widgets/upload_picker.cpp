/*
 * Gets one upload file from the user: a bottom sheet asks for photos or files, the platform file
 * chooser picks it, and the result is checked for type and size. UploadChooser::open runs
 * chooseUpload detached through runChooser, keeping a shared flag set while the sheet and chooser
 * are up. chooseUpload shows the sheet, hands the chosen source to UploadPicker::pick, and turns
 * refusals and failures into red messages through say(). After each await it asks stillShown
 * whether the context's page is still mounted, and hands back none if not.
 */
#include "widgets/labels.h"
#include "widgets/upload_picker.h"

#include "platform/async.h"
#include "platform/gui/file_chooser.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "toolkit/page.h"
#include "widgets/layouts.h"
#include "widgets/theme.h"
#include "widgets/ui_services.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace vornix::ui {
namespace {

const QColor kRed{0xDC, 0x26, 0x26};

QString upperList(const QStringList& extensions)
{
    // ["pdf", "png"] becomes "PDF, PNG", for the sheet and the wrong-type message.
    return extensions.join(QStringLiteral(", ")).toUpper();
}

// One tappable line of the source sheet: icon, title and an optional line under it.
QPushButton* sourceEntry(const char* name, QStringView icon, const QString& title, const QString& sub,
                         UploadSource source, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 12px; background: transparent; }"
                                         "QPushButton:hover, QPushButton:focus { background: #F1F5F9; }"));
    auto* row = layoutOn<QHBoxLayout>(button, {12, 10, 12, 10}, 16);
    auto* iconLabel = new QLabel(button);
    toolkit::Icons::apply(iconLabel, icon, 24, colors::primary);
    // The labels let mouse events through, so a press anywhere on the line reaches the button.
    iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(iconLabel, 0, Qt::AlignVCenter);
    auto* texts = nestedLayout<QVBoxLayout>(2);
    // The lines leave the presses to the button.
    auto* titleLabel = textLabel(title, pxFont(15, QFont::Medium), colors::nearBlack,
                                 {.parent = button, .kind = LabelKind::fixed});
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titleLabel);
    if (!sub.isEmpty()) {
        auto* subLabel = textLabel(sub, pxFont(12), colors::grey,
                                   {.name = "sourceExtensions", .parent = button, .kind = LabelKind::fixed});
        subLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(subLabel);
    }
    row->addLayout(texts, 1);
    // Two text lines need the taller 60 px row.
    button->setMinimumHeight(sub.isEmpty() ? 52 : 60);
    QObject::connect(button, &QPushButton::clicked, button,
                     [button, source] { toolkit::closeOverlay(button, int(source)); });
    return button;
}

QWidget* sourceSheet(const QString& title, const QStringList& extensions)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("uploadSourceSheet"));
    auto* layout = layoutOn<QVBoxLayout>(content, {16, 20, 16, 16}, 4);
    auto* heading = textLabel(title, pxFont(17, QFont::Bold), colors::nearBlack,
                              {.name = "uploadSourceTitle", .parent = content, .kind = LabelKind::fixed});
    heading->setContentsMargins(12, 0, 12, 8);
    layout->addWidget(heading);
    layout->addWidget(sourceEntry("sourcePhotos", u"photo_library", QStringLiteral("Choose from photos"), {},
                                  UploadSource::photos, content));
    layout->addWidget(sourceEntry("sourceFiles", u"folder", QStringLiteral("Choose a file"), upperList(extensions),
                                  UploadSource::files, content));
    return content;
}

// The picker's refusals: red, at the foot of the window, for the standard 4 s.
void say(const QWidget* context, const QString& text)
{
    auto* host = toolkit::OverlayHost::of(context);
    if (!host)
        return;
    // Any message showing is hidden first, so the new refusal takes its place.
    host->hideMessage();
    platform::fireAndForget(
        [](QPointer<toolkit::OverlayHost> h, QString t) -> QCoro::Task<void> {
            if (h)
                co_await h->showMessage(t, {.background = kRed, .durationMs = 4000});
        }(host, text),
        "upload message");
}

}

QStringList uploadExtensions(const QStringList& extensions)
{
    // [" .PDF", "..png", "pdf", "jp g"] gives ["pdf", "png"]: trimmed and lowered, leading dots
    // stripped, "pdf" kept once, "jp g" dropped by the anchored pattern.
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9]+")));
    QStringList out;
    for (const QString& e : extensions) {
        QString x = e.trimmed().toLower();
        while (x.startsWith(QLatin1Char('.')))
            x.remove(0, 1);
        if (plain.match(x).hasMatch() && !out.contains(x))
            out << x;
    }
    return out.isEmpty() ? data::defaultSlipExtensions() : out;
}

QString photoName(const QString& name)
{
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg")))
        return name;
    // IMG_1.HEIC becomes IMG_1.jpg, a.b.png becomes a.jpg (cut at the first dot), scan becomes
    // scan.jpg, and Photo.JPEG is kept.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.left(dot)) + QStringLiteral(".jpg");
}

namespace {

QCoro::Task<void> runChooser(QPointer<QWidget> context, std::shared_ptr<bool> open, QStringList extensions,
                             QString title, std::function<void(data::PickedUpload)> picked)
{
    *open = true;
    // The flag is set around this await so UploadChooser::open refuses a second sheet meanwhile;
    // being shared, it survives a destroyed chooser.
    std::optional<data::PickedUpload> file = co_await chooseUpload(context, std::move(extensions), std::move(title));
    *open = false;
    if (file && stillShown(context))
        picked(std::move(*file));
}

}

void UploadChooser::open(QWidget* context, QStringList extensions, QString title,
                         std::function<void(data::PickedUpload)> picked, const char* what)
{
    if (*m_open)
        return;
    platform::fireAndForget(
        runChooser(QPointer<QWidget>(context), m_open, std::move(extensions), std::move(title), std::move(picked)),
        what);
}

bool stillShown(const QWidget* w)
{
    if (!w)
        return false;
    // The nearest Page ancestor decides; a widget under no Page counts as shown while it exists.
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (const auto* page = qobject_cast<const toolkit::Page*>(p))
            return page->mounted();
    return true;
}

UploadPicker& UploadPicker::instance()
{
    static UploadPicker picker;
    return picker;
}

QCoro::Task<std::optional<PickedFile>> UploadPicker::pick(QWidget* parent, UploadSource source,
                                                          QStringList extensions, qint64 maxBytes)
{
    std::optional<platform::ChosenFile> chosen;
    switch (source) {
    case UploadSource::camera:
        // Thrown before any await, so chooseUpload's catch shows the camera message.
        throw platform::FileChooserError("no camera");
    case UploadSource::photos:
        chosen = co_await fileChooser().chooseImage(parent, maxBytes);
        if (chosen)
            chosen->name = photoName(chosen->name);
        break;
    case UploadSource::files:
        chosen = co_await fileChooser().chooseFile(parent, std::move(extensions), maxBytes);
        break;
    }
    if (!chosen)
        co_return std::nullopt;
    // Name and bytes form the upload; size and tooLarge are passed on for chooseUpload's size
    // check.
    co_return PickedFile{{chosen->name, std::move(chosen->bytes)}, chosen->size, chosen->tooLarge};
}

QCoro::Task<std::optional<data::PickedUpload>> chooseUpload(QWidget* context, QStringList extensions, QString title)
{
    QPointer<QWidget> ctx(context);
    // Normalised first, so the sheet lists the same extensions the type check below compares
    // against.
    extensions = uploadExtensions(extensions);
    auto* host = toolkit::OverlayHost::of(context);
    if (!host)
        co_return std::nullopt;
    toolkit::SheetOptions options;
    options.maxHeightFactor = 0.7;
    const toolkit::Outcome outcome = co_await host->showSheet(sourceSheet(title, extensions), options);
    // An empty outcome means the sheet was dismissed without a choice.
    if (!outcome || !stillShown(ctx))
        co_return std::nullopt;
    const auto source = UploadSource(outcome->toInt());

    std::optional<PickedFile> picked;
    try {
        // pick gets the normalised list and the default size limit.
        picked = co_await UploadPicker::instance().pick(ctx, source, extensions);
    } catch (...) {
        // Any exception ends the attempt; the message depends on the source.
        if (stillShown(ctx))
            say(ctx, source == UploadSource::camera
                         ? QStringLiteral("Couldn't open the camera. Allow camera access for VORNIX in Settings.")
                         : QStringLiteral("Couldn't open that file. Please try another."));
        co_return std::nullopt;
    }
    if (!picked || !stillShown(ctx))
        co_return std::nullopt;
    // Type is checked first, so a wrong extension is refused even when the file is also too large.
    if (!extensions.contains(picked->file.extension())) {
        say(ctx, u"Upload a "_qs + upperList(extensions) + u" file."_qs);
        co_return std::nullopt;
    }
    // tooLarge comes from the chooser's own maxBytes check; a size over 5,242,880 bytes is refused
    // as well.
    if (picked->tooLarge || picked->size > kUploadMaxBytes) {
        say(ctx, u"The file must be 5 MB or smaller (this one is "_qs + data::sizeLabel(picked->size) + u")."_qs);
        co_return std::nullopt;
    }
    co_return std::move(picked->file);
}

}
