// The Qt engine of the Windows program (the app's data\app.so without the app) under the host's
// own window and message loop: no Qt event loop runs here, only GetMessage-style dispatching, so
// whatever Qt does from its loop (posted events, timers, coroutine continuations, deferred
// deletion) must still happen.
#include "app/win32_engine.h"
#include "drawn_glyphs.h"
#include "host_window.h"
#include "platform/registrar.h"
#include "platform/win32/qt/host_services.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"
#include "toolkit/page.h"
#include "win_test.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoroTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// Texts in failure messages as texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace pw = vornix::platform::win32;
using vornix::platform::HostContext;

namespace {

// Progress shows even when the run is cut short by a time-out.
const int unbuffered = (std::setvbuf(stdout, nullptr, _IONBF, 0), 0);

// What the engine handed the app.
const HostContext* g_context = nullptr;
// The names the registrar held at start, copied so that tests can compare them after startTestApp
// has returned.
std::vector<std::string> g_registered;

// Runs as the app's start function under the engine: it keeps the context, fills the host's window
// with a margin-free layout holding one Navigator, and opens an empty Page on it.
int startTestApp(const HostContext& host)
{
    // Only the pointer is kept, so tests rely on the context outliving the suite; root() reads the
    // window from it.
    g_context = &host;
    g_registered.clear();
    for (const QByteArray& name : host.registrar->names())
        g_registered.push_back(name.toStdString());
    auto* layout = new QVBoxLayout(host.window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* navigator = new vornix::toolkit::Navigator(host.window);
    // The object name lets tests find this navigator with findChild.
    navigator->setObjectName(QStringLiteral("navigator"));
    layout->addWidget(navigator);
    navigator->resetTo(new vornix::toolkit::Page);
    // As the app's theme does: a style sheet, whose style sets the Windows theme's fonts again.
    qApp->setStyleSheet(QStringLiteral("QLabel { color: #0D2D6B; }"));
    return 0;
}

// Whatever a task gives, once it has ended under the host loop.
template <typename T>
struct Outcome {
    // done is set once the task has ended either way, failed records that it threw, and value
    // holds its result only when it returned normally.
    bool done = false;
    bool failed = false;
    std::optional<T> value;
};
// std::optional<void> cannot exist, so a void task records only whether it ended and whether it
// threw.
template <>
struct Outcome<void> {
    bool done = false;
    bool failed = false;
};

// The task is awaited inside try, so an exception is recorded in the shared outcome and done is
// set on every path out.
template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->failed = true;
    }
    out->done = true;
}

template <typename T>
std::shared_ptr<Outcome<T>> runToEnd(QCoro::Task<T> task)
{
    // The outcome is shared with the coroutine, so it stays valid for both sides while the task
    // runs.
    auto out = std::make_shared<Outcome<T>>();
    // The task resumes only from messages that pumpUntil dispatches through the host loop, never
    // from a Qt event loop.
    auto driving = drive(std::move(task), out);
    pumpUntil([&] { return out->done; });
    return out;
}

QCoro::Task<int> waitAndAdd(int value)
{
    // The 30 ms single-shot timer is awaited, so the result, 41 + 1 = 42 in the test, appears only
    // if the timer's continuation ran under the host's pumping.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(30);
    co_await timer;
    co_return value + 1;
}

// One program window with the engine for the whole suite: Qt's application is made once.
class QtEngine : public testing::Test {
protected:
    // Qt's application can be made only once, so the window is built once for the suite and
    // s_window guards against a second build.
    static void SetUpTestSuite()
    {
        if (s_window)
            return;
        vornix::toolkit::Motion::setOverride(true);
        s_window = new HostWindow(*vornix::ui::win32::engineApi(&startTestApp), {L"data", {"ünï", "two"}});
        ASSERT_TRUE(s_window->Create(L"Vornix", {10, 10}, {480, 860}));
        s_window->SetQuitOnClose(false);
        // Setup ends only when the app has been started and the host window is visible.
        ASSERT_TRUE(pumpUntil([] { return g_context && IsWindowVisible(s_window->GetHandle()); }));
    }
    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
    }

    static QWidget* root() { return g_context ? g_context->window : nullptr; }

    static inline HostWindow* s_window = nullptr;
};

