#pragma once

#include "build_config.h"

#include <QString>

namespace vornix::data {

// The fixed settings of this build, as Qt strings.
struct BuildSettings {
    static QString apiBaseUrl() { return QString::fromUtf8(build::apiBaseUrl); }
    static QString appKey() { return QString::fromUtf8(build::appKey); }
    static QString portalUrl() { return QString::fromUtf8(build::portalUrl); }
    static QString siteUrl() { return QString::fromUtf8(build::siteUrl); }
    static QString pinPrefix() { return QString::fromUtf8(build::pinPrefix); }
    static QString version() { return QString::fromUtf8(build::version); }
    static int buildNumber() { return build::buildNumber; }
};

}
