/*
 * Runs account deletion in two steps: a confirmation sheet, then a progress page that performs the
 * deletion. `deleteAccountFlow` shows the sheet that `confirmSheet` builds and awaits its outcome.
 * Ticking the red box enables the `SlideToConfirm` and changes its label, and only the slide's
 * confirmation closes the sheet with true. On true, `DeletingPage` is pushed with a fade. That
 * page starts the deletion from its constructor and switches among a working, a failed and a done
 * view using `m_running`, `m_error` and `m_done`. Its Done button resets navigation to the login
 * page.
 */
#include "screens/delete_account.h"

#include "screens/shared/page_work.h"

#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/login_page.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/pin_pad.h"
#include "widgets/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace vornix::ui {
namespace {

// A check box whose box turns red with a white tick once ticked: an 18 px box with room around
// it for the keyboard focus ring, the label beside it; the whole control takes the clicks.
class RedTickBox : public QCheckBox {
public:
    static constexpr int kBox = 18;
    static constexpr int kPad = 5;   // between the box and the ring's edge
    static constexpr int kGap = 10;  // between the box and the label

    using QCheckBox::QCheckBox;

    // Width is pad + box + gap + text + pad, and height is the larger of the box and the text
    // height, each with a pad above and below. For example, a text of 200 × 17 px gives 5 + 18 +
    // 10 + 200 + 5 = 238 wide and max(28, 27) = 28 high.
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        const QSize text = fm.size(Qt::TextShowMnemonic, this->text());
        return {kPad + kBox + kGap + text.width() + kPad, std::max(kBox + 2 * kPad, text.height() + 2 * kPad)};
    }
    // Matching the size hint keeps layouts from squeezing out the label or the room left for the
    // focus ring.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The whole rectangle counts as the button, so clicks on the padding or the label toggle the
    // box too.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

    void paintEvent(QPaintEvent*) override
    {
        QStylePainter p(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // The box sits kPad from the left edge and is centred vertically. At a height of 28 its
        // top is (28 − 18) / 2 = 5.
        const QRectF box(kPad + 0.5, (height() - kBox) / 2.0, kBox, kBox);
        QStyleOptionButton label = option;
        // The label starts after pad, box and gap, which is 33 px in, and stops kPad before the
        // right edge.
        label.rect = rect().adjusted(kPad + kBox + kGap, 0, -kPad, 0);
        p.drawControl(QStyle::CE_CheckBoxLabel, label);
        if (hasFocus()) {
            // The theme's ring, round the whole control (a button shape for the style).
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            // `initFrom` gives the focus frame the widget's full rect, so the ring surrounds both
            // the box and the label.
            p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
        p.setRenderHint(QPainter::Antialiasing);
        const double side = kBox;
        // When checked, the box is a filled red rounded square with a tick. The pen width is
        // max(1.5, 18 / 8) = 2.25 px.
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(colors::danger);
            p.drawRoundedRect(box, 3, 3);
            QPen tick(colors::onDark, std::max(1.5, side / 8));
            tick.setCapStyle(Qt::RoundCap);
            tick.setJoinStyle(Qt::RoundJoin);
            p.setPen(tick);
            // The tick's three points are fractions of the box, so the mark scales if kBox
            // changes.
            const QPolygonF mark{QPointF(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52),
                                 QPointF(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72),
                                 QPointF(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30)};
            p.drawPolyline(mark);
        } else {
            p.setPen(QPen(colors::grey, 1.5));
            p.setBrush(colors::surface);
            // When unchecked, the outline is inset by half its 1.5 px pen, so the stroke stays
            // inside the box.
            p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
        }
    }
};

// Screen readers see the slide as a button named by its label; pressing it confirms.
class SlideAccessible : public QAccessibleWidget {
public:
    // Screen readers are given the Button role, whatever the widget paints.
    explicit SlideAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<SlideToConfirm*>(widget())->label();
        return QAccessibleWidget::text(t);
    }
    // The single action offered is "press".
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        auto* slide = static_cast<SlideToConfirm*>(widget());
        // The action works only on an enabled, unconfirmed slide. The End key moves the knob to
        // the full travel through `keyPressEvent`, then `release` confirms, because the knob is
        // then at or past `kConfirmAt` of the travel (when the travel is positive).
        if (name == pressAction() && slide->enabledState() && !slide->confirmed()) {
            QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
            QCoreApplication::sendEvent(slide, &end);
            slide->release();
        }
    }
};

