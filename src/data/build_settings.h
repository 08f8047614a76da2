#pragma once

#include <QString>

namespace vornix::data {

// The fixed settings of this build, as Qt strings. Only build_settings.cpp sees the generated
// values, so a build with other addresses recompiles that one unit.
struct BuildSettings {
    static QString apiBaseUrl();
    static QString appKey();
    static QString portalUrl();
    static QString siteUrl();
    static QString pinPrefix();
    static QString version();
    static int buildNumber();
};

}
