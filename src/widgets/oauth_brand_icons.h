#pragma once

#include <QWidget>

class QSvgRenderer;

// The providers' marks on the sign-in buttons, each a fixed SVG drawn into a
// `size` x `size` square.
class GoogleBrandIcon : public QWidget {
    Q_OBJECT
public:
    explicit GoogleBrandIcon(int size = 18, QWidget* parent = nullptr);
    static const char* svg();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer* m_renderer;
};

class MicrosoftBrandIcon : public QWidget {
    Q_OBJECT
public:
    explicit MicrosoftBrandIcon(int size = 18, QWidget* parent = nullptr);
    static const char* svg();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer* m_renderer;
};
