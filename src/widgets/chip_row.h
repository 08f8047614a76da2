#pragma once

#include <QScrollArea>

class QHBoxLayout;

namespace vornix::ui {

// A row of chips, 8 px apart, that scrolls sideways when it is wider than its room. The wheel
// over it then moves the row (a vertical wheel too, as a mouse has no other), and a thin bar
// under it shows how far it goes; while the row fits, the wheel scrolls the page as anywhere
// else. It is transparent: the page's background shows between the chips.
class ChipRow : public QScrollArea {
    Q_OBJECT
public:
    explicit ChipRow(QWidget* parent = nullptr);

    // Adds a chip after the others.
    void addChip(QWidget* chip);
    // True while the chips need more width than the row has.
    bool overflows() const;
    // Room above and below the chips. A scrolling row's bar lies in the room below when it fits
    // there (so the row keeps its height), else the row grows by what the bar needs.
    void setMargins(int top, int bottom);
    // A 4 px bar without arrows, a grey handle on nothing, in place of the style's.
    void setThinBar();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitHeight();
    void keepInView(QWidget* chip);
    void keepChosenInView();

    QWidget* m_chips;
    QHBoxLayout* m_layout;
    int m_bottom = 0;
};

}
