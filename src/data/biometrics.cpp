/*
 * Wraps a platform verifier so no exception reaches the caller: a failed query reports none and a
 * failed prompt reports false. A null verifier is replaced by a NoBiometricVerifier.
 */
#include "data/biometrics.h"

namespace vornix::data {

Biometrics::Biometrics(std::shared_ptr<platform::BiometricVerifier> verifier)
    : m_verifier(verifier ? std::move(verifier) : std::make_shared<platform::NoBiometricVerifier>())
{
}

QCoro::Task<BiometricKind> Biometrics::available()
{
    QList<BiometricKind> kinds;
    try {
        kinds = co_await m_verifier->available();
    } catch (...) {
        co_return BiometricKind::None;
    }
    if (kinds.contains(BiometricKind::Face))
        co_return BiometricKind::Face;
    if (kinds.contains(BiometricKind::Fingerprint))
        co_return BiometricKind::Fingerprint;
    // None entries are dropped first, so a list holding only None gives None, not Other.
    kinds.removeAll(BiometricKind::None);
    co_return kinds.isEmpty() ? BiometricKind::None : BiometricKind::Other;
}

QCoro::Task<bool> Biometrics::authenticate(QString reason)
{
    try {
        co_return co_await m_verifier->authenticate(reason);
    } catch (...) {
        co_return false;
    }
}

}
