/*
 * Turns a label's text into a bounded list of display lines and paints only those. layOut picks
 * one elided line (elideToWidth) or up to maxLines wrapped lines (wrapToWidth). linesFor keeps the
 * last two results, keyed by width, wrap mode, line limit and text, and heightForWidth,
 * lineCountFor, shownText and paintEvent all read from it. naturalWidth measures only a prefix and
 * is cached per text and font. changeEvent invalidates both caches on font or style changes, and
 * selectable labels fall back to QLabel's own sizing and painting.
 */
#include "widgets/bounded_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>

#include <algorithm>

namespace vornix::ui {
namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// Comparing sizes first lets texts of different lengths fail without reading any characters.
bool sameText(const QString& a, const QString& b)
{
    // The label's text is shared with the copies taken of it: the same data is the same text,
    // without comparing 20,000 characters at every paint.
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

// One line: line breaks and tabs read as blanks.
QString oneLine(QString text)
{
    // Both Unicode separators are included because wrapToWidth turns every "\n" into
    // QChar::LineSeparator before laying out.
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return text;
}

}

BoundedLabel::BoundedLabel(QWidget* parent) : BoundedLabel(QString(), parent) {}

BoundedLabel::BoundedLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    // Plain text only: layOut and paintEvent treat text() as literal characters.
    setTextFormat(Qt::PlainText);
    setText(text);
}

BoundedLabel::~BoundedLabel() = default;

void BoundedLabel::setMaxLines(int lines)
{
    // Negative limits clamp to 0, which wrapToWidth reads as no limit.
    lines = std::max(0, lines);
    if (lines == m_maxLines)
        return;
    m_maxLines = lines;
    // The limit changes heightForWidth, so the layout has to ask again.
    updateGeometry();
    update();
}

QMargins BoundedLabel::extra() const
{
    // The frame, the style sheet's padding and the contents margins, whatever the size.
    const QRect r = rect();
    const QRect c = contentsRect();
    // contentsRect already excludes the frame and contents margins; QLabel's margin() is added on
    // every side as well.
    const int m = margin();
    return QMargins(c.left() - r.left() + m, c.top() - r.top() + m, r.right() - c.right() + m,
                    r.bottom() - c.bottom() + m);
}

int BoundedLabel::lineHeight() const { return QFontMetrics(font()).lineSpacing(); }

int BoundedLabel::naturalWidth() const
{
    const QString t = text();
    // Reused while the text shares data or compares equal and the font is unchanged; changeEvent
    // sets m_natural to -1 to force a new measurement.
    if (m_natural >= 0 && sameText(m_measuredText, t) && m_measuredFont == font())
        return m_natural;
    const QFontMetrics fm(font());
    const QString measured = t.left(kMeasuredChars);
    int widest = 0;
    if (wordWrap()) {
        // With wrap, the widest unwrapped paragraph is the width at which no line would need to
        // break.
        for (const QString& paragraph : measured.split(u'\n'))
            widest = std::max(widest, fm.horizontalAdvance(paragraph));
    } else {
        widest = fm.horizontalAdvance(oneLine(measured));
    }
    m_measuredText = t;
    m_measuredFont = font();
    m_natural = widest + 1;
    return m_natural;
}

QStringList BoundedLabel::layOut(int textWidth) const
{
    const QString t = text();
    if (t.isEmpty())
        return {};
    if (!wordWrap())
        return {elideToWidth(QFontMetrics(font()), t, textWidth)};
    return wrapToWidth(font(), t, textWidth, m_maxLines);
}

QString elideToWidth(const QFontMetrics& fm, const QString& text, int width)
{
    // A width of zero or less is treated as 1 pixel.
    width = std::max(1, width);
    // No glyph is narrower than a pixel or two: more characters than this never show.
    const qsizetype room = width / 2 + 8;
    const QString shown = oneLine(text.left(room));
    QString elided = fm.elidedText(shown, Qt::ElideRight, width);
    // If the kept prefix fits whole, elidedText adds no ellipsis even though characters were
    // dropped; appending two ellipses forces one to show. For example, width 200 keeps 108
    // characters of a 500 character text.
    if (text.size() > room && elided == shown)
        elided = fm.elidedText(shown + kEllipsis + kEllipsis, Qt::ElideRight, width);
    return elided;
}

QStringList wrapToWidth(const QFont& font, const QString& text, int width, int maxLines)
{
    if (text.isEmpty())
        return {};
    const QFontMetrics fm(font);
    width = std::max(1, width);
    // With a line limit only the characters that can show are laid out.
    QString laid = maxLines > 0 ? text.left(qsizetype(maxLines) * (width / 2 + 8)) : text;
    // Records the dropped tail so the last line gets an ellipsis even when the shortened text runs
    // out first.
    const bool cut = laid.size() < text.size();
    laid.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    // Breaks inside a word only when that word alone is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const qsizetype start = line.textStart();
        const qsizetype end = start + line.textLength();
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            // The last line allowed: whatever follows is cut with an ellipsis.
            QTextLine next = layout.createLine();
            QString last = laid.mid(start);
            if (next.isValid() || cut) {
                const qsizetype lineBreak = last.indexOf(QChar::LineSeparator);
                // When more lines follow, text after a forced break is replaced by the ellipsis,
                // so the last line does not run into the next paragraph.
                if (lineBreak >= 0 && next.isValid())
                    last = last.left(lineBreak) + kEllipsis;
                lines << fm.elidedText(oneLine(last), Qt::ElideRight, width);
            } else {
                // Nothing follows and nothing was cut, so the remainder is shown whole.
                lines << oneLine(last).trimmed();
            }
            break;
        }
        // Trimming drops the blank left at each wrap point.
        lines << oneLine(laid.mid(start, end - start)).trimmed();
    }
    layout.endLayout();
    return lines;
}

