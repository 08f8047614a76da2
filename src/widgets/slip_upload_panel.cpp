#include "widgets/slip_upload_panel.h"

#include "toolkit/icons.h"
#include "widgets/auth_card.h"
#include "widgets/payment_cards.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"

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
    m_box->setOnPick([this] { pick(); });
    p->addWidget(m_box);
    m_note = new SlipNoteField;
    p->addWidget(m_note);
    m_button = new PrimaryButton(QStringLiteral("Upload slip"), QStringLiteral("Uploading..."));
    m_button->setObjectName(QStringLiteral("uploadSlip"));
    p->addWidget(m_button);
    render();
}

void SlipUploadPanel::addField(QWidget* field) { contentLayout()->insertWidget(contentLayout()->indexOf(m_box), field); }

void SlipUploadPanel::setRules(const QStringList& mimes, qint64 maxKb)
{
    m_extensions = mimes.isEmpty() ? data::defaultSlipExtensions() : mimes;
    const QString hint = slipRuleHint(*m_extensions, maxKb);
    // UploadBox takes its hint when built: a new one only when the hint changes.
    if (m_box->property("shownHint").toString() == hint)
        return;
    auto* old = m_box;
    m_box = slipBox(hint);
    m_box->setOnPick([this] { pick(); });
    // The layout hands back the old box's item, which is ours to delete.
    delete contentLayout()->replaceWidget(old, m_box);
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
    m_note->setReadOnly(m_busy);
    m_note->setErrorText(m_noteError);
    m_button->setBusy(m_busy);
}

}
