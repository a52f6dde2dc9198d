/*
 * Loads libcurl at run time and fills a table of its functions, which curl() hands out after the
 * first call has loaded, bound and initialised the library, so that programs can start without it
 * and report its absence as an ordinary error.
 */
#include "util/curl_loader.h"

#include <dlfcn.h>

#include <string>

namespace plumeo::http {
namespace {

// The soname every libcurl 7.x and 8.x carries.
constexpr const char* kLibrary = "libcurl.so.4";

template <class F>
bool bind(void* lib, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(lib, name));
  return slot != nullptr;
}

Result<const Curl*> load() {
  // Static because callers keep a pointer to the table after load() returns.
  static Curl c;
  void* lib = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return Err{std::string("the HTTP library (") + kLibrary + ") could not be loaded: " + dlerror()};
  CURLcode (*global_init)(long) = nullptr;
  // The chain stops at the first name not found, so the dlerror() text below describes that one; a
  // further lookup would replace it.
  const bool bound = bind(lib, "curl_global_init", global_init) && bind(lib, "curl_easy_init", c.easy_init) &&
                     bind(lib, "curl_easy_cleanup", c.easy_cleanup) &&
                     bind(lib, "curl_easy_setopt", c.easy_setopt) &&
                     bind(lib, "curl_easy_getinfo", c.easy_getinfo) &&
                     bind(lib, "curl_easy_perform", c.easy_perform) &&
                     bind(lib, "curl_easy_strerror", c.easy_strerror) &&
                     bind(lib, "curl_slist_append", c.slist_append) &&
                     bind(lib, "curl_slist_free_all", c.slist_free_all);
  if (!bound) return Err{std::string("the HTTP library (") + kLibrary + ") lacks " + dlerror()};
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return Err{"the HTTP library did not start"};
  return static_cast<const Curl*>(&c);
}

}  // namespace

Result<const Curl*> curl() {
  // Once, thread-safely; a failure is kept too (the library will not appear later).
  static const Result<const Curl*> loaded = load();
  return loaded;
}

}  // namespace plumeo::http
