#pragma once

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>

class QScrollArea;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;

namespace vornix::ui {

class BusySpinner;
class NetworkBackground;

// The framed card page of the sign-in and registration pages: an optional top bar with a back
// button, the network background, and a scrollable centred column (at most 420 px wide) with
// the brand block, a white card holding the heading and the page's widgets, and a footer.
class AuthScaffold : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxColumnWidth = 420;

    AuthScaffold(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    // Adds a widget to the card, under the heading and the widgets added before it.
    void addChild(QWidget* child);
    QVBoxLayout* cardLayout() const { return m_cardLayout; }

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);

    // With an action the page gets a top bar whose back button runs exactly that action (the
    // page does not close itself); an empty function removes the bar.
    void setOnBack(std::function<void()> onBack);

    QWidget* card() const { return m_card; }
    QScrollArea* scrollArea() const { return m_scroll; }
    NetworkBackground* background() const { return m_background; }

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateFooter();
    void placeColumn();

    QWidget* m_topBar;
    QToolButton* m_back;
    NetworkBackground* m_background;
    QScrollArea* m_scroll;
    QVBoxLayout* m_innerLayout;
    QSpacerItem* m_topSpace;
    QWidget* m_column;
    QWidget* m_card;
    QVBoxLayout* m_cardLayout;
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_footer;
    std::function<void()> m_onBack;
};

// A caption over an input. The caption shows the label in capitals whatever case is passed.
class LabeledField : public QWidget {
    Q_OBJECT
public:
    LabeledField(const QString& label, QWidget* child, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QLabel* caption() const { return m_caption; }
    QWidget* child() const { return m_child; }

private:
    QLabel* m_caption;
    QWidget* m_child;
};

// A red error box or a green success box, with an optional title over the message. Keeps
// 20 px of space below itself.
class AlertBox : public QWidget {
    Q_OBJECT
public:
    AlertBox(bool success, const QString& message, const QString& title = {}, QWidget* parent = nullptr);

    void setSuccess(bool success);
    bool success() const { return m_success; }
    void setMessage(const QString& message);
    void setTitle(const QString& title);  // empty hides the title line

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }

    QColor textColor() const;
    QColor backgroundColor() const;
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyColors();
    void speak();

    bool m_success;
    QString m_spoken;
    QLabel* m_title;
    QLabel* m_message;
};

// The main filled button. Busy shows the busy label and disables it; without an action it is
// disabled too. Labels are shown literally ("&" is not a mnemonic). It takes the theme's navy
// look unless given a colour of its own; with an icon, a small white spinner takes the icon's
// place while busy.
class PrimaryButton : public QPushButton {
    Q_OBJECT
public:
    PrimaryButton(const QString& label, const QString& busyLabel, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return m_label; }
    void setBusyLabel(const QString& busyLabel);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setOnPressed(std::function<void()> onPressed);  // empty disables the button
    // A white icon of the registry before the label.
    void setIconName(const QString& name);
    // A fill of this colour (75 % opaque while disabled) in place of the theme's.
    void setColour(const QColor& colour);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeSpinner();

    QString m_label;
    QString m_busyLabel;
    QString m_iconName;
    QColor m_colour;  // invalid: the theme's
    bool m_busy = false;
    std::function<void()> m_onPressed;
    BusySpinner* m_spinner = nullptr;
    bool m_focusLent = false;
    QPointer<QWidget> m_focusHeldBy;  // where the focus went when the button was disabled
};

}
