/*
 * Implements TIdHTTP on libcurl with one easy handle per object, set up once in the constructor:
 * plain http only, no proxy, no redirections, fixed time-outs. Each Get parses the address, builds
 * a fixed header list, performs the request, and turns a non-2xx status or a transfer error into
 * EHttpError. The write and header callbacks fill the Impl buffers that Get reads afterwards.
 */
#include "HttpClient.h"
#include <curl/curl.h>
#include <mutex>

namespace {
void ensureCurl() {
    // curl_global_init must run once before any handle is made, so call_once guards it across all
    // objects and threads.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlUrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlStringFree {
    void operator()(char* s) const { curl_free(s); }
};
using CurlString = std::unique_ptr<char, CurlStringFree>;

// Returns null when the part is missing or cannot be read; Get treats that as an invalid address.
CurlString urlPart(CURLU* u, CURLUPart part, unsigned flags = 0) {
    char* s = nullptr;
    if (curl_url_get(u, part, &s, flags) != CURLUE_OK)
        return nullptr;
    return CurlString(s);
}

size_t collectBody(char* data, size_t size, size_t count, void* target) {
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    // Returning fewer bytes than were given would make libcurl abort the transfer with a write
    // error.
    return size * count;
}

// Keeps the status line of the last response head (a 100 Continue may come first).
size_t collectStatusLine(char* data, size_t size, size_t count, void* target) {
    QByteArray line(data, qsizetype(size * count));
    // Each header line arrives on its own; only status lines overwrite the target, so after a 100
    // Continue the final status line wins.
    if (line.startsWith("HTTP/"))
        *static_cast<QByteArray*>(target) = line.trimmed();
    return size * count;
}
} // namespace

struct TIdHTTP::Impl {
    CURL* curl = nullptr;
    QByteArray body;
    QByteArray statusLine;
    char errorText[CURL_ERROR_SIZE] = {};
};

TIdHTTP::TIdHTTP() : d(std::make_unique<Impl>()) {
    ensureCurl();
    d->curl = curl_easy_init();
    if (!d->curl)
        throw EHttpError(QStringLiteral("Cannot start the HTTP client"));
    CURL* c = d->curl;
    // An empty cookie file switches the cookie engine on without reading anything: the
    // cookies live in this handle, and so in this object, only.
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    // Ten seconds to connect and twenty for the whole transfer; NOSIGNAL keeps these time-outs
    // from relying on signals.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &d->body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, collectStatusLine);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &d->statusLine);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, d->errorText);
}

TIdHTTP::~TIdHTTP() {
    curl_easy_cleanup(d->curl);
}

QByteArray TIdHTTP::LastBody() const {
    return d->body;
}

QByteArray TIdHTTP::Get(const QString& url) {
    d->body.clear();
    d->statusLine.clear();
    // Clears the last request's results, so the body, status line and error text reflect only this
    // Get.
    d->errorText[0] = '\0';

    QString address = url;
    address.replace(QLatin1Char('\\'), QLatin1Char('/'));
    std::unique_ptr<CURLU, CurlUrlFree> parsed(curl_url());
    if (!parsed ||
        curl_url_set(parsed.get(), CURLUPART_URL, address.toUtf8().constData(), 0) != CURLUE_OK)
        throw EHttpError(QStringLiteral("Invalid address: %1").arg(url));
    CurlString scheme = urlPart(parsed.get(), CURLUPART_SCHEME);
    CurlString host = urlPart(parsed.get(), CURLUPART_HOST);
    // With CURLU_DEFAULT_PORT, an address without a port gives its scheme's default, "80" for
    // http.
    CurlString port = urlPart(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || qstricmp(scheme.get(), "http") != 0)
        throw EHttpError(QStringLiteral("Unsupported protocol: %1").arg(url));
    if (!host || !port)
        throw EHttpError(QStringLiteral("Invalid address: %1").arg(url));

    QByteArray hostLine = QByteArray("Host: ") + host.get();
    if (qstrcmp(port.get(), "80") != 0)
        hostLine += QByteArray(":") + port.get();
    // The leading empty "Host:" takes out the line libcurl would write first of all; the rest
    // of the list then goes out as it stands, in this order.
    const char* const lines[] = {"Host:", "Content-Type: text/html", hostLine.constData(),
                                 "Accept: text/html, */*",
                                 "User-Agent: Mozilla/3.0 (compatible; Indy Library)"};
    std::unique_ptr<curl_slist, SlistFree> headers;
    for (const char* line : lines) {
        curl_slist* grown = curl_slist_append(headers.get(), line);
        if (!grown)
            throw EHttpError(QStringLiteral("Out of memory"));
        if (!headers)
            headers.reset(grown); // later appends hand back the same head
    }

    CURL* c = d->curl;
    curl_easy_setopt(c, CURLOPT_CURLU, parsed.get());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    CURLcode rc = curl_easy_perform(c);
    // The handle must not keep pointers into what is freed when this call ends.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_CURLU, nullptr);

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Status stays 0 when no response arrived. A transfer that breaks after a 2xx status keeps its
    // partial body for LastBody.
    bool success = status >= 200 && status <= 299;
    if (!success)
        d->body.clear(); // the body of an error or a redirection is no reply
    if (rc != CURLE_OK) {
        // libcurl's detailed error buffer is preferred over the generic text for the result code.
        QString reason = d->errorText[0] ? QString::fromLocal8Bit(d->errorText)
                                         : QString::fromLatin1(curl_easy_strerror(rc));
        throw EHttpError(reason, int(status));
    }
    if (!success) {
        // The server's own status line, such as "HTTP/1.1 404 Not Found", is the message when one
        // was received.
        QString reason = d->statusLine.isEmpty() ? QStringLiteral("HTTP status %1").arg(status)
                                                 : QString::fromLatin1(d->statusLine);
        throw EHttpError(reason, int(status));
    }
    return d->body;
}

namespace {
class CurlHttpService : public HttpService {
public:
    std::unique_ptr<HttpClient> NewClient() override { return std::make_unique<TIdHTTP>(); }
};
} // namespace

template <> std::unique_ptr<HttpService> Seam<HttpService>::makeDefault() {
    return std::make_unique<CurlHttpService>();
}
