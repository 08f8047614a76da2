/*
 * Lays out the slip page column and runs a slip upload as an action. After a successful upload it
 * awaits the page's reload. The busy state is held by sendSlip itself, not by the action, so it
 * spans both the upload and the reload.
 */
#include "screens/shared/slip_upload.h"

#include "data/api_client.h"
#include "screens/shared/nav.h"
#include "widgets/layouts.h"
#include "widgets/sms_widgets.h"

#include <QVBoxLayout>

namespace vornix::ui {

SlipColumn slipColumn(const QString& name)
{
    auto* content = new QWidget;
    content->setObjectName(name);
    auto* column = layoutOn<QVBoxLayout>(content, {16, 16, 16, 24}, 14);
    auto* top = nestedLayout<QVBoxLayout>(14);
    column->addLayout(top);
    return {content, column, top};
}

QCoro::Task<void> sendSlip(toolkit::Page* page, data::Session* session, SlipSend send)
{
    const work::Site site(page);
    // Busy goes on here and the action gets no busy of its own, so the form stays busy through the
    // reload below.
    send.busy(true);
    // Named before the co_await (the g++ 12 note in platform/async.h).
    Action<QString> action{
        .call = std::move(send.call),
        .done = [page, sent = send.sent](QString message) {
            // An empty service message gives the default text.
            showResult(page, messageOr(message, QStringLiteral("Bank slip uploaded.")));
            if (sent)
                sent();
        },
        .failed = [failed = send.failed](std::exception_ptr failure) {
            const std::optional<data::ApiException> e = work::serviceError(failure);
            // Failures that are not the service's reach the page as null.
            failed(e ? &*e : nullptr);
        },
    };
    const bool sent = co_await act<QString>(site, session, std::move(action));
    // act gives true only after a successful call while the page is still shown, so the reload
    // runs only then.
    if (sent)
        co_await send.reload();
    // Busy is ended both after a failure and after the reload, but only while the page is shown.
    if (site.shown())
        send.busy(false);
}

}
