#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <stdexcept>

namespace vornix::platform {

// The kinds of biometric check, in this order.
enum class BiometricKind { None, Face, Fingerprint, Other };

// "Face ID", "Fingerprint", or "Biometrics" for none and other; pages build their texts from it.
QString biometricLabel(BiometricKind kind);

class BiometricError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's user verification. Either call may throw on a platform failure.
class BiometricVerifier {
public:
    virtual ~BiometricVerifier() = default;

    // The enrolled kinds; empty when this computer cannot check biometrics at all.
    virtual QCoro::Task<QList<BiometricKind>> available() = 0;
    // Asks the user to verify with biometrics only: no device-password fallback, kept across
    // switching away from the app, a sensitive transaction, without the platform's own error
    // dialogs. True only when the user was verified.
    virtual QCoro::Task<bool> authenticate(QString reason) = 0;
};

// Systems without a platform verifier (Linux and other desktops): no biometrics, never verified.
// The Windows verifier belongs to the Windows host.
class NoBiometricVerifier final : public BiometricVerifier {
public:
    QCoro::Task<QList<BiometricKind>> available() override;
    QCoro::Task<bool> authenticate(QString reason) override;
};

// For tests: answers as scripted and records every prompt.
class ScriptedBiometricVerifier final : public BiometricVerifier {
public:
    QCoro::Task<QList<BiometricKind>> available() override;
    QCoro::Task<bool> authenticate(QString reason) override;

    void setKinds(QList<BiometricKind> kinds) { m_kinds = std::move(kinds); }
    // The answer of every prompt that has no queued answer.
    void setVerified(bool verified) { m_verified = verified; }
    // Answers for the next prompts, in order, before falling back to setVerified.
    void queueAnswer(bool verified) { m_answers.push_back(verified); }
    void setFailAvailable(bool fail) { m_failAvailable = fail; }
    void setFailAuthenticate(bool fail) { m_failAuthenticate = fail; }

    // Reasons of every prompt shown, in order.
    const QStringList& prompts() const { return m_prompts; }

private:
    QList<BiometricKind> m_kinds;
    std::deque<bool> m_answers;
    QStringList m_prompts;
    bool m_verified = true;
    bool m_failAvailable = false;
    bool m_failAuthenticate = false;
};

}
