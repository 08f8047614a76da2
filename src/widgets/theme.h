#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QStringView>

class QApplication;
class QPainter;
class QRectF;
class QWidget;

namespace vornix::ui {

// A two-colour fill: from top left (or left) to bottom right (or right).
struct Gradient {
    QColor from;
    QColor to;
};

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
inline const QColor border{0xE2, 0xE8, 0xF0};         // panel borders, rules inside panels
inline const QColor track{0xF1, 0xF5, 0xF9};          // bar and segment tracks

// Text, lines and fills.
inline const QColor onDark{0xFF, 0xFF, 0xFF};         // text, icons and rings on dark cards and filled buttons
inline const QColor faint{0x94, 0xA3, 0xB8};          // times, captions, idle icons and marks
inline const QColor bodyText{0x47, 0x55, 0x69};       // running text in cards
inline const QColor detailText{0x33, 0x41, 0x55};     // a person's contact lines
inline const QColor descriptionText{0x37, 0x41, 0x51};  // a sender ID's description
inline const QColor listRule{0xF1, 0xF5, 0xF9};       // between the rows of a list
inline const QColor groupRule{0xEE, 0xF2, 0xF7};      // between the rows of a settings or profile group
inline const QColor idleLine{0xCB, 0xD5, 0xE1};       // a switch that is off, disabled outlines, thin scroll handles
inline const QColor segmentOff{0xE2, 0xE8, 0xF0};     // an unlit segment of the password strength bar
inline const QColor subtleFill{0xF8, 0xFA, 0xFC};     // rows and strips a shade off white
inline const QColor snippetFill{0xF1, 0xF5, 0xF9};    // boxes of copyable text on light cards
inline const QColor plainPage{0xF4, 0xF6, 0xFB};      // background of the password and web-portal pages
inline const QColor sendButtonHover{0x13, 0x3A, 0x85};  // the dashboard's send button under the pointer

// Status tones. The tone itself marks icons, badges and states; its Text is for words on its
// Fill, its Border outlines that fill, OnDark reads on the dark cards.
inline const QColor success{0x16, 0xA3, 0x4A};        // paid, active, verified, money in
inline const QColor successText{0x15, 0x80, 0x3D};
inline const QColor successFill{0xF0, 0xFD, 0xF4};
inline const QColor successBorder{0xBB, 0xF7, 0xD0};
inline const QColor successOnDark{0x86, 0xEF, 0xAC};
inline const QColor danger{0xDC, 0x26, 0x26};         // errors, rejected, deleting
inline const QColor dangerText{0xB9, 0x1C, 0x1C};
inline const QColor dangerFill{0xFE, 0xF2, 0xF2};
inline const QColor dangerBorder{0xFE, 0xCA, 0xCA};
inline const QColor dangerOnDark{0xFC, 0xA5, 0xA5};
inline const QColor warning{0xD9, 0x77, 0x06};        // pending, payment due, reset due
inline const QColor warningStrong{0xB4, 0x53, 0x09};  // a scheduled send in progress
inline const QColor warningText{0x92, 0x40, 0x0E};
inline const QColor warningFill{0xFF, 0xFB, 0xEB};
inline const QColor warningBorder{0xFD, 0xE6, 0x8A};
inline const QColor warningTint{0xFE, 0xF3, 0xC7};    // behind the icon of an account awaiting approval
inline const QColor info{0x02, 0x84, 0xC7};           // under review
inline const QColor infoText{0x1D, 0x4E, 0xD8};       // notes on infoFill; a send that is scheduled
inline const QColor infoFill{0xEF, 0xF6, 0xFF};
inline const QColor attention{0xEA, 0x58, 0x0C};      // unpaid, suspended, payment requested
inline const QColor attentionStrong{0xC2, 0x41, 0x0C};  // icons on attentionFill; a send partly done
inline const QColor attentionText{0x9A, 0x34, 0x12};
inline const QColor attentionFill{0xFF, 0xF7, 0xED};
inline const QColor attentionBorder{0xFD, 0xBA, 0x74};

// The indigo accent of counts, filter chips, selections and the administration pages.
inline const QColor accent{0x4F, 0x46, 0xE5};
inline const QColor accentText{0x43, 0x38, 0xCA};     // words and spinners on the accent's fills
inline const QColor accentFill{0xEE, 0xF2, 0xFF};     // notes; outlined buttons under the pointer
inline const QColor accentTint{0xE0, 0xE7, 0xFF};     // count badges, summaries, pressed outlined buttons
inline const QColor accentBorder{0xC7, 0xD2, 0xFE};
inline const QColor accentDeep{0x31, 0x2E, 0x81};     // words on a white button over a dark indigo card

// What a colour marks where no status does.
inline const QColor cost{0xD9, 0x77, 0x06};           // prices and money spent
inline const QColor delivered{0x05, 0x96, 0x69};      // the delivery rate
inline const QColor promotional{0xE1, 0x1D, 0x48};    // promotional messages and sender IDs
inline const QColor scheduleAction{0xE1, 0x1D, 0x48};  // the schedule page's submit button
inline const QColor accountKind{0x25, 0x63, 0xEB};    // the account type figure on the billing page
inline const QColor strengthGood{0x25, 0x63, 0xEB};   // the third of the four password strengths
inline const QColor userAvatar{0x7C, 0x3A, 0xED};     // an active system user's initials disc
inline const QColor unreadBadge{0xEF, 0x44, 0x44};    // the count of unread notices
inline const QColor httpMethod{0x16, 0xA3, 0x4A};     // the method badge of an API endpoint
inline const QColor noticeSenderId{0x63, 0x66, 0xF1};  // notice kinds
inline const QColor noticeSchedule{0x0E, 0xA5, 0xE9};
inline const QColor noticeOffer{0xF9, 0x73, 0x16};
inline const QColor noticeBilling{0x10, 0xB9, 0x81};

// The online-store plugin on the integrations page.
inline const QColor plugin{0x7C, 0x3A, 0xED};
inline const QColor pluginLight{0xA8, 0x55, 0xF7};
inline const QColor pluginFill{0xF3, 0xE8, 0xFF};
inline const QColor pluginBorder{0xC4, 0xB5, 0xFD};
inline const QColor pluginHover{0xFA, 0xF5, 0xFF};

// Code samples: light text on a dark box.
inline const QColor codeFill{0x0F, 0x17, 0x2A};
inline const QColor codeText{0xE2, 0xE8, 0xF0};

// The dark pages (splash, unlock) and the dark indigo cards.
inline const QColor darkBackdrop{0x0B, 0x0D, 0x17};   // the backdrop's top and bottom
inline const QColor nightSurface{0x1E, 0x1B, 0x4B};   // the backdrop's middle
inline const QColor logoTileTop{0x26, 0x23, 0x4F};
inline const QColor logoTileBottom{0x15, 0x13, 0x2E};
inline const QColor brandAmber{0xFD, 0xB1, 0x43};     // the wordmark's and glow's partner of the orange
inline const QColor onNightMuted{0xC7, 0xD2, 0xFE};   // a subtitle on a dark indigo card
inline const QColor onNightCaption{0xA5, 0xB4, 0xFC};  // field captions on a dark indigo card

// Translucent white on dark cards and gradients.
inline const QColor glassFill{255, 255, 255, 38};     // tiles, pills and chips; their hover
inline const QColor glassIcon{255, 255, 255, 46};     // the box behind a tile's icon
inline const QColor glassPressed{255, 255, 255, 60};
inline const QColor glassBorder{255, 255, 255, 40};   // a field's outline; a plan pill
inline const QColor glassHover{255, 255, 255, 20};    // a text button under the pointer; a faint circle

// Icon tiles and cards, after the figure they mark.
inline const Gradient snapshotCard{{0x31, 0x2E, 0x81}, {0x6D, 0x28, 0xD9}};   // the analytics account snapshot
inline const QColor snapshotShadow{0x43, 0x38, 0xCA, 40};
inline const Gradient profileHeader{navy, {0x43, 0x38, 0xCA}};
inline const Gradient credentialsCard{{0x1E, 0x1B, 0x4B}, {0x43, 0x38, 0xCA}};   // the API credentials
inline const Gradient costPerSmsTile{{0x63, 0x66, 0xF1}, {0x8B, 0x5C, 0xF6}};
inline const Gradient sendingDaysTile{{0x10, 0xB9, 0x81}, {0x14, 0xB8, 0xA6}};
inline const Gradient totalContactsTile{{0x0E, 0xA5, 0xE9}, {0x3B, 0x82, 0xF6}};
inline const Gradient contactGroupsTile{{0xF5, 0x9E, 0x0B}, {0xF9, 0x73, 0x16}};
inline const Gradient volumeTile{{0x63, 0x66, 0xF1}, {0x8B, 0x5C, 0xF6}};
inline const Gradient growthTile{{0x10, 0xB9, 0x81}, {0x05, 0x96, 0x69}};
inline const Gradient senderIdsTile{{0x0E, 0xA5, 0xE9}, {0x63, 0x66, 0xF1}};
inline const Gradient typeSplitTile{{0xC0, 0x26, 0xD3}, {0xE8, 0x79, 0xF9}};
inline const Gradient sendHoursTile{{0x8B, 0x5C, 0xF6}, {0xA7, 0x8B, 0xFA}};
inline const Gradient sendWeekdaysTile{{0xF4, 0x3F, 0x5E}, {0xFB, 0x71, 0x85}};
inline const Gradient recipientsTile{{0x14, 0xB8, 0xA6}, {0x22, 0xC5, 0x5E}};   // also the recipients' bars
inline const Gradient rechargedTile{{0x10, 0xB9, 0x81}, {0x05, 0x96, 0x69}};
inline const Gradient rechargesMadeTile{{0x63, 0x66, 0xF1}, {0x3B, 0x82, 0xF6}};
inline const Gradient dailySpendTile{{0xF5, 0x9E, 0x0B}, {0xEF, 0x44, 0x44}};
inline const Gradient rechargeTrendTile{{0xF5, 0x9E, 0x0B}, {0xF9, 0x73, 0x16}};
inline const Gradient recentRechargesTile{{0xF5, 0x9E, 0x0B}, {0xEA, 0x58, 0x0C}};   // also each recharge's coin
inline const Gradient contactsGrowthTile{{0x8B, 0x5C, 0xF6}, {0xC0, 0x26, 0xD3}};
inline const Gradient balanceEndpointTile{{0x10, 0xB9, 0x81}, {0x14, 0xB8, 0xA6}};
inline const Gradient campaignEndpointTile{{0xEC, 0x48, 0x99}, {0xF4, 0x3F, 0x5E}};
inline const Gradient sendEndpointTile{{0x63, 0x66, 0xF1}, {0x3B, 0x82, 0xF6}};

// Chart series and shares on the analytics page.
inline const QColor messagesSeries{0x63, 0x66, 0xF1};
inline const QColor moneySeries{0xF5, 0x9E, 0x0B};
inline const QColor sentSeries{0x10, 0xB9, 0x81};
inline const QColor sendHoursSeries{0x8B, 0x5C, 0xF6};
inline const QColor sendWeekdaysSeries{0xF4, 0x3F, 0x5E};
inline const QColor contactsSeries{0x8B, 0x5C, 0xF6};
inline const QColor transactionalShare{0x63, 0x66, 0xF1};
inline const QColor promotionalShare{0xE8, 0x79, 0xF9};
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

// `c` with its alpha set to `alpha` (0..255), as QColor(r, g, b, alpha) would make it.
QColor withAlpha(QColor c, int alpha);

// A colour as a style sheet writes it: "#rrggbb", or "#aarrggbb" when it is translucent.
QString cssColor(const QColor& c);

// Whether `w` has the focus and it came from the keyboard: the theme's rings show only then.
bool hasKeyboardFocus(const QWidget* w);
// The theme's 2 px focus ring along `rect`, rounded by `radius` (an ellipse when `ellipse`).
void drawFocusRing(QPainter& p, const QRectF& rect, double radius, const QColor& color, bool ellipse = false);

// A widget's style sheet built from named colours, so pages write no colour values:
//   StyleSheet(u"QLabel").background(colors::primary).color(colors::onDark).radius(12)
// makes "QLabel { background: #1a56db; color: #ffffff; border-radius: 12px; }". Without a
// selector the declarations stand alone and so reach the widget's children too, as in any
// selector-less sheet. Declarations keep the order they are given in.
class StyleSheet {
public:
    explicit StyleSheet(QStringView selector = {});

    // Closes the rule so far and opens one for `selector`.
    StyleSheet& rule(QStringView selector);

    StyleSheet& background(const QColor& c);
    // A left-to-right gradient background.
    StyleSheet& background(const Gradient& g);
    StyleSheet& color(const QColor& c);
    StyleSheet& border(const QColor& c, double width = 1);
    // One side or part of the border ("border-bottom"), solid.
    StyleSheet& border(QStringView property, const QColor& c, double width = 1);
    StyleSheet& radius(double px);
    // Any other property that takes a colour ("border-color", "selection-background-color").
    StyleSheet& colorProperty(QStringView property, const QColor& c);
    // Declarations without colours, as written: "padding: 0 16px; font-weight: 600".
    StyleSheet& add(QStringView declarations);

    QString toString() const;
    operator QString() const { return toString(); }

private:
    void closeRule();

    QString m_sheet;
    QString m_selector;
    QStringList m_declarations;
};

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
