#include "widgets/chip_row.h"

#include "widgets/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vornix::ui {

ChipRow::ChipRow(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("chipRow"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);  // Tab goes to the chips; the row follows the focused one
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("QScrollArea#chipRow { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    m_chips = new QWidget;
    m_chips->setObjectName(QStringLiteral("chipRowContent"));
    m_layout = new QHBoxLayout(m_chips);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    m_layout->addStretch(1);
    setWidget(m_chips);
    m_chips->setAutoFillBackground(false);  // setWidget turns it on; the page shows through
    m_chips->installEventFilter(this);
    fitHeight();
}

void ChipRow::addChip(QWidget* chip)
{
    // At the top: the room below the chips is the margin's, and the bar's while it shows.
    m_layout->insertWidget(m_layout->count() - 1, chip, 0, Qt::AlignTop);
    fitHeight();
    // The chosen chip stays in view: when it is chosen, and when it is built chosen (a page
    // that rebuilds its row starts it scrolled to the left).
    if (auto* button = qobject_cast<QAbstractButton*>(chip)) {
        connect(button, &QAbstractButton::toggled, this, [this, button](bool on) {
            if (on)
                keepInView(button);
        });
        if (button->isChecked())
            keepInView(button);
    }
}

void ChipRow::keepInView(QWidget* chip)
{
    // After the layout has placed the chips.
    QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(chip)] {
        if (target && m_chips->isAncestorOf(target))
            ensureWidgetVisible(target, 8, 0);
    });
}

void ChipRow::setMargins(int top, int bottom)
{
    m_layout->setContentsMargins(0, top, 0, 0);
    m_bottom = bottom;
    fitHeight();
}

void ChipRow::setThinBar()
{
    horizontalScrollBar()->setStyleSheet(
        StyleSheet(u"QScrollBar:horizontal").add(u"height: 4px; background: transparent; border: none")
            .rule(u"QScrollBar::handle:horizontal").background(colors::idleLine).radius(2).add(u"min-width: 24px")
            .rule(u"QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal").add(u"width: 0")
            .rule(u"QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal").add(u"background: transparent"));
    fitHeight();
}

bool ChipRow::overflows() const { return m_chips->minimumSizeHint().width() > viewport()->width(); }

QSize ChipRow::sizeHint() const
{
    const QSize chips = m_chips->sizeHint();
    return {chips.width(), height()};
}

QSize ChipRow::minimumSizeHint() const { return {0, height()}; }

void ChipRow::wheelEvent(QWheelEvent* event)
{
    QScrollBar* bar = horizontalScrollBar();
    if (bar->maximum() <= bar->minimum()) {
        event->ignore();  // nothing to move: the page scrolls
        return;
    }
    // The larger of the two axes moves the row; right or down goes on to the later chips.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    int delta = 0;
    if (!pixels.isNull()) {
        delta = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
    } else {
        const int eighths = std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y();
        // One notch (120) moves as far as a wheel notch moves a list: the user's line count.
        delta = int(std::lround(eighths / 120.0 * QApplication::wheelScrollLines() * 20));
    }
    bar->setValue(bar->value() - delta);
    event->accept();
}

void ChipRow::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fitHeight();
    keepChosenInView();
}

void ChipRow::keepChosenInView()
{
    for (auto* button : m_chips->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        if (button->isCheckable() && button->isChecked()) {
            keepInView(button);
            return;
        }
}

bool ChipRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_chips && event->type() == QEvent::LayoutRequest) {
        fitHeight();
        keepChosenInView();  // counts change the chips' widths
    }
    return QScrollArea::eventFilter(watched, event);
}

// The chips with the room above and below them; while the row scrolls, the bar and 2 px over
// it take at least that room below, so the bar never covers the chips.
void ChipRow::fitHeight()
{
    const int chips = m_chips->sizeHint().height();  // with the room above
    const bool bar = m_chips->minimumSizeHint().width() > width();
    const int below = bar ? std::max(m_bottom, horizontalScrollBar()->sizeHint().height() + 2) : m_bottom;
    const int h = chips + below;
    if (h != height())
        setFixedHeight(h);
}

}
