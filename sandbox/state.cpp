/*
 * Holds and seeds the sandbox's in-memory data: users, sessions, devices and customers, together
 * with their invoices, senders, contacts, groups, messages, transactions and notices. It also
 * keeps the counters that number new orders and invoices. Construction seeds a fully populated
 * demo customer from a fixed-seed generator and a newly registered customer awaiting its setup
 * payment. It then scans every seeded invoice number so that later numbers continue past them.
 * Seeded dates are offsets from the `now` given at construction, and passwords are stored as
 * salted SHA-256 hashes.
 */
#include "state.h"

#include "sms_rules.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace vornix::sandbox {

// Advances the state by a fixed step and scrambles it with xor-shifts and multiplies, so a given
// seed always yields the same sequence of 64-bit values.
quint64 Seeded::next()
{
    quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Linear search by id; returns null when no invoice has that id.
FeeInvoice* Customer::invoice(qint64 invoiceId)
{
    for (FeeInvoice& i : invoices)
        if (i.id == invoiceId)
            return &i;
    return nullptr;
}

Sender* Customer::senderById(qint64 senderId)
{
    for (Sender& s : senders)
        if (s.id == senderId)
            return &s;
    return nullptr;
}

// Inserts before the first notice strictly older than `at`, so a notice timed the same as existing
// ones lands after them. Adding times 5, 9 and then 5 again gives the order 9, 5, 5 (the new one
// last).
void Customer::addNotice(qint64 id, const QString& type, const QString& title, const QString& body,
                         const QDateTime& at, Json data)
{
    Notice n;
    n.id = id;
    n.type = type;
    n.title = title;
    n.body = body;
    n.data = std::move(data);
    n.createdAt = at;
    // Kept newest first, whatever order they are added in.
    auto pos = std::find_if(notices.begin(), notices.end(),
                            [&](const Notice& other) { return other.createdAt < at; });
    notices.insert(pos, std::move(n));
}

// Customer 0 is the demo account and customer 1 the pending one. The invoice counters are read
// only after both are seeded, so the counters see every seeded number.
State::State(const QDateTime& now)
    : startedAt(now)
{
    customers.resize(2);
    seedDemo(customers[0], now);
    seedPending(customers[1], now);
    countSeededInvoices();
}

// Starts from 1 on each run and is not taken from seeded data, so the first id is VX-ORD-000001.
QString State::newOrderId()
{
    return QStringLiteral("VX-ORD-%1").arg(++m_orderCounter, 6, 10, QLatin1Char('0'));
}

// Uses the year of the start time rather than of the current day, with one counter per prefix
// shared across years. After seeding, the highest SID sequence is 41, so the next SID number ends
// in 0042.
QString State::newInvoiceNumber(const QString& prefix)
{
    return QStringLiteral("%1-%2-%3").arg(prefix).arg(startedAt.date().year()).arg(++m_invoiceCounters[prefix], 4, 10, QLatin1Char('0'));
}

void State::countSeededInvoices()
{
    // Only the sequence part is kept and the year is ignored. Empty numbers, such as that of the
    // rejected slip, split into one part and are skipped, as are numbers whose last part is not an
    // integer.
    auto note = [this](const QString& number) {
        // "<PREFIX>-<year>-<sequence>"
        const QStringList parts = number.split(u'-');
        if (parts.size() != 3)
            return;
        bool ok = false;
        const int n = parts[2].toInt(&ok);
        if (ok)
            m_invoiceCounters[parts[0]] = std::max(m_invoiceCounters[parts[0]], n);
    };
    for (const Customer& c : customers) {
        for (const Transaction& t : c.transactions)
            note(t.invoiceNumber);
        for (const FeeInvoice& i : c.invoices)
            note(i.number);
        for (const BankSlip& s : c.bankSlips)
            note(s.invoiceNumber);
        for (const RechargeOrder& o : c.orders)
            note(o.invoiceNumber);
    }
}

User* State::userById(qint64 id)
{
    for (User& u : users)
        if (u.id == id)
            return &u;
    return nullptr;
}

// Usernames match without regard to letter case, and the first match wins.
User* State::userByUsername(const QString& username)
{
    for (User& u : users)
        if (u.username.compare(username, Qt::CaseInsensitive) == 0)
            return &u;
    return nullptr;
}

Customer* State::customerById(qint64 id)
{
    for (Customer& c : customers)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Hashes the salt bytes followed by the UTF-8 secret. Here the salt is the hex text from
// `randomToken`, not raw bytes.
QByteArray State::hashSecret(const QByteArray& salt, const QString& secret)
{
    return QCryptographicHash::hash(salt + secret.toUtf8(), QCryptographicHash::Sha256);
}

// Compares every byte and folds the differences together instead of stopping at the first
// mismatch, so the time taken does not depend on where the hashes differ. Only a length mismatch
// returns early.
bool State::sameHash(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Returns the random bytes as hex, twice as long as `bytes`: 8 bytes give 16 characters.
QByteArray State::randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return raw.toHex();
}

// A fresh salt is drawn on every call, so setting the same password twice stores different hashes.
void State::setPassword(User& user, const QString& password)
{
    user.passwordSalt = randomToken(8);
    user.passwordHash = hashSecret(user.passwordSalt, password);
}

bool State::checkPassword(const User& user, const QString& password) const
{
    return sameHash(hashSecret(user.passwordSalt, password), user.passwordHash);
}

// `erase` returns the next position, so no iterator is used after its element is removed.
void State::signOutEverywhere(qint64 userId)
{
    for (auto it = sessions.begin(); it != sessions.end();)
        it = it->second.userId == userId ? sessions.erase(it) : std::next(it);
    for (auto it = devices.begin(); it != devices.end();)
        it = it->second.userId == userId ? devices.erase(it) : std::next(it);
}

// Ids continue from the last user added, starting at 1001, so the four demo users are 1001 to 1004
// and the pending user is 1005. The returned reference points into `users` and is good only until
// another user is added.
User& State::addUser(Customer& customer, const QString& name, const QString& username, const QString& email,
                     const QString& phone, const QString& password, const QDateTime& createdAt)
{
    User u;
    u.id = users.empty() ? 1001 : users.back().id + 1;
    u.customerId = customer.id;
    u.name = name;
    u.username = username;
    u.email = email;
    u.phone = phone;
    u.createdAt = createdAt;
    setPassword(u, password);
    users.push_back(u);
    return users.back();
}

namespace {

// Fractional days are rounded to whole seconds: 2.1 days is 181440 seconds back.
QDateTime daysAgo(const QDateTime& now, double days)
{
    return now.addSecs(-qint64(std::llround(days * 86400.0)));
}

// Builds the local 07 form: a third digit taken from the same eight allowed by `isMobileNumber`,
// then seven more digits.
QString mobile(Seeded& rng)
{
    static const char prefixes[] = {'0', '1', '2', '4', '5', '6', '7', '8'};
    QString n = QStringLiteral("07") + QLatin1Char(prefixes[rng.below(8)]);
    for (int i = 0; i < 7; ++i)
        n += QLatin1Char(char('0' + rng.below(10)));
    return n;
}

// A message kind and its text; a %1 in the text is replaced by a drawn number when a message is
// made from it.
struct Template {
    const char* type;
    const char16_t* text;
};

const Template transactionalTexts[] = {
    {"Transactional", u"Your Lanka Spice verification code is %1. It expires in 5 minutes."},
    {"Transactional", u"%1 is your one-time password for Lanka Spice online orders."},
    {"Transactional", u"Your order #%1 has been dispatched and will reach you within 2 working days."},
    {"Transactional", u"Order #%1 is ready for pick-up at our Colombo 03 outlet."},
    {"Transactional", u"Payment of LKR %1.00 received. Thank you for shopping with Lanka Spice!"},
    {"Transactional", u"ඔබගේ ඇණවුම #%1 සූදානම්. ස්තූතියි!"},
};

const Template promotionalTexts[] = {
    {"Promotional", u"Weekend deal: 20% off all curry powders at every Lanka Spice outlet. Valid Sat-Sun only."},
    {"Promotional",
     u"Avurudu offers are here! Gift packs of cinnamon, cardamom and cloves from LKR 1,490, free island-wide delivery "
     u"on orders over LKR 5,000. Order now at lankaspice.lk or call 0112345678. Reply STOP to opt out."},
    {"Promotional", u"Buy 2 get 1 free on Ceylon cinnamon sticks this weekend. Show this SMS at the counter."},
};

// What the network reports back, with its reasons (the history's last error, the dashboard's
// references). One reason is long enough to need two lines.
struct Outcome {
    const char* status;
    double weight;
    const char* reasons[3];  // the first is the most common; unused ones are null
};

// The weights add up to 1.00 and are consumed in this order by `pickOutcome`. Delivered has no
// reasons.
const Outcome outcomes[] = {
    {"Delivered", 0.82, {}},
    {"Expired", 0.03, {"Validity period expired before the handset was reachable"}},
    {"Undelivered", 0.06,
     {"Absent subscriber: the handset stayed switched off or out of coverage for the whole validity period",
      "Handset memory full"}},
    {"Failed", 0.05, {"Network timeout at the operator's SMSC", "Operator gateway unavailable"}},
    {"Rejected", 0.04, {"Sender ID not allowed on this network", "Blocked by the operator's content filter"}},
};

// Failures on the outage day all carry this one reason instead of a drawn one.
const char* const outageReason = "Network timeout at the operator's SMSC";

// Relative share of sends per hour of the day: office hours, a little in the evening, OTPs at night.
constexpr double hourWeights[24] = {0.3, 0.2, 0.15, 0.15, 0.2, 0.4, 1.0, 2.5, 6.0, 8.0, 9.0, 8.5,
                                    7.0, 7.5, 8.0, 8.0, 7.5, 7.0, 6.0, 5.0, 4.0, 2.5, 1.2, 0.6};

// Usual sends per weekday, Monday first; Sunday is the quiet day.
constexpr int weekdayVolume[7] = {34, 36, 37, 35, 39, 22, 9};

// A weighted draw over the hour table, whose weights total 100.7. A draw of 2.0 passes hours 0 to
// 5 (1.4 in all) and lands in hour 6. The final 12 is reached only if rounding leaves the draw
// past the last weight.
int pickHour(Seeded& rng)
{
    double total = 0;
    for (double w : hourWeights)
        total += w;
    double pick = rng.unit() * total;
    for (int h = 0; h < 24; ++h) {
        if (pick < hourWeights[h])
            return h;
        pick -= hourWeights[h];
    }
    return 12;
}

// The reported outcome of a send, with its reason (empty when delivered).
std::pair<QString, QString> pickOutcome(Seeded& rng)
{
    // Subtracts each weight in turn, and the last outcome takes whatever remains. A draw of 0.9
    // passes Delivered (0.82) and Expired (0.03) and lands in Undelivered. An outcome with a
    // single reason always uses it. With several, the first comes 70% of the time; otherwise one
    // of the rest is drawn evenly.
    double pick = rng.unit();
    for (const Outcome& o : outcomes) {
        if (pick < o.weight || &o == &outcomes[std::size(outcomes) - 1]) {
            int n = 0;
            while (n < 3 && o.reasons[n])
                ++n;
            const int pick = n <= 1 || rng.chance(0.7) ? 0 : 1 + rng.below(n - 1);
            const QString reason = n == 0 ? QString() : QString::fromUtf8(o.reasons[pick]);
            return {QString::fromLatin1(o.status), reason};
        }
        pick -= o.weight;
    }
    return {QStringLiteral("Delivered"), QString()};
}

}

// Later steps depend on the order of this seeding. Invoices come before the senders that name
// them, and contacts before groups built from the same number lists. Messages come before the
// recharges sized from their cost, and transactions before the slips and notices that read them.
// Every time is an offset from `now`, and the random draws come from a fixed seed.
void State::seedDemo(Customer& c, const QDateTime& now)
{
    Seeded rng(0x5EEDF00DULL);
    const int year = now.date().year();
    // Builds numbers like SET-<year>-0003, in the form `countSeededInvoices` reads back.
    auto number = [year](const char* prefix, int n) {
        return QStringLiteral("%1-%2-%3").arg(QLatin1String(prefix)).arg(year).arg(n, 4, 10, QLatin1Char('0'));
    };

    c.id = 1;
    c.companyName = QStringLiteral("Lanka Spice Traders (Pvt) Ltd");
    c.contactPerson = QStringLiteral("Nadeesha Perera");
    c.email = QStringLiteral("accounts@lankaspice.lk");
    c.phone = QStringLiteral("0112345678");
    c.address = QStringLiteral("42 Galle Road, Colombo 03");
    c.package = {QStringLiteral("premium"), QStringLiteral("Premium"), 8500.0, 0.70, 1500, 1};
    c.apiKey = QStringLiteral("lsk_7f3a9c2e51b84d06a1e9f4c27b6d8e30");
    c.maxUsers = 5;
    c.freeSenderIdsLeft = 1;
    c.createdAt = daysAgo(now, 420);

    addUser(c, QStringLiteral("Nadeesha Perera"), QString::fromLatin1(DemoLogin::username),
            QStringLiteral("nadeesha@lankaspice.lk"), QStringLiteral("0771234567"),
            QString::fromLatin1(DemoLogin::password), daysAgo(now, 420));
    addUser(c, QStringLiteral("Ruwan Silva"), QStringLiteral("ruwan"), QStringLiteral("ruwan@lankaspice.lk"),
            QStringLiteral("0712345678"), QStringLiteral("team1234"), daysAgo(now, 200));
    User& ishara = addUser(c, QStringLiteral("Ishara Fernando"), QStringLiteral("ishara"),
                           QStringLiteral("ishara@lankaspice.lk"), QStringLiteral("0765432109"),
                           QStringLiteral("team1234"), daysAgo(now, 150));
    ishara.status = QStringLiteral("Deactivated");
    User& kasun = addUser(c, QStringLiteral("Kasun Jayawardena"), QStringLiteral("kasun"),
                          QStringLiteral("kasun@lankaspice.lk"), QString(), QStringLiteral("team1234"), daysAgo(now, 20));
    kasun.passwordResetRequired = true;

    // Setup fee, long paid.
    FeeInvoice setup;
    setup.id = 300;
    setup.number = number("SET", 3);
    setup.amount = c.package.setupFee;
    setup.status = QStringLiteral("paid");
    setup.setupFee = true;
    setup.slip = Slip{QStringLiteral("approved"), daysAgo(now, 419), QString(), QString(), QStringLiteral("setup-slip.jpg"), 182000};
    setup.createdAt = daysAgo(now, 420);
    c.invoices.push_back(setup);
    c.setupInvoiceId = setup.id;

    // Two pending senders point at invoice 303, whose amount is twice that of the others.
    auto invoice = [&](qint64 id, int n, double amount, const char* status, double age) -> FeeInvoice& {
        FeeInvoice i;
        i.id = id;
        i.number = number("SID", n);
        i.amount = amount;
        i.status = QString::fromLatin1(status);
        i.createdAt = daysAgo(now, age);
        c.invoices.push_back(i);
        return c.invoices.back();
    };
    invoice(301, 12, 1000, "paid", 410);
    invoice(302, 19, 1000, "paid", 300);
    invoice(303, 41, 2000, "unpaid", 3);
    FeeInvoice& news = invoice(304, 38, 1000, "unpaid", 9);
    news.slip = Slip{QStringLiteral("pending"), daysAgo(now, 2), QString(), QStringLiteral("Paid at BOC Kollupitiya"),
                     QStringLiteral("boc-slip.jpg"), 240311};
    invoice(305, 23, 1000, "paid", 250);
    invoice(306, 33, 1000, "cancelled", 40);
    FeeInvoice& offer = invoice(307, 36, 1000, "unpaid", 15);
    offer.slip = Slip{QStringLiteral("rejected"), daysAgo(now, 6),
                      QStringLiteral("The amount on the slip does not match the invoice. Please upload the correct slip."),
                      QString(), QStringLiteral("transfer.png"), 98120};

    // A sender whose `approved` is 0 gets no approval time, and an `invoiceId` of 0 matches none
    // of the invoices above.
    auto sender = [&](qint64 id, const char* name, const char* type, const char* status, double created,
                      double approved, qint64 invoiceId, const char* description) {
        Sender s;
        s.id = id;
        s.senderId = QString::fromLatin1(name);
        s.type = QString::fromLatin1(type);
        s.status = QString::fromLatin1(status);
        s.description = QString::fromLatin1(description);
        s.invoiceId = invoiceId;
        s.createdAt = daysAgo(now, created);
        if (approved > 0)
            s.approvedAt = daysAgo(now, approved);
        c.senders.push_back(s);
    };
    sender(201, "LankaSpice", "Transactional", "active", 410, 405, 301, "Order and delivery updates");
    sender(202, "SpiceAlert", "Transactional", "active", 380, 377, 0, "One-time passwords");
    sender(203, "SpiceDeals", "Promotional", "active", 300, 296, 302, "Weekend and festival offers");
    sender(204, "SpiceClub", "Promotional", "pending", 3, 0, 303, "Loyalty club news");
    sender(205, "SpiceFest", "Promotional", "pending", 3, 0, 303, "");
    sender(206, "SpiceNews", "Promotional", "pending", 9, 0, 304, "Monthly newsletter");
    sender(207, "SpiceMart", "Transactional", "suspended", 250, 245, 305, "Suspended after a content review");
    sender(208, "SpiceBank", "Transactional", "rejected", 40, 0, 306, "Bank transfer alerts");
    sender(209, "SpiceOffer", "Promotional", "pending", 15, 0, 307, "  Seasonal offers  ");

    // Contacts: a first list added over four months, then a sign-up drive early in the last
    // 90 days and a trickle since.
    QStringList pool;
    // Draws until there are 48 distinct numbers, with ids 501 to 548, joining every 2.4 days from
    // 120 days ago to about 7 days ago.
    while (pool.size() < 48) {
        const QString n = mobile(rng);
        if (!pool.contains(n))
            pool << n;
    }
    for (int i = 0; i < pool.size(); ++i)
        c.contacts.push_back({501 + i, pool[i], daysAgo(now, 120.0 - i * 2.4)});
    QStringList club;
    // Draws 132 more distinct numbers that are not in the first list. The first 100 join from 88
    // to about 60 days ago, every 0.28 days; the last 32 join from 60 days to about 4 days ago,
    // every 1.8 days.
    while (club.size() < 132) {
        const QString n = mobile(rng);
        if (!pool.contains(n) && !club.contains(n))
            club << n;
    }
    for (int j = 0; j < club.size(); ++j) {
        const double age = j < 100 ? 88.0 - j * 0.28 : 60.0 - (j - 100) * 1.8;
        c.contacts.push_back({549 + j, club[j], daysAgo(now, age)});
    }
    // Orders the contacts oldest first, keeping equal times in place. The ids no longer rise in
    // step, because late first-list contacts fall among the later ones.
    std::stable_sort(c.contacts.begin(), c.contacts.end(),
                     [](const Contact& a, const Contact& b) { return a.createdAt < b.createdAt; });

    auto group = [&](qint64 id, const char* name, const QStringList& members, double age) {
        Group g;
        g.id = id;
        g.name = QString::fromLatin1(name);
        g.members = members;
        g.createdAt = daysAgo(now, age);
        c.groups.push_back(g);
    };
    // The groups share numbers. The festival list (first-list numbers 4 to 29) overlaps the first
    // three groups, the new-leads group stays empty, and the club group holds all 132 later
    // numbers plus 8 from the first list.
    group(601, "Wholesale Buyers", pool.mid(0, 12), 110);
    group(602, "Retail VIP", pool.mid(12, 8), 90);
    group(603, "Colombo Outlet Staff", pool.mid(20, 6), 60);
    group(604, "Avurudu Festival List", pool.mid(4, 26), 20);
    group(605, "New Leads", {}, 4);
    group(606, "Spice Club Members", club + pool.mid(30, 8), 88);

    // Messages of the last 90 days: a weekday rhythm in office hours, promotional campaigns to
    // the groups, one day of operator trouble, and the newest sends minutes old.
    QStringList frequent;
    // Five regulars are taken from every third number of the first list. The outside numbers are
    // drawn without a duplicate check.
    for (int i = 0; i < 5; ++i)
        frequent << pool[i * 3];
    QStringList others;
    while (others.size() < 60)
        others << mobile(rng);
    auto contactSince = [&](const QString& phone) {
        for (const Contact& k : c.contacts)
            if (k.phone == phone)
                return k.createdAt;
        return QDateTime();
    };
    const double campaignAges[] = {60, 46, 32, 18, 4};
    const QDate today = now.date();
    QDate outageDay = today.addDays(-23);
    if (outageDay.dayOfWeek() == 7)
        outageDay = outageDay.addDays(-1);  // trouble on a busy day, not on a quiet Sunday
    std::vector<SmsRecord> rows;
    // A %1 is replaced by a drawn number offset by 100000; texts without one are kept as written.
    auto fill = [&](const QDateTime& at, const Template& t, const QString& senderId, const QString& phone) {
        SmsRecord r;
        r.createdAt = at;
        r.type = QString::fromLatin1(t.type);
        r.senderId = senderId;
        r.phone = phone;
        r.message = QString::fromUtf16(t.text);
        if (r.message.contains(QStringLiteral("%1")))
            r.message = r.message.arg(100000 + rng.below(900000));
        rows.push_back(r);
    };
    // Rows older than 60 days go to the sender later suspended 15% of the time. Otherwise the two
    // active transactional senders split the sends 60/40.
    auto transactionalSender = [&](double ageDays) {
        if (ageDays > 60 && rng.chance(0.15))
            return QStringLiteral("SpiceMart");
        return rng.chance(0.6) ? QStringLiteral("LankaSpice") : QStringLiteral("SpiceAlert");
    };
    // Sends go 30% to the five regulars, 45% to any first-list contact and 25% to outside numbers.
    // Another 8% are rewritten into +94 form, so 0709999999 becomes +94709999999.
    auto anyPhone = [&] {
        const double who = rng.unit();
        QString phone = who < 0.3 ? frequent[rng.below(int(frequent.size()))]
                        : who < 0.75 ? pool[rng.below(int(pool.size()))]
                                     : others[rng.below(int(others.size()))];
        if (rng.chance(0.08))
            phone = QStringLiteral("+94") + phone.mid(1);
        return phone;
    };
    const QDateTime recentFrom = now.addSecs(-3 * 3600);
    // Runs from 89 days ago to today. Each day's usual weekday count is scaled by 0.8 to 1.2, so a
    // Monday's 34 gives 27 to 41 sends.
    for (int d = 89; d >= 0; --d) {
        const QDate day = today.addDays(-d);
        const int usual = weekdayVolume[day.dayOfWeek() - 1];
        const int n = int(std::lround(usual * (0.8 + 0.4 * rng.unit())));
        for (int i = 0; i < n; ++i) {
            const QDateTime at(day, QTime(pickHour(rng), rng.below(60), rng.below(60)));
            if (at >= recentFrom)
                continue;  // the last hours are seeded below
            const double ageDays = at.secsTo(now) / 86400.0;
            // 80% of sends are transactional, and the other 20% are promotional from the one
            // promotional sender.
            if (rng.chance(0.8))
                fill(at, transactionalTexts[rng.below(int(std::size(transactionalTexts)))], transactionalSender(ageDays),
                     anyPhone());
            else
                fill(at, promotionalTexts[rng.below(int(std::size(promotionalTexts)))], QStringLiteral("SpiceDeals"),
                     anyPhone());
        }
    }
    // Five campaigns, with templates taken in turn. Even-numbered ones go at 10:30 to the club and
    // festival groups, odd-numbered ones at 17:30 to the club alone. Each goes to unique members
    // who joined before the send, spaced 2 to 5 seconds apart.
    for (size_t k = 0; k < std::size(campaignAges); ++k) {
        QDate day = daysAgo(now, campaignAges[k]).date();
        if (day.dayOfWeek() == 7)
            day = day.addDays(-1);
        QDateTime at(day, QTime(k % 2 ? 17 : 10, 30));
        QStringList audience;
        for (const Group& g : c.groups)
            if (g.id == 606 || (k % 2 == 0 && g.id == 604))
                for (const QString& m : g.members)
                    if (!audience.contains(m) && contactSince(m) < at)
                        audience << m;
        const Template& t = promotionalTexts[k % std::size(promotionalTexts)];
        for (const QString& m : audience) {
            fill(at, t, QStringLiteral("SpiceDeals"), m);
            at = at.addSecs(2 + rng.below(4));
        }
    }
    // Eight sends, about 4 minutes to 3 hours old, spaced 25 minutes apart plus up to 5 minutes of
    // jitter. They use only the first four transactional templates.
    for (int i = 0; i < 8; ++i)
        fill(now.addSecs(-(240 + i * 1500 + rng.below(300))), transactionalTexts[rng.below(4)], transactionalSender(0),
             anyPhone());

    // Delivery reports: none yet for the last minutes and a few of the last two days.
    for (SmsRecord& r : rows) {
        // A send under 10 minutes old has no report yet: status Sent and no final time. Sends
        // under two days old also stay Sent 2% of the time.
        const qint64 age = r.createdAt.secsTo(now);
        if (age < 600 || (age < 2 * 86400 && rng.chance(0.02))) {
            r.status = QStringLiteral("Sent");
            continue;
        }
        // On the outage day 75% of sends fail with the outage reason, and the rest draw an outcome
        // as usual. Each reported message gets a final time 3 seconds to about 10 minutes after
        // sending.
        if (r.createdAt.date() == outageDay && rng.chance(0.75)) {
            r.status = QStringLiteral("Failed");
            r.lastError = QString::fromLatin1(outageReason);
        } else {
            std::tie(r.status, r.lastError) = pickOutcome(rng);
        }
        r.finalAt = r.createdAt.addSecs(3 + rng.below(600));
    }
    // Every reported status turns up in every week.
    for (int week = 0; week * 7 < 90; ++week) {
        for (const Outcome& o : outcomes) {
            const QString status = QString::fromLatin1(o.status);
            auto inWeek = [&](const SmsRecord& r) { return r.createdAt.daysTo(now) / 7 == week; };
            if (std::any_of(rows.begin(), rows.end(), [&](const SmsRecord& r) { return inWeek(r) && r.status == status; }))
                continue;
            for (SmsRecord& r : rows) {
                if (inWeek(r) && r.status == u"Delivered") {
                    r.status = status;
                    r.lastError = o.reasons[0] ? QString::fromUtf8(o.reasons[0]) : QString();
                    break;
                }
            }
        }
    }
    // Rejected sends cost nothing. Others pay parts times the package rate, so a two-part text at
    // 0.70 costs 1.40, and the levy is taken on that cost.
    for (SmsRecord& r : rows) {
        r.parts = countSegments(r.message).parts;
        const bool charged = r.status != u"Rejected";
        r.cost = charged ? round4(r.parts * c.package.ratePerSms) : 0.0;
        r.levy = round4(r.cost * c.levyRate);
    }
    // Sorted newest first, the order the message list keeps. The balance walk below relies on this
    // by reading from the back.
    std::sort(rows.begin(), rows.end(), [](const SmsRecord& a, const SmsRecord& b) { return a.createdAt > b.createdAt; });

    // Recharges: two before these 90 days, then about every two weeks, each covering what the
    // next fortnight spends, so the balance never runs dry.
    struct Topup {
        double age;
        double amount;
        const char* description;
        const char* kind;  // "free", "online", "bank"
    };
    std::vector<Topup> topups = {
        {418, 500, "Free credit with the Premium package", "free"},
        {150, 2500, "Bank transfer recharge", "bank"},
    };
    // Each of the seven recharges covers the spend up to the next one, or up to now for the last.
    // The amount is rounded up to a multiple of 500, with 500 the least, so 1234.50 of spend gives
    // 1500. The second and fifth recharges are bank transfers.
    const double topupAges[] = {86, 72, 58, 44, 30, 16, 2};
    for (size_t i = 0; i < std::size(topupAges); ++i) {
        const QDateTime from = daysAgo(now, topupAges[i]);
        const QDateTime to = i + 1 < std::size(topupAges) ? daysAgo(now, topupAges[i + 1]) : now;
        double spend = 0;
        for (const SmsRecord& r : rows)
            if (r.createdAt >= from && r.createdAt < to)
                spend += r.cost + r.levy;
        const double amount = std::max(500.0, std::ceil(spend / 500.0) * 500.0);
        const bool bank = i == 1 || i == 4;
        topups.push_back({topupAges[i], amount, bank ? "Bank transfer recharge" : "Online recharge (PayHere)",
                          bank ? "bank" : "online"});
    }

    // Work the balance forward in time over recharges and sends.
    double balance = 0;
    // Walks forward from the oldest send. Every recharge dated at or before a send is applied
    // first, so each send records the balance before and after its cost. Sends get reference ids
    // counting up from VX7300001, and recharges left after the newest send are applied at the end.
    size_t next = rows.size();
    size_t topupIndex = 0;
    int refSeq = 7300000;
    std::vector<Transaction> transactions;
    // Recharges become transactions with ids from 401 and invoice numbers from INV-<year>-0100
    // upward. Online and bank recharges get a reference in their own form; free credit gets none.
    auto applyTopup = [&](const Topup& t, int index) {
        Transaction tr;
        tr.id = 401 + index;
        tr.amount = t.amount;
        tr.before = balance;
        balance = round4(balance + t.amount);
        tr.after = balance;
        tr.createdAt = daysAgo(now, t.age);
        tr.paymentDate = tr.createdAt;
        tr.description = QString::fromLatin1(t.description);
        tr.invoiceNumber = number("INV", 100 + index);
        const QString kind = QString::fromLatin1(t.kind);
        if (kind == u"online")
            tr.referenceId = QStringLiteral("PH%1").arg(32015500 + index * 731);
        else if (kind == u"bank")
            tr.referenceId = QStringLiteral("BT-%1").arg(880120 + index * 17);
        transactions.push_back(tr);
    };
    while (next > 0) {
        SmsRecord& r = rows[next - 1];
        while (topupIndex < topups.size() && daysAgo(now, topups[topupIndex].age) <= r.createdAt)
            applyTopup(topups[topupIndex], int(topupIndex)), ++topupIndex;
        r.refId = QStringLiteral("VX%1").arg(++refSeq);
        r.prevBalance = balance;
        balance = round4(balance - r.cost - r.levy);
        r.afterBalance = balance;
        --next;
    }
    while (topupIndex < topups.size())
        applyTopup(topups[topupIndex], int(topupIndex)), ++topupIndex;
    c.balance = balance;
    c.messages = std::move(rows);
    // Transactions were built oldest first; after reversing, the first is the newest recharge.
    std::reverse(transactions.begin(), transactions.end());
    c.transactions = std::move(transactions);

    // Bank slips of the bank transfers, newest first, and one refused before the first went in.
    for (const Transaction& t : c.transactions) {
        if (!t.referenceId.startsWith(QStringLiteral("BT-")))
            continue;
        const bool recent = t.createdAt.daysTo(now) < 60;
        c.bankSlips.push_back({t.amount, QStringLiteral("approved"), t.invoiceNumber, QString(),
                               recent ? QStringLiteral("Sampath Bank transfer") : QString(), t.createdAt.addSecs(-3600)});
    }
    c.bankSlips.push_back({2500, QStringLiteral("rejected"), QString(),
                           QStringLiteral("The slip image is not readable. Please upload a clearer photo."), QString(),
                           daysAgo(now, 151)});
    // The newest recharge, quoted in the recharge notice.
    const double lastTopup = c.transactions.front().amount;

    // Scheduled SMS, upcoming first.
    auto slotOf = [](const QDateTime& t) {
        return QStringLiteral("%1:%2").arg(t.time().hour(), 2, 10, QLatin1Char('0')).arg(t.time().minute() < 30 ? "00" : "30");
    };
    // The group name is copied from the matching group and stays empty when no group has that id.
    auto schedule = [&](qint64 id, qint64 groupId, QDate date, const QString& time, const char* senderId,
                        const char16_t* text, const char* status) {
        Scheduled s;
        s.id = id;
        s.groupId = groupId;
        for (const Group& g : c.groups)
            if (g.id == groupId)
                s.groupName = g.name;
        s.senderId = QString::fromLatin1(senderId);
        s.date = date.toString(QStringLiteral("yyyy-MM-dd"));
        s.time = time;
        s.message = QString::fromUtf16(text);
        s.status = QString::fromLatin1(status);
        c.schedules.push_back(s);
    };
    schedule(701, 604, today.addDays(1), QStringLiteral("09:30"), "SpiceDeals",
             u"Avurudu offers: 25% off gift packs this week only. Visit lankaspice.lk", "Scheduled");
    schedule(702, 602, today.addDays(3), QStringLiteral("18:00"), "SpiceDeals",
             u"VIP preview: our new spice blends launch on Friday. Reply YES to reserve a pack.", "Scheduled");
    schedule(703, 601, today.addDays(6), QStringLiteral("10:00:00"), "SpiceDeals",
             u"Wholesale price list for next month is out. Call 0112345678 for bulk orders.", "Scheduled");
    // The one schedule now in processing, dated twenty minutes back at its half-hour slot.
    const QDateTime processing = now.addSecs(-20 * 60);
    schedule(704, 603, processing.date(), slotOf(processing), "SpiceDeals",
             u"Staff reminder: stock count at all outlets tonight after closing.", "Processing");
    schedule(705, 602, today.addDays(-2), QStringLiteral("10:00"), "SpiceDeals",
             u"Thank you for being a VIP customer! Enjoy 15% off your next visit.", "Sent");
    schedule(706, 601, today.addDays(-5), QStringLiteral("17:30"), "SpiceDeals",
             u"Bulk cinnamon now LKR 2,950 per kg for registered wholesale buyers.", "Partially Sent");
    schedule(707, 605, today.addDays(-9), QStringLiteral("08:30"), "SpiceDeals",
             u"Welcome to Lanka Spice! Here is 10% off your first order: WELCOME10", "Failed");
    schedule(708, 604, today.addDays(-14), QStringLiteral("12:00"), "SpiceDeals",
             u"Avurudu countdown: festival gift packs are back in stock.", "Sent");

    // Notices of every kind, newest first.
    const QString site = QStringLiteral("https://www.vornix.lk");
    // Ids fall from 16 to 1 with age. Amounts use US English grouping, so a recharge of 3500 reads
    // 3,500.00.
    c.addNotice(16, QStringLiteral("offer"), QStringLiteral("Double up this weekend"),
                QStringLiteral("Recharge LKR 5,000 or more before Sunday and get 10% extra SMS credit."),
                now.addSecs(-40), Json{{"open", "recharge"}, {"image", std8(site + "/images/offers/weekend-double.png")}});
    c.addNotice(15, QStringLiteral("recharge_success"), QStringLiteral("Recharge successful"),
                QStringLiteral("LKR %1 was added to your balance.")
                    .arg(QLocale(QLocale::English, QLocale::UnitedStates).toString(lastTopup, 'f', 2)), daysAgo(now, 2));
    c.addNotice(14, QStringLiteral("slip_received"), QStringLiteral("Bank slip received"),
                QStringLiteral("We received your slip for invoice %1 and will confirm it shortly.").arg(news.number),
                daysAgo(now, 2) .addSecs(-3600));
    c.addNotice(13, QStringLiteral("schedule_sent"), QStringLiteral("Scheduled SMS sent"),
                QStringLiteral("Your scheduled SMS to Retail VIP went out to 8 contacts."), daysAgo(now, 2.1));
    c.addNotice(12, QStringLiteral("invoice_created"), QStringLiteral("Registration fee invoice"),
                QStringLiteral("Invoice %1 of LKR 2,000.00 covers SpiceClub and SpiceFest.").arg(c.invoice(303)->number),
                daysAgo(now, 3), Json{{"invoice_id", 303}});
    c.addNotice(11, QStringLiteral("outstanding_reminder"), QStringLiteral("Invoice reminder"),
                QStringLiteral("Invoice %1 is still unpaid. Pay it to get your Sender IDs reviewed.").arg(c.invoice(303)->number),
                now.addSecs(-5 * 3600));
    c.addNotice(10, QStringLiteral("schedule_partial"), QStringLiteral("Scheduled SMS partly sent"),
                QStringLiteral("11 of 12 messages to Wholesale Buyers were sent; 1 number could not be reached."),
                daysAgo(now, 5));
    c.addNotice(9, QStringLiteral("slip_rejected"), QStringLiteral("Bank slip not accepted"),
                QStringLiteral("Your slip for invoice %1 was not accepted. Please upload it again.").arg(offer.number),
                daysAgo(now, 6));
    c.addNotice(8, QStringLiteral("schedule_failed"), QStringLiteral("Scheduled SMS failed"),
                QStringLiteral("Your scheduled SMS to New Leads could not be sent: the group has no contacts."),
                daysAgo(now, 9));
    c.addNotice(7, QStringLiteral("balance_low"), QStringLiteral("Balance running low"),
                QStringLiteral("Your balance is getting low. Recharge to keep your messages flowing."), daysAgo(now, 13));
    c.addNotice(6, QStringLiteral("offer"), QStringLiteral("Try promotional SMS"),
                QStringLiteral("Reach all your customers at once with a promotional SMS from SpiceDeals."),
                daysAgo(now, 20), Json{{"open", "send_sms"}});
    c.addNotice(5, QStringLiteral("sender_id_rejected"), QStringLiteral("Sender ID rejected"),
                QStringLiteral("SpiceBank was rejected: the NOC letter must be signed by a director."), daysAgo(now, 38));
    c.addNotice(4, QStringLiteral("system_maintenance"), QStringLiteral("Planned maintenance"),
                QStringLiteral("The service will be briefly unavailable on Sunday from 01:00 to 02:00."), daysAgo(now, 45));
    c.addNotice(3, QStringLiteral("offer"), QStringLiteral("Refer a business"),
                QStringLiteral("Know a business that sends SMS? Tell them about VORNIX."), daysAgo(now, 60));
    c.addNotice(2, QStringLiteral("sender_id_approved"), QStringLiteral("Sender ID approved"),
                QStringLiteral("SpiceDeals is approved and ready for promotional SMS."), daysAgo(now, 296));
    c.addNotice(1, QStringLiteral("free_credit"), QStringLiteral("Welcome credit"),
                QStringLiteral("LKR 500.00 of free credit came with your Premium package."), daysAgo(now, 418));
}

// Seeds a customer that has just registered: pending status, one user, an unpaid setup invoice and
// its notice. Its setup number is fixed at 0059, so after the scan the next SET number ends in
// 0060.
void State::seedPending(Customer& c, const QDateTime& now)
{
    c.id = 2;
    c.companyName = QStringLiteral("Blue Lotus Events");
    c.contactPerson = QStringLiteral("Tharindu Wickramasinghe");
    c.email = QStringLiteral("hello@bluelotus.lk");
    c.phone = QStringLiteral("0812233445");
    c.address = QStringLiteral("15 Temple Street, Kandy");
    c.status = QStringLiteral("pending");
    c.package = {QStringLiteral("business"), QStringLiteral("Business"), 5000.0, 0.80, 1000, 0};
    c.apiKey = QStringLiteral("blu_0c4e81f7a29d4b63b5e0d1a8c6f2937e");
    c.maxUsers = 2;
    c.createdAt = daysAgo(now, 1);
    addUser(c, QStringLiteral("Tharindu Wickramasinghe"), QString::fromLatin1(DemoLogin::pendingUsername),
            QStringLiteral("tharindu@bluelotus.lk"), QStringLiteral("0779876543"),
            QString::fromLatin1(DemoLogin::pendingPassword), daysAgo(now, 1));

    FeeInvoice setup;
    setup.id = 320;
    setup.number = QStringLiteral("SET-%1-0059").arg(now.date().year());
    setup.amount = c.package.setupFee;
    setup.status = QStringLiteral("unpaid");
    setup.setupFee = true;
    setup.createdAt = daysAgo(now, 1);
    c.invoices.push_back(setup);
    c.setupInvoiceId = setup.id;
    c.addNotice(50, QStringLiteral("invoice_created"), QStringLiteral("Setup fee invoice"),
                QStringLiteral("Invoice %1 of LKR 5,000.00 is the one-time setup fee of your Business package.").arg(setup.number),
                daysAgo(now, 1));
}

}
