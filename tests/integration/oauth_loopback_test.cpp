// The loopback listener of browser sign-in over real sockets: the page, the code, the
// 404s, malformed requests, and one listener at a time.

#include "services/desktop_oauth_loopback.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>

using namespace testing_support;

namespace {

struct Answer {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

Answer fetch(QNetworkAccessManager& network, const QByteArray& method, const QUrl& url,
             const QByteArray& acceptLanguage = QByteArray()) {
    QNetworkRequest request(url);
    if (!acceptLanguage.isEmpty())
        request.setRawHeader("Accept-Language", acceptLanguage);
    QNetworkReply* reply = network.sendCustomRequest(request, method);
    EXPECT_TRUE(waitUntil([reply] { return reply->isFinished(); })) << "the request never ended";
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()};
    reply->deleteLater();
    return answer;
}

// True when nothing listens on `port` any more.
bool refused(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(waitUntil([&] {
        return socket.state() != QAbstractSocket::ConnectingState &&
               socket.state() != QAbstractSocket::HostLookupState;
    })) << "the connection neither opened nor failed";
    return socket.state() != QAbstractSocket::ConnectedState;
}

class LoopbackTest : public ::testing::Test {
protected:
    QNetworkAccessManager network;
    QStringList codes;

    void SetUp() override {
        DesktopOAuthLoopback::setOnCode([this](QString code) { codes << code; });
    }
    void TearDown() override {
        await(DesktopOAuthLoopback::stop());
        DesktopOAuthLoopback::setOnCode({});
    }
    quint16 open() {
        const auto port = await(DesktopOAuthLoopback::start());
        EXPECT_TRUE(port.has_value());
        return port.value_or(0);
    }
    QUrl at(quint16 port, const QString& pathAndQuery) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(pathAndQuery));
    }
};

TEST_F(LoopbackTest, CallbackShowsThePageInTheAskedLanguageThenHandsTheCodeOn) {
    const quint16 port = open();
    const Answer answer = fetch(network, "GET", at(port, "/cb?code=abc&lang=de-CH"), "fr-FR,fr;q=0.9");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.contentType, "text/html; charset=utf-8");
    const QString page = QString::fromUtf8(answer.body);
    EXPECT_TRUE(page.contains("<html lang=\"de\">"));
    EXPECT_TRUE(page.contains("<h1>Angemeldet</h1>"));
    EXPECT_TRUE(page.contains(QString::fromUtf8("Du kannst diesen Tab schließen — Varno wird geöffnet.")));
    EXPECT_TRUE(waitUntil([&] { return !codes.isEmpty(); }));
    EXPECT_EQ(codes, QStringList{"abc"});

    // The listener stays open for further requests; without a code nothing is handed on.
    const Answer again = fetch(network, "GET", at(port, "/cb"), "xx-YY, es;q=0.5");
    EXPECT_EQ(again.status, 200);
    EXPECT_TRUE(QString::fromUtf8(again.body).contains(QString::fromUtf8("<h1>Sesión iniciada</h1>")));
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(codes, QStringList{"abc"});
}

