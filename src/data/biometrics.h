#pragma once

#include "platform/biometrics.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace vornix::data {

using BiometricKind = platform::BiometricKind;
using platform::biometricLabel;

// The platform's user verification as the session uses it: every platform failure is
// absorbed into "no biometrics" or "not verified".
class Biometrics {
public:
    explicit Biometrics(std::shared_ptr<platform::BiometricVerifier> verifier);

    // Face when enrolled, else fingerprint, else other when anything is enrolled, else none.
    QCoro::Task<BiometricKind> available();
    // True only when the user was verified.
    QCoro::Task<bool> authenticate(QString reason);

private:
    std::shared_ptr<platform::BiometricVerifier> m_verifier;
};

}
