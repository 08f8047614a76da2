#pragma once

#include "screens/shared/page_forward.h"
#include "toolkit/page.h"

#include <QCoroTask>
#include <QPointer>

namespace vornix::ui {

class CommNetwork;
class SplashCanvas;

// The animated brand screen shown while the session starts. It waits at least hold() and
// until the session has started, then makes the sign-in page (or the unlock page, when a
// quick sign-in account is saved) the only page. There is nothing to press.
class SplashScreen : public toolkit::Page {
    Q_OBJECT
public:
    static constexpr int kIntroMs = 1500;
    static constexpr int kLoopMs = 2600;
    static constexpr int kHandOverMs = 450;  // the next page fades in, easing out

    explicit SplashScreen(data::Session* session, QWidget* parent = nullptr);
    ~SplashScreen() override;

    // The least time on screen, 1,900 ms unless changed.
    static int hold();
    static void setHold(int ms);

    // The animation state as it is drawn now.
    double intro() const;
    double loop() const;
    double glow() const;
    double logoOpacity() const;
    double wordOpacity() const;
    double tagOpacity() const;
    double barOpacity() const;
    bool ringsShown() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyMotion();
    void tick();
    static QCoro::Task<void> run(QPointer<SplashScreen> page, data::Session* session);

    data::Session* m_session;
    QVariantAnimation* m_intro;
    QVariantAnimation* m_loop;
    CommNetwork* m_network;
    SplashCanvas* m_canvas;
};

}
