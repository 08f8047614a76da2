#include "screens/shared/pin_steps.h"

#include "widgets/layouts.h"
#include "widgets/paint_cache.h"
#include "widgets/pin_pad.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vornix::ui {

QPalette lightPage(QWidget* page)
{
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, colors::page);
    page->setPalette(pal);
    return pal;
}

QLabel* centredLabel(const char* name, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* l = new CachedLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

PinSteps::PinSteps(const QString& names, QWidget* parent) : QWidget(parent)
{
    auto* column = layoutOn<QVBoxLayout>(this, {}, 0);
    m_title = centredLabel("", pxFont(21, QFont::Bold), colors::navy);
    m_title->setObjectName(names + QStringLiteral("Title"));
    column->addWidget(m_title);
    column->addSpacing(6);
    m_subtitle = centredLabel("", pxFont(13.5), colors::grey);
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
    if (m_step != step) {
        m_pad->reset(failures);
        m_step = step;
    }
    m_pad->setBusy(busy);
    m_pad->setError(error);
    m_pad->setFailures(failures);
}

}
