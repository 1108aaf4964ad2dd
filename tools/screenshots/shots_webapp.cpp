// The comforts over the web application: the find bar while searching and with no
// match, and the note of a finished download.

#include "shot_registry.h"

#include "services/desktop_locale_service.h"
#include "webapp/download_bar.h"
#include "webapp/find_bar.h"
#include "widgets/varno_theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A stand-in for the page: the shots are about what lies over it.
QWidget* pageLike() {
    // The Window colour set on the palette below is only painted because auto-fill is on; without
    // it the page would show whatever lies behind it.
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(VarnoTheme::colors::page));
    page->setPalette(palette);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(48, 64, 48, 48);
    auto* title = new QLabel(QStringLiteral("Your day"), page);
    title->setStyleSheet(VarnoTheme::labelStyle(VarnoTheme::colors::heading, 26, 700));
    column->addWidget(title);
    for (const char* line : {"09:00  Plan the week", "10:30  Review the project plan",
                             "14:00  Call with the team", "16:00  Plan tomorrow"}) {
        auto* task = new QLabel(QString::fromLatin1(line), page);
        task->setStyleSheet(VarnoTheme::labelStyle(VarnoTheme::colors::ink, 15, 400));
        column->addWidget(task);
    }
    column->addStretch();
    return page;
}

// Wraps a fixed result in a coroutine so it matches the awaitable type the find bar's search
// callback must return, with no real page lookup.
QCoro::Task<WebPageTools::FindResult> answer(WebPageTools::FindResult result) {
    co_return result;
}

QWidget* findShot(const QString& lang, const QString& searched, WebPageTools::FindResult result) {
    DesktopLocaleService::setLanguage(lang);
    QWidget* page = pageLike();
    // The callback ignores the query text and the flag, so what the bar shows depends only on the
    // result given here.
    auto* bar = new FindBar([result](QString, bool) { return answer(result); }, page);
    // A zero-delay timer opens the bar and types the query once the event loop runs; using the bar
    // as context drops the call if the bar is destroyed first.
    QTimer::singleShot(0, bar, [bar, searched] {
        bar->open();
        bar->field()->setText(searched);
    });
    return page;
}

QWidget* downloadShot(const QString& lang) {
    DesktopLocaleService::setLanguage(lang);
    QWidget* page = pageLike();
    auto* bar = new DownloadBar(page);
    // The download result is shown after the event loop starts, with a fixed path and a true flag.
    QTimer::singleShot(
        0, bar, [bar] { bar->showResult(QStringLiteral("/home/ada/Downloads/varno-tasks.csv"), true); });
    return page;
}

// Runs during static initialisation and registers three shots per language, named with a language
// suffix such as "web_find_bar_fr".
const bool registered = [] {
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("fr")}) {
        const QString suffix = QLatin1Char('_') + lang;
        shots::registerShot(QStringLiteral("web_find_bar") + suffix, [lang] {
            // The query "plan" is paired with {3, 2}, and "holiday" below with {0, 0} for the
            // no-match shot.
            return findShot(lang, QStringLiteral("plan"), {3, 2});
        });
        shots::registerShot(QStringLiteral("web_find_bar_no_match") + suffix, [lang] {
            return findShot(lang, QStringLiteral("holiday"), {0, 0});
        });
        shots::registerShot(QStringLiteral("web_download_done") + suffix,
                            [lang] { return downloadShot(lang); });
    }
    return true;
}();

} // namespace