TEST_F(LoopbackTest, CodeMovesOnOnlyOnceThePageHasLeft) {
    const quint16 port = open();
    QTcpSocket browser;
    browser.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(browser.waitForConnected(2000));
    bool pageFirst = false;
    DesktopOAuthLoopback::setOnCode([&](QString) {
        // The page is already on its way to the browser when the code is taken.
        pageFirst = browser.bytesAvailable() > 0 || browser.waitForReadyRead(1000);
        codes << "taken";
    });
    browser.write("GET /cb?code=xyz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return !codes.isEmpty(); }));
    EXPECT_TRUE(pageFirst);
    EXPECT_TRUE(browser.readAll().startsWith("HTTP/1.1 200"));
}

TEST_F(LoopbackTest, AnythingButGetCallbackIsNotFound) {
    const quint16 port = open();
    struct Case {
        const char* method;
        const char* target;
    };
    const std::vector<Case> cases{
        {"POST", "/cb?code=abc"},
        {"PUT", "/cb?code=abc"},
        {"DELETE", "/cb"},
        {"GET", "/"},
        {"GET", "/cb/"},
        {"GET", "/cbx?code=abc"},
        {"GET", "/api/cb?code=abc"},
        {"GET", "/favicon.ico"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        const Answer answer = fetch(network, c.method, at(port, QString::fromLatin1(c.target)));
        EXPECT_EQ(answer.status, 404);
        EXPECT_TRUE(answer.body.isEmpty());
    }
    spin(std::chrono::milliseconds(50));
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_EQ(fetch(network, "GET", at(port, "/cb")).status, 200);
}

TEST_F(LoopbackTest, MalformedRequestsLeaveTheListenerServing) {
    const quint16 port = open();
    const QList<QByteArray> garbage{
        QByteArray("\x00\x01\x02 nonsense\r\n\r\n", 17),
        "GET\r\n\r\n",
        "GET /cb?code=abc HTTP/9.9\r\n\r\n",
        "GET /cb?code=abc HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n",
        "GET /cb?code=abc HTTP/1.1\r\nHost: x\r\n" + QByteArray(100000, 'a') + "\r\n\r\n",
        "GET /cb?code=half",
    };
    for (const QByteArray& bytes : garbage) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(bytes);
        socket.flush();
        spin(std::chrono::milliseconds(30));
        socket.abort();
    }
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(fetch(network, "GET", at(port, "/cb?code=after")).status, 200);
    EXPECT_TRUE(waitUntil([&] { return codes.contains("after"); }));
}

TEST_F(LoopbackTest, EachStartClosesThePreviousListener) {
    const quint16 first = open();
    QTcpSocket lingering;
    lingering.connectToHost(QHostAddress::LocalHost, first);
    ASSERT_TRUE(lingering.waitForConnected(2000));

    const quint16 second = open();
    EXPECT_NE(first, second);
    EXPECT_TRUE(refused(first));
    // Open connections of the old listener are dropped too.
    EXPECT_TRUE(waitUntil([&] { return lingering.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(fetch(network, "GET", at(second, "/cb?code=new")).status, 200);

    await(DesktopOAuthLoopback::stop());
    EXPECT_TRUE(refused(second));
    await(DesktopOAuthLoopback::stop()); // nothing open: nothing happens
}

TEST(LoopbackLang, ParameterFirstThenHeaderOrderThenEnglish) {
    struct Case {
        std::optional<QString> header;
        std::optional<QString> lang;
        const char* expected;
    };
    const std::vector<Case> cases{
        {QStringLiteral("xx-YY, fr-CA;q=0.9, en;q=0.8"), std::nullopt, "fr"},
        {QStringLiteral("en;q=0.1, de;q=1.0"), std::nullopt, "en"}, // order, not weight
        {QStringLiteral("ja-JP, zh;q=0.9"), std::nullopt, "en"},
        {QStringLiteral("de"), QStringLiteral("PT-br"), "pt"},
        {std::nullopt, QStringLiteral("  DA "), "da"},
        {QStringLiteral("nl-BE"), QStringLiteral("xx"), "nl"},
        {QStringLiteral("pl"), QString(), "pl"},
        {std::nullopt, std::nullopt, "en"},
        {QString(), QString(), "en"},
        {QStringLiteral(" , ;q=1, it-IT ; q=0.5"), std::nullopt, "it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.header.value_or("<none>") + " / " + c.lang.value_or("<none>")).toStdString());
        EXPECT_EQ(DesktopOAuthLoopback::resolveLang(c.header, c.lang), QString::fromLatin1(c.expected));
    }
}

TEST(LoopbackPage, LanguageAttributeAndTextFallBackSafely) {
    const QString french = DesktopOAuthLoopback::successHtml("fr");
    EXPECT_TRUE(french.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(french.contains(QString::fromUtf8("<h1>Connexion réussie</h1>")));
    EXPECT_TRUE(french.contains(
        QString::fromUtf8("<p id=\"fallback\">Tu peux fermer cet onglet — Varno s’ouvre.</p>")));
    EXPECT_TRUE(french.contains("<title>Varno</title>"));
    EXPECT_TRUE(french.contains("setTimeout(attemptClose, 250)"));
    EXPECT_TRUE(french.contains("window.open('', '_self')"));

    // Whatever reaches it, the attribute holds only a to z and the text falls back to English.
    const QString odd = DesktopOAuthLoopback::successHtml("x\"><script>1</script>");
    EXPECT_TRUE(odd.contains("<html lang=\"xscriptscript\">"));
    EXPECT_TRUE(odd.contains("<h1>Signed in</h1>"));
    EXPECT_FALSE(odd.contains("<script>1"));
}

} // namespace
