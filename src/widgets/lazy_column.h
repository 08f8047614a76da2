#pragma once

// Cards of a service list in a scrolling page, built as the page scrolls to them: the first
// batch at once, the next whenever the end of what is built comes within two screens. A list of
// 50,000 entries costs the cards on and near the screen, not 50,000 cards; a short list is built
// whole, as before.

#include <QObject>
#include <QPointer>

#include <functional>

class QBoxLayout;
class QScrollArea;
class QWidget;

namespace vornix::ui {

class LazyColumn : public QObject {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(int index)>;

    // Cards go into `column` (which the page owns) of the page scrolled by `scroll`.
    LazyColumn(QBoxLayout* column, QScrollArea* scroll, QObject* parent = nullptr);

    // Removes the built cards and starts over with `count` entries.
    void reset(int count, Builder builder);
    int count() const { return m_count; }
    int built() const { return m_built; }
    // Builds every card up to `index` (a test, or a jump to an entry).
    void buildUpTo(int index);

    static constexpr int kBatch = 30;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMore();
    void fill();

    QBoxLayout* m_column;
    QPointer<QScrollArea> m_scroll;
    Builder m_builder;
    int m_count = 0;
    int m_built = 0;
    bool m_queued = false;
};

}
