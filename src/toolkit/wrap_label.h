#pragma once

#include <QLabel>

class QTextLayout;

namespace vornix::toolkit {

// A label of plain text that wraps at word boundaries and, where a single word is wider than
// the line, inside that word. QLabel's word wrap lets such a word (a long name, an address)
// run past its edge and widens its minimum to the word, so a dialog holding it is cut off.
// Text, font, colour (palette or style sheet), alignment and margins work as on a QLabel.
class WrapLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrapLabel(const QString& text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out in lines of `width`: the widest line and the height of all.
    QSizeF layOut(QTextLayout& layout, qreal width) const;
    // The label's size with its text in lines of `width`.
    QSize sizeFor(qreal width) const;
    QSize extra() const;  // contents margins and margin, both sides
};

}
