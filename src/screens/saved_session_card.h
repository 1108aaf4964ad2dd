#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class VarnoContentButton;

// "Session saved — continue as …?": resumes the saved session or lets the user pick
// another account. It shows what it is given and says which button was pressed.
class SavedSessionCard : public QWidget {
    Q_OBJECT
public:
    explicit SavedSessionCard(QWidget* parent = nullptr);

    // `name` is shown as typed; `loading` turns the button into its busy state. A
    // `notice` says why the session needs the user (offline, kept for this run only);
    // `saved` false leaves out the "saved session" line.
    void display(const QString& lang, const QString& name, bool loading, const QString& notice = QString(),
                 bool saved = true);

Q_SIGNALS:
    void continueClicked();
    void selectAnotherClicked();

private:
    QLabel* m_saved;
    QLabel* m_question;
    QLabel* m_notice;
    VarnoContentButton* m_continue;
    QPushButton* m_selectAnother;
};
