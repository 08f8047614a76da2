#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;
class QWidget;

namespace vornix::ui {

// The app's colours. Pages use these names rather than literals so the look stays in one place.
namespace colors {
inline const QColor navy{0x0D, 0x2D, 0x6B};           // seed, headings, filled buttons
inline const QColor primary{0x1A, 0x56, 0xDB};        // blue: links, focus, accents
inline const QColor secondary{0xFA, 0x70, 0x41};      // orange
inline const QColor surface{0xFF, 0xFF, 0xFF};
inline const QColor page{0xF0, 0xF4, 0xFA};           // page background
inline const QColor buttonDisabled{0x7A, 0x94, 0xC4};
inline const QColor inputFill{0xF8, 0xFA, 0xFD};
inline const QColor inputBorder{0xDD, 0xE3, 0xEE};
inline const QColor hint{0xB0, 0xBD, 0xD6};
inline const QColor slate{0x4A, 0x5A, 0x7C};          // field captions
inline const QColor grey{0x64, 0x74, 0x8B};           // secondary text, group titles
inline const QColor nearBlack{0x0F, 0x17, 0x2A};
inline const QColor border{0xE2, 0xE8, 0xF0};         // panel borders
inline const QColor track{0xF1, 0xF5, 0xF9};          // bar and segment tracks
}

// Dynamic property the style sheet keys on ("primary", "text", "appBar", "appBarTitle"); the
// app style draws check boxes of role "switch" as a track with a knob.
inline constexpr const char* kRoleProperty = "vxRole";

// Corner radius (logical pixels) of a control's shape, for its keyboard focus ring, where the
// style role does not give it (round keys, for one).
inline constexpr const char* kFocusRadiusProperty = "vxFocusRadius";

// What a hidden password shows for each character.
inline constexpr QChar kPasswordCharacter{0x2022};

// Sets the style role of `w` and re-polishes it so the style sheet applies at once.
void setRole(QWidget* w, const char* role);

// Text colour of a label (or any widget drawing text). Goes through a per-widget style sheet:
// a palette set after the widget was first polished is undone when the style sheet style
// repolishes it (on reparenting, for one).
void setTextColor(QWidget* w, const QColor& color);

// A font of `px` logical pixels. Whole sizes use setPixelSize; fractional ones (14.5, 13.5)
// go through point size so the half pixel is kept.
QFont pxFont(double px, int weight = QFont::Normal, double letterSpacing = 0.0);

// `c` with its alpha set to `opacity` (0..1) times its own alpha.
QColor withOpacity(QColor c, double opacity);

struct Theme {
    QPalette palette;
    QString styleSheet;
    QFont font;
};

// The app's theme: palette, application style sheet and base font.
Theme buildTheme();

// Installs buildTheme() on the application.
void applyTheme(QApplication& app);

}
