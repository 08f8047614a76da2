/*
 * Builds the PIN entry column that PIN pages share and draws each step into it. The constructor
 * stacks a centred title, a subtitle and a pad. On every call, showStep sets the texts and the
 * pad's busy, error and failure state. It resets the pad only when the step number changes, so
 * repeated calls for the same step keep what was typed.
 */
#include "screens/shared/pin_steps.h"

#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/paint_cache.h"
#include "widgets/pin_pad.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vornix::ui {

QPalette lightPage(QWidget* page)
{
    // Without the background fill, the Window colour set on the palette would not be painted.
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, colors::page);
    page->setPalette(pal);
    return pal;
}

PinSteps::PinSteps(const QString& names, QWidget* parent) : QWidget(parent)
{
    auto* column = layoutOn<QVBoxLayout>(this, {}, 0);
    m_title = textLabel({}, pxFont(21, QFont::Bold), colors::navy,
                        {.wrap = true, .align = Qt::AlignCenter, .kind = LabelKind::cached});
    m_title->setObjectName(names + QStringLiteral("Title"));
    column->addWidget(m_title);
    column->addSpacing(6);
    m_subtitle = textLabel({}, pxFont(13.5), colors::grey,
                           {.wrap = true, .align = Qt::AlignCenter, .kind = LabelKind::cached});
    m_subtitle->setObjectName(names + QStringLiteral("Subtitle"));
    column->addWidget(m_subtitle);
    column->addSpacing(22);
    m_pad = new PinPad(false);
    column->addWidget(m_pad);  // full width: its status line wraps at the text width
}

void PinSteps::showStep(int step, const QString& title, const QString& subtitle, bool busy,
                        const std::optional<QString>& error, int failures)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    // m_step starts empty, so the first call always resets the pad.
    if (m_step != step) {
        // The reset comes before the state below, so the new step's busy, error and failure count
        // apply to the fresh pad.
        m_pad->reset(failures);
        m_step = step;
    }
    m_pad->setBusy(busy);
    m_pad->setError(error);
    m_pad->setFailures(failures);
}

}