// Matches the meta-object class name, which includes the namespace. Any other object gets nullptr,
// so other factories or the default interface handle it.
QAccessibleInterface* slideFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("vornix::ui::SlideToConfirm") && object && object->isWidgetType())
        return new SlideAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// Builds one row: a red icon hidden from screen readers, beside a wrapping line that takes all the
// remaining width.
QWidget* consequence(const QString& icon, const QString& line)
{
    auto* row = new QWidget;
    auto* h = layoutOn<QHBoxLayout>(row, {}, 10);
    auto* i = new QLabel;
    toolkit::Accessibility::hide(i);  // decoration beside its line
    i->setPixmap(toolkit::Icons::pixmap(icon, 18, colors::danger, row->devicePixelRatioF()));
    // Aligned to the top, the icon stays beside the first line when the text wraps.
    h->addWidget(i, 0, Qt::AlignTop);
    h->addWidget(textLabel(line, pxFont(13.5), colors::nearBlack, {.wrap = true, .kind = LabelKind::fixed}), 1);
    return row;
}

// The sheet's content: warning, consequences, the tick, the slide and "Keep my account".
QWidget* confirmSheet(QWidget** focus)
{
    // Writes the tick box into `*focus`, so the sheet opens with keyboard focus on the step that
    // has to come first.
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("deleteSheet"));
    auto* column = layoutOn<QVBoxLayout>(sheet, {22, 22, 22, 16}, 12);
    auto* head = new QHBoxLayout;
    auto* warn = new QLabel;
    toolkit::Accessibility::hide(warn);
    warn->setPixmap(toolkit::Icons::pixmap(u"warning_amber", 28, colors::danger, sheet->devicePixelRatioF()));
    head->addWidget(warn);
    head->addWidget(textLabel(QStringLiteral("Delete your account?"), pxFont(20, QFont::ExtraBold), colors::nearBlack,
                              {.name = "deleteTitle", .wrap = true, .kind = LabelKind::fixed}), 1);
    column->addLayout(head);
    column->addWidget(consequence(QStringLiteral("logout"),
                                  QStringLiteral("You'll be signed out on every phone and on the web portal, and you "
                                                 "won't be able to sign in again.")));
    column->addWidget(consequence(QStringLiteral("sms_failed"),
                                  QStringLiteral("Your VORNIX account will stop working — including sending SMS "
                                                 "through the API and your other system users.")));
    column->addWidget(consequence(QStringLiteral("account_balance_wallet"),
                                  QStringLiteral("Any remaining SMS balance will no longer be usable.")));
    column->addWidget(textLabel(QStringLiteral("This cannot be undone from the app."), pxFont(13.5, QFont::Bold),
                                colors::danger, {.wrap = true, .kind = LabelKind::fixed}));
    auto* tick = new RedTickBox(QStringLiteral("I understand my account will be deleted"));
    tick->setObjectName(QStringLiteral("understoodBox"));
    tick->setFont(pxFont(14, QFont::DemiBold));
    column->addWidget(tick);
    auto* slide = new SlideToConfirm;
    slide->setObjectName(QStringLiteral("slideToConfirm"));
    // The slide starts disabled: it takes no focus and no drags until the box is ticked.
    slide->setEnabledState(false);
    slide->setLabel(QStringLiteral("Tick the box above first"));
    // Confirming the slide closes the overlay with true, the only outcome that goes on to delete.
    slide->setOnConfirmed([slide] { toolkit::closeOverlay(slide, true); });
    // The slide is the receiver context, so this connection ends when the slide is destroyed.
    QObject::connect(tick, &QCheckBox::toggled, slide, [slide](bool on) {
        slide->setEnabledState(on);
        slide->setLabel(on ? QStringLiteral("Slide to delete account") : QStringLiteral("Tick the box above first"));
    });
    column->addWidget(slide);
    auto* keep = new QPushButton(QStringLiteral("Keep my account"));
    keep->setObjectName(QStringLiteral("keepAccountButton"));
    setRole(keep, "text");
    keep->setCursor(Qt::PointingHandCursor);
    // "Keep my account" closes the sheet with false.
    QObject::connect(keep, &QPushButton::clicked, keep, [keep] { toolkit::closeOverlay(keep, false); });
    column->addWidget(keep);
    *focus = tick;
    return sheet;
}

}

