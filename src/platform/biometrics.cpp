/*
 * Provides display labels for biometric kinds and two verifiers. NoBiometricVerifier offers no
 * kinds and refuses every check. ScriptedBiometricVerifier records each prompt and can be set to
 * throw on either call. Its answers come from a queue first and then from a fixed default.
 */
#include "platform/biometrics.h"

namespace vornix::platform {

QString biometricLabel(BiometricKind kind)
{
    switch (kind) {
    case BiometricKind::Face:
        return QStringLiteral("Face ID");
    case BiometricKind::Fingerprint:
        return QStringLiteral("Fingerprint");
    case BiometricKind::None:
    case BiometricKind::Other:
        break;
    }
    return QStringLiteral("Biometrics");
}

QCoro::Task<QList<BiometricKind>> NoBiometricVerifier::available()
{
    co_return QList<BiometricKind>{};
}

QCoro::Task<bool> NoBiometricVerifier::authenticate(QString)
{
    co_return false;
}

QCoro::Task<QList<BiometricKind>> ScriptedBiometricVerifier::available()
{
    if (m_failAvailable)
        throw BiometricError("biometric query failed (test switch)");
    co_return QList<BiometricKind>(m_kinds);  // a copy: QCoro moves a returned member out
}

QCoro::Task<bool> ScriptedBiometricVerifier::authenticate(QString reason)
{
    // Each prompt is recorded before the failure check, so calls that throw still appear.
    m_prompts.append(reason);
    if (m_failAuthenticate)
        throw BiometricError("biometric check failed (test switch)");
    // Queued answers are used first, in order: with {true, false} queued and m_verified false, the
    // calls give true, false, false.
    if (!m_answers.empty()) {
        const bool answer = m_answers.front();
        m_answers.pop_front();
        co_return answer;
    }
    co_return m_verified;
}

}
