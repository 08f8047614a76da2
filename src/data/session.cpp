/*
 * Holds the signed-in state of one run: the token and user id written into the API client, the
 * session info, the menus and the saved quick sign-in account. Password sign-in, device unlock and
 * re-authentication all end in apply, which installs the token, starts background prefetching and
 * a notice refresh, and drops another user's menus. Two counters guard async work: a lock makes
 * in-flight unlocks discard their answers, and an info change makes a late "/me" answer be
 * dropped. When the service can't be reached, unlock falls back to a stored PIN verifier and the
 * cached "/me" answer, with a limited count of failed attempts.
 */
#include "data/session.h"

#include "data/notifications.h"
#include "platform/biometrics.h"
#include "platform/device_info.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"

#include <QCoroSignal>
#include <QTimer>

namespace vornix::data {
namespace {

// Once the stored fail count reaches this, offline unlock is refused; only a successful unlock
// sets the count back to 0.
constexpr int maxOfflineFails = 5;

const QString pathMe = QStringLiteral("/me");
const QString pathMenus = QStringLiteral("/menus");
const QString pathGroups = QStringLiteral("/contact-groups");

// Carries status 401, the same status as an ended session.
ApiException signInAgain()
{
    return ApiException(QStringLiteral("Please sign in again."), 401);
}

ApiException deviceUnknown()
{
    return ApiException(
        QStringLiteral("Quick sign-in is not set up on this phone. Sign in with your username and password."),
        std::nullopt, QStringLiteral("device_unknown"));
}

// left 2 gives "2 attempts left.", left 1 gives "1 attempt left.", and 0 or less asks for a
// connection; left also travels in the exception.
ApiException wrongPin(qint64 left)
{
    QString message;
    if (left <= 0)
        message = QStringLiteral("Incorrect PIN. Connect to the internet to sign in.");
    else
        message = QStringLiteral("Incorrect PIN. %1 attempt%2 left.").arg(left).arg(left == 1 ? QString() : QStringLiteral("s"));
    return ApiException(message, std::nullopt, QStringLiteral("wrong_pin"), left);
}

// Runs `task` and swallows its failure: the callers named these failures as ignored.
QCoro::Task<void> ignoring(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

QCoro::Task<void> ignoringJson(QCoro::Task<Json> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

// The done flag lets logout skip the wait when the request has already finished; the notifier's
// finished signal is fired by the request and by the deadline timer alike.
struct Completion {
    bool done = false;
    platform::CompletionNotifier notifier;
};

// The failure is swallowed so the completion is always marked and signalled.
QCoro::Task<void> completeAfter(QCoro::Task<Json> task, std::shared_ptr<Completion> completion)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
    completion->done = true;
    Q_EMIT completion->notifier.finished();
}

}

Session::Session(ApiClient* api, SessionServices services, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_store(services.secureStore ? services.secureStore : std::make_shared<platform::KeychainSecureStore>(),
              services.deviceInfo ? services.deviceInfo : std::make_shared<platform::SystemDeviceInfo>())
    , m_biometrics(services.biometrics ? services.biometrics : std::make_shared<platform::NoBiometricVerifier>())
    , m_logoutTimeoutMs(services.logoutTimeoutMs)
    , m_preferences(services.preferences)
{
    // The client calls back through these hooks; the destructor clears them, so the client never
    // calls into a destroyed session.
    m_api->onReauth = [this]() { return reauth(); };
    m_api->onSessionEnded = [this]() { sessionEnded(); };
    connect(m_api, &ApiClient::dataVersionChanged, this, [this]() {
        // Menus are resynced only once both menus and session info are loaded, so a data change
        // before sign-in does nothing here.
        if (m_menus && m_info)
            platform::fireAndForget(ignoring(syncMenus()), "menu sync");
    });
}

NoticeCenter& Session::notices()
{
    // Created on first use and parented to the session.
    if (!m_notices) {
        if (!m_preferences) {
            // Without the shared store the seen marks last for this run only.
            qWarning("session: no preference store given; notice marks are not kept");
            m_ownPreferences = std::make_unique<platform::MemoryPreferenceStore>();
            m_preferences = m_ownPreferences.get();
        }
        m_notices = new NoticeCenter(m_api, m_preferences, this);
    }
    return *m_notices;
}

Session::~Session()
{
    delete m_notices;
    m_notices = nullptr;
    // The client may already be gone, so the hooks are cleared only when it still exists.
    if (m_api) {
        m_api->onReauth = nullptr;
        m_api->onSessionEnded = nullptr;
    }
}

// ---- start, sign-in, lock ----

QCoro::Task<bool> Session::start()
{
    co_await m_store.clearLegacy();
    m_savedAccount = co_await m_store.account();
    // True when a saved quick sign-in account exists.
    co_return m_savedAccount.has_value();
}

QCoro::Task<bool> Session::login(QString username, QString password)
{
    const QString deviceId = co_await m_store.deviceId();
    // The result is true when PIN set-up must follow: the service does not know this device, or no
    // secret is stored. Otherwise the account is saved with the current biometric flag and false
    // is returned.
    const AuthResult result = co_await m_api->login(username, password, deviceId);
    apply(result);
    const std::optional<QString> secret = co_await m_store.secret();
    if (result.info.deviceRegistered && secret) {
        co_await saveAccount(m_info ? std::optional<bool>(m_info->biometricEnabled) : std::nullopt);
        co_return false;
    }
    // The service does not know this device, or its secret is gone: PIN set-up follows.
    co_await dropQuickSignIn();
    co_return true;
}

void Session::apply(const AuthResult& result)
{
    // The token is in place before warm-up and the notice refresh start, since both send requests
    // at once.
    m_api->token = result.token;
    setInfo(result.info);
    m_api->userId = result.info.user.id;
    m_api->resetFreshness();
    platform::fireAndForget(warmUp(m_api), "warm-up");
    platform::fireAndForget(ignoring(notices().refresh()), "notice refresh");
    // Menus cached for another user are dropped, so a new account never sees the previous user's
    // menus; the same user keeps them.
    if (m_menusUserId && *m_menusUserId != result.info.user.id) {
        m_menus.reset();
        m_menusJson.reset();
        m_menusUserId.reset();
    }
    Q_EMIT changed();
}

QCoro::Task<void> Session::warmUp(QPointer<ApiClient> api)
{
    try {
        co_await api->prefetch(ApiClient::warmPaths());
        // The client may be destroyed during the prefetch, so the pointer is checked before it is
        // used again.
        if (!api)
            co_return;
        const std::optional<Json> groups = api->cached(pathGroups);
        if (!groups || !groups->is_array())
            co_return;
        QStringList paths;
        for (const Json& group : *groups) {
            if (!group.is_object())
                continue;
            const auto id = group.find("id");
            // Groups with a missing or null id are skipped; ids of other types are turned into
            // text.
            if (id == group.end() || id->is_null())
                continue;
            // An id from the service becomes one encoded path segment, never more.
            if (const auto segment = ApiClient::encodePathSegment(jr::textOf(*id)))
                paths << pathGroups + QLatin1Char('/') + *segment;
        }
        // The second round fetches each group's own path, such as "/contact-groups/12" for id 12.
        if (!paths.isEmpty())
            co_await api->prefetch(paths);
    } catch (...) {
    }
}

void Session::lock()
{
    // Raising the lock generation makes any unlock or re-authentication in flight discard its
    // answer.
    ++m_lockGeneration;
    m_api->token.reset();
    setInfo(std::nullopt);
    m_heldPin.reset();
    Q_EMIT changed();
}

QCoro::Task<void> Session::logout()
{
    // Without a token (offline-unlocked) there is nothing to end at the service, and signing
    // out must not re-authenticate first.
    if (!m_api->token) {
        lock();
        co_return;
    }
    // The request goes on by itself after the wait ends; its outcome is not needed.
    auto completion = std::make_shared<Completion>();
    platform::fireAndForget(completeAfter(m_api->logout(m_logoutTimeoutMs), completion), "sign-out");
    // If the request has already finished, its signal went out before anyone listened, and waiting
    // would last until the deadline.
    if (!completion->done) {
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &completion->notifier, &platform::CompletionNotifier::finished);
        // Whichever comes first, the answer or the deadline, ends the wait; the session is locked
        // either way.
        deadline.start(m_logoutTimeoutMs);
        co_await qCoro(&completion->notifier, &platform::CompletionNotifier::finished);
    }
    lock();
}

void Session::sessionEnded()
{
    // With no session info nothing is signed in, so repeated calls do not raise the counter again.
    if (!m_info)
        return;
    lock();
    // A counter rather than a flag, so each end reaches listeners as a new value.
    ++m_ended;
    Q_EMIT endedChanged(m_ended);
}

// ---- account and menus ----

QCoro::Task<void> Session::refresh()
{
    const quint64 generation = m_infoGeneration;
    const SessionInfo info = co_await m_api->me();
    // The answer is dropped when the info changed while waiting (sign-in, lock, user update) or
    // when the session is locked.
    if (generation != m_infoGeneration || !m_info)
        co_return;
    setInfo(info);
    if (m_savedAccount)
        co_await saveAccount(info.biometricEnabled);
    Q_EMIT changed();
}

QCoro::Task<void> Session::syncMenus()
{
    // Concurrent calls join the sync already running instead of starting another.
    return platform::SharedTask<void>::join(m_menuSyncRun, [this] { return doSyncMenus(); });
}

QCoro::Task<void> Session::doSyncMenus()
{
    if (!m_menus) {
        try {
            // The stored answer is shown first so the menus appear offline too; m_menus is checked
            // again because the read may throw halfway.
            if (const std::optional<Json> cached = m_api->cached(pathMenus); cached && !m_menus)
                setMenus(*cached);
        } catch (...) {
            // An unreadable stored answer is as good as none: the service is asked next.
        }
    }
    // Started in the background by a data change: the session may be gone when the answer comes.
    QPointer<Session> self(this);
    try {
        const Json answer = co_await m_api->menusRaw();
        // Dumped text is compared so an identical answer neither rebuilds the sections nor emits
        // changed.
        if (self && QString::fromStdString(answer.dump()) != m_menusJson)
            setMenus(answer);
    } catch (...) {
        // The failure is rethrown only when there are no menus at all; with stored menus a failed
        // fetch passes silently.
        if (self && !m_menus)
            throw;
    }
}

void Session::setMenus(const Json& answer)
{
    QList<MenuSection> sections = MenuSection::listFromJson(answer);
    m_menus = std::move(sections);
    m_menusJson = QString::fromStdString(answer.dump());
    // Records whose menus these are, which apply compares on the next sign-in.
    m_menusUserId = m_info ? std::optional<qint64>(m_info->user.id) : std::nullopt;
    Q_EMIT changed();
}

void Session::setInfo(std::optional<SessionInfo> info)
{
    m_info = std::move(info);
    // Every change raises the info generation, which refresh compares.
    ++m_infoGeneration;
}

void Session::updateUser(AppUser user)
{
    if (m_info)
        setInfo(m_info->copyWith(std::nullopt, std::nullopt, user));
    if (m_savedAccount)
        platform::fireAndForget(saveAccount(), "saving the quick sign-in account");
    Q_EMIT changed();
}

QCoro::Task<void> Session::saveAccount(std::optional<bool> biometric)
{
    if (!m_info)
        co_return;
    const AppUser& user = m_info->user;
    // Without a saved account the base starts with biometrics off; the user's current name and
    // username are then written over it.
    const SavedAccount base = m_savedAccount.value_or(SavedAccount{user.name, user.username, false});
    const SavedAccount next = base.copyWith(biometric, user.name, user.username);
    m_savedAccount = next;
    co_await m_store.saveAccount(next);
}

QCoro::Task<void> Session::dropQuickSignIn()
{
    co_await m_store.clearQuickSignIn();
    m_savedAccount.reset();
}

QCoro::Task<void> Session::guardDevice(QCoro::Task<Json> action)
{
    // The exception is kept outside the handler because co_await is not allowed inside a catch
    // block.
    std::optional<ApiException> failure;
    try {
        co_await std::move(action);
        co_return;
    } catch (const ApiException& e) {
        failure = e;
    }
    // A failure that says the device is gone drops quick sign-in before the same exception is
    // rethrown.
    if (failure->deviceGone())
        co_await dropQuickSignIn();
    throw *failure;
}

QCoro::Task<void> Session::changePin(QString current, QString next)
{
    co_await guardDevice(m_api->changePin(current, next));
    // The offline verifier is rebuilt from the new PIN, so offline unlock accepts it from now on.
    if (const std::optional<QString> secret = co_await m_store.secret())
        co_await saveOfflineKey(*secret, next);
}

QCoro::Task<bool> Session::setBiometric(bool on)
{
    // Turning on needs local biometric authentication first; with no biometrics or a refused
    // prompt, false comes back and the service is not told.
    if (on) {
        const BiometricKind kind = co_await m_biometrics.available();
        if (kind == BiometricKind::None)
            co_return false;
        const QString reason = QStringLiteral("Turn on ") + biometricLabel(kind) + QStringLiteral(" for VORNIX");
        if (!co_await m_biometrics.authenticate(reason))
            co_return false;
    }
    co_await guardDevice(m_api->setBiometric(on));
    if (m_info)
        setInfo(m_info->copyWith(on));
    co_await saveAccount(on);
    co_return on;
}

QCoro::Task<void> Session::forgetDevice()
{
    // The service's answer and failure are ignored; the local steps always run.
    co_await ignoringJson(m_api->forgetDevice());
    co_await dropQuickSignIn();
    m_api->cache().clear();
    // Cleared before lock() notifies, so listeners never see the old menus signed out.
    m_menus.reset();
    m_menusJson.reset();
    lock();
}

QCoro::Task<void> Session::deleteAccount()
{
    try {
        co_await m_api->deleteAccount();
    } catch (const ApiException& e) {
        // Re-authentication found the account already gone: as good as deleted.
        if (e.code != QStringLiteral("account_not_found"))
            throw;
    }
    // Confirmed: every local step runs whatever fails, and nothing escapes.
    try {
        co_await dropQuickSignIn();
    } catch (...) {
    }
    m_savedAccount.reset();
    try {
        m_api->cache().clear();
    } catch (...) {
    }
    m_menus.reset();
    m_menusJson.reset();
    m_menusUserId.reset();
    lock();
}

// ---- quick sign-in ----

QCoro::Task<void> Session::setupPin(QString pin)
{
    if (!m_info)
        throw signInAgain();
    const std::optional<QString> name = co_await m_store.deviceName();
    const QString secret = co_await m_api->registerDevice(name, pin);
    // Checked again because the session may have been locked while the device was registering.
    if (!m_info)
        throw signInAgain();
    const SavedAccount account{m_info->user.name, m_info->user.username, false};
    co_await m_store.saveQuickSignIn(secret, account);
    m_savedAccount = account;
    co_await saveOfflineKey(secret, pin);
    if (m_info)
        setInfo(m_info->copyWith(false, true));
    Q_EMIT changed();
}

QCoro::Task<void> Session::unlockWithPin(QString pin)
{
    co_await unlock(pin);
}

QCoro::Task<bool> Session::unlockWithBiometric()
{
    const BiometricKind kind = co_await m_biometrics.available();
    const QString reason = QStringLiteral("Sign in to VORNIX with ") + biometricLabel(kind);
    if (!co_await m_biometrics.authenticate(reason))
        co_return false;
    co_await unlock(std::nullopt);
    co_return true;
}

QCoro::Task<AuthResult> Session::deviceSignIn(QString secret, std::optional<QString> pin, quint64 generation)
{
    const QString deviceId = co_await m_store.deviceId();
    AuthResult result = co_await m_api->unlock(deviceId, secret, pin);
    // Locked meanwhile: the answer must not sign the user back in.
    if (generation != m_lockGeneration)
        throw signInAgain();
    co_return result;
}

QCoro::Task<void> Session::unlock(std::optional<QString> pin)
{
    // Taken before the first await, so a lock during any later step is noticed.
    const quint64 generation = m_lockGeneration;
    const std::optional<QString> secret = co_await m_store.secret();
    // Without a secret there is no quick sign-in, so the saved account is forgotten too.
    if (!secret) {
        m_savedAccount.reset();
        throw deviceUnknown();
    }
    std::optional<ApiException> failure;
    try {
        const AuthResult result = co_await deviceSignIn(*secret, pin, generation);
        apply(result);
        co_await saveAccount(result.info.biometricEnabled);
        co_await saveOfflineKey(*secret, pin);
        co_return;
    } catch (const ApiException& e) {
        failure = e;
    }
    if (failure->deviceGone())
        co_await dropQuickSignIn();
    // Only an offline failure tries the offline unlock; if that is refused, the original failure
    // is thrown.
    if (failure->offline && co_await unlockOffline(*secret, pin, generation))
        co_return;
    throw *failure;
}

QCoro::Task<bool> Session::unlockOffline(QString secret, std::optional<QString> pin, quint64 generation)
{
    const std::optional<OfflineKey> key = co_await m_store.offlineKey();
    // No stored key or a count at the limit refuses offline unlock before any PIN is checked.
    if (!key || key->fails >= maxOfflineFails)
        co_return false;
    bool counted = false;
    if (!pin) {
        // A biometric unlock checks no verifier; it needs biometrics on for this account.
        if (!m_savedAccount || !m_savedAccount->biometric)
            co_return false;
    } else {
        if (!key->pinHash)
            co_return false;
        // The attempt is counted before the PIN is checked: a count that can't be stored
        // would allow guesses without end, so then the offline unlock is refused.
        const qint64 fails = key->fails + 1;
        OfflineKey attempt = key->copyWith(fails);
        if (!co_await m_store.saveOfflineKey(std::move(attempt)))
            co_return false;
        counted = true;
        if (DeviceStore::pinHash(secret, key->userId, *pin) != *key->pinHash)
            throw wrongPin(maxOfflineFails - fails);
    }
    if (generation != m_lockGeneration)
        co_return false;
    const std::optional<Json> cached = m_api->cache().read(key->userId, pathMe);
    // The cached "/me" answer must name a user; without one there is no account to unlock into.
    if (!cached || !SessionInfo::namesUser(*cached))
        co_return false;
    std::optional<SessionInfo> info;
    try {
        info = SessionInfo::fromJson(*cached);
    } catch (...) {
        // A stored answer that no longer reads counts as no stored account.
        co_return false;
    }
    // A success sets the count back to 0, including the attempt that was just counted.
    if (key->fails > 0 || counted) {
        OfflineKey reset = key->copyWith(0);
        co_await m_store.saveOfflineKey(std::move(reset));
    }
    if (generation != m_lockGeneration)
        co_return false;
    // The offline-unlocked state has no token; the next request calls reauth, which signs in with
    // the held PIN.
    m_api->token.reset();
    m_api->userId = key->userId;
    m_heldPin = pin;
    setInfo(info);
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<void> Session::saveOfflineKey(QString secret, std::optional<QString> pin)
{
    if (!m_info)
        co_return;
    const qint64 userId = m_info->user.id;
    const std::optional<OfflineKey> stored = co_await m_store.offlineKey();
    // A new PIN is hashed; an unlock without a PIN keeps the stored verifier only for the same
    // user, else none is kept and offline PIN unlock is later refused.
    std::optional<QString> verifier;
    if (pin)
        verifier = DeviceStore::pinHash(secret, userId, *pin);
    else if (stored && stored->userId == userId)
        verifier = stored->pinHash;
    // Named before the co_await (the g++ 12 note in platform/async.h).
    OfflineKey key;
    key.userId = userId;
    key.pinHash = verifier;
    key.fails = 0;
    co_await m_store.saveOfflineKey(std::move(key));
}

QCoro::Task<void> Session::reauth()
{
    return platform::SharedTask<void>::join(m_reauthRun, [this] { return doReauth(); });
}

QCoro::Task<void> Session::doReauth()
{
    // A token already present means another path has signed in again.
    if (m_api->token)
        co_return;
    const quint64 generation = m_lockGeneration;
    const std::optional<QString> secret = co_await m_store.secret();
    if (!secret || !m_info || generation != m_lockGeneration)
        throw signInAgain();
    std::optional<ApiException> failure;
    try {
        const AuthResult result = co_await deviceSignIn(*secret, m_heldPin, generation);
        apply(result);
        // The held PIN is needed only until the first online sign-in succeeds.
        m_heldPin.reset();
        co_return;
    } catch (const ApiException& e) {
        failure = e;
    }
    // Offline stays offline, and an outage (5xx) or a throttle (429) says nothing about the
    // session: the request fails as such and the offline-unlocked state holds.
    if (failure->offline || (failure->status && (*failure->status >= 500 || *failure->status == 429)))
        throw *failure;
    // Any other failure ends the session: the device may be dropped, and the message is kept when
    // the account is gone.
    if (failure->deviceGone())
        co_await dropQuickSignIn();
    if (failure->code == QStringLiteral("account_not_found"))
        m_endedMessage = failure->message;
    // Rethrown as status 401 with the same message and code, so the request fails as an ended
    // session.
    throw ApiException(failure->message, 401, failure->code, std::nullopt, {}, false);
}

}
