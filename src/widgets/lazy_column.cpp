/*
 * Builds the cards of a scrolling column a batch at a time, as the page nears their end. The
 * constructor ties the scroll bar's value and range changes, and the viewport's resize and show,
 * to fill, which queues one check for after the layout has run. reset clears the column and builds
 * the first batch. buildUpTo and buildMore call the builder in index order, adding each card it
 * returns.
 */
#include "widgets/lazy_column.h"

#include <QBoxLayout>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace vornix::ui {

LazyColumn::LazyColumn(QBoxLayout* column, QScrollArea* scroll, QObject* parent)
    : QObject(parent), m_column(column), m_scroll(scroll)
{
    if (m_scroll) {
        connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fill(); });
        connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fill(); });
        // A resize or a show of the viewport changes how much of the column one screen holds, so
        // fill looks again.
        m_scroll->viewport()->installEventFilter(this);
    }
}

void LazyColumn::reset(int count, Builder builder)
{
    // takeAt(0) hands each item over; deleting its widget removes the card, and a spacer item
    // gives a null widget.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_builder = std::move(builder);
    // A negative count counts as no entries.
    m_count = std::max(0, count);
    m_built = 0;
    buildMore();
}

void LazyColumn::buildUpTo(int index)
{
    // With no entries the index becomes -1, so nothing is built; m_built counts indices the
    // builder was asked for, those it returned null for included.
    index = std::min(index, m_count - 1);
    while (m_built <= index && m_builder) {
        QWidget* card = m_builder(m_built);
        ++m_built;
        if (card)
            m_column->addWidget(card);
    }
}

void LazyColumn::buildMore() { buildUpTo(m_built + kBatch - 1); }

void LazyColumn::fill()
{
    if (m_built >= m_count || !m_scroll || m_queued)
        return;
    // After the layout has placed what is built: its end is known only then.
    m_queued = true;
    QTimer::singleShot(0, this, [this] {
        m_queued = false;
        if (!m_scroll || m_built >= m_count)
            return;
        // The end of what is built, against the bottom of what the page shows.
        QWidget* content = m_scroll->widget();
        QWidget* owner = m_column->parentWidget();
        if (!content || !owner)
            return;
        const int end = owner->mapTo(content, m_column->geometry().bottomLeft()).y();
        const int viewport = std::max(1, m_scroll->viewport()->height());
        const int shownEnd = m_scroll->verticalScrollBar()->value() + viewport;
        // With a viewport of 600, scroll value 0 and the column ending at 1500: 1500 - 600 = 900
        // is under 1200, so another batch is built and fill checks again.
        if (end - shownEnd < 2 * viewport) {
            buildMore();
            fill();
        }
    });
}

bool LazyColumn::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        fill();
    return QObject::eventFilter(watched, event);
}

}
