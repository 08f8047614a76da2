#pragma once
// The Windows program's native services (published by the host through the engine's C
// interface) behind the platform interfaces the app already uses.
#include "platform/win32/engine_api.h"

#include "platform/biometrics.h"
#include "platform/gui/file_chooser.h"
#include "platform/gui/url_launcher.h"
#include "platform/secure_store.h"

#include <functional>

namespace vornix::platform::win32 {

// The window the host's dialogs belong to (the host's top-level window).
using OwnerWindow = std::function<HWND()>;

// Texts in the Credential Manager, through the host's secure-storage service. A failure of the
// store is a SecureStoreError; the host prefixes every key with the program's own prefix.
class HostSecureStore final : public SecureStore {
public:
    explicit HostSecureStore(const VornixSecureStorageService* service) : m_service(service) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    const VornixSecureStorageService* m_service;
};

// The system's file-open dialog, through the host's file-selector service. The dialog is
// modal to the host's window; the pick starts on a turn of its own, so no input handler is on
// the stack while the dialog's own loop runs.
class HostFileChooser final : public FileChooser {
public:
    HostFileChooser(const VornixFileSelectorService* service, OwnerWindow owner)
        : m_service(service), m_owner(std::move(owner)) {}

    QCoro::Task<std::optional<ChosenFile>> chooseFile(QWidget* parent, QStringList extensions,
                                                      qint64 maxBytes) override;
    QCoro::Task<std::optional<ChosenFile>> chooseImage(QWidget* parent, qint64 maxBytes) override;

private:
    const VornixFileSelectorService* m_service;
    OwnerWindow m_owner;
};

// The user's browser, through the host's URL launcher (which opens only web addresses).
class HostUrlLauncher final : public UrlLauncher {
public:
    explicit HostUrlLauncher(const VornixUrlLauncherService* service) : m_service(service) {}

    QCoro::Task<bool> open(QUrl url, Mode mode) override;

private:
    const VornixUrlLauncherService* m_service;
};

// User verification through the host's local-authentication service.
class HostBiometricVerifier final : public BiometricVerifier {
public:
    HostBiometricVerifier(const VornixLocalAuthService* service, OwnerWindow owner)
        : m_service(service), m_owner(std::move(owner)) {}

    QCoro::Task<QList<BiometricKind>> available() override;
    QCoro::Task<bool> authenticate(QString reason) override;

private:
    const VornixLocalAuthService* m_service;
    OwnerWindow m_owner;
};

// What a picked file becomes for the caller: over `maxBytes` it is refused with its name and
// size and its bytes are dropped.
ChosenFile chosenFromBytes(QString name, QByteArray bytes, qint64 maxBytes);

}
