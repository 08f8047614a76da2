#include "widgets/slip_upload_panel.h"

#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "widgets/auth_card.h"
#include "widgets/payment_cards.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"
#include "widgets/tile_button.h"

#include <QPlainTextEdit>
#include <QToolButton>

#include <QVBoxLayout>

namespace vornix::ui {
namespace {

UploadBox* slipBox(const QString& hint)
{
    auto* box = new UploadBox(QStringLiteral("Attach bank slip"), hint);
    box->setObjectName(QStringLiteral("slipBox"));
    box->setProperty("shownHint", hint);
    return box;
}

}

SlipUploadPanel::SlipUploadPanel(const QString& subtitle, QWidget* parent) : DashPanel(18, std::nullopt, parent)
{
    setObjectName(QStringLiteral("uploadPanel"));
    auto* p = contentLayout();
    p->setSpacing(12);
    auto* header = new PanelHeader(QStringLiteral("Upload bank slip"), subtitle);
    header->setIcon(toolkit::Icons::icon(u"upload", colors::primary));
    p->addWidget(header);
    m_box = slipBox(QString());
    wire(m_box);
    p->addWidget(m_box);
    m_note = new SlipNoteField;
    p->addWidget(m_note);
    m_button = new PrimaryButton(QStringLiteral("Upload slip"), QStringLiteral("Uploading..."));
    m_button->setObjectName(QStringLiteral("uploadSlip"));
    p->addWidget(m_button);
    render();
}

void SlipUploadPanel::wire(UploadBox* box)
{
    box->setOnPick([this] { pick(); });
    // The tile is the button; its focus ring follows the tile's rounded shape.
    QWidget* tile = box->findChild<QWidget*>(QStringLiteral("uploadTile"));
    makeTileButton(box, tile, 14, [this] { pick(); });
    box->setAccessibleName(QStringLiteral("Attach bank slip"));
    if (auto* remove = box->findChild<QToolButton*>(QStringLiteral("uploadRemove")))
        toolkit::Accessibility::nameIcon(remove, QStringLiteral("Remove"));
}

QWidget* SlipUploadPanel::uploadButton() const { return m_button; }

void SlipUploadPanel::addField(QWidget* field)
{
    contentLayout()->insertWidget(contentLayout()->indexOf(m_box), field);
    m_fields << field;
    orderTabs();
}

// Widgets join the Tab order as they get their parent: the fields, added after the box, and a
// new box go back where they are read.
void SlipUploadPanel::orderTabs()
{
    QList<QWidget*> order;
    for (QWidget* field : std::as_const(m_fields)) {
        if (field->focusPolicy() & Qt::TabFocus)
            order << field;
        for (QWidget* w : field->findChildren<QWidget*>())
            if ((w->focusPolicy() & Qt::TabFocus) && !w->isWindow())
                order << w;
    }
    // A widget's children keep their own places in the order: the box's Remove button follows it.
    order << m_box;
    for (QWidget* w : m_box->findChildren<QWidget*>())
        if (w->focusPolicy() & Qt::TabFocus)
            order << w;
    order << m_note->editor() << m_button;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void SlipUploadPanel::setRules(const QStringList& mimes, qint64 maxKb)
{
    m_extensions = mimes.isEmpty() ? data::defaultSlipExtensions() : mimes;
    const QString hint = slipRuleHint(*m_extensions, maxKb);
    // UploadBox takes its hint when built: a new one only when the hint changes.
    if (m_box->property("shownHint").toString() == hint)
        return;
    auto* old = m_box;
    m_box = slipBox(hint);
    wire(m_box);
    const bool focused = old->hasFocus();
    // The layout hands back the old box's item, which is ours to delete.
    delete contentLayout()->replaceWidget(old, m_box);
    orderTabs();
    if (focused)
        m_box->setFocus(Qt::OtherFocusReason);
    old->setObjectName(QString());
    old->deleteLater();
    render();
}

void SlipUploadPanel::setOnUpload(std::function<void()> upload) { m_button->setOnPressed(std::move(upload)); }

void SlipUploadPanel::setSlipError(std::optional<QString> error)
{
    m_slipError = std::move(error);
    render();
}

void SlipUploadPanel::setNoteError(std::optional<QString> error)
{
    m_noteError = std::move(error);
    render();
}

QString SlipUploadPanel::note() const { return m_note->text(); }

void SlipUploadPanel::clearSent()
{
    m_slip.reset();
    m_slipError.reset();
    m_note->clear();
    render();
}

void SlipUploadPanel::setBusy(bool busy)
{
    m_busy = busy;
    render();
}

void SlipUploadPanel::pick()
{
    if (m_busy || !m_extensions)
        return;
    m_chooser.open(
        this, *m_extensions, QStringLiteral("Bank slip"),
        [this](data::PickedUpload file) {
            m_slip = std::move(file);
            m_slipError.reset();
            render();
        },
        "pick slip");
}

void SlipUploadPanel::render()
{
    m_box->showFile(m_slip, !m_busy, [this] {
        m_slip.reset();
        render();
    });
    m_box->setErrorText(m_slipError);
    // Readers hear the error with the tile, else the file it holds.
    if (m_slipError)
        toolkit::Accessibility::describeError(m_box, *m_slipError);
    else
        m_box->setAccessibleDescription(m_slip ? m_slip->name : QString());
    m_note->setReadOnly(m_busy);
    m_note->setErrorText(m_noteError);
    toolkit::Accessibility::describeError(m_note->editor(), m_noteError.value_or(QString()));
    m_button->setBusy(m_busy);
}

}
