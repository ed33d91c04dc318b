#pragma once

// libsecret's GLib headers use "signals" as a name, which Qt's headers turn into a keyword.
#include <libsecret/secret.h>

// The calls of libsecret, and of GObject and GIO beneath it, that the password store makes.
// The library is opened only when the store is first asked (a proxy password is read or
// saved), so that a start without one loads none of it; the headers give the types only.
struct SecretLibrary
{
    decltype(&secret_password_lookupv) lookupv;
    decltype(&secret_password_lookup_finish) lookupFinish;
    decltype(&secret_password_storev) storev;
    decltype(&secret_password_store_finish) storeFinish;
    decltype(&secret_password_clearv) clearv;
    decltype(&secret_password_clear_finish) clearFinish;
    decltype(&secret_password_free) passwordFree;
    decltype(&g_object_ref) objectRef;
    decltype(&g_object_unref) objectUnref;
    decltype(&g_cancellable_new) cancellableNew;
    decltype(&g_cancellable_cancel) cancellableCancel;
};

// The calls, or nullptr when libsecret is not installed (or lacks one of them): the store
// then behaves as without a Secret Service. Opened once per process and never closed, as
// GObject types cannot be unregistered.
const SecretLibrary *secretLibrary();