// `caller` and `nav` are QPointers because the await on the sheet can outlive either widget. After
// it they are checked before use.
QCoro::Task<void> deleteAccountFlow(QWidget* context, data::Session* session)
{
    QPointer<QWidget> caller(context);
    QPointer<toolkit::Navigator> nav = toolkit::Navigator::of(context);
    // Without a navigator there is nowhere to show the sheet, so nothing happens.
    if (!nav)
        co_return;
    QWidget* focus = nullptr;
    QWidget* sheet = confirmSheet(&focus);
    toolkit::SheetOptions options;
    options.maxHeightFactor = 0.95;
    options.focus = focus;
    const toolkit::Outcome answer = co_await nav->overlays()->showSheet(sheet, options);
    // Only the slide answers true; "Keep my account", the scrim and Esc start nothing.
    if (!nav || !caller || !answer || answer->typeId() != QMetaType::Bool || !answer->toBool())
        co_return;
    // Finds the nearest Page among the caller and its ancestors. If that page is no longer
    // mounted, no deletion starts. If no page is found, the push goes ahead.
    auto* page = qobject_cast<toolkit::Page*>(caller.data());
    for (QWidget* w = caller; w && !page; w = w->parentWidget())
        page = qobject_cast<toolkit::Page*>(w);
    if (page && !page->mounted())
        co_return;
    // The progress page fades in over the settings, without the slide of other pages.
    co_await nav->push(new DeletingPage(session), toolkit::Transition::fade());
}

SlideToConfirm::SlideToConfirm(QWidget* parent) : QWidget(parent)
{
    // A function-local static installs the accessibility factory once per process, however many
    // slides are built.
    static const bool installed = [] {
        QAccessible::installFactory(slideFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setFixedHeight(kHeight);
    // At least three knobs wide, so the track never leaves the knob without travel.
    setMinimumWidth(kKnob * 3);
    setFocusPolicy(Qt::NoFocus);
    // `m_back` springs the knob back to 0 over 250 ms with an ease-out-back curve. Each animated
    // value becomes `m_dragX` and triggers a repaint.
    m_back = new QVariantAnimation(this);
    m_back->setDuration(250);
    m_back->setEasingCurve(toolkit::Motion::easeOutBack());
    connect(m_back, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_dragX = v.toDouble();
        update();
    });
}

QSize SlideToConfirm::sizeHint() const { return QSize(320, kHeight); }

void SlideToConfirm::setEnabledState(bool enabled)
{
    m_enabled = enabled;
    // Reachable by keyboard only while it can be used.
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(enabled ? Qt::OpenHandCursor : Qt::ArrowCursor);
    update();
}

void SlideToConfirm::setLabel(const QString& label)
{
    m_label = label;
    setAccessibleName(label);
    update();
}

// The distance the knob can move: the width minus the knob, minus the 4 px inset at each end.
double SlideToConfirm::travel() const { return width() - kKnob - 8.0; }

// Returns 0 to 1 across the travel. A zero or negative travel gives 0 instead of dividing by it.
double SlideToConfirm::progress() const
{
    const double t = travel();
    return t > 0 ? std::clamp(m_dragX / t, 0.0, 1.0) : 0.0;
}

// The knob is drawn 4 px in from the left plus the drag offset, centred vertically.
QRectF SlideToConfirm::knobRect() const { return QRectF(m_dragX + 4, (height() - kKnob) / 2.0, kKnob, kKnob); }

// Stops any spring-back first, so a new drag or key press wins over the animation. The position is
// clamped to [0, travel], and a negative travel clamps to 0.
void SlideToConfirm::setDragX(double x)
{
    m_back->stop();
    m_dragX = std::clamp(x, 0.0, std::max(0.0, travel()));
    update();
}

// Clears the grab, then confirms if the knob is at or past `kConfirmAt` of the travel. Confirming
// snaps the knob to the end, sets `m_confirmed` so the callback runs once, and calls it. Short of
// that point, the knob returns to 0: instantly under reduced motion or when it is already there,
// otherwise animated.
void SlideToConfirm::release()
{
    m_grab.reset();
    if (!m_enabled || m_confirmed)
        return;
    if (travel() > 0 && m_dragX >= kConfirmAt * travel()) {
        m_dragX = travel();
        m_confirmed = true;
        update();
        if (m_onConfirmed)
            m_onConfirmed();
        return;
    }
    if (toolkit::Motion::reduced() || m_dragX <= 0) {
        m_dragX = 0;
        update();
        return;
    }
    m_back->setStartValue(m_dragX);
    m_back->setEndValue(0.0);
    m_back->start();
}

// Only a left press on the knob starts a drag. `m_grab` keeps the pointer's offset from the knob,
// so the knob does not jump under the cursor.
void SlideToConfirm::mousePressEvent(QMouseEvent* event)
{
    if (!m_enabled || m_confirmed || event->button() != Qt::LeftButton)
        return;
    // From the knob only: a tap on the track moves nothing.
    if (!knobRect().contains(event->position()))
        return;
    m_back->stop();
    m_grab = event->position().x() - m_dragX;
}

void SlideToConfirm::mouseMoveEvent(QMouseEvent* event)
{
    // Moves only while a drag is in progress, keeping the grab offset.
    if (m_grab)
        setDragX(event->position().x() - *m_grab);
}

void SlideToConfirm::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the left button that started the drag ends it. A release with no grab does nothing.
    if (m_grab && event->button() == Qt::LeftButton)
        release();
}

