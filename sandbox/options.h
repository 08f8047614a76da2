#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vornix::sandbox {

struct Options {
    quint16 port = 8787;
    int delayMs = 0;
    int failStatus = 0;        // 0: answer normally
    bool drop = false;         // close the connection without an answer
    bool hold = false;         // never answer; the connection stays open until the client ends it
    QString faultPath;         // limits the faults to paths with this prefix
    int faultCount = 0;        // only the first N matching requests get the fault; 0 for all
    bool newerRelease = false;
    bool autoPay = false;      // online payments complete at their first status check
    int reviewDelayMs = 0;     // uploaded bank slips are approved after this long; 0: never
    bool quiet = false;
    QString devicesFile;       // quick sign-in devices kept across starts; empty: in memory only
    QString installerFile;     // served as the announced release's installer; empty: a stand-in

    // A path gets the faults when no prefix is set or the path, or its part below the API
    // base, begins with the prefix.
    bool faultApplies(const QString& path) const;
};

// Parses the command line; gives none after printing help or an error (exit code in `exitCode`).
std::optional<Options> parseOptions(const QStringList& arguments, int& exitCode);

}