TEST_F(QtEngine, showsTheAppInTheHostWindow)
{
    ASSERT_NE(root(), nullptr);
    // Qt's native window must sit under the host window, with the host as its top-level ancestor.
    const HWND qtWindow = HWND(root()->winId());
    EXPECT_EQ(GetAncestor(qtWindow, GA_ROOT), s_window->GetHandle());
    EXPECT_TRUE(IsWindowVisible(qtWindow));
    // Qt's window fills the host's client area, and Qt knows its size.
    const RECT client = s_window->ClientArea();
    RECT own = {};
    GetClientRect(qtWindow, &own);
    EXPECT_EQ(own.right, client.right);
    EXPECT_EQ(own.bottom, client.bottom);
    const qreal ratio = root()->devicePixelRatioF();
    // Qt measures in device-independent pixels; multiplied by the device pixel ratio, its size
    // must match the host's client area within one pixel of rounding.
    EXPECT_NEAR(root()->width() * ratio, client.right, 1.0);
    EXPECT_NEAR(root()->height() * ratio, client.bottom, 1.0);
    // The arguments and the services as the host published them, in its order.
    EXPECT_EQ(g_context->arguments, (QStringList{QStringLiteral("ünï"), QStringLiteral("two")}));
    const std::vector<std::string> services = {"file_selector", "firebase_core", "secure_storage", "local_auth",
                                               "url_launcher"};
    EXPECT_EQ(g_registered, services);
    EXPECT_EQ(QGuiApplication::font().family(), QStringLiteral("DejaVu Sans"));
}

// Before any font change, which would hide this.
TEST_F(QtEngine, listsAndMenusUseTheProgramsFont)
{
    QListView list(root());
    // resolve fills row's unset properties from the viewport's font, so the family comes from the
    // viewport, as it does for a delegate's font.
    QFont row;  // as a list's delegate makes its font
    row.setPixelSize(15);
    row.setWeight(QFont::DemiBold);
    EXPECT_EQ(QFontInfo(row.resolve(list.viewport()->font())).family(), QStringLiteral("DejaVu Sans"));
    // The per-class fonts that Qt keeps for these widget classes must carry the program's family
    // too.
    for (const char* type : {"QAbstractItemView", "QMenu", "QTipLabel", "QHeaderView"})
        EXPECT_EQ(QApplication::font(type).family(), QStringLiteral("DejaVu Sans")) << type;
}

