#pragma once

#include "data/json_read.h"

#include <QString>
#include <optional>

namespace vornix::platform {
class PreferenceStore;
}

namespace vornix::data {

// The last answer of every cacheable GET, per user, in the preference store.
class OfflineCache {
public:
    explicit OfflineCache(platform::PreferenceStore* store);

    static bool cacheable(const QString& path);
    static QString key(qint64 userId, const QString& path);

    // Nothing stored, an unreadable store or a text that is no longer JSON all give nothing;
    // `storeFailed`, when given, tells an unreadable store apart.
    std::optional<Json> read(qint64 userId, const QString& path, bool* storeFailed = nullptr) const;
    // False only when the stored text was already identical; a store failure counts as a change.
    bool write(qint64 userId, const QString& path, const Json& value);
    // Removes every user's entries and nothing else.
    void clear();
    // Rises with every clear: an answer fetched before a clear must not be stored after it.
    quint64 generation() const { return m_generation; }

private:
    platform::PreferenceStore* m_store;
    quint64 m_generation = 0;
};

}
