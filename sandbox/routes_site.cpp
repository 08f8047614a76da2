// The maker's web site as far as the program uses it: the release feed with its installer,
// and the page that hands a checkout over to the payment gateway.

#include "router.h"
#include "routes_common.h"

#include "data/build_settings.h"

#include <QCryptographicHash>

#include <array>

namespace vornix::sandbox {
namespace {

// One published build: version text, build number, download file name, installer bytes, and the
// lowercase hex SHA-256 of those bytes as the feed reports it.
struct Release {
    QString version;
    int build = 0;
    QString fileName;
    QByteArray installer;
    QByteArray sha256;
};

// Raises the last dot-separated part by one when it parses as an integer, so "2.4.9" becomes
// "2.4.10". Otherwise ".1" is appended, so "2.4-beta" becomes "2.4-beta.1", because "4-beta" does
// not parse.
QString bumpedVersion(const QString& version)
{
    QStringList parts = version.split(u'.');
    bool ok = false;
    const int last = parts.isEmpty() ? 0 : parts.last().toInt(&ok);
    if (parts.isEmpty() || !ok)
        return version + QStringLiteral(".1");
    parts.last() = QString::number(last + 1);
    return parts.join(u'.');
}

// Both releases are built once, on the first call, and kept for the rest of the run, so the
// returned reference stays valid. Index 0 is the current build from the build settings. Index 1 is
// the next one, with its version bumped and its build number one higher.
const Release& release(bool newer)
{
    static const std::array<Release, 2> built = [] {
        std::array<Release, 2> out;
        for (int i = 0; i < 2; ++i) {
            Release& r = out[size_t(i)];
            r.version = vornix::data::BuildSettings::version();
            r.build = vornix::data::BuildSettings::buildNumber();
            if (i == 1) {
                r.version = bumpedVersion(r.version);
                r.build += 1;
            }
            // The name joins version and build, so the two releases have different download names,
            // and installer() matches the requested name against it exactly.
            r.fileName = QStringLiteral("Vornix-Setup-%1-%2.exe").arg(r.version).arg(r.build);
            // Not a real installer: a fixed, reproducible body of a realistic size.
            QByteArray data = "MZ VORNIX sandbox installer " + r.version.toUtf8() + " (" + QByteArray::number(r.build) + ")\n";
            // The generator is seeded from the build number. The filler, and therefore the hash,
            // is the same on every run but differs between the two releases.
            Seeded rng(0xF00D0000ULL + quint64(r.build));
            constexpr int size = 384 * 1024;
            // Pads with generator bytes until the body is exactly 384 KiB, leaving the readable
            // header at the start.
            while (data.size() < size)
                data.append(char(rng.next() & 0xFF));
            r.installer = data;
            // Hashes the final padded bytes, so the size and hash in the feed agree with what
            // installer() serves.
            r.sha256 = QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
        }
        return out;
    }();
    return built[newer ? 1 : 0];
}

// The announced release, with the installer given at start in place of the stand-in.
Release announced(const State& state)
{
    // A copy is returned, so replacing the installer below never touches the cached entry.
    // Version, build and file name always come from the cached release, even when an installer was
    // given at start.
    Release r = release(state.newerRelease);
    if (!state.installer.isEmpty()) {
        r.installer = state.installer;
        r.sha256 = QCryptographicHash::hash(r.installer, QCryptographicHash::Sha256).toHex();
    }
    return r;
}

// The download address is siteBase joined with "/windows/" and the file name, which routes back to
// installer() below. The publication time is one day before the sandbox started. The notes text
// follows newerRelease, as the version does.
Response feed(Call& call)
{
    const Release r = announced(call.state);
    const QString notes = call.state.newerRelease
                              ? QStringLiteral("Faster message history, clearer delivery reports and bug fixes.")
                              : QStringLiteral("Bug fixes and performance improvements.");
    return Response::json(Json{{"version", std8(r.version)},
                               {"build", r.build},
                               {"url", std8(call.state.siteBase + QStringLiteral("/windows/") + r.fileName)},
                               {"sha256", r.sha256.toStdString()},
                               {"size", qint64(r.installer.size())},
                               {"notes", std8(notes)},
                               {"published_at", std8(isoTime(call.state.startedAt.addDays(-1)))}});
}

Response installer(Call& call)
{
    const Release r = announced(call.state);
    // Only the exact announced file name is served. Any other name under /windows/, including the
    // other release's file name, gets a 404 page.
    if (call.request.params.value(QStringLiteral("file")) != r.fileName)
        return Response::html(QStringLiteral("<!doctype html><meta charset=\"utf-8\"><p>No such file.</p>"), 404);
    Response out = Response::bytes(r.installer, "application/octet-stream");
    out.headers << qMakePair(QByteArray("Content-Disposition"), "attachment; filename=\"" + r.fileName.toUtf8() + '"');
    return out;
}

// Reads the checkout from the address fragment and posts its fields to the gateway. The values
// are set through the DOM, never written into markup, and only an https gateway (or this site)
// is accepted as the target.
const char* const redirectPage = R"HTML(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="referrer" content="no-referrer">
<title>Redirecting to PayHere…</title>
<style>
body{font-family:system-ui,sans-serif;background:#0b0d17;color:#e2e8f0;display:flex;min-height:100vh;
align-items:center;justify-content:center;margin:0}
.box{text-align:center;max-width:360px;padding:24px}
.spin{width:40px;height:40px;border:4px solid #334155;border-top-color:#fa7041;border-radius:50%;
margin:0 auto 16px;animation:s 1s linear infinite}@keyframes s{to{transform:rotate(360deg)}}
</style>
</head>
<body>
<div class="box"><div class="spin" id="spin"></div><p id="status">Taking you to PayHere’s secure page…</p></div>
<form id="checkout" method="post"></form>
<script>
(function () {
  var status = document.getElementById('status');
  function fail() {
    document.getElementById('spin').style.display = 'none';
    status.textContent = 'This payment link is not valid. Go back to VORNIX and try again.';
  }
  try {
    var data = JSON.parse(decodeURIComponent(location.hash.slice(1)));
    if (!data || typeof data !== 'object') return fail();
    var target = new URL(String(data.checkout_url || ''), location.href);
    if (target.protocol !== 'https:' && target.origin !== location.origin) return fail();
    var form = document.getElementById('checkout');
    form.action = target.href;
    var fields = data.fields && typeof data.fields === 'object' ? data.fields : {};
    Object.keys(fields).forEach(function (name) {
      var value = fields[name];
      var input = document.createElement('input');
      input.type = 'hidden';
      input.name = name;
      input.value = value === null || value === undefined ? '' :
                    typeof value === 'object' ? JSON.stringify(value) : String(value);
      form.appendChild(input);
    });
    // The checkout stays out of the browser history.
    history.replaceState(null, '', location.pathname);
    form.submit();
  } catch (e) {
    fail();
  }
})();
</script>
</body>
</html>
)HTML";

// The page takes nothing from the request: the checkout travels in the address fragment, which
// browsers do not send to the server. The policy header lets only the inline script and style run
// and lets the form post only to https addresses or this site, the same rule the script checks
// before it submits.
Response payhereRedirect(Call&)
{
    Response r = Response::html(QString::fromUtf8(redirectPage));
    r.headers << qMakePair(QByteArray("Content-Security-Policy"),
                           QByteArray("default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                                      "form-action https: 'self'"));
    return r;
}

Response home(Call& call)
{
    // The API address is passed through htmlEscape before it is placed into the markup.
    return Response::html(QStringLiteral(
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>VORNIX sandbox</title></head><body>"
        "<h1>VORNIX sandbox</h1><p>A local stand-in of the VORNIX service. The app talks to %1.</p>"
        "<ul><li><a href=\"/windows/latest.json\">Release feed</a></li></ul></body></html>")
                              .arg(htmlEscape(call.state.apiBase())));
}

}

// Registers the public site pages: home, the release feed, the installer download and the payment
// redirect page.
void addSiteRoutes(Router& r)
{
    r.add("GET", QStringLiteral("/"), Access::Site, home);
    r.add("GET", QStringLiteral("/windows/latest.json"), Access::Site, feed);
    r.add("GET", QStringLiteral("/windows/{file}"), Access::Site, installer);
    r.add("GET", QStringLiteral("/payhere-redirect.html"), Access::Site, payhereRedirect);
}

}
