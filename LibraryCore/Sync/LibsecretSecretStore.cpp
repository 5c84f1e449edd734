#include "LibraryCore/Sync/LibsecretSecretStore.h"

#include <libsecret/secret.h>

#include <memory>
#include <utility>

namespace kavro {

namespace {

const SecretSchema* schema()
{
    // The schema name is stored with each item but not matched, so items found by their two
    // attributes (secret-tool lookup service … account …) are the same items.
    static const SecretSchema kSchema = {
        "local.kavro.lan-hub.shared-secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &kSchema;
}

// The attributes table: keys and values copied, freed with the table.
struct Attributes {
    explicit Attributes(const QString& service, const QString* account = nullptr)
        : table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free))
    {
        g_hash_table_insert(table, g_strdup("service"), g_strdup(service.toUtf8().constData()));
        if (account)
            g_hash_table_insert(table, g_strdup("account"), g_strdup(account->toUtf8().constData()));
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;

    GHashTable* table;
};

[[noreturn]] void throwFor(GError* error)
{
    const QString detail = QString::fromUtf8(error->message);
    // Secret Service errors come from the keyring itself; D-Bus and I/O errors mean none answered.
    const bool unavailable = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR;
    g_error_free(error);
    throw SecretStoreError(unavailable ? SecretStoreError::Kind::unavailable : SecretStoreError::Kind::failed, detail);
}

// What an asynchronous search leaves for the thread waiting on it. Shared with the reply's
// callback, so that a reply that comes after the waiter gave up still finds it.
struct SearchWait {
    GList* items = nullptr;
    GError* error = nullptr;
    bool done = false;
};

void searchAnswered(GObject*, GAsyncResult* result, gpointer data)
{
    auto* wait = static_cast<std::shared_ptr<SearchWait>*>(data);
    (*wait)->items = secret_service_search_finish(nullptr, result, &(*wait)->error);
    (*wait)->done = true;
    delete wait;
}

void wakeContext(GCancellable*, gpointer context) { g_main_context_wakeup(static_cast<GMainContext*>(context)); }

} // namespace

QString LibsecretSecretStore::sharedSecretService()
{
    return QStringLiteral("local.kavro.lan-hub.shared-secret");
}

LibsecretSecretStore::LibsecretSecretStore(QString service) : m_service(std::move(service)), m_cancellable(g_cancellable_new()) {}

LibsecretSecretStore::~LibsecretSecretStore() { g_object_unref(m_cancellable); }

void LibsecretSecretStore::cancelPrompts() { g_cancellable_cancel(m_cancellable); }

void LibsecretSecretStore::store(const QString& account, const QByteArray& secret)
{
    const Attributes attributes(m_service, &account);
    SecretValue* value = secret_value_new(secret.constData(), secret.size(), "application/octet-stream");
    const QByteArray label = QStringLiteral("Kavro sync pairing (%1)").arg(account).toUtf8();
    GError* error = nullptr;
    secret_password_storev_binary_sync(schema(), attributes.table, SECRET_COLLECTION_DEFAULT, label.constData(), value,
                                       nullptr, &error);
    secret_value_unref(value);
    if (error)
        throwFor(error);
}

std::optional<QByteArray> LibsecretSecretStore::read(const QString& account) const
{
    const Attributes attributes(m_service, &account);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookupv_binary_sync(schema(), attributes.table, nullptr, &error);
    if (error)
        throwFor(error);
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    QByteArray bytes(data, qsizetype(length));
    secret_value_unref(value);
    return bytes;
}

QHash<QString, QByteArray> LibsecretSecretStore::readAll(bool unlock) const
{
    const Attributes attributes(m_service);
    GError* error = nullptr;
    // One search that loads every secret (and unlocks what it must when asked: one prompt at most).
    const int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS | (unlock ? SECRET_SEARCH_UNLOCK : 0);
    // The asynchronous search, waited on here on a context of this thread's own: libsecret's
    // synchronous one, cancelled while its unlock prompt shows, could wait for ever (a quit hung).
    // Once cancelled this stops waiting at once, leaving the search to end unheard.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    const auto wait = std::make_shared<SearchWait>();
    secret_service_search(nullptr, schema(), attributes.table, SecretSearchFlags(flags), m_cancellable, searchAnswered,
                          new std::shared_ptr<SearchWait>(wait));
    const gulong woken = g_cancellable_connect(m_cancellable, G_CALLBACK(wakeContext), context, nullptr);
    while (!wait->done && !g_cancellable_is_cancelled(m_cancellable))
        g_main_context_iteration(context, TRUE);
    g_cancellable_disconnect(m_cancellable, woken);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    if (!wait->done)
        throw SecretStoreError(SecretStoreError::Kind::unavailable, QStringLiteral("The keyring read was cancelled."));
    if (wait->error) {
        error = std::exchange(wait->error, nullptr);
        throwFor(error);
    }
    GList* items = std::exchange(wait->items, nullptr);
    QHash<QString, QByteArray> secrets;
    for (GList* at = items; at; at = at->next) {
        auto* item = static_cast<SecretItem*>(at->data);
        GHashTable* found = secret_item_get_attributes(item);
        const auto* account = static_cast<const gchar*>(g_hash_table_lookup(found, "account"));
        if (!account) {
        } else if (SecretValue* value = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar* data = secret_value_get(value, &length);
            secrets.insert(QString::fromUtf8(account), QByteArray(data, qsizetype(length)));
            secret_value_unref(value);
        } else {
            secrets.insert(QString::fromUtf8(account), {}); // still locked
        }
        g_hash_table_unref(found);
    }
    g_list_free_full(items, g_object_unref);
    return secrets;
}

void LibsecretSecretStore::remove(const QString& account)
{
    const Attributes attributes(m_service, &account);
    GError* error = nullptr;
    secret_password_clearv_sync(schema(), attributes.table, nullptr, &error);
    if (error)
        throwFor(error);
}

void LibsecretSecretStore::removeAll()
{
    const Attributes attributes(m_service);
    GError* error = nullptr;
    secret_password_clearv_sync(schema(), attributes.table, nullptr, &error);
    if (error)
        throwFor(error);
}

} // namespace kavro