const QStringList& BoundedLabel::linesFor(int textWidth) const
{
    const QString t = text();
    for (const Lines& c : m_cache)
        if (c.width == textWidth && c.wrap == wordWrap() && c.maxLines == m_maxLines && sameText(c.text, t))
            return c.lines;
    // The two slots are used in turn. Widths 300, 280, 300 reuse the first result, but 300, 280,
    // 260 overwrite the 300 one.
    Lines& slot = m_cache[m_next];
    m_next = (m_next + 1) % 2;
    slot.text = t;
    slot.width = textWidth;
    slot.wrap = wordWrap();
    slot.maxLines = m_maxLines;
    // The returned reference stays valid until a later miss overwrites this slot.
    slot.lines = layOut(textWidth);
    return slot.lines;
}

QString BoundedLabel::shownText() const
{
    const QMargins e = extra();
    return linesFor(width() - e.left() - e.right()).join(u'\n');
}

int BoundedLabel::lineCountFor(int width) const
{
    const QMargins e = extra();
    // The same margins are subtracted as in paintEvent, so the count matches what is drawn.
    return int(linesFor(width - e.left() - e.right()).size());
}

bool BoundedLabel::selectable() const
{
    return textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

bool BoundedLabel::hasHeightForWidth() const { return wordWrap(); }

int BoundedLabel::heightForWidth(int width) const
{
    // Selectable text is laid out and drawn by QLabel's own text control (it wraps at word
    // boundaries only); its box still never asks for more width than the card gives.
    if (selectable())
        return QLabel::heightForWidth(width);
    const QMargins e = extra();
    const QFontMetrics fm(font());
    if (!wordWrap())
        return fm.height() + e.top() + e.bottom();
    // At least one line, so empty text keeps one line's height. For example, three lines take
    // height() + 2 × lineSpacing().
    const int n = std::max<int>(1, int(linesFor(width - e.left() - e.right()).size()));
    return fm.height() + (n - 1) * fm.lineSpacing() + e.top() + e.bottom();
}

QSize BoundedLabel::sizeHint() const
{
    if (selectable()) {
        const QSize own = QLabel::sizeHint();
        // QLabel's own hint is capped at the measured natural width plus the margins.
        return QSize(std::min(own.width(), naturalWidth() + extra().left() + extra().right()), own.height());
    }
    const QMargins e = extra();
    int w = naturalWidth();
    if (wordWrap())
        w = std::min(w, QFontMetrics(font()).averageCharWidth() * 60);
    w += e.left() + e.right();
    const QSize hint(w, heightForWidth(w));
    return hint.expandedTo(minimumSize());
}

QSize BoundedLabel::minimumSizeHint() const
{
    // Never the width of the whole text or of its longest word: the card decides.
    const QMargins e = extra();
    const QFontMetrics fm(font());
    // At most an ellipsis and two average characters wide, or the whole text if that is narrower.
    const int w = std::min(naturalWidth(), fm.horizontalAdvance(kEllipsis) + fm.averageCharWidth() * 2);
    return QSize(w + e.left() + e.right(), fm.height() + e.top() + e.bottom());
}

void BoundedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_natural = -1;
        // Marks each cached line list stale so the next request lays the text out again.
        for (Lines& c : m_cache)
            c.width = -1;
    }
    QLabel::changeEvent(event);
}

void BoundedLabel::paintEvent(QPaintEvent* event)
{
    if (selectable()) {
        QLabel::paintEvent(event);
        return;
    }
    // QFrame rather than QLabel, so QLabel does not draw the full text under the lines.
    QFrame::paintEvent(event);  // the frame and a style sheet's background
    const QMargins e = extra();
    const QRect box = rect().marginsRemoved(e);
    const QStringList& lines = linesFor(box.width());
    if (lines.isEmpty())
        return;
    const QFontMetrics fm(font());
    const int blockHeight = fm.height() + int(lines.size() - 1) * fm.lineSpacing();
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    int y = box.top();
    // Bottom and centre alignment place the whole block of lines, not each line.
    if (align & Qt::AlignBottom)
        y = box.bottom() + 1 - blockHeight;
    else if (align & Qt::AlignVCenter)
        y = box.top() + (box.height() - blockHeight) / 2;
    QPainter p(this);
    p.setFont(font());
    QStyleOption option;
    option.initFrom(this);
    // TextSingleLine stops drawItemText from wrapping a line that was already laid out.
    const int flags = int(align & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine;
    for (const QString& line : lines) {
        // Only lines that meet the exposed rectangle are drawn.
        if (y > event->rect().bottom())
            break;
        if (y + fm.height() >= event->rect().top())
            style()->drawItemText(&p, QRect(box.left(), y, box.width(), fm.height()), flags, option.palette, isEnabled(),
                                  line, foregroundRole());
        y += fm.lineSpacing();
    }
}

}
