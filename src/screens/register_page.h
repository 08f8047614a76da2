#pragma once

#include "data/models.h"
#include "screens/shared/page_forward.h"
#include "toolkit/page.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <optional>

class QToolButton;
class QPushButton;

namespace vornix::ui {

class AuthScaffold;
class PrimaryButton;

// One package choice: icon, name (with its badge), tagline, facts, radio mark and setup fee.
class PackageTile : public QAbstractButton {
    Q_OBJECT
public:
    PackageTile(data::RegisterPackage package, bool selected, QWidget* parent = nullptr);

    const data::RegisterPackage& package() const { return m_package; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    QString factsText() const;
    QString feeText() const;
    QString iconName() const;
    QString tagline() const;
    // What the tile shows in its text column at `width`: the label (cut with an ellipsis only
    // when it alone is wider than the column), the tagline's words and the facts, several to a
    // line, a new line where the next one no longer fits.
    QString shownLabel(int width) const;
    QStringList taglineLines(int width) const;
    QStringList factLines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double feeWidth() const;
    int textWidth(int width) const;

    data::RegisterPackage m_package;
    bool m_selected;
};

// A new customer applies for an account: package, company and contact, sign-in; then the
// submitted view leads to the sign-in page with the username filled in.
class RegisterPage : public toolkit::Page {
    Q_OBJECT
public:
    explicit RegisterPage(data::Session* session, QWidget* parent = nullptr);

    // The packages shown until the service's list arrives (and when it is empty or fails).
    static QList<data::RegisterPackage> builtInPackages();
    // Every failing rule at once, key to message; `values` by form key, passwords as typed.
    static QMap<QString, QString> validate(const std::optional<QString>& package, const QMap<QString, QString>& values);
    // The form keys in the order of the request body.
    static const QStringList& formKeys();

    const QList<data::RegisterPackage>& packages() const { return m_packages; }
    const std::optional<QString>& package() const { return m_package; }
    const QMap<QString, QString>& fieldErrors() const { return m_fieldErrors; }
    const std::optional<QString>& error() const { return m_error; }
    bool isBusy() const { return m_busy; }
    bool submitted() const { return m_submitted; }

    void choose(const QString& value);
    void submit();
    void toSignIn();
    // Busy: refused. Submitted: acts as "Sign in".
    bool canPop() override;

private:
    void buildForm();
    void buildSubmitted();
    void renderForm();
    void renderPackages();
    void loadPackages();

    data::Session* m_session;
    QList<data::RegisterPackage> m_packages;
    std::optional<QString> m_package;
    QMap<QString, QString> m_fieldErrors;
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_showPassword = false;
    bool m_submitted = false;

    QStackedLayout* m_views = nullptr;
    AuthScaffold* m_form = nullptr;
    AuthScaffold* m_done = nullptr;
    AlertBox* m_errorBox = nullptr;
    QWidget* m_tiles = nullptr;
    QLabel* m_packageError = nullptr;
    QMap<QString, QLineEdit*> m_inputs;
    QMap<QString, QLabel*> m_errorLabels;
    QList<QToolButton*> m_eyes;
    PrimaryButton* m_submit = nullptr;
    QPushButton* m_signIn = nullptr;
};

}
