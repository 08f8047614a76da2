/*
 * Passes text to and from the desktop clipboard; with no clipboard, writes are dropped and reads
 * give empty text.
 */
#include "platform/gui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vornix::platform {

void SystemClipboard::setText(const QString& text)
{
    if (auto* board = QGuiApplication::clipboard())
        board->setText(text);
}

QString SystemClipboard::text() const
{
    auto* board = QGuiApplication::clipboard();
    return board ? board->text() : QString();
}

}
