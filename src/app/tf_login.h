#pragma once
// The login dialog: decides who works and whether the session starts online. On a local database
// without active staff it takes the first-time path (online login and the full download with the
// progress window); otherwise the local path (local check, then the gateway unless offline work).
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vanta {

class TDM;
class TF_Load;

class TF_Login : public QDialog {
    Q_OBJECT
public:
    TF_Login(TDM& tdm, QWidget* parent = nullptr);
    ~TF_Login() override;

    // The program the desktop shortcut starts (the running program by default).
    void setProgramPath(const QString& path) { programPath_ = path; }

    QLabel* L_User;
    QLineEdit* E_User;
    QLabel* L_Pass;
    QLineEdit* E_Pass;
    QCheckBox* C_IsWeb;
    QPushButton* B_Set;
    QPushButton* B_Login;
    QLabel* I_Vanta;

    void B_LoginClick();
    void B_SetClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormKeyDown(QKeyEvent* event, bool& handled);
    void E_PassKeyPress(QKeyEvent* event, bool& handled);
    void firstTimeLogin(const std::string& user, const std::string& password);
    void localLogin(const std::string& user, const std::string& password);
    void loginSucceeded();

    TDM& tdm_;
    QString programPath_;
};

} // namespace vanta