TEST_F(QtEngine, followsTheHostWindowsSize)
{
    // The outer rectangle is saved so the window can be put back afterwards, because the same
    // window serves the later tests.
    RECT outer = {};
    GetWindowRect(s_window->GetHandle(), &outer);
    SetWindowPos(s_window->GetHandle(), nullptr, 0, 0, 400, 700, SWP_NOMOVE | SWP_NOZORDER);
    const RECT client = s_window->ClientArea();
    const qreal ratio = root()->devicePixelRatioF();
    // The new size reaches Qt only through messages, so the width is polled until it matches the
    // new client area.
    EXPECT_TRUE(pumpUntil([&] { return std::abs(root()->width() * ratio - client.right) <= 1.0; }));
    EXPECT_NEAR(root()->height() * ratio, client.bottom, 1.0);
    SetWindowPos(s_window->GetHandle(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER);
}

TEST_F(QtEngine, qtWorkRunsUnderTheHostLoop)
{
    // loopLevel 0 means no Qt event loop is running, so everything below can happen only through
    // the host's message pumping.
    ASSERT_EQ(QThread::currentThread()->loopLevel(), 0);
    bool posted = false;
    bool timed = false;
    QMetaObject::invokeMethod(qApp, [&] { posted = true; }, Qt::QueuedConnection);
    QTimer::singleShot(40, qApp, [&] { timed = true; });
    // Given to deleteLater by code outside any Qt event handler, and from inside one.
    QPointer<QObject> outside = new QObject;
    outside->deleteLater();
    QPointer<QObject> inside = new QObject;
    // inside is the timer's context object, so the lambda runs inside a Qt event and calls
    // deleteLater from there.
    QTimer::singleShot(0, inside.data(), [&] { inside->deleteLater(); });
    const auto sum = runToEnd(waitAndAdd(41));
    // A QPointer clears itself once its object is deleted, so !outside and !inside mean both
    // deferred deletions happened.
    EXPECT_TRUE(pumpUntil([&] { return posted && timed && !outside && !inside; }, std::chrono::seconds(5)))
        << "posted " << posted << " timed " << timed << " outside " << bool(outside) << " inside " << bool(inside);
    ASSERT_TRUE(sum->done);
    EXPECT_EQ(sum->value, 42);
}

TEST_F(QtEngine, aPageThatLeavesTheStackIsDeleted)
{
    // The navigator is found by the object name startTestApp gave it.
    auto* navigator = root()->findChild<vornix::toolkit::Navigator*>(QStringLiteral("navigator"));
    ASSERT_NE(navigator, nullptr);
    QPointer<vornix::toolkit::Page> page = new vornix::toolkit::Page;
    auto opened = navigator->push(page);
    ASSERT_TRUE(pumpUntil([&] { return navigator->top() == page; }));
    EXPECT_TRUE(navigator->pop());
    // Once the page is popped it must be deleted, not merely hidden, which the QPointer shows by
    // turning null.
    EXPECT_TRUE(pumpUntil([&] { return !page; }, std::chrono::seconds(5)));
}

// Counts the font changes a widget is told of.
class FontChanges : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FontChange)
            ++count;
        // The event always goes on to the base handler, so the filter only counts and never
        // swallows a font change.
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(QtEngine, systemFontChangesReachTheWidgetsAndKeepTheProgramsFonts)
{
    auto* label = new QLabel(QStringLiteral("Vornix"), root());
    FontChanges changes;
    label->installEventFilter(&changes);
    // SendMessageW returns only after the window has handled the message, so by then the label
    // must have received exactly one FontChange.
    SendMessageW(s_window->GetHandle(), WM_FONTCHANGE, 0, 0);
    EXPECT_EQ(changes.count, 1);
    EXPECT_TRUE(QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")));
    EXPECT_EQ(QFontInfo(label->font()).family(), QStringLiteral("DejaVu Sans"));
    delete label;
}

TEST_F(QtEngine, minimisingPausesTheApp)
{
    ShowWindow(s_window->GetHandle(), SW_MINIMIZE);
    // Minimising must put Qt's application state to hidden, and restoring must take it out of that
    // state again.
    EXPECT_TRUE(pumpUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationHidden; }));
    ShowWindow(s_window->GetHandle(), SW_RESTORE);
    EXPECT_TRUE(pumpUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationHidden; }));
}

// Fake host services: a map for the Credential Manager, a scripted file dialog, a recorder
// for the browser.
std::map<std::string, std::string> g_secrets;
// While this is set, every call to the fake store fails.
bool g_storeFails = false;
int g_pickOutcome = VORNIX_SERVICE_OK;
std::string g_pickedName;
std::string g_pickedBytes;
std::vector<std::string> g_pickedExtensions;
std::vector<std::string> g_opened;
int g_freed = 0;

// The bytes are copied into a malloc'd buffer one byte longer than the text, so even empty text
// gets a buffer; freeBytes releases it with free and counts each release in g_freed.
void giveBytes(const std::string& text, VornixBytes* out)
{
    out->size = text.size();
    out->data = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(out->data, text.data(), text.size());
}

void freeBytes(VornixBytes* bytes)
{
    std::free(bytes->data);
    bytes->data = nullptr;
    bytes->size = 0;
    ++g_freed;
}

