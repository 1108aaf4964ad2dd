#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class VarnoBrandLoader;

// Shown instead of the login screen while browser sign-in waits for the browser: the
// compact brand loader, what to do, and ways to reopen the browser, copy the sign-in
// address or cancel.
class BrowserWaitPanel : public QWidget {
    Q_OBJECT
public:
    explicit BrowserWaitPanel(QWidget* parent = nullptr);

    static constexpr int maxWidth = 420;

    // Texts in `lang`; `copied` says the address went to the clipboard, `expired` that
    // the sign-in took too long and only reopening is left.
    void setTexts(const QString& lang, bool copied, bool expired = false);
    // The keyboard goes to the reopen button.
    void offerReopen();

    QPushButton* reopenButton() const { return m_reopen; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void reopenClicked();
    void copyClicked();
    void cancelClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    VarnoBrandLoader* m_loader;
    QLabel* m_title;
    QLabel* m_body;
    QPushButton* m_reopen;
    QPushButton* m_copy;
    QPushButton* m_cancel;
};
