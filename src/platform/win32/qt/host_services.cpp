/*
 * Adapts the host's C services to the app's asynchronous platform interfaces. Each method turns Qt
 * strings into UTF-8, calls the service and maps its result code: OK gives a value, NONE gives an
 * empty optional or false, and any other code throws an error or gives false. Bytes the host hands
 * back are owned by HandedBytes and returned through the service's freeBytes when the wrapper
 * leaves scope, so callers copy them out with bytes() first. Calls that show a dialog or prompt
 * first wait one event-loop turn through nextTurn.
 */
#include "platform/win32/qt/host_services.h"

#include <QCoroTimer>
#include <QTimer>

#include <memory>

namespace vornix::platform::win32 {
namespace {

// Owns bytes the host handed over until they are given back through the service's freeBytes.
template <typename Service>
class HandedBytes {
public:
    explicit HandedBytes(const Service* service) : m_service(service) {}
    // Frees only when the host filled in a buffer; a call that fails before writing leaves data
    // null, and then nothing is handed back.
    ~HandedBytes()
    {
        if (m_bytes.data)
            m_service->freeBytes(&m_bytes);
    }
    // Copying is deleted so two wrappers can never both hand the same buffer back to the host.
    HandedBytes(const HandedBytes&) = delete;
    HandedBytes& operator=(const HandedBytes&) = delete;

    VornixBytes* out() { return &m_bytes; }
    // Copies the host's bytes into a QByteArray, so the result stays valid after the wrapper frees
    // the buffer.
    QByteArray bytes() const { return QByteArray(m_bytes.data, qsizetype(m_bytes.size)); }

private:
    const Service* m_service;
    VornixBytes m_bytes = {nullptr, 0};
};

// One turn of the event loop: the caller's input handler returns before a dialog's loop runs.
QCoro::Task<void> nextTurn()
{
    QTimer timer;
    timer.setSingleShot(true);
    // A zero-interval single-shot timer fires on a later pass of the event loop, after the calling
    // handler has returned.
    timer.start(0);
    co_await timer;
}

QCoro::Task<std::optional<ChosenFile>> pick(const VornixFileSelectorService* service, HWND owner, bool photo,
                                            QStringList extensions, qint64 maxBytes)
{
    co_await nextTurn();
    HandedBytes<VornixFileSelectorService> name(service);
    HandedBytes<VornixFileSelectorService> content(service);
    int outcome = VORNIX_SERVICE_FAILED;
    if (photo) {
        outcome = service->pickPhoto(owner, name.out(), content.out());
    } else {
        // Two passes: the pointers are taken only once every lowercased UTF-8 copy is in texts,
        // and texts keeps them alive through the pickFile call.
        std::vector<QByteArray> texts;
        std::vector<const char*> list;
        for (const QString& extension : extensions)
            texts.push_back(extension.toLower().toUtf8());
        for (const QByteArray& text : texts)
            list.push_back(text.constData());
        outcome = service->pickFile(owner, list.data(), list.size(), name.out(), content.out());
    }
    // NONE ends the pick with no file and no error; any code other than OK throws.
    if (outcome == VORNIX_SERVICE_NONE)
        co_return std::nullopt;
    if (outcome != VORNIX_SERVICE_OK)
        throw FileChooserError(photo ? "the photo could not be picked" : "the file could not be picked");
    // Name and content are copied out here, before both wrappers hand their buffers back at the
    // end of the coroutine.
    co_return chosenFromBytes(QString::fromUtf8(name.bytes()), content.bytes(), maxBytes);
}

}

ChosenFile chosenFromBytes(QString name, QByteArray bytes, qint64 maxBytes)
{
    // The size always records the full length, so a refused file still reports how large it was.
    // Example: maxBytes 1000 and 1500 bytes give size 1500, tooLarge true and no bytes.
    ChosenFile file{std::move(name), {}, bytes.size(), false};
    if (file.size > maxBytes)
        file.tooLarge = true;
    else
        file.bytes = std::move(bytes);
    return file;
}

QCoro::Task<std::optional<QString>> HostSecureStore::read(QString key)
{
    HandedBytes<VornixSecureStorageService> value(m_service);
    // NONE means the store holds nothing for the key and gives an empty optional; any other code
    // falls through to the throw.
    switch (m_service->read(key.toUtf8().constData(), value.out())) {
    case VORNIX_SERVICE_OK:
        co_return QString::fromUtf8(value.bytes());
    case VORNIX_SERVICE_NONE:
        co_return std::nullopt;
    default:
        break;
    }
    throw SecureStoreError("secure store read failed");
}

QCoro::Task<void> HostSecureStore::write(QString key, QString value)
{
    const QByteArray bytes = value.toUtf8();
    // The length is passed explicitly, so the value's bytes are not read up to a terminator.
    if (m_service->write(key.toUtf8().constData(), bytes.constData(), size_t(bytes.size())) != VORNIX_SERVICE_OK)
        throw SecureStoreError("secure store write failed");
    co_return;
}

QCoro::Task<void> HostSecureStore::remove(QString key)
{
    if (m_service->remove(key.toUtf8().constData()) != VORNIX_SERVICE_OK)
        throw SecureStoreError("secure store removal failed");
    co_return;
}

QCoro::Task<std::optional<ChosenFile>> HostFileChooser::chooseFile(QWidget*, QStringList extensions, qint64 maxBytes)
{
    // The parent widget is ignored; the dialog's owner is the window m_owner returns, or null when
    // no owner function was given.
    return pick(m_service, m_owner ? m_owner() : nullptr, false, std::move(extensions), maxBytes);
}

QCoro::Task<std::optional<ChosenFile>> HostFileChooser::chooseImage(QWidget*, qint64 maxBytes)
{
    return pick(m_service, m_owner ? m_owner() : nullptr, true, {}, maxBytes);
}

QCoro::Task<bool> HostUrlLauncher::open(QUrl url, Mode)
{
    if (!url.isValid())
        co_return false;
    // FullyEncoded percent-encodes characters outside ASCII, so the host receives plain address
    // text.
    const QByteArray text = url.toString(QUrl::FullyEncoded).toUtf8();
    co_return m_service->open(text.constData()) == VORNIX_SERVICE_OK;
}

QCoro::Task<QList<BiometricKind>> HostBiometricVerifier::available()
{
    // Bits 1, 2 and 4 become face, fingerprint and other, in that order; other bits are ignored.
    // Example: 5 gives Face then Other.
    const unsigned kinds = m_service->availableKinds();
    QList<BiometricKind> out;
    if (kinds & 1u)
        out << BiometricKind::Face;
    if (kinds & 2u)
        out << BiometricKind::Fingerprint;
    if (kinds & 4u)
        out << BiometricKind::Other;
    co_return out;
}

QCoro::Task<bool> HostBiometricVerifier::authenticate(QString reason)
{
    // Waits one turn, as the file picks do, so the prompt's own loop never runs inside an input
    // handler.
    co_await nextTurn();
    const QByteArray text = reason.toUtf8();
    co_return m_service->authenticate(m_owner ? m_owner() : nullptr, text.constData()) == VORNIX_SERVICE_OK;
}

}
