#pragma once

// The labels of the pages, all made here: plain text always (nothing a text holds is read as
// markup), in a font and a colour, with what else a label needs said by name:
//
//     textLabel(name, pxFont(14, QFont::Bold), colors::nearBlack, {.name = "userName", .wrap = true})

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

namespace vornix::ui {

enum class LabelKind {
    bounded,  // a text that may come from outside: elides, or wraps, within the room it is given
    fixed,    // the program's own short text, laid out by QLabel
    cached,   // the program's own text in front of the animated backdrop: keeps its picture
};

struct LabelOptions {
    const char* name = nullptr;   // the object name tests find it by
    bool wrap = false;
    Qt::Alignment align = {};     // none: QLabel's own
    QWidget* parent = nullptr;
    LabelKind kind = LabelKind::bounded;
    bool alert = false;           // a result or an error that screen readers speak as it shows
};

// An invalid colour leaves the label the colour of its surroundings.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, const LabelOptions& options = {});

}
