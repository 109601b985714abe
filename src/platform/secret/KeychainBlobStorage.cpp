#include "platform/secret/KeychainBlobStorage.h"

// GLib names a structure member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace vesk {

namespace {

const SecretSchema* stateSchema() {
    static const SecretSchema schema = {
        KeychainBlobStorage::kSchemaName,
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SecretSchemaAttributeType(0)}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

template <typename T, auto Free>
struct GDeleter {
    void operator()(T* p) const {
        if (p)
            Free(p);
    }
};

void unrefObject(gpointer object) { g_object_unref(object); }
void freeObjectList(GList* list) { g_list_free_full(list, g_object_unref); }

template <typename T>
using GObjectPtr = std::unique_ptr<T, GDeleter<T, unrefObject>>;
using GErrorPtr = std::unique_ptr<GError, GDeleter<GError, g_error_free>>;
using GHashTablePtr = std::unique_ptr<GHashTable, GDeleter<GHashTable, g_hash_table_unref>>;
using GListPtr = std::unique_ptr<GList, GDeleter<GList, freeObjectList>>;
using SecretValuePtr = std::unique_ptr<SecretValue, GDeleter<SecretValue, secret_value_unref>>;

// A GCancellable that cancels itself after the call limit. One per call: a cancelled
// cancellable cannot serve the next call.
// GDBus hands the clean-up of a proxy's signal subscriptions to the thread-default main
// context of the thread that made it. Our calls run on worker threads with no loop, where
// those clean-ups would never run and leak with every call: each operation gets a context
// of its own and drains it once its objects are gone.
class ScopedMainContext {
public:
    ScopedMainContext() : m_context(g_main_context_new()) { g_main_context_push_thread_default(m_context); }
    ~ScopedMainContext() {
        while (g_main_context_iteration(m_context, FALSE)) {
        }
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    ScopedMainContext(const ScopedMainContext&) = delete;
    ScopedMainContext& operator=(const ScopedMainContext&) = delete;

private:
    GMainContext* m_context;
};

class TimedCancellable {
public:
    explicit TimedCancellable(std::chrono::milliseconds limit) : m_cancellable(g_cancellable_new()) {
        m_watch = std::jthread([this, limit](std::stop_token stop) {
            std::mutex mutex;
            std::unique_lock lock(mutex);
            if (!std::condition_variable_any().wait_for(lock, stop, limit, [] { return false; }) && !stop.stop_requested())
                g_cancellable_cancel(m_cancellable.get());
        });
    }
    ~TimedCancellable() {
        m_watch.request_stop();
        m_watch.join();
    }
    GCancellable* get() const { return m_cancellable.get(); }

private:
    GObjectPtr<GCancellable> m_cancellable;
    std::jthread m_watch;
};

StorageError statusOf(const GError* error) {
    if (!error)
        return StorageError::status(StorageError::kNotAvailable);
    if (error->domain == G_DBUS_ERROR
        && (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER))
        return StorageError::status(StorageError::kNotAvailable);
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        return StorageError::status(StorageError::kInteractionNotAllowed);
    if (g_dbus_error_is_remote_error(error)) {
        std::unique_ptr<gchar, GDeleter<gchar, g_free>> name(g_dbus_error_get_remote_error(error));
        if (name && std::string_view(name.get()) == "org.freedesktop.Secret.Error.IsLocked")
            return StorageError::status(StorageError::kInteractionNotAllowed);
        if (name && std::string_view(name.get()) == "org.freedesktop.Secret.Error.NoSession")
            return StorageError::status(StorageError::kNotAvailable);
    }
    // Code 0 exists in several domains; 0 would read as success.
    return StorageError::status(-std::max(1, error->code));
}

// A fresh connection to the Secret Service for every operation: a shared one would keep a
// session that a restarted keyring no longer knows.
std::expected<GObjectPtr<SecretService>, StorageError> openService(GCancellable* cancellable) {
    GError* raw = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &raw));
    if (!bus) {
        GErrorPtr error(raw);
        return std::unexpected(StorageError::status(StorageError::kNotAvailable));
    }
    // The session bus connection is GLib's process-wide one; it must not take the whole
    // application down with it when the bus goes away.
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    GObjectPtr<SecretService> service(
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, cancellable, &raw));
    if (!service) {
        GErrorPtr error(raw);
        return std::unexpected(statusOf(error.get()));
    }
    // A proxy of a name that nobody owns is made without complaint; every call would then
    // fail with an unknown service.
    std::unique_ptr<gchar, GDeleter<gchar, g_free>> owner(g_dbus_proxy_get_name_owner(G_DBUS_PROXY(service.get())));
    if (!owner)
        return std::unexpected(StorageError::status(StorageError::kNotAvailable));
    return service;
}

