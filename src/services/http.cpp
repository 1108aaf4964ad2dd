/*
 * Sends one HTTP request per call and turns the answer into text or JSON. send builds the task
 * from sendOnce and, when given a limit, runs it under async::withTimeout. sendOnce packs the
 * status, the lower-cased headers and the raw body into an HttpResponse. decodeBody chooses a
 * decoder from Content-Type, jsonObject parses that text and keeps only objects, and
 * jsonObjectAside moves the parse to a worker for large bodies.
 */
#include "services/http.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/worker.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <memory>

// Returns the first header whose stored name equals the argument. Stored names are lower-cased by
// responseHeaders, so a mixed-case argument never matches.
std::optional<QString> HttpResponse::header(const QString& lowerCaseName) const {
    for (const auto& [name, value] : headers)
        if (name == lowerCaseName)
            return value;
    return std::nullopt;
}

namespace http {

namespace {

Headers responseHeaders(const QNetworkReply& reply) {
    Headers out;
    for (const auto& [rawName, rawValue] : reply.rawHeaderPairs()) {
        // Qt joins repeated Set-Cookie headers with line feeds; every value is
        // stripped of trailing white space and the values are joined by ",".
        QStringList values;
        for (const QByteArray& part : rawValue.split('\n')) {
            QString v = QString::fromLatin1(part);
            while (!v.isEmpty() && v.back().isSpace())
                v.chop(1);
            values << v;
        }
        // Example: a raw value "a=1 \nb=2" becomes "a=1,b=2". The name is lower-cased here, which
        // is the form HttpResponse::header compares against.
        out.emplace_back(QString::fromLatin1(rawName).toLower(), values.join(QLatin1Char(',')));
    }
    return out;
}

QCoro::Task<HttpResponse> sendOnce(QByteArray method, QUrl url, Headers headers, std::optional<Json> body) {
    // One client per call: nothing is shared between calls.
    auto manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    // A redirect is an answer like any other: following it would carry the bearer header
    // and the body to wherever the service points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : headers) {
        QByteArray v = value.toUtf8();
        // When the request has a JSON body, "; charset=utf-8" is appended to a Content-Type that
        // names no charset. The name matches in any case, and without a body the headers go out
        // unchanged.
        if (body && name.compare(QStringLiteral("Content-Type"), Qt::CaseInsensitive) == 0 &&
            !v.contains("charset"))
            v += "; charset=utf-8";
        request.setRawHeader(name.toLatin1(), v);
    }
    const QByteArray payload = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
    // Only a GET without a body uses get(). Every other method, and any request that carries a
    // body, goes through sendCustomRequest with the payload.
    std::unique_ptr<QNetworkReply> reply(body || method != "GET"
                                             ? manager->sendCustomRequest(request, method, payload)
                                             : manager->get(request));
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An invalid status means no HTTP answer arrived. Any status, 4xx and 5xx included, becomes a
    // response for the caller to judge.
    if (!status.isValid()) {
        qCDebug(lcApi) << method << url.path() << "failed:" << reply->errorString();
        throw VarnoError(VarnoError::Kind::Connection, reply->errorString().toStdString());
    }
    HttpResponse response;
    response.status = status.toInt();
    response.headers = responseHeaders(*reply);
    response.body = reply->readAll();
    qCDebug(lcApi) << method << url.path() << response.status;
    co_return response;
}

} // namespace

QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, Headers headers, std::optional<Json> body,
                               std::optional<std::chrono::milliseconds> timeout) {
    auto task = sendOnce(std::move(method), std::move(url), std::move(headers), std::move(body));
    if (!timeout)
        co_return co_await std::move(task);
    co_return co_await async::withTimeout(std::move(task), *timeout);
}

std::optional<QString> decodeBody(const HttpResponse& response) {
    const QString contentType = response.header(QStringLiteral("content-type")).value_or(QString());
    // Example: "application/json; Charset=\"UTF-8\"" gives the mime "application/json" and the
    // charset "UTF-8" once the quotes are stripped. A later charset parameter overrides an earlier
    // one.
    const QStringList parts = contentType.split(QLatin1Char(';'));
    const QString mime = parts.value(0).trimmed().toLower();
    QString charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString param = parts[i].trimmed();
        const qsizetype eq = param.indexOf(QLatin1Char('='));
        if (eq > 0 && param.left(eq).trimmed().compare(QStringLiteral("charset"), Qt::CaseInsensitive) == 0) {
            charset = param.mid(eq + 1).trimmed();
            if (charset.size() >= 2 && charset.startsWith(QLatin1Char('"')) &&
                charset.endsWith(QLatin1Char('"')))
                charset = charset.mid(1, charset.size() - 2);
        }
    }

    std::optional<QStringDecoder> decoder;
    // A charset the decoder does not know leaves no decoder, so the body falls back to Latin-1.
    // UTF-8 is chosen only for application/json that names no charset.
    if (!charset.isEmpty()) {
        QStringDecoder named(charset.toLatin1().constData(), QStringDecoder::Flag::Stateless);
        if (named.isValid())
            decoder.emplace(std::move(named));
    } else if (mime == QStringLiteral("application/json")) {
        decoder.emplace(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    }
    if (!decoder)
        return QString::fromLatin1(response.body);
    QString text = decoder->decode(response.body);
    // Malformed bytes make the whole body undecodable, rather than giving text with replacement
    // characters.
    if (decoder->hasError())
        return std::nullopt;
    return text;
}

std::optional<Json> jsonObject(const HttpResponse& response) {
    const auto text = decodeBody(response);
    if (!text)
        return std::nullopt;
    // Parsed without throwing: a syntax error gives a discarded value, and a top-level array,
    // string or number is refused as well.
    Json parsed = Json::parse(text->toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

QCoro::Task<std::optional<Json>> jsonObjectAside(HttpResponse response) {
    constexpr qsizetype largeBody = 64 * 1024;
    // Bodies under 65,536 bytes are parsed on the calling thread. Larger ones are moved into the
    // lambda, so the worker owns the response while this coroutine waits.
    if (response.body.size() < largeBody)
        co_return jsonObject(response);
    auto decode = [response = std::move(response)] { return jsonObject(response); };
    co_return co_await async::onWorker(std::move(decode));
}

} // namespace http
