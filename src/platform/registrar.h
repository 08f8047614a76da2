#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vornix::platform {

// Registration names of the native platform services, in the order the host registers them.
namespace services {
inline constexpr const char* fileSelector = "file_selector";
inline constexpr const char* firebaseCore = "firebase_core";
inline constexpr const char* secureStorage = "secure_storage";
inline constexpr const char* localAuth = "local_auth";
inline constexpr const char* urlLauncher = "url_launcher";
}

// Where the host registers its native services by name and the app reads them. The name fixes
// the type, so lookups are plain casts: no RTTI has to agree between the program and the
// library it loads.
class PlatformRegistrar {
public:
    template <typename T>
    void add(const char* name, T* service)
    {
        m_entries.append({QByteArray(name), static_cast<void*>(service)});
    }

    template <typename T>
    T* get(const char* name) const
    {
        for (const auto& e : m_entries)
            if (e.name == name)
                return static_cast<T*>(e.service);
        return nullptr;
    }

    QList<QByteArray> names() const
    {
        QList<QByteArray> out;
        for (const auto& e : m_entries)
            out << e.name;
        return out;
    }

private:
    struct Entry {
        QByteArray name;
        void* service;
    };
    QList<Entry> m_entries;
};

// What the host hands to the app's entry point.
struct HostContext {
    PlatformRegistrar* registrar = nullptr;
    QStringList arguments;   // after the program name, in order (the app reads none of them)
    class QWidget* window = nullptr;  // the top-level window; the app fills it
};

}

// The app library's one exported symbol. Returns 0 when the app is running in the window.
extern "C" using VornixAppMain = int (*)(const vornix::platform::HostContext*);
inline constexpr const char* vornixAppMainSymbol = "vornix_app_main";
