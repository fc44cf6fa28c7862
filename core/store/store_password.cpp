/*
 * Returns the store password, which the build supplies as the macro QV_STORE_PASSWORD.
 */
#include "core/store/data_store.h"

#ifndef QV_STORE_PASSWORD
#error "QV_STORE_PASSWORD comes from the build (a CMake cache setting)"
#endif

namespace qv::store {

std::string_view StorePassword() { return QV_STORE_PASSWORD; }

}  // namespace qv::store
