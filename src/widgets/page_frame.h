#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace vornix::ui {

class LoadState;
class SmsScaffold;

// What a page that loads its content keeps of its frame: the scaffold, the load state that
// stands in for the content until it has loaded, and the content.
struct PageFrame {
    SmsScaffold* scaffold = nullptr;
    LoadState* loadState = nullptr;
    QWidget* content = nullptr;

    // The content once `loaded`, else the load state (with `error` once a load failed); gives
    // `loaded`.
    bool showContent(bool loaded, const std::optional<QString>& error) const;
};

}
