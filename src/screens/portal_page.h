#pragma once

#include "data/models.h"
#include "screens/shared/page_forward.h"
#include "toolkit/page.h"

#include <QString>

class QPushButton;

namespace vornix::ui {

// The Material icon name for a portal path, by its first non-empty piece (case-sensitive);
// "open_in_browser" for any other.
QString sectionIconForPath(const QString& path);

// Stands in for a menu entry with no page of its own: names it and opens its path in the web
// portal in the external browser. Loads nothing.
class PortalPage : public toolkit::Page {
    Q_OBJECT
public:
    PortalPage(data::Session* session, data::MenuItem item, QWidget* parent = nullptr);

    const data::MenuItem& item() const { return m_item; }
    SmsScaffold* scaffold() const { return m_scaffold; }
    // What "Open in web portal" does; a refused address or a failed launch changes nothing.
    void openInPortal();

private:
    data::Session* m_session;
    data::MenuItem m_item;
    SmsScaffold* m_scaffold;
    QPushButton* m_open;
};

}
