#pragma once

#include "data/models.h"
#include "screens/shared/page_forward.h"
#include "toolkit/load_sequence.h"
#include "toolkit/page.h"
#include "widgets/page_frame.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

class QPushButton;
class QToolButton;

namespace vornix::ui {

class ElidedText;

// What the customer needs to reach the public SMS API from their own systems: the API
// credentials with copy buttons and key regeneration, the shop plug-in's guide and the three
// documented calls with PHP samples. The program never calls that API itself.
class IntegrationsPage : public toolkit::Page {
    Q_OBJECT
public:
    IntegrationsPage(data::Session* session, QString path, QWidget* parent = nullptr);

    const std::optional<data::ApiCredentials>& credentials() const { return m_credentials; }
    const std::optional<QString>& error() const { return m_error; }
    bool revealed() const { return m_revealed; }
    bool busy() const { return m_busy; }
    const QString& tab() const { return m_tab; }
    SmsScaffold* scaffold() const { return m_frame.scaffold; }

    QCoro::Task<void> load();
    // Asks first; nothing while the question is open or a regeneration runs.
    void regenerate();
    void selectTab(const QString& tab);

    // The public API's server: the REST API's base address without "/api/app/v1".
    static QString apiServer(const QString& apiBase);

private:
    void build();
    void render();
    void renderEndpoint();
    void copy(const QString& text, const QString& label);

    data::Session* m_session;
    QString m_path;
    std::optional<data::ApiCredentials> m_credentials;
    std::optional<QString> m_error;
    bool m_revealed = false;
    bool m_busy = false;
    bool m_asking = false;  // the regeneration question is open
    QString m_tab = QStringLiteral("transactional");
    toolkit::LoadSequence m_loads;

    PageFrame m_frame;
    ElidedText* m_userId = nullptr;
    ElidedText* m_apiKey = nullptr;
    QToolButton* m_eye = nullptr;
    QPushButton* m_regenerate = nullptr;
    BusySpinner* m_regenerateSpinner = nullptr;
    Segmented* m_tabs = nullptr;
    QVBoxLayout* m_endpointSlot = nullptr;
    QWidget* m_endpoint = nullptr;
    QString m_endpointShown;  // tab, key and user ID the endpoint card was built for
};

// The PHP samples of the documented calls. Key, message and URL stand in double-quoted
// literals escaped so that nothing breaks out or interpolates; the user ID stands bare only
// as a plain decimal number PHP reads back unchanged, else as a quoted literal. No line break
// at the end.
QString phpSendSample(const QString& url, const QString& key, const QString& userId, const QString& message);
QString phpBalanceSample(const QString& url, const QString& key, const QString& userId);
// `text` as a PHP double-quoted literal, quotes included.
QString phpQuoted(const QString& text);

}