GHashTablePtr attributesFor(const QString& service) {
    GHashTablePtr attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(attributes.get(), g_strdup("service"), g_strdup(service.toUtf8().constData()));
    g_hash_table_insert(attributes.get(), g_strdup("account"), g_strdup(KeychainBlobStorage::kAccount));
    return attributes;
}

} // namespace

KeychainBlobStorage::KeychainBlobStorage(QString service) : m_service(std::move(service)) {}

std::expected<std::optional<QByteArray>, StorageError> KeychainBlobStorage::read() {
    const ScopedMainContext context; // outlives every GLib object of the call
    TimedCancellable cancellable(kCallLimit);
    auto service = openService(cancellable.get());
    if (!service)
        return std::unexpected(service.error());

    GError* raw = nullptr;
    const GHashTablePtr attributes = attributesFor(m_service);
    // No unlock flag: a locked match is refused below instead of unlocked by a prompt.
    GListPtr items(secret_service_search_sync(service->get(), stateSchema(), attributes.get(), SECRET_SEARCH_NONE,
                                              cancellable.get(), &raw));
    if (raw) {
        GErrorPtr error(raw);
        return std::unexpected(statusOf(error.get()));
    }
    if (!items)
        return std::optional<QByteArray>();
    auto* item = static_cast<SecretItem*>(items->data);
    if (secret_item_get_locked(item))
        return std::unexpected(StorageError::status(StorageError::kInteractionNotAllowed));
    if (!secret_item_load_secret_sync(item, cancellable.get(), &raw)) {
        GErrorPtr error(raw);
        return std::unexpected(statusOf(error.get()));
    }
    SecretValuePtr value(secret_item_get_secret(item));
    if (!value)
        return std::unexpected(StorageError::malformed());
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    if (!bytes)
        return std::unexpected(StorageError::malformed());
    return std::optional<QByteArray>(QByteArray(bytes, qsizetype(length)));
}

std::expected<void, StorageError> KeychainBlobStorage::write(const QByteArray& bytes) {
    const ScopedMainContext context; // outlives every GLib object of the call
    TimedCancellable cancellable(kCallLimit);
    auto service = openService(cancellable.get());
    if (!service)
        return std::unexpected(service.error());

    GError* raw = nullptr;
    // Only the default collection as it is: creating one, or unlocking it, would prompt.
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service->get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable.get(), &raw));
    if (raw) {
        GErrorPtr error(raw);
        return std::unexpected(statusOf(error.get()));
    }
    if (!collection)
        return std::unexpected(StorageError::status(StorageError::kNotAvailable));
    if (secret_collection_get_locked(collection.get()))
        return std::unexpected(StorageError::status(StorageError::kInteractionNotAllowed));

    SecretValuePtr value(secret_value_new(bytes.constData(), bytes.size(), kContentType));
    const GHashTablePtr attributes = attributesFor(m_service);
    // Replace: an item with the same attributes is updated in place, else one is added.
    GObjectPtr<SecretItem> item(secret_item_create_sync(collection.get(), stateSchema(), attributes.get(), kLabel,
                                                        value.get(), SECRET_ITEM_CREATE_REPLACE, cancellable.get(),
                                                        &raw));
    if (!item) {
        GErrorPtr error(raw);
        return std::unexpected(statusOf(error.get()));
    }
    return {};
}

} // namespace vesk