void SlideToConfirm::keyPressEvent(QKeyEvent* event)
{
    // While the slide is disabled or already confirmed, keys go on to the base class.
    if (!m_enabled || m_confirmed) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Right:
        // Each arrow press moves the knob a tenth of the travel. Ten presses of Right reach the
        // end.
        setDragX(m_dragX + travel() / 10.0);
        break;
    case Qt::Key_Left:
        setDragX(m_dragX - travel() / 10.0);
        break;
    case Qt::Key_Home:
        setDragX(0);
        break;
    case Qt::Key_End:
        setDragX(travel());
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A press of the button readers are told about: it confirms, wherever the knob is.
        if (!event->isAutoRepeat()) {
            // Moving the knob to the full travel first makes `release` take its confirm branch.
            m_dragX = std::max(0.0, travel());
            release();
        }
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SlideToConfirm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The track is red-tinted when enabled and neutral when disabled.
    p.setPen(QPen(m_enabled ? withOpacity(colors::danger, 0.30) : colors::border, 1));
    p.setBrush(m_enabled ? withOpacity(colors::danger, 0.08) : colors::track);
    p.drawRoundedRect(track, height() / 2.0, height() / 2.0);
    // The label fades as the knob advances. At half the travel it is drawn at 0.5 opacity, and at
    // the end it is invisible.
    p.setOpacity(1.0 - progress());
    p.setPen(m_enabled ? colors::danger : colors::faint);
    p.setFont(pxFont(14, QFont::Bold));
    // The text area leaves out the knob's starting place on the left.
    p.drawText(rect().adjusted(kKnob + 8, 0, -8, 0), Qt::AlignCenter, m_label);
    p.setOpacity(1.0);
    const QRectF knob = knobRect();
    p.setPen(Qt::NoPen);
    p.setBrush(m_enabled ? colors::danger : colors::faint);
    p.drawEllipse(knob);
    // After confirmation the knob shows a check instead of the arrow.
    const QString icon = m_confirmed ? QStringLiteral("check") : QStringLiteral("arrow_forward");
    p.drawPixmap(knob.topLeft() + QPointF(12, 12), toolkit::Icons::pixmap(icon, 24, colors::onDark, devicePixelRatioF()));
    if (hasKeyboardFocus(this))
        drawFocusRing(p, knob.adjusted(-2, -2, 2, 2), 0, colors::primary, true);
}

