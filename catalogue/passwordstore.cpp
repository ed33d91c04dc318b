#include "secretlibrary.h"

#include "passwordstore.h"

#include <QCoreApplication>
#include <QDebug>

#include <memory>

namespace ProxyPasswordStore {
namespace {

constexpr guint WaitLimitMs = 1000;
const char SchemaName[] = "org.ombrevik.TarnvaleUpdater.ProxyPassword";
const char ApplicationAttribute[] = "application";
const char HostAttribute[] = "host";
const char PortAttribute[] = "port";
const char UserAttribute[] = "user";
const char TimedOut[] = "the Secret Service did not answer in time";
const char NoLibrary[] = "libsecret is not installed";

// Set once a call has run out of time: a service that hangs is not waited for again.
bool serviceUnresponsive = false;

// A static schema, as libsecret allows: it is never referenced or freed.
SecretSchema makeProxySchema()
{
    SecretSchema schema {};
    schema.name = SchemaName;
    schema.flags = SECRET_SCHEMA_NONE;
    int i = 0;
    for (const char *name : { ApplicationAttribute, HostAttribute, PortAttribute, UserAttribute })
        schema.attributes[i++] = { name, SECRET_SCHEMA_ATTRIBUTE_STRING };
    return schema;
}

const SecretSchema *proxySchema()
{
    static const SecretSchema schema = makeProxySchema();
    return &schema;
}

// The calls run on a main context of their own, so that waiting for an answer dispatches
// nothing of the window's (no timers, no network replies, no clicks).
GMainContext *storeContext()
{
    static GMainContext *context = g_main_context_new();
    return context;
}

// One call under way. A call given up on frees itself when its late answer arrives during
// a later wait on the same context.
struct PendingCall
{
    GAsyncResult *result = nullptr;
    bool abandoned = false;
};

void callAnswered(GObject *, GAsyncResult *result, gpointer data)
{
    auto *call = static_cast<PendingCall *>(data);
    if (call->abandoned) {
        delete call;
        return;
    }
    call->result = static_cast<GAsyncResult *>(secretLibrary()->objectRef(result));
}

gboolean waitLimitReached(gpointer data)
{
    *static_cast<bool *>(data) = true;
    return G_SOURCE_REMOVE;
}

// Starts a call and waits at most WaitLimitMs for its answer. Returns the answer (to be
// unreferenced by the caller), or nullptr when it did not come in time.
template<typename Start> GAsyncResult *callWithinLimit(const SecretLibrary &secret, Start start)
{
    if (serviceUnresponsive)
        return nullptr;
    GMainContext *context = storeContext();
    g_main_context_push_thread_default(context);
    GCancellable *cancellable = secret.cancellableNew();
    auto *call = new PendingCall;
    start(secret, cancellable, call);

    bool limitReached = false;
    GSource *limit = g_timeout_source_new(WaitLimitMs);
    g_source_set_callback(limit, waitLimitReached, &limitReached, nullptr);
    g_source_attach(limit, context);
    while (!call->result && !limitReached)
        g_main_context_iteration(context, TRUE);
    g_source_destroy(limit);
    g_source_unref(limit);

    GAsyncResult *result = call->result;
    if (result) {
        delete call;
    } else {
        call->abandoned = true;
        secret.cancellableCancel(cancellable);
        serviceUnresponsive = true;
    }
    secret.objectUnref(cancellable);
    g_main_context_pop_thread_default(context);
    return result;
}

using Attributes = std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)>;

// The attributes that name a secret: always this application, and the proxy when given.
Attributes attributes(const ProxyKey *proxy)
{
    Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free),
                     &g_hash_table_unref);
    auto add = [&table](const char *name, const QString &value) {
        g_hash_table_insert(table.get(), g_strdup(name), g_strdup(value.toUtf8().constData()));
    };
    add(ApplicationAttribute,
        QCoreApplication::organizationName() + QLatin1Char('/')
            + QCoreApplication::applicationName());
    if (proxy) {
        add(HostAttribute, proxy->host);
        add(PortAttribute, proxy->port);
        add(UserAttribute, proxy->user);
    }
    return table;
}

// Runs one call within the time limit and finishes it; returns why it failed, or an empty
// text when it succeeded.
template<typename Start, typename Finish> QString runCall(Start start, Finish finish)
{
    const SecretLibrary *secret = secretLibrary();
    if (!secret)
        return QString::fromLatin1(NoLibrary);
    GAsyncResult *answer = callWithinLimit(*secret, start);
    if (!answer)
        return QString::fromLatin1(TimedOut);
    GError *error = nullptr;
    finish(*secret, answer, &error);
    secret->objectUnref(answer);
    if (!error)
        return QString();
    const QString message = QString::fromUtf8(error->message);
    g_error_free(error);
    return message;
}

QString clearAll()
{
    const Attributes named = attributes(nullptr);
    return runCall(
        [&named](const SecretLibrary &secret, GCancellable *cancellable, PendingCall *call) {
            secret.clearv(proxySchema(), named.get(), cancellable, callAnswered, call);
        },
        [](const SecretLibrary &secret, GAsyncResult *answer, GError **error) {
            secret.clearFinish(answer, error);
        });
}

} // namespace

std::optional<QString> lookup(const ProxyKey &proxy)
{
    const Attributes wanted = attributes(&proxy);
    gchar *password = nullptr;
    const QString failure = runCall(
        [&wanted](const SecretLibrary &secret, GCancellable *cancellable, PendingCall *call) {
            secret.lookupv(proxySchema(), wanted.get(), cancellable, callAnswered, call);
        },
        [&password](const SecretLibrary &secret, GAsyncResult *answer, GError **error) {
            password = secret.lookupFinish(answer, error);
        });
    if (!failure.isEmpty()) {
        qDebug() << "Proxy password not read:" << failure;
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(password);
    secretLibrary()->passwordFree(password);
    return text;
}

QString store(const ProxyKey &proxy, const QString &password)
{
    // One proxy password per application: the one for a proxy used before goes first.
    QString failure = clearAll();
    if (failure.isEmpty()) {
        const Attributes named = attributes(&proxy);
        const QByteArray secret = password.toUtf8();
        const QByteArray label
            = (QCoreApplication::applicationName() + QLatin1String(" proxy password")).toUtf8();
        failure = runCall(
            [&](const SecretLibrary &library, GCancellable *cancellable, PendingCall *call) {
                library.storev(proxySchema(), named.get(), SECRET_COLLECTION_DEFAULT,
                               label.constData(), secret.constData(), cancellable, callAnswered,
                               call);
            },
            [](const SecretLibrary &library, GAsyncResult *answer, GError **error) {
                library.storeFinish(answer, error);
            });
    }
    if (!failure.isEmpty())
        qDebug() << "Proxy password not kept:" << failure;
    return failure;
}

bool clear()
{
    const QString failure = clearAll();
    if (!failure.isEmpty())
        qDebug() << "Proxy password not removed:" << failure;
    return failure.isEmpty();
}

} // namespace ProxyPasswordStore