// The lambdas read, write and remove entries in g_secrets. A missing key reads as
// VORNIX_SERVICE_NONE, and while g_storeFails is set each call returns VORNIX_SERVICE_FAILED.
const VornixSecureStorageService fakeStore = {
    "secure_storage",
    [](const char* key, VornixBytes* value) {
        if (g_storeFails)
            return VORNIX_SERVICE_FAILED;
        const auto it = g_secrets.find(key);
        if (it == g_secrets.end())
            return VORNIX_SERVICE_NONE;
        giveBytes(it->second, value);
        return VORNIX_SERVICE_OK;
    },
    [](const char* key, const char* value, size_t size) {
        if (g_storeFails)
            return VORNIX_SERVICE_FAILED;
        // The value is taken together with its size, so embedded zero bytes survive the copy.
        g_secrets[key] = std::string(value, size);
        return VORNIX_SERVICE_OK;
    },
    [](const char* key) {
        if (g_storeFails)
            return VORNIX_SERVICE_FAILED;
        g_secrets.erase(key);
        return VORNIX_SERVICE_OK;
    },
    &freeBytes,
};

const VornixFileSelectorService fakeFiles = {
    "file_selector",
    [](HWND, const char* const* extensions, size_t count, VornixBytes* name, VornixBytes* content) {
        g_pickedExtensions.assign(extensions, extensions + count);
        if (g_pickOutcome == VORNIX_SERVICE_OK) {
            giveBytes(g_pickedName, name);
            giveBytes(g_pickedBytes, content);
        }
        return g_pickOutcome;
    },
    [](HWND, VornixBytes* name, VornixBytes* content) {
        if (g_pickOutcome == VORNIX_SERVICE_OK) {
            giveBytes(g_pickedName, name);
            giveBytes(g_pickedBytes, content);
        }
        return g_pickOutcome;
    },
    &freeBytes,
};

const VornixUrlLauncherService fakeBrowser = {
    "url_launcher",
    [](const char* url) {
        // Each address the launcher gets is recorded exactly as the host receives it, and every
        // one is reported as opened.
        g_opened.push_back(url);
        return VORNIX_SERVICE_OK;
    },
};

TEST_F(QtEngine, secretsGoThroughTheHostStore)
{
    g_secrets.clear();
    g_storeFails = false;
    pw::HostSecureStore store(&fakeStore);
    // The secret is expected at the host as its UTF-8 bytes, shown by the escaped string below.
    EXPECT_FALSE(runToEnd(store.write(QStringLiteral("device/id"), QStringLiteral("zé-42")))->failed);
    EXPECT_EQ(g_secrets["device/id"], "z\xc3\xa9-42");
    const int freedBefore = g_freed;
    const auto read = runToEnd(store.read(QStringLiteral("device/id")));
    ASSERT_TRUE(read->value.has_value());
    EXPECT_EQ(*read->value, std::optional<QString>(QStringLiteral("zé-42")));
    // One read releases exactly one host buffer, so the store copied the bytes and then handed the
    // host's buffer back through the table's release function.
    EXPECT_EQ(g_freed, freedBefore + 1);  // the host's bytes went back to the host
    EXPECT_FALSE(runToEnd(store.remove(QStringLiteral("device/id")))->failed);
    // An absent key still ends the task normally, so the outer value exists, but the secret inside
    // it is nullopt.
    EXPECT_EQ(*runToEnd(store.read(QStringLiteral("device/id")))->value, std::nullopt);
    g_storeFails = true;
    EXPECT_TRUE(runToEnd(store.read(QStringLiteral("device/id")))->failed);
    EXPECT_TRUE(runToEnd(store.write(QStringLiteral("device/id"), QStringLiteral("x")))->failed);
    EXPECT_TRUE(runToEnd(store.remove(QStringLiteral("device/id")))->failed);
    g_storeFails = false;
}

