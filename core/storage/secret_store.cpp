/*
 * Turns each blocking call into one libsecret request: the caller builds a schema and an attribute
 * table, run_with_time_limit starts the request and turns a private main loop until it completes,
 * and a finish step maps the outcome to a status or a bool. The public calls differ in the start
 * and finish steps they pass in. They find the same item only because they share the schema name
 * and the purpose attribute, so changing either leaves items stored earlier out of reach.
 */
#include "core/storage/secret_store.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <utility>

namespace corvantile::storage {
namespace {

auto constexpr PurposeAttribute = "purpose";

struct GObjectUnref
{
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};

struct HashTableUnref
{
    void operator()(GHashTable* table) const noexcept { g_hash_table_unref(table); }
};

using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

// A schema that lives on the caller's stack: a zero `reserved` marks it as not reference-counted, so libsecret
// neither copies nor frees it; every call that uses it ends before it goes.
SecretSchema make_schema(std::string const& name)
{
    // Zeroing also ends the attribute list: libsecret reads it up to the first entry without a
    // name, here attributes[1].
    auto schema = SecretSchema{};
    // Borrowed, not copied: `name` must outlive the schema, so callers pass the member
    // schema_name_ and not a temporary.
    schema.name = name.c_str();
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0].name = PurposeAttribute;
    schema.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return schema;
}

Attributes make_attributes(std::string const& purpose)
{
    // The table frees its keys and values with g_free, so both go in as g_strdup copies, the
    // constant key too.
    auto attributes = Attributes{g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free)};
    g_hash_table_insert(attributes.get(), g_strdup(PurposeAttribute), g_strdup(purpose.c_str()));
    return attributes;
}

// Runs one asynchronous libsecret call to its end on a private main context, cancelling it when `time_limit`
// passes first. `start(cancellable, callback, user_data)` begins the call; `finish(result)` reads its outcome,
// which is then a cancellation error when the time ran out.
template<class Start, class Finish>
auto run_with_time_limit(std::chrono::milliseconds time_limit, Start start, Finish finish)
{
    auto* const context = g_main_context_new();
    // Must come before start(): GIO delivers an asynchronous result to the context that was the
    // thread's default when the call began, and the loop below turns only this one.
    g_main_context_push_thread_default(context);
    auto const cancellable = std::unique_ptr<GCancellable, GObjectUnref>{g_cancellable_new()};

    GAsyncResult* result = nullptr;
    // The callback takes its own reference because the caller's may end when it returns; finish()
    // reads the result later, and the g_object_unref after it balances this one. A non-null
    // `result` also serves as the signal that the call is over.
    start(
        cancellable.get(),
        [](GObject*, GAsyncResult* done, gpointer user_data) {
            *static_cast<GAsyncResult**>(user_data) = static_cast<GAsyncResult*>((g_object_ref)(done));
        },
        &result);

    auto* const timer = g_timeout_source_new(static_cast<guint>(time_limit.count()));
    g_source_set_callback(
        timer,
        [](gpointer user_data) -> gboolean {
            g_cancellable_cancel(static_cast<GCancellable*>(user_data));
            return G_SOURCE_REMOVE;
        },
        cancellable.get(), nullptr);
    g_source_attach(timer, context);

    // A cancelled call still completes (with G_IO_ERROR_CANCELLED); its callback must run before the state it
    // writes to goes away.
    while (result == nullptr) {
        // TRUE makes each turn sleep until a source is ready, so the wait burns no processor time;
        // the completion or the timer wakes it.
        g_main_context_iteration(context, TRUE);
    }
    // Detaches the timer, which is still pending when the store answered in time; the unref then
    // drops the reference held since its creation.
    g_source_destroy(timer);
    g_source_unref(timer);

    auto outcome = finish(result);
    g_object_unref(result);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return outcome;
}

} // namespace

LibsecretStore::LibsecretStore(std::string schema_name, std::chrono::milliseconds time_limit)
    : schema_name_{std::move(schema_name)}
    , time_limit_{time_limit}
{}

SecretLookup LibsecretStore::lookup(std::string_view purpose)
{
    auto const schema = make_schema(schema_name_);
    auto const attributes = make_attributes(std::string{purpose});
    // The start step captures the schema and attributes by reference; that holds because
    // run_with_time_limit returns only after the request has completed.
    return run_with_time_limit(
        time_limit_,
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) {
            secret_password_lookupv(&schema, attributes.get(), cancellable, callback, user_data);
        },
        [](GAsyncResult* result) {
            GError* error = nullptr;
            auto* const password = secret_password_lookup_finish(result, &error);
            // The error is checked first because a null password comes back in both cases: with an
            // error it means no answer, without one that no item matched.
            if (error != nullptr) {
                g_error_free(error);
                return SecretLookup{SecretLookupStatus::Unavailable, {}};
            }
            if (password == nullptr) {
                return SecretLookup{SecretLookupStatus::Missing, {}};
            }
            auto found = SecretLookup{SecretLookupStatus::Found, password};
            secret_password_free(password); // wipes the copy libsecret made
            return found;
        });
}

bool LibsecretStore::store(std::string_view purpose, std::string_view label, std::string_view secret)
{
    auto const schema = make_schema(schema_name_);
    auto const attributes = make_attributes(std::string{purpose});
    // A string_view need not end in a NUL, while libsecret takes C strings, hence the copies.
    auto const label_text = std::string{label};
    auto const secret_text = std::string{secret};
    return run_with_time_limit(
        time_limit_,
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) {
            secret_password_storev(&schema, attributes.get(), SECRET_COLLECTION_DEFAULT, label_text.c_str(),
                                   secret_text.c_str(), cancellable, callback, user_data);
        },
        [](GAsyncResult* result) {
            GError* error = nullptr;
            auto const stored = secret_password_store_finish(result, &error) != FALSE;
            if (error != nullptr) {
                g_error_free(error);
                return false;
            }
            return stored;
        });
}

bool LibsecretStore::remove(std::string_view purpose)
{
    auto const schema = make_schema(schema_name_);
    auto const attributes = make_attributes(std::string{purpose});
    return run_with_time_limit(
        time_limit_,
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) {
            secret_password_clearv(&schema, attributes.get(), cancellable, callback, user_data);
        },
        [](GAsyncResult* result) {
            GError* error = nullptr;
            // The returned flag is ignored on purpose: it is also FALSE when no item matched,
            // which counts as success here, so only an error gives false.
            secret_password_clear_finish(result, &error);
            if (error != nullptr) {
                g_error_free(error);
                return false;
            }
            return true;
        });
}

} // namespace corvantile::storage
