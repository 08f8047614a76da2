#include "screens/shared/sms_form.h"

#include "widgets/layouts.h"
#include "widgets/list_panel.h"

#include "toolkit/icons.h"
#include "widgets/pin_pad.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vornix::ui {

SubmitButton::SubmitButton(QString iconName, QString busyLabel, QWidget* parent)
    : QPushButton(parent)
    , m_icon(std::move(iconName))
    , m_busyLabel(std::move(busyLabel))
    , m_colour(colors::navy)
{
    setFont(pxFont(14.5, QFont::DemiBold));
    setMinimumHeight(50);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(18, 18));
    m_spinner = new BusySpinner(16, 2, colors::onDark, this);
    m_spinner->setObjectName(QStringLiteral("submitSpinner"));
    m_spinner->hide();
    render();
}

void SubmitButton::setLabel(const QString& label)
{
    m_label = label;
    render();
}

void SubmitButton::setColour(const QColor& colour)
{
    m_colour = colour;
    render();
}

void SubmitButton::setBusy(bool busy)
{
    m_busy = busy;
    render();
}

void SubmitButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    render();
}

void SubmitButton::render()
{
    QString text = m_busy ? m_busyLabel : m_label;
    setText(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
    setIcon(m_busy ? QIcon() : toolkit::Icons::icon(m_icon, colors::onDark));
    setEnabled(!m_busy);
    setStyleSheet(StyleSheet(u"QPushButton").background(m_colour).color(colors::onDark).add(u"border: none").radius(12)
                      .add(u"padding: 0 16px")
                      .rule(u"QPushButton:disabled").background(withOpacity(m_colour, 0.75)).color(colors::onDark));
    // The spinner stands just before the centred busy label.
    const int textWidth = fontMetrics().horizontalAdvance(text);
    m_spinner->move(std::max(8, (width() - textWidth) / 2 - 26), (height() - 16) / 2);
    m_spinner->setVisible(m_busy);
}

QLabel* fieldErrorLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(pxFont(12));
    label->setWordWrap(true);
    setTextColor(label, colors::dangerText);
    label->hide();
    return label;
}

void setFieldError(QLabel* label, const std::optional<QString>& error)
{
    label->setText(error.value_or(QString()));
    label->setVisible(error.has_value());
}

QScrollArea* formScroll(QWidget* parent, QVBoxLayout** column)
{
    QScrollArea* scroll = clearScroll();
    scroll->setParent(parent);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("formContent"));
    auto* layout = layoutOn<QVBoxLayout>(content, {16, 16, 16, 24}, 14);
    scroll->setWidget(content);
    // setWidget turns the content's fill on, which hid the page's backdrop.
    content->setAutoFillBackground(false);
    *column = layout;
    return scroll;
}

void dropFocus(QWidget* w)
{
    if (QWidget* focused = w->window()->focusWidget())
        focused->clearFocus();
}

}