TEST_F(QtEngine, filesComeFromTheHostDialog)
{
    struct Case {
        const char* name;
        int outcome;
        qint64 maxBytes;
        bool failed;
        bool chosen;
        bool tooLarge;
    };
    // The content is 13 bytes long, so a limit of 13 accepts it. A limit of 12 marks it tooLarge,
    // and the file still reports its name and size but no bytes.
    const Case cases[] = {
        {"picked", VORNIX_SERVICE_OK, 13, false, true, false},
        {"over the limit", VORNIX_SERVICE_OK, 12, false, true, true},
        {"cancelled", VORNIX_SERVICE_NONE, 100, false, false, false},
        {"failed", VORNIX_SERVICE_FAILED, 100, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_pickOutcome = c.outcome;
        g_pickedName = "slip \xc3\xbc.pdf";
        g_pickedBytes = std::string("%PDF-1.4\0body", 13);
        g_pickedExtensions.clear();
        // The chooser gets a function, not a fixed handle, so the owner window is looked up
        // whenever a dialog is needed.
        pw::HostFileChooser chooser(&fakeFiles, [] { return s_window->GetHandle(); });
        const auto picked = runToEnd(chooser.chooseFile(nullptr, {QStringLiteral("PDF"), QStringLiteral("png")}, c.maxBytes));
        // The extensions reach the host in lower case, as in PDF becoming pdf.
        EXPECT_EQ(g_pickedExtensions, (std::vector<std::string>{"pdf", "png"}));
        ASSERT_TRUE(picked->done);
        EXPECT_EQ(picked->failed, c.failed);
        if (c.failed)
            continue;
        ASSERT_TRUE(picked->value.has_value());
        // The task's value is an optional file: empty when the dialog was cancelled, filled when a
        // file came back.
        ASSERT_EQ(picked->value->has_value(), c.chosen);
        if (!c.chosen)
            continue;
        const vornix::platform::ChosenFile& file = **picked->value;
        EXPECT_EQ(file.name, QStringLiteral("slip ü.pdf"));
        EXPECT_EQ(file.size, 13);
        EXPECT_EQ(file.tooLarge, c.tooLarge);
        EXPECT_EQ(file.bytes, c.tooLarge ? QByteArray() : QByteArray(g_pickedBytes.data(), 13));
    }
}

TEST_F(QtEngine, addressesGoToTheHostLauncher)
{
    g_opened.clear();
    pw::HostUrlLauncher launcher(&fakeBrowser);
    const auto opened = runToEnd(launcher.open(QUrl(QStringLiteral("https://portal.example/a b?x=1+2")),
                                               vornix::platform::UrlLauncher::Mode::ExternalBrowser));
    EXPECT_EQ(opened->value, true);
    // The space in the path is percent-encoded, while the + in the query is passed on unchanged.
    EXPECT_EQ(g_opened, (std::vector<std::string>{"https://portal.example/a%20b?x=1+2"}));
}

// Messages are written in Sinhala and Tamil as often as in English. Wine has no font for either
// and Qt's fallbacks on Windows name only the system's fonts: the program's own Noto fonts draw
// them, in regular and bold, with no box for a character or for the spaces beside them.
TEST_F(QtEngine, sinhalaAndTamilDrawWithTheProgramsFonts)
{
    const struct {
        const char* name;
        QString text;
    } rows[] = {
        {"Sinhala", QStringLiteral("ශ්‍රී ලංකා")},
        {"Tamil", QStringLiteral("இலங்கை")},
        {"Latin with symbols", QStringLiteral("Hello from Windows ✓ café")},
        {"all three in one line", QStringLiteral("Hello from Windows ශ්‍රී ලංකා இலங்கை ✓ café")},
    };
    QPlainTextEdit editor(root());
    // Every row is checked in both weights, because a fallback font may cover the regular weight
    // and not the bold one.
    for (const bool bold : {false, true}) {
        QFont font;  // as the message field makes its font
        font.setPixelSize(14);
        font.setBold(bold);
        editor.setFont(font);
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (bold ? ", bold" : ""));
            editor.setPlainText(row.text);
            const QTextBlock block = editor.document()->firstBlock();
            editor.document()->documentLayout()->blockBoundingRect(block);  // lays the block out
            ASSERT_GT(block.layout()->lineCount(), 0);
            // The test expects missingGlyphs to report nothing for any of the row's characters.
            EXPECT_EQ(vornix::test::missingGlyphs(*block.layout(), row.text.size()), QString());
        }
    }
}

// Last: the app's request to end closes the program's window.
TEST_F(QtEngine, zzAQuitRequestClosesTheWindow)
{
    // A posted Quit event, as the app's request to end, must get the host window destroyed; the
    // host's handle then reads as null.
    QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
    EXPECT_TRUE(pumpUntil([] { return s_window->GetHandle() == nullptr; }));
}

}
