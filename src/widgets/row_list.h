#pragma once

// A list of painted rows that the keyboard and screen readers reach: the keys move a current
// row (Up, Down, Home, End, Page Up, Page Down) ringed while the list has the focus, Left and
// Right move through the current row's buttons, Enter or Space runs the row's open action (or
// the ringed button), Delete its delete button. Readers see one child per row, named with the
// row's text, whose buttons are pressable children; they are made only for the rows asked for.

#include <QListView>
#include <QStringList>

#include <functional>

namespace vornix::ui {

class RowList : public QListView {
    Q_OBJECT
public:
    // Where button `which` sits in a row drawn in `row`.
    using ButtonRect = std::function<QRect(const QRect& row, int which)>;
    // Runs button `which` of `row` (-1: the row's open action); true when something ran.
    using Press = std::function<bool(int row, int which)>;

    explicit RowList(QWidget* parent = nullptr);
    ~RowList() override;

    // The buttons at the end of every row, by the name readers say, and where they sit.
    void setButtons(QStringList names, ButtonRect where);
    const QStringList& buttonNames() const { return m_buttons; }
    QRect buttonRect(int row, int which) const;
    // The button that Delete presses (-1: none).
    void setDeleteButton(int which) { m_deleteButton = which; }
    void setPress(Press press) { m_press = std::move(press); }
    // Whether a row has an open action (Enter, a reader's press on the row).
    void setOpenable(bool openable) { m_openable = openable; }
    bool openable() const { return m_openable; }

    // What a reader says for `row`: the model's accessible text, else its display text.
    QString rowText(int row) const;
    int rows() const;
    int currentRow() const;
    void setCurrentRow(int row);
    // The ringed button of the current row (-1: the row itself).
    int focusedButton() const { return m_focusedButton; }
    bool press(int row, int which);

    void setModel(QAbstractItemModel* model) override;

Q_SIGNALS:
    // The rows were replaced, or some came or went: row numbers no longer mean the same rows.
    void rowsRenumbered();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void moveTo(int row);
    void focusButton(int which);
    void reveal(int row);
    void tellFocus();
    void tellChecked(const QModelIndex& top, const QModelIndex& bottom, const QList<int>& roles);
    int pageRows() const;

    QStringList m_buttons;
    ButtonRect m_where;
    Press m_press;
    int m_deleteButton = -1;
    bool m_openable = false;
    int m_focusedButton = -1;
    int m_keptRow = -1;
};

}
