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

    // `name` is shown as typed; `loading` turns the button into its busy state.
    void display(const QString& lang, const QString& name, bool loading);

Q_SIGNALS:
    void continueClicked();
    void selectAnotherClicked();

private:
    QLabel* m_saved;
    QLabel* m_question;
    VarnoContentButton* m_continue;
    QPushButton* m_selectAnother;
};
