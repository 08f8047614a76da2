#pragma once

#include "toolkit/page.h"

#include <QCoroTask>
#include <QPointer>

class QLabel;

namespace vornix::data {
class Session;
}

namespace vornix::ui {

// The first page after signing in: who is signed in, and a drawer with the sign-out.
class HomePage : public toolkit::Page {
    Q_OBJECT
public:
    explicit HomePage(data::Session* session, QWidget* parent = nullptr);

private:
    void render();
    void openMenu();
    static QCoro::Task<void> signOut(QPointer<HomePage> page);

    data::Session* m_session;
    QLabel* m_greeting;
    QLabel* m_company;
};

}
