#pragma once

// A drop-in QLabel for text that comes from outside (the service, a file, typed input shown
// back). Whatever the text holds, the label never asks for more width than its layout gives
// and costs about what it shows:
//  - without word wrap it is one line, cut with an ellipsis;
//  - with word wrap (QLabel::setWordWrap) it wraps at word boundaries and inside words too
//    long for a line, up to maxLines() lines (12 unless set), the last one cut with an ellipsis;
//  - its text is laid out once per width and text, never in size hints; only a bounded prefix
//    is measured for the natural width.
// QLabel's own text layout measures the whole text for every size hint and every width the
// layout asks about, and a long word makes its minimum width the word's width: one 20,000
// character field made each page change cost seconds and pushed cards past the window.
//
// Plain text only. text() stays the whole text; shownText() is what is drawn. Selectable text
// (setTextInteractionFlags) is drawn by QLabel itself, wrapping at word boundaries only, in a
// box that still never asks for more width than its layout gives.

#include <QFontMetrics>
#include <QLabel>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QTextLayout;

namespace vornix::ui {

class BoundedLabel : public QLabel {
    Q_OBJECT
public:
    explicit BoundedLabel(QWidget* parent = nullptr);
    explicit BoundedLabel(const QString& text, QWidget* parent = nullptr);
    ~BoundedLabel() override;

    // With word wrap on: at most this many lines, the last cut with "…". 0 means no limit, and
    // then a text costs its whole length at every width a layout asks about.
    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }

    // The lines drawn at the current width, joined with "\n".
    QString shownText() const;
    // The number of lines drawn at `width`.
    int lineCountFor(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    // Characters measured for the natural width; a longer text counts as wider than any line.
    static constexpr int kMeasuredChars = 400;
    static constexpr int kDefaultMaxLines = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Lines {
        QString text;       // the text these lines were made of (shares its data)
        int width = -1;     // the text width they were made for
        bool wrap = false;
        int maxLines = 0;
        QStringList lines;
    };
    // The lines for a text width, made at most once per width and text.
    const QStringList& linesFor(int textWidth) const;
    bool selectable() const;
    QStringList layOut(int textWidth) const;
    QMargins extra() const;
    int lineHeight() const;
    int naturalWidth() const;

    int m_maxLines = kDefaultMaxLines;
    mutable Lines m_cache[2];  // the last two widths asked about (a layout asks about a few)
    mutable int m_next = 0;
    mutable QString m_measuredText;
    mutable QFont m_measuredFont;
    mutable int m_natural = -1;
};

}

namespace vornix::ui {

// `text` on one line in `width`, cut with "…"; only the characters that can show are
// measured, so a 20,000 character text costs what a short one does. For painted rows.
QString elideToWidth(const QFontMetrics& metrics, const QString& text, int width);

// At most `maxLines` lines of `text` in `width`, wrapped at word boundaries and inside words
// too long for a line, the last cut with "…" when more follows.
QStringList wrapToWidth(const QFont& font, const QString& text, int width, int maxLines);

}
