/*
 * Turns the command line into an `Options` value and decides which request paths get the
 * configured faults. `parseOptions` defines each option on a `QCommandLineParser` and handles help
 * and errors itself, giving none with exit code 0 after help and 2 after a bad argument. Numeric
 * options go through one range check, and options that are not set keep the defaults of `Options`.
 * `faultApplies` is then asked once per request path with the parsed prefix.
 */
#include "options.h"

#include "router.h"

#include <QCommandLineParser>

#include <cstdio>

namespace vornix::sandbox {

// The prefix test is plain text, not per segment. For example, with prefix "/sms" the path
// "/api/app/v1/sms/send" becomes "/sms/send" after the API base is cut off and matches, and
// "/smsx" matches too.
bool Options::faultApplies(const QString& path) const
{
    // With no `--fault-path`, every path gets the faults.
    if (faultPath.isEmpty())
        return true;
    if (path.startsWith(faultPath))
        return true;
    // The path must also begin with the API base before the base's length is cut off; otherwise a
    // site path of the same length would be shortened by mistake.
    return path.startsWith(apiPrefix) && path.mid(apiPrefix.size()).startsWith(faultPath);
}

std::optional<Options> parseOptions(const QStringList& arguments, int& exitCode)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A local stand-in of the VORNIX service with a seeded demo account, the release feed and the "
        "payment redirect page, on 127.0.0.1."));
    // Help is declared as an ordinary option, so the code must check for it itself after parsing,
    // and it then prints to stdout with exit code 0.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    // The "8787" default is only part of the help text: `number` returns early for an option that
    // is not set, so the port comes from `Options::port`.
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (0 for any free port)."),
                                  QStringLiteral("N"), QStringLiteral("8787"));
    const QCommandLineOption delay(QStringLiteral("delay-ms"), QStringLiteral("Answer every request N ms late."),
                                   QStringLiteral("N"));
    const QCommandLineOption fail(QStringLiteral("fail-status"),
                                  QStringLiteral("Answer every request with HTTP status N and an error body."),
                                  QStringLiteral("N"));
    const QCommandLineOption drop(QStringLiteral("drop"), QStringLiteral("Close every connection without an answer."));
    const QCommandLineOption hold(QStringLiteral("hold"),
                                  QStringLiteral("Never answer; keep every connection open until its client ends it."));
    const QCommandLineOption faultPath(
        QStringLiteral("fault-path"),
        QStringLiteral("Apply --delay-ms, --fail-status, --drop and --hold only to paths beginning with PREFIX "
                       "(a full path, or a path below /api/app/v1 such as /sms)."),
        QStringLiteral("PREFIX"));
    const QCommandLineOption faultCount(QStringLiteral("fault-count"),
                                        QStringLiteral("Apply the faults only to the first N matching requests."),
                                        QStringLiteral("N"));
    const QCommandLineOption newer(QStringLiteral("newer-release"),
                                   QStringLiteral("Announce a release newer than this build in the release feed."));
    const QCommandLineOption autoPay(QStringLiteral("auto-pay"),
                                     QStringLiteral("Complete online payments at their first status check."));
    const QCommandLineOption review(QStringLiteral("review-delay-ms"),
                                    QStringLiteral("Approve uploaded bank slips N ms after their upload (default: never)."),
                                    QStringLiteral("N"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("Do not log requests on standard error."));
    const QCommandLineOption devices(QStringLiteral("devices"),
                                     QStringLiteral("Keep the quick sign-in devices in FILE across starts."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption installer(
        QStringLiteral("installer"),
        QStringLiteral("Serve FILE as the installer of the release the feed announces, with its real size and digest."),
        QStringLiteral("FILE"));
    parser.addOptions({help, port, delay, fail, drop, hold, faultPath, faultCount, newer, autoPay, review, quiet, devices,
                       installer});

    auto failWith = [&](const QString& message) -> std::optional<Options> {
        std::fprintf(stderr, "vornix-sandbox: %s\n", qPrintable(message));
        exitCode = 2;
        return std::nullopt;
    };
    // Unknown options and options missing their value fail here with exit code 2.
    if (!parser.parse(arguments))
        return failWith(parser.errorText());
    // Help is checked before any value is validated, so `--help --port x` still prints help and
    // succeeds.
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        std::fflush(stdout);
        exitCode = 0;
        return std::nullopt;
    }
    // Any plain word on the command line is an error; only the first one is named.
    if (!parser.positionalArguments().isEmpty())
        return failWith(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));

    // Leaves `out` untouched when the option is absent, and also when its value fails; for example
    // "--delay-ms 5x" fails `toInt` and gives false.
    auto number = [&](const QCommandLineOption& option, int min, int max, int& out) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        const int v = parser.value(option).toInt(&ok);
        if (!ok || v < min || v > max)
            return false;
        out = v;
        return true;
    };
    Options o;
    // An int is used in between because `number` writes an `int&` and the field is a `quint16`.
    int p = o.port;
    if (!number(port, 0, 65535, p))
        return failWith(QStringLiteral("--port takes a number from 0 to 65535"));
    o.port = quint16(p);
    if (!number(delay, 0, 600000, o.delayMs))
        return failWith(QStringLiteral("--delay-ms takes a number of milliseconds"));
    // The range check allows 0, which means answer normally. The second test then rejects 1 to 99,
    // so "--fail-status 50" passes `number` but is refused.
    if (!number(fail, 0, 599, o.failStatus) || (o.failStatus != 0 && o.failStatus < 100))
        return failWith(QStringLiteral("--fail-status takes an HTTP status from 100 to 599"));
    if (!number(faultCount, 0, 1000000, o.faultCount))
        return failWith(QStringLiteral("--fault-count takes a number"));
    if (!number(review, 0, 3600000, o.reviewDelayMs))
        return failWith(QStringLiteral("--review-delay-ms takes a number of milliseconds"));
    // The flags are plain presence tests. `value` gives an empty string for unset texts, and empty
    // `devicesFile` or `installerFile` means that feature is off.
    o.drop = parser.isSet(drop);
    o.hold = parser.isSet(hold);
    o.faultPath = parser.value(faultPath);
    o.newerRelease = parser.isSet(newer);
    o.autoPay = parser.isSet(autoPay);
    o.quiet = parser.isSet(quiet);
    o.devicesFile = parser.value(devices);
    o.installerFile = parser.value(installer);
    return o;
}

}
