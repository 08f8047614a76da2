#pragma once

#include "toolkit/page.h"


class QLabel;

namespace vornix::data {
class Session;
}

namespace vornix::ui {

// The first page after signing in, standing in for the dashboard: who is signed in, and the
// side drawer with the dashboard as its place.
class HomePage : public toolkit::Page {
    Q_OBJECT
public:
    explicit HomePage(data::Session* session, QWidget* parent = nullptr);

private:
    void render();
    void openMenu();

    data::Session* m_session;
    QLabel* m_greeting;
    QLabel* m_company;
};

}