// Builds the three views in stacked-layout order: working 0, failed 1, done 2. `render` relies on
// these indices. The deletion starts at once, at the end of the constructor.
DeletingPage::DeletingPage(data::Session* session, QWidget* parent) : toolkit::Page(parent), m_session(session)
{
    setObjectName(QStringLiteral("DeletingPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colors::surface);
    setPalette(pal);
    m_views = new QStackedLayout(this);

    auto* working = new QWidget;
    working->setObjectName(QStringLiteral("workingView"));
    auto* w = new QVBoxLayout(working);
    w->setContentsMargins(32, 32, 32, 32);
    w->addStretch(1);
    w->addWidget(new BusySpinner(34, 3, colors::danger), 0, Qt::AlignHCenter);
    w->addSpacing(18);
    auto* workingText = textLabel(QStringLiteral("Deleting your account…"), pxFont(16, QFont::DemiBold),
                                  colors::nearBlack,
                                  {.wrap = true, .align = Qt::AlignCenter, .kind = LabelKind::fixed});
    w->addWidget(workingText);
    w->addStretch(1);
    m_views->addWidget(working);

    auto* failed = new QWidget;
    failed->setObjectName(QStringLiteral("failedView"));
    auto* fl = layoutOn<QVBoxLayout>(failed, {32, 32, 32, 32}, 12);
    fl->addStretch(1);
    auto* cloud = new QLabel;
    cloud->setPixmap(toolkit::Icons::pixmap(u"cloud_off", 46, colors::grey, devicePixelRatioF()));
    fl->addWidget(cloud, 0, Qt::AlignHCenter);
    m_errorText = textLabel(QString(), pxFont(14), colors::grey,
                            {.name = "deleteError", .wrap = true, .align = Qt::AlignCenter, .kind = LabelKind::fixed});
    fl->addWidget(m_errorText);
    auto* retry = new QPushButton(QStringLiteral("Try again"));
    retry->setObjectName(QStringLiteral("tryAgainButton"));
    setRole(retry, "primary");
    retry->setStyleSheet(StyleSheet().background(colors::danger).color(colors::onDark));
    // "Try again" calls `run`, which does nothing while a call is running or after success.
    connect(retry, &QPushButton::clicked, this, [this] { run(); });
    fl->addWidget(retry);
    auto* keep = new QPushButton(QStringLiteral("Keep my account"));
    keep->setObjectName(QStringLiteral("keepAccountButton"));
    setRole(keep, "text");
    // The page closes only if it has a navigator and can be popped.
    connect(keep, &QPushButton::clicked, this, [this] {
        if (auto* nav = navigator(); nav && canPop())
            nav->closePage(this);
    });
    fl->addWidget(keep);
    fl->addStretch(1);
    m_views->addWidget(failed);

    auto* doneView = new QWidget;
    doneView->setObjectName(QStringLiteral("doneView"));
    auto* dl = layoutOn<QVBoxLayout>(doneView, {32, 32, 32, 32}, 12);
    dl->addStretch(1);
    auto* circle = new QLabel;
    circle->setFixedSize(72, 72);
    circle->setAlignment(Qt::AlignCenter);
    circle->setPixmap(toolkit::Icons::pixmap(u"check", 36, colors::successText, devicePixelRatioF()));
    circle->setStyleSheet(StyleSheet().background(colors::successFill).border(colors::successBorder).radius(36));
    dl->addWidget(circle, 0, Qt::AlignHCenter);
    auto* doneTitle = textLabel(QStringLiteral("Your account has been deleted"), pxFont(20, QFont::Bold),
                                colors::nearBlack, {.wrap = true, .align = Qt::AlignCenter, .kind = LabelKind::fixed});
    dl->addWidget(doneTitle);
    auto* doneText = textLabel(
        QStringLiteral("You've been signed out on every phone and the web portal, and everything "
                       "saved on this phone has been removed."),
        pxFont(14), colors::grey, {.wrap = true, .align = Qt::AlignCenter, .kind = LabelKind::fixed});
    dl->addWidget(doneText);
    auto* doneButton = new QPushButton(QStringLiteral("Done"));
    doneButton->setObjectName(QStringLiteral("doneButton"));
    setRole(doneButton, "primary");
    connect(doneButton, &QPushButton::clicked, this, [this] { finish(); });
    dl->addWidget(doneButton);
    dl->addStretch(1);
    m_views->addWidget(doneView);

    render();
    run();
}

void DeletingPage::render()
{
    // Done wins over everything else. An error shows the failed view only when no call is running;
    // otherwise the working view shows. So a retry that has cleared the error returns to view 0.
    m_views->setCurrentIndex(m_done ? 2 : (m_error && !m_running) ? 1 : 0);
    m_errorText->setText(m_error.value_or(QString()));
}

void DeletingPage::run()
{
    // Keeps a second deletion from starting while one runs or after it succeeded.
    if (m_running || m_done)
        return;
    data::Session* session = m_session;
    // The callback passed to `busyFlag` clears the previous error and re-renders, so a retry shows
    // the spinner instead of the old message.
    platform::fireAndForget(act<void>(this, m_session, {
        .call = [session] { return session->deleteAccount(); },
        .busy = busyFlag(m_running, [this] { m_error.reset(); render(); }),
        .done = [this] {
            m_done = true;
            render();
        },
        // A 401 shows its message here like any failure.
        .failed = [this](std::exception_ptr failure) {
            // Falls back to the generic text when the failure carries no message of its own.
            m_error = work::message(failure, QStringLiteral("Couldn't delete your account. Please try again."));
            render();
        },
        .endsSession = false,
    }), "account deletion");
}

void DeletingPage::finish()
{
    // Quick sign-in is gone: the password page, with no way back to PIN sign-in.
    QPointer<toolkit::Navigator> nav = navigator();
    // `resetTo` replaces the navigation stack with the login page, so back navigation cannot
    // return to the deleted account.
    if (nav)
        nav->resetTo(new LoginPage(m_session));
}

}
