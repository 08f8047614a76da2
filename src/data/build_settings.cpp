/*
 * Converts each compiled-in build constant into a new QString on every call, decoding it as UTF-8;
 * the build number is returned as it is.
 */
#include "data/build_settings.h"

#include "build_config.h"

namespace vornix::data {

QString BuildSettings::apiBaseUrl() { return QString::fromUtf8(build::apiBaseUrl); }
QString BuildSettings::appKey() { return QString::fromUtf8(build::appKey); }
QString BuildSettings::portalUrl() { return QString::fromUtf8(build::portalUrl); }
QString BuildSettings::siteUrl() { return QString::fromUtf8(build::siteUrl); }
QString BuildSettings::pinPrefix() { return QString::fromUtf8(build::pinPrefix); }
QString BuildSettings::version() { return QString::fromUtf8(build::version); }
int BuildSettings::buildNumber() { return build::buildNumber; }

}
