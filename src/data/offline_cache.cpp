/*
 * Stores the last JSON answer of each cacheable GET path as compact text in the preference store,
 * under a key built from a fixed prefix, the user id and the path. Reads parse that text back, and
 * writes skip identical text so callers can tell whether anything changed. Clear drops every key
 * under the prefix and raises a generation counter that callers compare against.
 */
#include "data/offline_cache.h"

#include "data/json_text.h"
#include "platform/preference_store.h"

namespace vornix::data {
namespace {
const QString prefix = QStringLiteral("offline:");

// True for the root itself or for a path that goes on with "/" right after it: "/integration/keys"
// matches "/integration", but "/integrations" does not.
bool isOrUnder(const QString& path, QLatin1StringView root)
{
    return path == root || (path.startsWith(root) && path.size() > root.size() && path[root.size()] == u'/');
}
}

OfflineCache::OfflineCache(platform::PreferenceStore* store)
    : m_store(store)
{
}

bool OfflineCache::cacheable(const QString& path)
{
    // API credentials and the live payment status must never be served from storage.
    return !isOrUnder(path, QLatin1StringView("/integration")) && !isOrUnder(path, QLatin1StringView("/billing/recharge/status"));
}

QString OfflineCache::key(qint64 userId, const QString& path)
{
    // User 7 and "/me" give "offline:7:/me"; the user id keeps one user's answers apart from
    // another's.
    return prefix + QString::number(userId) + u':' + path;
}

std::optional<Json> OfflineCache::read(qint64 userId, const QString& path, bool* storeFailed) const
{
    if (storeFailed)
        *storeFailed = false;
    try {
        const auto text = m_store->getUtf8(key(userId, path));
        if (!text)
            return std::nullopt;
        Json value = parseJson(*text);
        if (value.is_discarded())
            return std::nullopt;
        return value;
    } catch (const std::exception&) {
        if (storeFailed)
            *storeFailed = true;
        return std::nullopt;
    }
}

bool OfflineCache::write(qint64 userId, const QString& path, const Json& value)
{
    if (!cacheable(path))
        return true;
    // The replace handler swaps invalid UTF-8 inside strings for a replacement character, so
    // dumping never throws on bad text.
    const QString text = QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    const QString k = key(userId, path);
    try {
        // Identical text returns false, which tells the caller that no listener needs to reload.
        if (const auto stored = m_store->getString(k); stored && *stored == text)
            return false;
        m_store->setString(k, text);
    } catch (const std::exception&) {
        // Ignored: listeners reload once, which is harmless.
    }
    return true;
}

void OfflineCache::clear()
{
    // The generation rises before the removal is tried, so answers fetched earlier are refused
    // even if the removal throws.
    ++m_generation;
    try {
        m_store->removeWithPrefix(prefix);
    } catch (const std::exception&) {
    }
}

}
