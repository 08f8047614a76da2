#pragma once

#include "http.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace vornix::sandbox {

// The in-memory state of the stand-in service: every customer account with its data, the
// sign-ins, the registered devices and the open sessions. Seeded the same way at every start;
// times are relative to the moment of start.

struct User {
    qint64 id = 0;
    qint64 customerId = 0;
    QString name, username, email, phone;
    QString status = QStringLiteral("Active");  // "Active" or "Deactivated"
    QByteArray passwordSalt, passwordHash;
    bool passwordResetRequired = false;
    QDateTime createdAt;
};

struct Device {
    QString deviceId;
    qint64 userId = 0;
    QByteArray secretHash;
    QByteArray pinSalt, pinHash;
    QString name;
    bool biometric = false;
    int failures = 0;
    bool locked = false;
    QDateTime registeredAt;
};

struct AuthSession {
    qint64 userId = 0;
    QString deviceId;
};

struct SmsRecord {
    QString refId, phone, senderId, type, message, status;
    QString lastError;  // the network's reason, with the delivery report (none when delivered)
    int parts = 1;
    double cost = 0, levy = 0, prevBalance = 0, afterBalance = 0;
    QDateTime createdAt, finalAt;
};

struct Sender {
    qint64 id = 0;
    QString senderId, type, status, description;
    bool hasNoc = true;
    qint64 invoiceId = 0;
    QDateTime createdAt, approvedAt;
};

struct Slip {
    QString status;  // "pending", "approved", "rejected"
    QDateTime uploadedAt;
    QString reviewNote;
    QString note;
    QString fileName;
    qint64 size = 0;
};

struct FeeInvoice {
    qint64 id = 0;
    QString number;
    double amount = 0;
    QString status;  // "unpaid", "paid", "cancelled"
    bool setupFee = false;
    std::optional<Slip> slip;
    QDateTime createdAt;
};

struct Contact {
    qint64 id = 0;
    QString phone;
    QDateTime createdAt;
};

struct Group {
    qint64 id = 0;
    QString name;
    QStringList members;
    QDateTime createdAt;
};

struct Scheduled {
    qint64 id = 0;
    qint64 groupId = 0;
    QString groupName, senderId, date, time, message, status;
};

struct Transaction {
    qint64 id = 0;
    double amount = 0, before = 0, after = 0;
    QString invoiceNumber, description, referenceId;
    QDateTime paymentDate, createdAt;
};

struct BankSlip {
    double amount = 0;
    QString status, invoiceNumber, reviewNote, note;
    QDateTime uploadedAt;
};

struct RechargeOrder {
    QString orderId;
    double amount = 0;
    QString status = QStringLiteral("pending");  // "pending", "paid", "failed", "cancelled"
    QString gatewayCode, gatewayMessage, invoiceNumber;
    std::optional<double> balanceAfter;
    QDateTime createdAt;
};

struct Notice {
    qint64 id = 0;
    QString type, title, body;
    Json data = Json::object();
    QDateTime createdAt;
};

struct Package {
    QString value, label;
    double setupFee = 0, ratePerSms = 0;
    int freeMessages = 0, freeSenderIds = 0;
};

struct Customer {
    qint64 id = 0;
    QString companyName, contactPerson, email, phone, address;
    QString accountType = QStringLiteral("prepaid");
    QString status = QStringLiteral("active");  // "active", "pending", "rejected", "suspended"
    Package package;
    double balance = 0;
    double levyRate = 0.025;
    QString apiKey;
    int maxUsers = 5;
    int freeSenderIdsLeft = 0;
    bool deleted = false;
    qint64 setupInvoiceId = 0;
    QDateTime createdAt;

    std::vector<Sender> senders;
    std::vector<FeeInvoice> invoices;
    std::vector<SmsRecord> messages;      // newest first
    std::vector<Scheduled> schedules;     // as listed
    std::vector<Contact> contacts;        // oldest first
    std::vector<Group> groups;
    std::vector<Transaction> transactions;  // newest first
    std::vector<BankSlip> bankSlips;        // newest first
    std::vector<RechargeOrder> orders;
    std::vector<Notice> notices;            // newest first

    FeeInvoice* invoice(qint64 invoiceId);
    Sender* senderById(qint64 senderId);
    void addNotice(qint64 id, const QString& type, const QString& title, const QString& body,
                   const QDateTime& at, Json data = Json::object());
};

struct DemoLogin {
    static constexpr const char* username = "demo";
    static constexpr const char* password = "demo1234";
    static constexpr const char* pendingUsername = "newco";
    static constexpr const char* pendingPassword = "newco1234";
};

inline constexpr int maxPinFailures = 5;

class State {
public:
    explicit State(const QDateTime& now);

    std::vector<Customer> customers;
    std::vector<User> users;
    std::map<QString, Device> devices;           // by device id
    std::map<QByteArray, AuthSession> sessions;  // by bearer token
    std::map<QString, std::vector<QDateTime>> loginFailures;  // by lower-case username

    QDateTime startedAt;
    bool autoPay = false;       // online payments complete at their first status check
    bool newerRelease = false;  // the release feed announces a build newer than this one
    QByteArray installer;       // the announced release's installer; empty: a stand-in body
    int reviewDelayMs = 0;      // uploaded bank slips are approved after this long; 0: never
    QString siteBase;  // http://127.0.0.1:PORT, set once the server listens
    QString apiBase() const { return siteBase + QStringLiteral("/api/app/v1"); }

    qint64 newId() { return ++m_lastId; }
    QString newOrderId();
    QString newInvoiceNumber(const QString& prefix);

    User* userById(qint64 id);
    User* userByUsername(const QString& username);
    Customer* customerById(qint64 id);
    Customer* customerOf(const User& user) { return customerById(user.customerId); }

    User& addUser(Customer& customer, const QString& name, const QString& username, const QString& email,
                  const QString& phone, const QString& password, const QDateTime& createdAt);
    static QByteArray hashSecret(const QByteArray& salt, const QString& secret);
    static bool sameHash(const QByteArray& a, const QByteArray& b);
    static QByteArray randomToken(int bytes);
    void setPassword(User& user, const QString& password);
    bool checkPassword(const User& user, const QString& password) const;
    // Ends every session and device registration of a user (sign out everywhere).
    void signOutEverywhere(qint64 userId);

private:
    void seedDemo(Customer& c, const QDateTime& now);
    void seedPending(Customer& c, const QDateTime& now);
    qint64 m_lastId = 90000;
    int m_orderCounter = 4100;
    // The last number given per prefix; seeded numbers count, so new ones follow them.
    std::map<QString, int> m_invoiceCounters;
    void countSeededInvoices();
};

// Deterministic pseudo-random numbers for the seeded data (SplitMix64).
class Seeded {
public:
    explicit Seeded(quint64 seed) : m_state(seed) {}
    quint64 next();
    int below(int n) { return int(next() % quint64(n)); }
    double unit() { return double(next() >> 11) / double(1ULL << 53); }
    bool chance(double p) { return unit() < p; }

private:
    quint64 m_state;
};

}
