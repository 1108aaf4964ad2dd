/*
 * Gives a button an accessible name computed on each request from a function, so the name follows
 * the current language. The function lives in a LabelSource child object that is found by its
 * object name. A factory installed once builds a LabelledButton interface for any button with such
 * a child. That interface reads the name from the function and offers the press action.
 */
#include "widgets/language_following_label.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// Where a button keeps its label.
class LabelSource : public QObject {
public:
    LabelSource(QAbstractButton* button, std::function<QString()> label)
        : QObject(button)
        , label(std::move(label)) {
        setObjectName(QStringLiteral("varnoAccessibleLabel"));
    }
    std::function<QString()> label;
};

class LabelledButton : public QAccessibleWidget {
public:
    LabelledButton(QAbstractButton* button, const LabelSource* source)
        : QAccessibleWidget(button, QAccessible::Button)
        , m_source(source) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && m_source && m_source->label)
            return m_source->label();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction())
            static_cast<QAbstractButton*>(widget())->click();
    }

private:
    // A QPointer, so once the source is deleted the name falls back to the widget's own text.
    QPointer<const LabelSource> m_source;
};

QAccessibleInterface* labelledButtons(const QString&, QObject* object) {
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (!button)
        return nullptr;
    const auto* source =
        button->findChild<LabelSource*>(QStringLiteral("varnoAccessibleLabel"), Qt::FindDirectChildrenOnly);
    return source ? new LabelledButton(button, source) : nullptr;
}

} // namespace

void followLanguageInAccessibleName(QAbstractButton* button, std::function<QString()> label) {
    static const bool installed = [] {
        QAccessible::installFactory(labelledButtons);
        return true;
    }();
    Q_UNUSED(installed);
    // A second call replaces the function on the existing child instead of adding another, so the
    // lookup finds one source.
    if (auto* old = button->findChild<LabelSource*>(QStringLiteral("varnoAccessibleLabel"),
                                                    Qt::FindDirectChildrenOnly))
        old->label = std::move(label);
    else
        new LabelSource(button, std::move(label));
}
