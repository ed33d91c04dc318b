/*
 * Loads libsecret at run time and fills a table of its function pointers, once per process. open()
 * loads the library and resolves each symbol by name into a static table. secretLibrary() keeps
 * that result in a function-local static, so the load is tried only on the first call, and later
 * calls return the same pointer or nullptr.
 */
#include "secretlibrary.h"

#include <dlfcn.h>

namespace {
const char LibraryName[] = "libsecret-1.so.0";

template<typename Function> bool resolve(void *library, const char *name, Function &function)
{
    // dlsym returns void*, and the cast gives it the pointer type of the field it fills.
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Symbols of GObject and GIO are found through libsecret, which depends on both.
bool resolveAll(void *library, SecretLibrary &calls)
{
    // The chain stops at the first missing symbol, and open() then returns nullptr, so a partly
    // filled table is never handed out.
    return resolve(library, "secret_password_lookupv", calls.lookupv)
        && resolve(library, "secret_password_lookup_finish", calls.lookupFinish)
        && resolve(library, "secret_password_storev", calls.storev)
        && resolve(library, "secret_password_store_finish", calls.storeFinish)
        && resolve(library, "secret_password_clearv", calls.clearv)
        && resolve(library, "secret_password_clear_finish", calls.clearFinish)
        && resolve(library, "secret_password_free", calls.passwordFree)
        && resolve(library, "g_object_ref", calls.objectRef)
        && resolve(library, "g_object_unref", calls.objectUnref)
        && resolve(library, "g_cancellable_new", calls.cancellableNew)
        && resolve(library, "g_cancellable_cancel", calls.cancellableCancel);
}

const SecretLibrary *open()
{
    static SecretLibrary calls;
    void *library = dlopen(LibraryName, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    return library && resolveAll(library, calls) ? &calls : nullptr;
}
} // namespace

const SecretLibrary *secretLibrary()
{
    // A function-local static is initialised only once, so a failed load is not retried.
    static const SecretLibrary *const calls = open();
    return calls;
}
