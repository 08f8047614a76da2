#pragma once

#include "screens/shared/page_forward.h"
#include "screens/shared/page_work.h"

#include <functional>

class QWidget;

namespace vornix::ui {

// What a page's slip upload says at its call.
struct SlipSend {
    // The upload; its answer is the service's message.
    work::Call<QString> call;
    // Told true before the upload and false once the fresh answer after it is drawn (or the
    // upload failed), while the page is shown.
    std::function<void(bool)> busy;
    // After the upload, before the reload: the page clears what it sent.
    std::function<void()> sent = {};
    // The page's reload after its write.
    std::function<QCoro::Task<void>()> reload;
    // A failure that is not an ended session: the service's answer, or null for anything else.
    std::function<void(const data::ApiException*)> failed;
};

// The column of a slip page: its content, named `name`, with the page's margins, and `top` for
// what stands above the upload panel (bank details, the state of the slip sent).
struct SlipColumn {
    QWidget* content;
    QVBoxLayout* column;
    QVBoxLayout* top;
};
SlipColumn slipColumn(const QString& name);

// Uploads a bank slip from `page`: on success the service's message (else "Bank slip uploaded.")
// and the reload, busy all along so the empty form never shows between.
QCoro::Task<void> sendSlip(toolkit::Page* page, data::Session* session, SlipSend send);

}
